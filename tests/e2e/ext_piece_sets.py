#!/usr/bin/env python3
"""Piece sets with the extension record, run through the program as a user
would: long and UTF-8 names, a damaged record, a damaged piece, a name too
long for the record. The records are checked with Python's own CRC-32.

ext_piece_sets.py KARV
"""

import os
import random
import shutil
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail

# name as divided, the short name the header's name field must hold (as
# DOS reads it, in Shift JIS), and whether a long name goes into the record.
ROUND_TRIPS = [
    ("holiday 2026.mp4", "HOLIDA~1.MP4", True),       # 16 bytes
    ("a" * 96 + ".dat", "AAAAAA~1.DAT", True),         # 100 bytes
    ("b" * 176 + ".bin", "BBBBBB~1.BIN", True),        # 180 bytes, the most that fits
    ("日本語の名前.txt", "日本語~1.TXT", True),
    ("café [draft] +1.doc", "CAF__D~1.DOC", True),
    ("two.dots.tar", "TWODOT~1.TAR", True),
    ("BIG.LZH", "BIG.LZH", False),
    ("Setup.Exe", "Setup.Exe", False),
]


def record_of(piece):
    """(size_high, data_crc, long_name) of a valid record that holds just its long name, or None."""
    r = e2e.ext_record(piece)
    if r is None or r.length != 20 + len(r.long_name):
        return None
    return r.size_high, r.data_crc, r.long_name


def field_name(piece):
    field = piece[0x96:0xA6]
    return field[:field.index(b"\0")] if b"\0" in field else field


def pieces_of(folder, stem):
    names = sorted(e for e in os.listdir(folder) if e.startswith(stem + ".") and e[-3:].isdigit())
    return [os.path.join(folder, e) for e in names]


def divide(work, name, data, kb_option="-1B"):
    src = os.path.join(work, "src")
    out = os.path.join(work, "out")
    for d in (src, out):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    with open(os.path.join(src, name), "wb") as f:
        f.write(data)
    return e2e.run([os.path.join("src", name), "out", kb_option], work, merge=True), out


def combine(work, first_piece, option="-CB"):
    back = os.path.join(work, "back")
    shutil.rmtree(back, ignore_errors=True)
    os.makedirs(back)
    return e2e.run([os.path.relpath(first_piece, work), "back", option], work, merge=True), back


def check_round_trip(work, name, short, long_in_record):
    tag = "round trip %r" % name[:24]
    data = random.Random(name).randbytes(250000)
    d, out = divide(work, name, data)
    if d.rc != 0:
        return fail("%s: divide exit %d: %r" % (tag, d.rc, d.out[-300:]))
    stem = name.split(".")[0]
    pieces = pieces_of(out, stem)
    if len(pieces) != 3:
        return fail("%s: %d pieces, want 3 (%s)" % (tag, len(pieces), os.listdir(out)))
    offset = 0
    first = None
    for p in pieces:
        blob = open(p, "rb").read()
        rec = record_of(blob)
        if rec is None:
            return fail("%s: %s has no valid record" % (tag, os.path.basename(p)))
        size_high, data_crc, long_name = rec
        want_long = name.encode() if long_in_record else b""
        if size_high != 0 or long_name != want_long:
            fail("%s: record of %s holds %r" % (tag, os.path.basename(p), rec))
        if data_crc != zlib.crc32(blob[1024:]):
            fail("%s: data CRC of %s wrong" % (tag, os.path.basename(p)))
        if blob[1024:] != data[offset:offset + len(blob) - 1024]:
            fail("%s: data of %s wrong" % (tag, os.path.basename(p)))
        offset += len(blob) - 1024
        if field_name(blob) != short.encode("cp932"):
            fail("%s: name field %r, want %r" % (tag, field_name(blob), short))
        # The pieces differ in the piece number, the data CRC and the
        # record's checksum only.
        if first is None:
            first = blob[:1024]
        else:
            masked = lambda b: b[:0x8A] + b[0x8C:0x343] + b[0x347:0x348 + len(want_long)]
            if masked(blob[:1024]) != masked(first):
                fail("%s: %s's header differs from the first elsewhere" % (tag, os.path.basename(p)))
    c, back = combine(work, pieces[0])
    if c.rc != 0:
        return fail("%s: combine exit %d: %r" % (tag, c.rc, c.out[-300:]))
    if os.listdir(back) != [name]:
        return fail("%s: combined to %s" % (tag, os.listdir(back)))
    if open(os.path.join(back, name), "rb").read() != data:
        fail("%s: combined bytes differ" % tag)
    if ("File[back/%s] is complited on combining." % name).encode() not in c.out:
        fail("%s: no completion line with the long name" % tag)


