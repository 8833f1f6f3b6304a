#!/usr/bin/env python3
"""Divides real files with build/karv as a user would and checks the pieces
byte for byte, the console bytes under LC_ALL=C and the exit codes.

divide_e2e.py KARV
"""

import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail

BANNER = e2e.BANNER + b"\nDividing\n"
SCALE = b"Divided   /All    bytes 0---+---20----+---40----+---60----+---80----+--100\n"
CLEAR = b"\n" + (b" " * 76 + b"\r\x1bM") * 3
PROMPT = b"No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n"



def stars(done, total):
    # floor(done / total * 50) + 1 stars, at most 51.
    if total == 0:
        return b"*" * 51
    product = done / total * 50.0
    n = 0
    while n < 51 and product >= n:
        n += 1
    return b"*" * n


def bar(pd, pa, fd, fa):
    return (b"%10d/%10d   %s\n" % (pd, pa, stars(pd, pa)) +
            b"%10d/%10d   %s\r\x1b[1A" % (fd, fa, stars(fd, fa)))


def expected(piece_names, source, size, kb_list, counter_bar, large):
    """The console bytes of a divide, piece by piece, from the chunk rules."""
    out = bytearray(BANNER)
    remaining = size
    for name, k in zip(piece_names, kb_list):
        out += b"Div.targetfile =%s  <-  Source file    =%s\r" % (name.encode(), source.encode())
        if counter_bar:
            out += b"\n" + SCALE
        total = piece_kb = k
        if k * 1024 > remaining:
            total = piece_kb = (remaining >> 10) + 1
        end = False
        while not end and piece_kb:
            if counter_bar:
                out += bar((total - piece_kb) * 1024, total * 1024, size - remaining, size)
            if large:
                chunk = piece_kb * 1024 if piece_kb <= 60 else 0xF000
                n = min(chunk, remaining)
                k_done = n >> 10
                piece_kb = 0 if k_done >= piece_kb else piece_kb - k_done
            else:
                n = min(1024, remaining)
                piece_kb -= 1
            end = n == 0
            remaining -= n
        if counter_bar:
            out += CLEAR
    out += b"File [%s] divide complited\t\t\t\t\t\n" % source.encode()
    return bytes(out)


def check_set(name, paths, source_bytes, stored_name, started):
    """Data concatenated is the source; headers equal but the piece number."""
    blob = b""
    first = None
    for i, path in enumerate(paths):
        with open(path, "rb") as f:
            piece = f.read()
        if len(piece) < 1024:
            return fail(name, "%s shorter than its header" % path)
        header = bytearray(piece[:1024])
        number = struct.unpack_from("<H", header, 0x8A)[0]
        want = 999 if i == len(paths) - 1 else i + 1
        if number != want:
            fail(name, "%s has number %d, want %d" % (path, number, want))
        struct.pack_into("<H", header, 0x8A, 0)
        # Each piece's extension record holds the CRC-32 of its own data;
        # that field and the record's checksum differ between pieces.
        record = e2e.ext_record(header)
        length = header[e2e.RECORD_AT + 5]
        if record is None:
            fail(name, "%s has no valid extension record" % path)
        elif record.data_crc != zlib.crc32(piece[1024:]):
            fail(name, "%s: data CRC in the record is wrong" % path)
        # So does the place record: where the piece's data begins.
        place = e2e.place_record(header)
        if place is None:
            fail(name, "%s has no valid place record" % path)
        elif place.data_offset != len(blob) or place.flags != 0:
            fail(name, "%s: place record %d, want %d" % (path, place.data_offset, len(blob)))
        else:
            header[place.at:place.at + e2e.PLACE_BYTES] = b"\0" * e2e.PLACE_BYTES
        header[0x343:0x347] = b"\0" * 4
        header[0x338 + length - 4:0x338 + length] = b"\0" * 4
        if first is None:
            first = header
            if header[:2] != b"MZ":
                fail(name, "first piece is no MS-DOS program")
            size = struct.unpack_from("<I", header, 0x86)[0]
            when = struct.unpack_from("<I", header, 0x8C)[0]
            if size != len(source_bytes):
                fail(name, "header size %d, want %d" % (size, len(source_bytes)))
            if not started - 2 <= when <= time.time() + 2:
                fail(name, "time of dividing %d is not now" % when)
            if header[0x90:0x96] != b"1.38\x83\xc0":
                fail(name, "version and beta sign")
            stored = bytes(header[0x96:0xA6]).split(b"\0")[0]
            if stored != stored_name.encode():
                fail(name, "stored name %r" % stored)
        elif header != first:
            fail(name, "%s: header differs beyond the piece number" % path)
        blob += piece[1024:]
    if blob != source_bytes:
        fail(name, "pieces' data differ from the source")


