#!/usr/bin/env python3
"""A file whose name holds ":" (a time in it) divides into a set that combine,
--test, --list and --repair take, given with its folder or bare; a target
"dir:" is that folder; a name that begins with a drive ("C:x",
"x:") is refused by the divide before anything is written, and a crafted
record's long name that begins so is refused by combine and --test.

colon_names.py KARV
"""

import os
import random
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail

NAME = "backup-2027-01-02T01:55.tar"
STEM = NAME[:-4]
DRIVE = b'begins with a drive ("X:")'


def run(args, cwd):
    return e2e.run(args, cwd, merge=True)


def colon_set(work):
    data = random.Random(11).randbytes(250000)
    e2e.write(os.path.join(work, NAME), data)
    e2e.fresh_dir(os.path.join(work, "set"))
    e2e.expect_rc("divide", run(["./" + NAME, "set", "-1B", "--recovery=1"], work), 0)
    first = "set/%s.001" % STEM
    e2e.expect_file("divide: first piece", os.path.join(work, first))
    e2e.expect_file("divide: recovery piece", os.path.join(work, "set", STEM + ".R01"))

    e2e.fresh_dir(os.path.join(work, "out"))
    got = run([first, "out", "-CB"], work)
    e2e.expect_rc("combine", got, 0)
    e2e.expect_file_bytes("combine: the file", os.path.join(work, "out", NAME), data)

    got = run(["--test", first], work)
    e2e.expect_rc("--test", got, 0)
    e2e.expect_has("--test", got.out, b"Set intact: combine rebuilds '%s'" % NAME.encode())
    got = run(["--list", first], work)
    e2e.expect_rc("--list", got, 0)
    e2e.expect_lacks("--list", got.out, b"No set")

    piece2 = os.path.join(work, "set", STEM + ".002")
    good2 = e2e.read(piece2)
    os.remove(piece2)
    got = run(["--repair", first], work)
    e2e.expect_rc("--repair", got, 0)
    e2e.expect_file_bytes("--repair: piece 2", piece2, good2)


def colon_name_without_folder(work):
    """Given as a bare name, the ":" is the name's own, no drive: the set keeps the whole name."""
    data = e2e.read(os.path.join(work, NAME))
    e2e.fresh_dir(os.path.join(work, "bare"))
    e2e.expect_rc("divide of the bare name", run([NAME, "bare", "-1B"], work), 0)
    e2e.expect_file("bare name: first piece", os.path.join(work, "bare", STEM + ".001"))
    e2e.fresh_dir(os.path.join(work, "out"))
    got = run([STEM + ".001", "../out", "-CB"], os.path.join(work, "bare"))
    e2e.expect_rc("combine of the bare name's set", got, 0)
    e2e.expect_file_bytes("bare name: the file", os.path.join(work, "out", NAME), data)


def colon_folder_as_target(work):
    """A target that ends in ":" past its drive is a folder of that name: the pieces and the file go in it."""
    data = e2e.data(5000, 12)
    e2e.write(os.path.join(work, "small.bin"), data)
    for folder in ("set:", "back:"):
        e2e.fresh_dir(os.path.join(work, folder))
    e2e.expect_rc("divide into set:", run(["small.bin", "set:", "-1B"], work), 0)
    e2e.expect_equal("divide into set:: files", os.listdir(os.path.join(work, "set:")),
                     ["small.001"])
    e2e.expect_no_file("divide into set:: nothing beside it", os.path.join(work, "set:small.001"))
    e2e.expect_rc("combine into back:", run(["set:/small.001", "back:", "-CB"], work), 0)
    e2e.expect_file_bytes("combine into back:", os.path.join(work, "back:", "small.bin"), data)
    e2e.expect_no_file("combine into back:: nothing beside it", os.path.join(work, "back:small.bin"))


def drive_names_refused(work):
    for name in ("C:x", "x:"):
        e2e.write(os.path.join(work, name), b"data" * 100)
        e2e.fresh_dir(os.path.join(work, "set"))
        got = run(["./" + name, "set", "-1B"], work)
        e2e.expect_rc("divide %s" % name, got, 1)
        e2e.expect_tail("divide %s" % name, got.out,
                        b"Source file name %s; a piece set cannot carry it. './%s'\n"
                        % (DRIVE, name.encode()))
        e2e.expect_empty_dir("divide %s: nothing written" % name, os.path.join(work, "set"))


def with_long_name(piece, name):
    """Gives the piece's record the long name name (as long as the one it holds), checksum kept."""
    block = bytearray(e2e.read(piece))
    r = e2e.RECORD_AT
    length = block[r + 5]
    assert block[r + 15] == len(name)
    block[r + 16:r + 16 + len(name)] = name
    struct.pack_into("<I", block, r + length - 4, zlib.crc32(bytes(block[r:r + length - 4])))
    e2e.write(piece, bytes(block))


def crafted_drive_names_refused(work):
    for held, crafted in ((b"Cyx.tar.gz", b"C:x.tar.gz"), (b"xy.a.b", b"x:.a.b")):
        src = held.decode()
        e2e.write(os.path.join(work, src), b"data" * 100)
        e2e.fresh_dir(os.path.join(work, "set"))
        e2e.expect_rc("divide %s" % src, run([src, "set", "-1B"], work), 0)
        first = "set/%s.001" % src.split(".")[0]
        with_long_name(os.path.join(work, first), crafted)
        if e2e.ext_record(e2e.read(os.path.join(work, first))).long_name != crafted:
            fail("%s: the crafted record does not hold" % src)
        e2e.fresh_dir(os.path.join(work, "out"))
        got = run([first, "out", "-CB"], work)
        e2e.expect_rc("combine %s" % crafted, got, 1)
        e2e.expect_tail("combine %s" % crafted, got.out,
                        b"Refused combining source file '%s': the file name in its header %s.\n"
                        % (first.encode(), DRIVE))
        e2e.expect_empty_dir("combine %s: nothing made" % crafted, os.path.join(work, "out"))
        got = run(["--test", first], work)
        e2e.expect_rc("--test %s" % crafted, got, 1)
        e2e.expect_tail("--test %s" % crafted, got.out,
                        b"No set: '%s' is no piece: it has a header whose file name %s.\n"
                        % (first.encode(), DRIVE))


def main():
    work = e2e.setup("karv-colon-")
    colon_set(work)
    colon_name_without_folder(work)
    colon_folder_as_target(work)
    drive_names_refused(work)
    crafted_drive_names_refused(work)
    return e2e.finish("colon names")


if __name__ == "__main__":
    sys.exit(main())
