#!/usr/bin/env python3
"""Rough edges a user meets on the command line: an empty SOURCE or TARGET
(a script's unset variable) is refused in one line and writes nothing, not
even into the root of the current drive.

rough_edges.py KARV
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import BANNER, fail


def empty_paths(work):
    # Drive A: is a folder of the test's, and the run's current folder:
    # an empty target taken as its root would write the pieces there.
    root = e2e.fresh_dir(os.path.join(work, "root"))
    e2e.write(os.path.join(root, "mid.bin"), e2e.data(250000, 24))
    e2e.write(os.path.join(root, "set.001"), b"")
    os.mkdir(os.path.join(root, "out"))
    drives = "A=" + root
    cases = [
        (["mid.bin", "", "-1B"], b"target"),
        (["mid.bin", ""], b"target"),
        (["", "out", "-1B"], b"source"),
        (["", "out", "-CB"], b"source"),
        (["set.001", "", "-CB"], b"target"),
        (["", ""], b"source"),
        (["--size=100K", "mid.bin", ""], b"target"),
        (["--", "", "out"], b"source"),
    ]
    for args in cases:
        what = "karv " + " ".join(repr(a) for a in args[0])
        before = e2e.snapshot(work)
        got = e2e.run(args[0], root, merge=True, KARV_DRIVES=drives)
        e2e.expect_rc(what, got, 1)
        e2e.expect_bytes(what, got.out,
                         BANNER + b"karv: the " + args[1] + b" path is empty (see karv --help)\n")
        if e2e.snapshot(work) != before:
            fail(what, "files changed: %s" % sorted(set(e2e.snapshot(work)) ^ set(before)))


def main():
    work = e2e.setup("karv-rough-")
    empty_paths(work)
    e2e.finish("rough edges")


if __name__ == "__main__":
    main()