def check_room(name, path):
    """The room set aside for a piece is no more than its bytes need."""
    e2e.expect_room(name, path, 8192, round_to=4096)


def case_plain_runs(work):
    """Fixed sizes with and without the bar and the large buffer."""
    size = 250 * 1024 + 17
    src = e2e.data(size, 1)
    for options, counter_bar, large in [("-1", True, True), ("-1B", False, True),
                                         ("-1G", True, False), ("-1GB", False, False)]:
        name = "plain " + options
        d = os.path.join(work, "plain" + options)
        os.makedirs(os.path.join(d, "out"))
        with open(os.path.join(d, "big.bin"), "wb") as f:
            f.write(src)
        started = time.time()
        rc, out, _ = e2e.run(["big.bin", "out", options], d)
        if rc != 0:
            fail(name, "exit code %d" % rc)
        names = ["out/big.%03d" % n for n in (1, 2, 3)]
        want = expected(names, "big.bin", size, [100] * 3, counter_bar, large)
        e2e.expect_bytes(name + ": stdout", out, want)
        check_set(name, [os.path.join(d, n) for n in names], src, "big.bin", started)
        for n in names:
            check_room(name, os.path.join(d, n))
        if os.path.exists(os.path.join(d, "out/big.004")):
            fail(name, "a fourth piece")


def case_empty_and_small(work):
    for size, options in [(0, "-A"), (1500, "-AG")]:
        name = "small %d %s" % (size, options)
        d = os.path.join(work, "small%d" % size)
        os.makedirs(d)
        src = e2e.data(size, 2)
        with open(os.path.join(d, "README"), "wb") as f:
            f.write(src)
        started = time.time()
        rc, out, _ = e2e.run(["README", ".", options], d)
        if rc != 0:
            fail(name, "exit code %d" % rc)
        if os.path.getsize(os.path.join(d, "README.001")) != 1024 + size:
            fail(name, "piece size")
        want = expected(["./README.001"], "README", size, [1400], True, options == "-A")
        e2e.expect_bytes(name + ": stdout", out, want)
        check_set(name, [os.path.join(d, "README.001")], src, "README", started)


