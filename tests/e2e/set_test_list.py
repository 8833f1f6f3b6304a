#!/usr/bin/env python3
"""--test and --list run as a user would: an intact set (and that the test
wrote nothing), a flipped data byte, a missing piece, a piece of another
divide of the same file; the list of a set and of a file that is no piece.

set_test_list.py KARV
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

KARV = os.path.abspath(sys.argv[1])
FAILS = []
BANNER = b"\nKARV  Version 1.38 \x83\xc0    Feb 12 1996\n"


def fail(message):
    FAILS.append(message)
    print("FAIL: " + message)


def run(args, cwd):
    env = dict(os.environ, LC_ALL="C")
    env.pop("KARV_DRIVES", None)
    return subprocess.run([KARV] + args, cwd=cwd, stdin=subprocess.DEVNULL, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)


def snapshot(root):
    """Every path under root with its size and modification time."""
    files = {}
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            st = os.lstat(os.path.join(folder, name))
            files[os.path.join(folder, name)] = (st.st_size, st.st_mtime_ns)
    return files


def expect(what, got, want_code, want_out):
    if got.returncode != want_code:
        fail("%s: exit code %d, want %d" % (what, got.returncode, want_code))
    if got.stdout != BANNER + want_out:
        fail("%s: output\n%r\nwant\n%r" % (what, got.stdout, BANNER + want_out))


def piece_lines(states):
    return b"".join(b"set/data.%03d  piece %d  %d bytes  %s\n" % s for s in states)


def main():
    work = tempfile.mkdtemp()
    try:
        data = random.Random(18).randbytes(300000)
        with open(os.path.join(work, "data.bin"), "wb") as f:
            f.write(data)
        os.mkdir(os.path.join(work, "set"))
        got = run(["data.bin", "set", "-1B"], work)
        if got.returncode != 0:
            fail("divide: exit code %d" % got.returncode)
        intact = [(1, 1, 102400, b"ok"), (2, 2, 102400, b"ok"), (3, 999, 95200, b"ok")]
        verdict = b"Set intact: combine rebuilds 'data.bin', 300000 bytes.\n"

        for form in (["--test", "set/data.001"], ["--test=set/data.001"]):
            before = snapshot(work)
            got = run(form, work)
            expect(" ".join(form), got, 0, b"\nTesting\n" + piece_lines(intact) + verdict)
            if snapshot(work) != before:
                fail("%s: the folder changed" % " ".join(form))

        piece2 = os.path.join(work, "set", "data.002")
        with open(piece2, "rb") as f:
            good2 = f.read()

        # One flipped data byte: damaged, and the test goes on to the end.
        with open(piece2, "wb") as f:
            f.write(good2[:5000] + bytes([good2[5000] ^ 1]) + good2[5001:])
        damaged = list(intact)
        damaged[1] = (2, 2, 102400, b"damaged: its data CRC-32 differs")
        expect("flipped byte", run(["--test", "set/data.001"], work), 3,
               b"\nTesting\n" + piece_lines(damaged) + b"Set not intact: 1 damaged.\n")

        os.remove(piece2)
        expect("missing piece", run(["--test", "set/data.001"], work), 1,
               b"\nTesting\n" + piece_lines(intact[:1]) + b"set/data.002  missing\n" +
               piece_lines(intact[2:]) + b"Set not intact: 1 missing.\n")

        # Piece 2 of another divide of the same file: only its time of
        # dividing differs (two divides in one second are made apart here).
        os.mkdir(os.path.join(work, "again"))
        run(["data.bin", "again", "-1B"], work)
        with open(os.path.join(work, "again", "data.002"), "rb") as f:
            other = bytearray(f.read())
        divided = struct.unpack_from("<I", other, 0x8C)[0]
        struct.pack_into("<I", other, 0x8C, divided + 3600)
        with open(piece2, "wb") as f:
            f.write(other)
        foreign = list(intact)
        foreign[1] = (2, 2, 102400, b"of another set: its time of dividing differs")
        expect("another divide", run(["--test", "set/data.001"], work), 3,
               b"\nTesting\n" + piece_lines(foreign) + b"Set not intact: 1 of another set.\n")
        with open(piece2, "wb") as f:
            f.write(good2)

        got = run(["--list", "set/data.001"], work)
        lines = got.stdout[len(BANNER):].split(b"\n")
        if got.returncode != 0:
            fail("list: exit code %d" % got.returncode)
        want = [b"", b"Listing", b"File        data.bin", b"Size        300000 bytes"]
        if lines[:4] != want:
            fail("list: head %r" % lines[:4])
        if not re.fullmatch(rb"Date        \d{4}-\d\d-\d\d \d\d:\d\d:\d\d", lines[4]):
            fail("list: date line %r" % lines[4])
        if lines[5] != b"Attributes  0x20 archive":
            fail("list: attributes line %r" % lines[5])
        if not re.fullmatch(rb"Divided     \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC", lines[6]):
            fail("list: divided line %r" % lines[6])
        if lines[7:] != [b"set/data.001  piece 1  102400 bytes",
                         b"set/data.002  piece 2  102400 bytes",
                         b"set/data.003  piece 999  95200 bytes",
                         b"3 pieces found, 300000 of the file's 300000 bytes.", b""]:
            fail("list: pieces %r" % lines[7:])

        expect("list of no piece", run(["--list", "data.bin"], work), 1,
               b"\nListing\nNo set: 'data.bin' is no piece: it does not begin with a piece header.\n")
        expect("test of no piece", run(["--test", "data.bin"], work), 1,
               b"\nTesting\nNo set: 'data.bin' is no piece: it does not begin with a piece header.\n")
    finally:
        shutil.rmtree(work)
    if FAILS:
        print("%d failure(s)" % len(FAILS))
        sys.exit(1)
    print("all passed")


main()
