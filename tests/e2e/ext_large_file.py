#!/usr/bin/env python3
"""A sparse file of 4 GiB + 1 byte divides and combines byte for byte.
Marks are written at a few places (around the 2 GiB and 4 GiB boundaries,
at piece boundaries, the last byte); the check compares the size, the piece
headers and sampled blocks, not all 4 GiB. Exit 77 (skipped) when the disk
lacks the room for the pieces and the rebuilt file.

ext_large_file.py KARV
"""

import os
import shutil
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e

SIZE = (1 << 32) + 1
PIECE = 230000 * 1024  # the "W" size
MARKS = [0, PIECE - 3, (1 << 31) - 5, (1 << 32) - 7, SIZE - 1]
SAMPLES = [0, PIECE - 4096, 1 << 30, (1 << 31) - 4096, (1 << 32) - 4096, SIZE - 4096]


def main():
    # Each check ends the run at its first failure (e2e.fatal): later ones build on it.
    work = e2e.setup("karv-big-", os.environ.get("KARV_BIG_TMP"))
    if shutil.disk_usage(work).free < 2 * SIZE + (1 << 30):
        e2e.skip("fewer than 9 GiB free in " + work)
    for d in ("src", "out", "back"):
        os.makedirs(os.path.join(work, d))
    name = "big disk image 2026.img"
    src = os.path.join(work, "src", name)
    with open(src, "wb") as f:
        f.truncate(SIZE)
        for i, at in enumerate(MARKS):
            f.seek(at)
            f.write(bytes([0x41 + i]) * min(64, SIZE - at))
    run = lambda args: e2e.run(args, work, merge=True, timeout=1200)
    d = run([os.path.join("src", name), "out", "-WB"])
    if d.rc != 0:
        e2e.fatal("divide exit %d: %r" % (d.rc, d.out[-400:]))
    pieces = sorted(os.listdir(os.path.join(work, "out")))
    want_count = (SIZE + PIECE - 1) // PIECE
    if len(pieces) != want_count:
        e2e.fatal("%d pieces, want %d" % (len(pieces), want_count))
    total = 0
    for i, p in enumerate(pieces):
        path = os.path.join(work, "out", p)
        with open(path, "rb") as f:
            header = f.read(1024)
        size_low = e2e.u32(header, e2e.SIZE_AT)
        number = e2e.u16(header, e2e.NUMBER_AT)
        record = e2e.ext_record(header)
        if record is None:
            e2e.fatal("%s: no valid record" % p)
        size_high = record.size_high
        if (size_high << 32) | size_low != SIZE:
            e2e.fatal("%s: size %d in the header" % (p, (size_high << 32) | size_low))
        last = i == len(pieces) - 1
        if number != (999 if last else i + 1):
            e2e.fatal("%s: piece number %d" % (p, number))
        data = os.path.getsize(path) - 1024
        if data != (SIZE - total if last else PIECE):
            e2e.fatal("%s: %d data bytes" % (p, data))
        total += data
    if total != SIZE:
        e2e.fatal("pieces hold %d bytes" % total)
    # The data CRC of the piece across the 4 GiB boundary, in full.
    cross = (1 << 32) // PIECE
    crc = 0
    with open(os.path.join(work, "out", pieces[cross]), "rb") as f:
        expect = e2e.ext_record(f.read(1024)).data_crc
        while True:
            chunk = f.read(1 << 24)
            if not chunk:
                break
            crc = zlib.crc32(chunk, crc)
    if crc != expect:
        e2e.fatal("data CRC of %s: %08x in the header, %08x of the data" % (pieces[cross], expect, crc))

    c = run([os.path.join("out", pieces[0]), "back", "-CB"])
    if c.rc != 0:
        e2e.fatal("combine exit %d: %r" % (c.rc, c.out[-400:]))
    out = os.path.join(work, "back", name)
    if not os.path.exists(out):
        e2e.fatal("no rebuilt file; back holds %s" % os.listdir(os.path.join(work, "back")))
    if os.path.getsize(out) != SIZE:
        e2e.fatal("rebuilt file has %d bytes, want %d" % (os.path.getsize(out), SIZE))
    with open(src, "rb") as a, open(out, "rb") as b:
        for at in SAMPLES + MARKS:
            a.seek(at)
            b.seek(at)
            if a.read(4096) != b.read(4096):
                e2e.fatal("rebuilt file differs at %d" % at)
    print("4 GiB + 1 byte: divided into %d pieces and combined" % len(pieces))
    e2e.finish("large file")


if __name__ == "__main__":
    main()
