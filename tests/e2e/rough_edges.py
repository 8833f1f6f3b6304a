#!/usr/bin/env python3
"""Rough edges a user meets on the command line: an empty SOURCE or TARGET
(a script's unset variable) is refused in one line and writes nothing, not
even into the root of the current drive; a drive given twice in KARV_DRIVES
is refused; a standard output that cannot be written (a full disk) ends the
run with exit code 1 and one line on standard error.

rough_edges.py KARV
"""

import os
import subprocess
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


def drive_given_twice(work):
    for setting, letter in (("B=/x;B=/y", b"B"), ("b=/tmp;C=/tmp;B=/var", b"B"),
                            ("A=/tmp;a=/tmp", b"A")):
        got = e2e.run(["--version"], work, merge=True, KARV_DRIVES=setting)
        e2e.expect_rc(setting, got, 1)
        e2e.expect_bytes(setting, got.out, b"karv: KARV_DRIVES: drive " + letter + b": is given twice\n")
    # Each letter once is still taken.
    got = e2e.run(["--version"], work, merge=True, KARV_DRIVES="A=/tmp;B=/tmp;C=/var")
    e2e.expect_rc("letters once", got, 0)


def full_stdout(work):
    """Runs karv args in work with stdout on /dev/full; (exit code, stderr)."""
    src = os.path.join(work, "full.bin")
    e2e.write(src, e2e.data(150000, 25))
    out = e2e.fresh_dir(os.path.join(work, "full"))
    line = b"karv: cannot write standard output: No space left on device\n"
    for what, args, code in (("--version", ["--version"], 1),
                             ("divide", ["full.bin", "full", "-1B"], 1),
                             ("--list", ["--list", "full/full.001"], 1),
                             ("--test of no set", ["--test", "full/full.009"], 1)):
        with open("/dev/full", "wb") as sink:
            p = subprocess.run([e2e.KARV] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=sink,
                               stderr=subprocess.PIPE, env=e2e.env(), timeout=120)
        e2e.expect_rc(what + " >/dev/full", p.returncode, code)
        e2e.expect_bytes(what + " >/dev/full: stderr", p.stderr, line)
    # The divide itself was whole: the pieces are there.
    e2e.expect_equal("divide >/dev/full: pieces", sorted(os.listdir(out)), ["full.001", "full.002"])
    # The same runs to a pipe end with 0 and nothing on stderr.
    got = e2e.run(["--list", "full/full.001"], work)
    e2e.expect_rc("--list to a pipe", got, 0)
    e2e.expect_bytes("--list to a pipe: stderr", got.err, b"")


def main():
    work = e2e.setup("karv-rough-")
    empty_paths(work)
    drive_given_twice(work)
    full_stdout(work)
    e2e.finish("rough edges")


if __name__ == "__main__":
    main()