def case_removable_media(work):
    """Free-space sizing over a series of media, swapped at the prompt."""
    name = "removable media"
    d = os.path.join(work, "removable")
    stick = os.path.join(d, "stick")
    shelf = os.path.join(d, "shelf")
    os.makedirs(stick)
    os.makedirs(shelf)
    size = 250 * 1024 + 5
    src = e2e.data(size, 3)
    with open(os.path.join(d, "big.bin"), "wb") as f:
        f.write(src)
    # A 110 KB medium: 109 KB of data and the header fill it exactly.
    drives = "B=%s,removable,size=110" % stick
    started = time.time()
    k = e2e.Karv(["big.bin", "B:", "-B"], d, KARV_DRIVES=drives)
    moved = []
    for disk in (1, 2):
        if not k.wait_for(PROMPT, disk):
            k.kill()
            return fail(name, "no media prompt %d: %r" % (disk, k.out[-300:]))
        # The user takes the full disk out and puts in an empty one.
        for piece in os.listdir(stick):
            dest = os.path.join(shelf, piece)
            shutil.move(os.path.join(stick, piece), dest)
            moved.append(dest)
        k.key(b"\r")
    rc = k.finish()
    if rc != 0:
        fail(name, "exit code %d: %r" % (rc, k.out[-300:]))
    line = b"Div.targetfile =B:big.%03d  <-  Source file    =big.bin\r"
    want = (BANNER + line % 1 + PROMPT + b"\x1bM\x1bM" + line % 2 + PROMPT + b"\x1bM\x1bM" +
            line % 3 + b"File [big.bin] divide complited\t\t\t\t\t\n")
    e2e.expect_bytes(name + ": stdout", k.out, want)
    if [os.path.basename(m) for m in moved] != ["big.001", "big.002"]:
        fail(name, "pieces swapped out: %r" % moved)
    for m in moved:
        if os.path.getsize(m) != 110 * 1024:
            fail(name, "%s does not fill its medium" % m)
    check_set(name, moved + [os.path.join(stick, "big.003")], src, "big.bin", started)

    # Space at the prompt gives up.
    for piece in os.listdir(stick):
        os.remove(os.path.join(stick, piece))
    with open(os.path.join(stick, "filler"), "wb") as f:
        f.write(b"\0" * 108 * 1024)
    # The stick as B:, and named through "..", a symlink or another drive
    # letter (A: is the root): the same removable drive, full at once.
    os.symlink(stick, os.path.join(d, "via"))
    for target in ("B:", "shelf/../stick", "via", os.path.join(d, "via", "."),
                   "A:" + stick.replace("/", "\\") + "\\"):
        name = "removable media as %s, Space" % target
        k = e2e.Karv(["big.bin", target, "-B"], d, KARV_DRIVES=drives)
        if not k.wait_for(PROMPT, 1):
            k.kill()
            fail(name, "no media prompt: %r" % k.out[-300:])
            continue
        k.key(b" ")
        rc = k.finish()
        if rc != 1 or k.out != BANNER + PROMPT:
            fail(name, "exit code %d, stdout %r" % (rc, k.out))
        if os.path.exists(os.path.join(stick, "big.001")):
            fail(name, "a piece was written")


def case_questions_and_refusals(work):
    d = os.path.join(work, "refusals")
    os.makedirs(os.path.join(d, "out"))
    src = e2e.data(5000, 4)
    with open(os.path.join(d, "big.bin"), "wb") as f:
        f.write(src)
    question = (b"There is file which has same filename at target path.:out/big.001\n"
                b"Overwrite(Y)/Abort(A)  :")
    for key, ok in [(b"y", True), (b"A", False), (b"\r", False)]:
        name = "overwrite %r" % key
        with open(os.path.join(d, "out/big.001"), "wb") as f:
            f.write(b"old")
        rc, out, _ = e2e.run(["big.bin", "out", "-1B"], d, keys=key)
        if ok:
            tail = (b"Overwrite \nDiv.targetfile =out/big.001  <-  Source file    =big.bin\r"
                    b"File [big.bin] divide complited\t\t\t\t\t\n")
            if rc != 0 or out != BANNER + question + tail:
                fail(name, "exit code %d, stdout %r" % (rc, out))
            check_set(name, [os.path.join(d, "out/big.001")], src, "big.bin", time.time() - 5)
        else:
            if rc != 1 or out != BANNER + question + b"Aborted   \n":
                fail(name, "exit code %d, stdout %r" % (rc, out))
            with open(os.path.join(d, "out/big.001"), "rb") as f:
                if f.read() != b"old":
                    fail(name, "the existing piece was touched")

    cases = [
        ("missing source", ["none.bin", "out", ""], b"",
         b"No source file for divide. 'none.bin'\nUsage is show with ' karv -h '.\n"),
        ("missing target folder", ["big.bin", "nope", "-1"], b"Y",
         b"Target folder does not exist. 'nope/'\n"),
        ("source as its own piece", ["data.001", ".", "-1"], b"",
         b"A piece would overwrite the source file itself. './data.001'\n"),
        ("name longer than 180", ["n" * 177 + ".bin", "out", "-1"], b"",
         b"Source file name is longer than 180 bytes; a piece set cannot hold it. "
         b"'" + b"n" * 177 + b".bin'\n"),
    ]
    with open(os.path.join(d, "data.001"), "wb") as f:
        f.write(src)
    with open(os.path.join(d, "n" * 177 + ".bin"), "wb") as f:
        f.write(src)
    for name, args, keys, message in cases:
        rc, out, _ = e2e.run(args, d, keys=keys)
        if rc != 1 or out != BANNER + message:
            fail(name, "exit code %d, stdout %r" % (rc, out))
    with open(os.path.join(d, "data.001"), "rb") as f:
        if f.read() != src:
            fail("source as its own piece", "the source changed")

    # A fixed drive with less room than the piece size.
    name = "fixed drive too small"
    os.makedirs(os.path.join(d, "small"))
    rc, out, _ = e2e.run(["big.bin", "C:", "-1"], d, KARV_DRIVES="A=/;C=%s,size=60" % os.path.join(d, "small"))
    if rc != 1 or out != BANNER + b"Too short free area on target drive.   \n":
        fail(name, "exit code %d, stdout %r" % (rc, out))
    if os.listdir(os.path.join(d, "small")):
        fail(name, "a piece was written")


