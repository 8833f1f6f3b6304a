#!/usr/bin/env python3
"""--repair of sets divided with --recovery, run as a user would: pieces lost
or damaged (data and recovery) are written back byte for byte as the divide
wrote them, one line each, and --test then says intact; too many lost ends
as --test does with nothing written; a set without recovery pieces that is
not intact says so.

repair_sets.py KARV
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-repair-")
SIZE = 3 * 65536 + 1234
e2e.write(os.path.join(work, "big.bin"), e2e.data(SIZE, 23))
pristine = os.path.join(work, "pristine")
os.mkdir(pristine)
r = e2e.run(["--recovery=2", "--size=64K", "big.bin", "pristine/", "-B"], work)
e2e.expect_rc("divide", r, 0)
NAMES = ["big.001", "big.002", "big.003", "big.004", "big.R01", "big.R02"]
e2e.expect_equal("the set", sorted(os.listdir(pristine)), NAMES)

SET = os.path.join(work, "set")


def fresh():
    shutil.rmtree(SET, ignore_errors=True)
    shutil.copytree(pristine, SET)


def lose(name):
    os.remove(os.path.join(SET, name))


def flip(name, at):
    e2e.flip(os.path.join(SET, name), at, 0x20)


def repaired(names):
    lines = b"".join(b"Repaired 'set/%s'.\n" % n.encode() for n in names)
    return lines + (b"Set repaired: %d of its pieces %s written again.\n"
                    b"It survives the loss of any 2 more pieces.\n"
                    % (len(names), b"is" if len(names) == 1 else b"are"))


CASES = [
    # what, change, piece given, pieces written back
    ("middle piece lost", lambda: lose("big.002"), "set/big.001", ["big.002"]),
    ("first piece lost, from R01", lambda: lose("big.001"), "set/big.R01", ["big.001"]),
    ("last piece damaged and R02 lost",
     lambda: (flip("big.004", e2e.HEADER + 3), lose("big.R02")), "set/big.001",
     ["big.004", "big.R02"]),
    ("a header's time of dividing and a parity byte",
     lambda: (flip("big.003", 0x8C), flip("big.R01", os.path.getsize(os.path.join(SET, "big.R01")) - 9)),
     "set/big.001", ["big.003", "big.R01"]),
    ("both recovery pieces lost", lambda: (lose("big.R01"), lose("big.R02")), "set/big.001",
     ["big.R01", "big.R02"]),
]

for what, change, given, names in CASES:
    fresh()
    change()
    r = e2e.run(["--repair", given], work)
    e2e.expect_rc(what, r, 0)
    e2e.expect_tail(what, r.out, repaired(names))
    e2e.expect_equal(what + ": the pieces", sorted(os.listdir(SET)), NAMES)
    for name in NAMES:
        e2e.expect_file_bytes(what + ": " + name, os.path.join(SET, name),
                              e2e.read(os.path.join(pristine, name)))
    t = e2e.run(["--test", "set/big.001"], work)
    e2e.expect_rc(what + ": tested after", t, 0)

fresh()
r = e2e.run(["--repair", "set/big.001"], work)
e2e.expect_rc("intact", r, 0)
e2e.expect_lacks("intact", r.out, b"Repaired")

for what, change, code in [
        ("three lost", lambda: (lose("big.001"), lose("big.003"), lose("big.R02")), 1),
        ("two damaged and one lost",
         lambda: (flip("big.001", e2e.HEADER + 1), flip("big.002", e2e.HEADER + 1),
                  lose("big.R01")), 3)]:
    fresh()
    change()
    before = e2e.snapshot(work)
    r = e2e.run(["--repair", "set/big.002"], work)
    e2e.expect_rc(what, r, code)
    e2e.expect_lacks(what, r.out, b"Repaired")
    e2e.expect_equal(what + ": nothing written", e2e.snapshot(work), before)

# A set without recovery pieces.
plain = e2e.fresh_dir(os.path.join(work, "plain"))
r = e2e.run(["--size=64K", "big.bin", "plain/", "-B"], work)
e2e.expect_rc("plain divide", r, 0)
r = e2e.run(["--repair", "plain/big.001"], work)
e2e.expect_rc("plain intact", r, 0)
os.remove(os.path.join(plain, "big.003"))
r = e2e.run(["--repair", "plain/big.001"], work)
e2e.expect_rc("plain not intact", r, 1)
e2e.expect_tail("plain not intact", r.out,
                b"The set has no recovery pieces: it cannot be repaired.\n")

r = e2e.run(["--repair", "set/big.001", "--test", "set/big.001"], work)
e2e.expect_rc("with --test", r, 1)
e2e.expect_has("with --test", r.out + r.err,
               b"karv: options '--test' and '--repair' cannot be used together (see karv --help)")

e2e.finish("recovery sets: --repair")
