#!/usr/bin/env python3
"""--test and --list run as a user would: an intact set (and that the test
wrote nothing), a flipped data byte, a missing piece, a piece of another
divide of the same file; the list of a set and of a file that is no piece;
the set started where combine starts it (a base without an extension, a
later piece, a set named for DOS); a later piece shorter than a header.

set_test_list.py KARV
"""

import os
import random
import re
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import BANNER, fail


def run(args, cwd):
    return e2e.run(args, cwd, merge=True)


def expect(what, got, want_code, want_out):
    """Exit code want_code, and the output is the banner and exactly want_out."""
    e2e.expect_rc(what, got, want_code)
    e2e.expect_bytes(what + ": output", got.out, BANNER + want_out)


def piece_lines(states):
    return b"".join(b"set/data.%03d  piece %d  %d bytes  %s\n" % s for s in states)


def main():
    work = e2e.setup("karv-set-test-")
    data = random.Random(18).randbytes(300000)
    e2e.write(os.path.join(work, "data.bin"), data)
    os.mkdir(os.path.join(work, "set"))
    e2e.expect_rc("divide", run(["data.bin", "set", "-1B"], work), 0)
    intact = [(1, 1, 102400, b"ok"), (2, 2, 102400, b"ok"), (3, 999, 95200, b"ok")]
    verdict = b"Set intact: combine rebuilds 'data.bin', 300000 bytes.\n"

    for form in (["--test", "set/data.001"], ["--test=set/data.001"]):
        before = e2e.snapshot(work)
        got = run(form, work)
        expect(" ".join(form), got, 0, b"\nTesting\n" + piece_lines(intact) + verdict)
        if e2e.snapshot(work) != before:
            fail("%s: the folder changed" % " ".join(form))

    piece2 = os.path.join(work, "set", "data.002")
    good2 = e2e.read(piece2)

    # One flipped data byte: damaged, and the test goes on to the end.
    e2e.flip(piece2, 5000)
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
    other = bytearray(e2e.read(os.path.join(work, "again", "data.002")))
    struct.pack_into("<I", other, e2e.TIME_AT, e2e.u32(other, e2e.TIME_AT) + 3600)
    e2e.write(piece2, other)
    foreign = list(intact)
    foreign[1] = (2, 2, 102400, b"of another set: its time of dividing differs")
    expect("another divide", run(["--test", "set/data.001"], work), 3,
           b"\nTesting\n" + piece_lines(foreign) + b"Set not intact: 1 of another set.\n")
    e2e.write(piece2, good2)

    got = run(["--list", "set/data.001"], work)
    e2e.expect_rc("list", got, 0)
    e2e.expect_head("list: banner", got.out, BANNER)
    lines = got.out[len(BANNER):].split(b"\n")
    e2e.expect_equal("list: head", lines[:4],
                     [b"", b"Listing", b"File        data.bin", b"Size        300000 bytes"])
    if not re.fullmatch(rb"Date        \d{4}-\d\d-\d\d \d\d:\d\d:\d\d", lines[4]):
        fail("list: date line %r" % lines[4])
    e2e.expect_equal("list: attributes line", lines[5], b"Attributes  0x20 archive")
    mode = os.stat(os.path.join(work, "data.bin")).st_mode & 0o7777
    e2e.expect_equal("list: mode line", lines[6], b"Mode        %04o" % mode)
    if not re.fullmatch(rb"Divided     \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC", lines[7]):
        fail("list: divided line %r" % lines[7])
    e2e.expect_equal("list: pieces", lines[8:],
                     [b"set/data.001  piece 1  102400 bytes",
                      b"set/data.002  piece 2  102400 bytes",
                      b"set/data.003  piece 999  95200 bytes",
                      b"3 pieces found, 300000 of the file's 300000 bytes.", b""])

    # The set starts where combine starts it: from a base without an
    # extension, or from a later piece, piece 1 is data.001.
    full = b"\nTesting\n" + piece_lines(intact) + verdict
    for given in ("set/data", "set/data.003", "set/data.002"):
        expect("--test " + given, run(["--test", given], work), 0, full)
        out = os.path.join(work, "out-" + given.replace("/", "-"))
        os.mkdir(out)
        e2e.expect_rc("combine " + given, run([given, out, "-CB"], work), 0)
        e2e.expect_file_bytes("combine " + given, os.path.join(out, "data.bin"), data)
    got = run(["--list", "set/data.003"], work)
    e2e.expect_rc("list of a later piece", got, 0)
    e2e.expect_tail("list of a later piece", got.out,
                    b"set/data.001  piece 1  102400 bytes\n"
                    b"set/data.002  piece 2  102400 bytes\n"
                    b"set/data.003  piece 999  95200 bytes\n"
                    b"3 pieces found, 300000 of the file's 300000 bytes.\n")

    # A set named for DOS has DATA.EXE for piece 1: a later piece given, or
    # the base, starts there, in the test and in combine alike.
    os.mkdir(os.path.join(work, "dos"))
    e2e.expect_rc("divide --dos", run(["data.bin", "dos", "-1B", "--dos"], work), 0)
    dos_lines = (b"dos/DATA.EXE  piece 1  102400 bytes  ok\n"
                 b"dos/DATA.002  piece 2  102400 bytes  ok\n"
                 b"dos/DATA.003  piece 999  95200 bytes  ok\n")
    for given in ("dos/DATA.003", "dos/DATA"):
        expect("--test " + given, run(["--test", given], work), 0,
               b"\nTesting\n" + dos_lines + verdict)
        out = os.path.join(work, "out-" + given.replace("/", "-"))
        os.mkdir(out)
        e2e.expect_rc("combine " + given, run([given, out, "-CB"], work), 0)
        e2e.expect_file_bytes("combine " + given, os.path.join(out, "data.bin"), data)

    # From a recovery piece of a set named for DOS, piece 1 is DATA.EXE:
    # intact (not piece 1 lost and rebuilt), for the test and for combine.
    os.mkdir(os.path.join(work, "dosr"))
    e2e.expect_rc("divide --dos --recovery=1",
                  run(["data.bin", "dosr", "-1B", "--dos", "--recovery=1"], work), 0)
    got = run(["--test", "dosr/DATA.R01"], work)
    e2e.expect_rc("--test dosr/DATA.R01", got, 0)
    e2e.expect_has("--test dosr/DATA.R01", got.out, b"\nTesting\ndosr/DATA.EXE  piece 1  102400 bytes  ok\n")
    os.mkdir(os.path.join(work, "out-dosr"))
    got = run(["dosr/DATA.R01", "out-dosr", "-CB"], work)
    e2e.expect_rc("combine dosr/DATA.R01", got, 0)
    e2e.expect_lacks("combine dosr/DATA.R01", got.out, b"rebuilt")
    e2e.expect_file_bytes("combine dosr/DATA.R01", os.path.join(work, "out-dosr", "data.bin"), data)

    # A later piece shorter than a header block is damaged, for the test
    # and for combine alike (exit code 3, the piece named).
    for cut in (500, 0):
        e2e.write(piece2, good2[:cut])
        expect("piece 2 cut to %d bytes" % cut, run(["--test", "set/data.001"], work), 3,
               b"\nTesting\n" + piece_lines(intact[:1]) +
               b"set/data.002  piece ?  0 bytes  damaged: it is shorter than a header block\n" +
               piece_lines(intact[2:]) +
               b"Set not intact: 1 damaged, the pieces hold 197600 of the file's 300000 bytes.\n")
        out = os.path.join(work, "out-cut-%d" % cut)
        os.mkdir(out)
        got = run(["set/data.001", out, "-CB"], work)
        e2e.expect_rc("combine, piece 2 cut to %d bytes" % cut, got, 3)
        e2e.expect_tail("combine, piece 2 cut to %d bytes" % cut, got.out,
                        b"Combining source file is damaged (shorter than a header block). "
                        b"'set/data.002'\nFailure on combinig!\n")
        e2e.expect_empty_dir("combine, piece 2 cut to %d bytes" % cut, out)
    e2e.write(piece2, good2)

    expect("list of no piece", run(["--list", "data.bin"], work), 1,
           b"\nListing\nNo set: 'data.bin' is no piece: it does not begin with a piece header.\n")
    expect("test of no piece", run(["--test", "data.bin"], work), 1,
           b"\nTesting\nNo set: 'data.bin' is no piece: it does not begin with a piece header.\n")
    e2e.finish("set test and list")


main()