def check_name_too_long(work):
    name = "c" * 177 + ".bin"  # 181 bytes
    d, out = divide(work, name, b"x" * 5000)
    if d.rc != 1:
        fail("181-byte name: divide exit %d" % d.rc)
    if b"longer than 180 bytes" not in d.out:
        fail("181-byte name: no clear line: %r" % d.out[-300:])
    if os.listdir(out):
        fail("181-byte name: files written: %s" % os.listdir(out))


def check_damaged_record(work):
    """A record that fails its checksum counts as absent: the short name of
    the field is used and no data check is made."""
    name = "holiday video 2026.mp4"
    data = random.Random(7).randbytes(250000)
    d, out = divide(work, name, data)
    if d.rc != 0:
        return fail("damaged record: divide exit %d" % d.rc)
    for p in pieces_of(out, "holiday video 2026"):
        blob = bytearray(open(p, "rb").read())
        blob[0x348] ^= 0x01  # first byte of the long name
        open(p, "wb").write(blob)
        if record_of(bytes(blob)) is not None:
            return fail("damaged record: damage did not take")
    c, back = combine(work, pieces_of(out, "holiday video 2026")[0])
    if c.rc != 0:
        return fail("damaged record: combine exit %d: %r" % (c.rc, c.out[-300:]))
    if os.listdir(back) != ["HOLIDA~1.MP4"]:
        return fail("damaged record: combined to %s" % os.listdir(back))
    if open(os.path.join(back, "HOLIDA~1.MP4"), "rb").read() != data:
        fail("damaged record: combined bytes differ")


def check_damaged_piece(work):
    """One changed byte of piece 2's data: exit 3 and no output with the
    check; with N the set combines, changed byte and all."""
    name = "Measurements 2025.csv"
    data = random.Random(9).randbytes(250000)
    d, out = divide(work, name, data)
    if d.rc != 0:
        return fail("damaged piece: divide exit %d" % d.rc)
    pieces = pieces_of(out, "Measurements 2025")
    blob = bytearray(open(pieces[1], "rb").read())
    blob[1024 + 5000] ^= 0xFF
    open(pieces[1], "wb").write(blob)
    want_line = ("Combining source file's data is damaged (CRC-32 differs). 'out/%s'\n"
                 "Failure on combinig!\n" % os.path.basename(pieces[1])).encode()
    for bar in ("-CB", "-C"):
        c, back = combine(work, pieces[0], bar)
        if c.rc != 3:
            fail("damaged piece %s: combine exit %d, want 3" % (bar, c.rc))
        if want_line not in c.out:
            fail("damaged piece %s: lines %r" % (bar, c.out[-400:]))
        if os.listdir(back):
            fail("damaged piece %s: output left: %s" % (bar, os.listdir(back)))
    c, back = combine(work, pieces[0], "-CNB")
    if c.rc != 0:
        return fail("damaged piece, N: combine exit %d: %r" % (c.rc, c.out[-300:]))
    got = open(os.path.join(back, name), "rb").read()
    want = bytearray(data)
    want[102400 + 5000] ^= 0xFF
    if got != bytes(want):
        fail("damaged piece, N: combined bytes are not the set's")


def check_mixed_long_names(work):
    """Two sets whose long names differ but share the short name: a piece of
    the other set is caught by the name, exit 3."""
    data = random.Random(11).randbytes(250000)
    d, out_a = divide(work, "holiday video A.mp4", data)
    if d.rc != 0:
        return fail("mixed names: divide exit %d" % d.rc)
    kept = os.path.join(work, "kept")
    shutil.rmtree(kept, ignore_errors=True)
    shutil.copytree(out_a, kept)
    d, out_b = divide(work, "holiday video B.mp4", data)
    a = pieces_of(kept, "holiday video A")
    b = pieces_of(out_b, "holiday video B")
    if len(a) != 3 or len(b) != 3:
        return fail("mixed names: pieces %s %s" % (a, b))
    # Piece 2 gets set B's header with set A's file information and time of
    # dividing, so that only the long name tells the sets apart.
    for i in (1, 2):
        blob_a = bytearray(open(a[i], "rb").read())
        header = bytearray(open(b[i], "rb").read()[:1024])
        header[0x80:0x8A] = blob_a[0x80:0x8A]
        header[0x8C:0x90] = blob_a[0x8C:0x90]
        blob_a[:1024] = header
        open(a[i], "wb").write(blob_a)
    c, back = combine(work, a[0])
    if c.rc != 3:
        fail("mixed names: combine exit %d, want 3" % c.rc)
    if b"Combining source files' filename not corespond.\t\n" not in c.out:
        fail("mixed names: no filename line: %r" % c.out[-300:])


def main():
    work = e2e.setup("karv-ext-")
    for name, short, long_in_record in ROUND_TRIPS:
        check_round_trip(work, name, short, long_in_record)
    check_name_too_long(work)
    check_damaged_record(work)
    check_damaged_piece(work)
    check_mixed_long_names(work)
    e2e.finish("extension records")


if __name__ == "__main__":
    main()