def case_file_size_limit(work):
    """A target that takes fewer bytes than are written is reported."""
    d = os.path.join(work, "limit")
    os.makedirs(os.path.join(d, "out"))
    with open(os.path.join(d, "big.bin"), "wb") as f:
        f.write(e2e.data(250 * 1024, 5))

    # As a shell's "ulimit -f" leaves it: SIGXFSZ at its default action,
    # which would end the process without a word.
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (50 * 1024, resource.RLIM_INFINITY))

    for options in ("-1B", "-1GB", "-1"):
        name = "file size limit " + options
        for piece in os.listdir(os.path.join(d, "out")):
            os.remove(os.path.join(d, "out", piece))
        rc, out, _ = e2e.run(["big.bin", "out", options], d, preexec=limit)
        line = b"\nFailure on writing target file (disk full?).  'out/big.001'\n"
        if rc != 1 or not out.endswith(line) or b"complited" in out:
            fail(name, "exit code %d, stdout %r" % (rc, out[-200:]))
        if os.path.getsize(os.path.join(d, "out/big.001")) != 50 * 1024:
            fail(name, "the piece is not cut at the limit")
        check_room(name, os.path.join(d, "out/big.001"))

    # Combine into a file the limit cuts: the write failure is reported,
    # whichever way the chunks move (checked, 1 KB chunks, kernel copy).
    os.makedirs(os.path.join(d, "set"))
    os.makedirs(os.path.join(d, "back"))
    rc, out, _ = e2e.run(["big.bin", "set", "-1B"], d)
    if rc != 0:
        return fail("file size limit: making the set", "exit code %d" % rc)
    for options in ("-CB", "-CGB", "-CNB"):
        name = "file size limit, combine " + options
        for f in os.listdir(os.path.join(d, "back")):
            os.remove(os.path.join(d, "back", f))
        rc, out, _ = e2e.run(["set/big.001", "back", options], d, preexec=limit)
        # The short output is kept under a name that says so, and named.
        if rc != 1 or b"Failure on writing combined file. 'back/big.bin'\n" not in out or \
                not out.endswith(b"Incomplete file kept: 'back/big.bin.karv-partial'\n"):
            fail(name, "exit code %d, stdout %r" % (rc, out[-200:]))
        if os.path.exists(os.path.join(d, "back/big.bin")):
            fail(name, "a short output stands under its final name")
        if os.path.getsize(os.path.join(d, "back/big.bin.karv-partial")) != 50 * 1024:
            fail(name, "the output is not cut at the limit")
        check_room(name, os.path.join(d, "back/big.bin.karv-partial"))


def case_wildcard_characters(work):
    """Host names may hold "?" and "*": the file named is the one divided,
    and its pieces are the ones combined, whatever else the name matches."""
    name = "name with ?"
    d = os.path.join(work, "wild")
    os.makedirs(os.path.join(d, "out"))
    os.makedirs(os.path.join(d, "back"))
    src = e2e.data(5000, 9)
    with open(os.path.join(d, "d?.bin"), "wb") as f:
        f.write(src)
    with open(os.path.join(d, "d1.bin"), "wb") as f:
        f.write(e2e.data(100, 10))
    with open(os.path.join(d, "out/d1.001"), "wb") as f:
        f.write(e2e.data(9000, 11))
    rc, out, _ = e2e.run(["d?.bin", "out", "-1B"], d)
    if rc != 0:
        return fail(name, "divide exit code %d: %r" % (rc, out[-200:]))
    # "?" is no DOS name character: the header holds a short name, the
    # extension record the name itself.
    with open(os.path.join(d, "out/d?.001"), "rb") as f:
        piece = f.read()
    if piece[1024:] != src or struct.unpack("<I", piece[0x86:0x8A])[0] != len(src):
        fail(name, "the piece does not hold the file named")
    if b"d?.bin" not in piece[0x338:0x400]:
        fail(name, "the long name is not in the record")
    rc, out, _ = e2e.run(["out/d?.001", "back", "-CB"], d)
    if rc != 0:
        return fail(name, "combine exit code %d: %r" % (rc, out[-200:]))
    with open(os.path.join(d, "back/d?.bin"), "rb") as f:
        if f.read() != src:
            fail(name, "the combined file differs")


def case_control_characters(work):
    """A name with a control byte is refused before anything is written: a
    combine would refuse it, since it acts on the terminal that shows it."""
    d = os.path.join(work, "control")
    os.makedirs(os.path.join(d, "out"))
    # C0 controls, DEL, and C1 controls raw (read as Shift JIS) or as UTF-8.
    for source in (b"a\x1b[2Jb.bin", b"new\nline", b"tab\tx.txt", b"d\x7f.bin", b"x\x9b2J.bin",
                   b"t\x9d0;x\x9c.bin", b"u\xc2\x9b2J.bin"):
        name = "control byte in %r" % source
        with open(os.path.join(os.fsencode(d), source), "wb") as f:
            f.write(e2e.data(3000, 12))
        rc, out, _ = e2e.run([source, "out", "-1B"], d)
        if rc != 1 or not out.endswith(
                b"Source file name holds a control character; a piece set cannot carry it.\n"):
            fail(name, "exit code %d, stdout %r" % (rc, out[-200:]))
        if os.listdir(os.path.join(d, "out")):
            fail(name, "something was written: %r" % os.listdir(os.path.join(d, "out")))


def case_nonblocking_stdin(work):
    """A stdin left non-blocking (by another program) has no key yet, which
    is no end of input: the question waits for the key."""
    name = "non-blocking stdin"
    d = os.path.join(work, "nonblock")
    os.makedirs(os.path.join(d, "out"))
    with open(os.path.join(d, "big.bin"), "wb") as f:
        f.write(e2e.data(5000, 13))
    with open(os.path.join(d, "out/big.001"), "wb") as f:
        f.write(b"old")
    r, w = os.pipe()
    os.set_blocking(r, False)
    p = subprocess.Popen([e2e.KARV, "big.bin", "out", "-1B"], cwd=d, stdin=r,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=e2e.env())
    os.close(r)
    time.sleep(0.3)
    os.write(w, b"y")
    os.close(w)
    out, _ = p.communicate(timeout=30)
    if p.returncode != 0 or b"Overwrite \n" not in out:
        fail(name, "exit code %d, stdout %r" % (p.returncode, out[-200:]))


def main():
    work = e2e.setup("karv-divide-")
    case_plain_runs(work)
    case_empty_and_small(work)
    case_removable_media(work)
    case_questions_and_refusals(work)
    case_file_size_limit(work)
    case_wildcard_characters(work)
    case_control_characters(work)
    case_nonblocking_stdin(work)
    e2e.finish("divide")


if __name__ == "__main__":
    main()
