#!/usr/bin/env python3
"""A long set with recovery pieces, run as a user would: 999 pieces of 2 KB
with --recovery=2 are 4 groups (piece p in group (p - 1) mod 4), each with
two recovery pieces, big.R01 to big.R08. Two losses in one group, or two in
each of several, combine back byte for byte; --test says repairable (exit 2)
with the worst group's margin; a third loss in one group is too many
(exit 1); --repair writes back the lost pieces of every group; the test
writes nothing.

long_recovery_sets.py KARV
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-longrec-")
SIZE = 999 * 2048 - 500
CONTENT = e2e.data(SIZE, 23)
e2e.write(os.path.join(work, "big.bin"), CONTENT)
pristine = os.path.join(work, "pristine")
os.mkdir(pristine)
r = e2e.run(["--recovery=2", "--size=2K", "big.bin", "pristine/", "-B"], work, timeout=300)
e2e.expect_rc("divide", r, 0)
names = set(os.listdir(pristine))
ALL = {"big.%03d" % p for p in range(1, 1000)} | {"big.R%02d" % q for q in range(1, 9)}
e2e.expect_equal("the set", sorted(names), sorted(ALL))

SET = os.path.join(work, "set")


def piece(p):
    return "big.%03d" % p


def fresh():
    shutil.rmtree(SET, ignore_errors=True)
    shutil.copytree(pristine, SET)


def verdict(out):
    lines = out.rstrip(b"\n").split(b"\n")
    at = max(i for i, line in enumerate(lines) if line.startswith(b"Set "))
    return b"\n".join(lines[at:])


HAS = b"and it has 8 recovery pieces, 2 for each of its 4 groups."

CASES = [
    # what, lost, --test's exit code, its verdict and margin
    ("intact", [], 0,
     b"Set intact: combine rebuilds 'big.bin', %d bytes; none of its pieces is lost or damaged, "
     % SIZE + HAS + b"\nIt survives the loss of any 2 more pieces."),
    ("two of one group", [piece(1), piece(5)], 2,
     b"Set repairable: combine rebuilds 'big.bin', %d bytes; 2 of its pieces are lost or damaged, "
     % SIZE + HAS + b"\nIt survives no further loss."),
    ("one in each of two groups", [piece(998), piece(999)], 2,
     b"Set repairable: combine rebuilds 'big.bin', %d bytes; 2 of its pieces are lost or damaged, "
     % SIZE + HAS + b"\nIt survives the loss of any 1 more piece."),
    ("two in each of four groups",
     [piece(1), piece(5), piece(2), "big.R04", piece(3), piece(7), "big.R07", "big.R08"], 2,
     b"Set repairable: combine rebuilds 'big.bin', %d bytes; 8 of its pieces are lost or damaged, "
     % SIZE + HAS + b"\nIt survives no further loss."),
    ("a third in one group", [piece(4), piece(8), "big.R08"], 1,
     b"Set not intact: 3 missing; 3 of its pieces are lost or damaged, " + HAS),
]

for what, lost, code, want in CASES:
    fresh()
    for name in lost:
        os.remove(os.path.join(SET, name))
    before = e2e.snapshot(work)
    r = e2e.run(["--test", "set/big.001" if piece(1) not in lost else "set/big.002"], work,
                timeout=300)
    e2e.expect_rc(what + ": test", r, code)
    e2e.expect_equal(what + ": verdict", verdict(r.out), want)
    e2e.expect_equal(what + ": the test wrote nothing", e2e.snapshot(work), before)
    out = e2e.fresh_dir(os.path.join(work, "out"))
    c = e2e.run(["set/big.001", "out/", "-CB"], work, timeout=300)
    if code in (0, 2):
        e2e.expect_rc(what + ": combine", c, 0)
        e2e.expect_file_bytes(what + ": combined", os.path.join(out, "big.bin"), CONTENT)
        # To standard output as well: a set of several groups is rebuilt
        # group by group there too.
        s = e2e.run(["set/big.001", "-", "-CB"], work,
                    timeout=300)
        e2e.expect_rc(what + ": to standard output", s, 0)
        e2e.expect_bytes(what + ": to standard output", s.out, CONTENT)
    else:
        e2e.expect_rc(what + ": combine", c, 1)
        e2e.expect_has(what + ": combine", c.out,
                       b"Too many pieces lost: 3 pieces of one group are lost or damaged, and "
                       b"each group has 2 recovery pieces.\nAbort combining.")
        e2e.expect_empty_dir(what + ": nothing combined", out)
    shutil.rmtree(out)

# --resume of a combine of a long set: an incomplete file that holds piece 1
# alone, and one that holds 700 pieces, with a lost piece in each of two
# groups; the file whole, byte for byte (pieces past the first group's
# count are never taken as kept unchecked).
for kept, lost in ((2048, []), (700 * 2048 + 100, [piece(3), piece(802)])):
    fresh()
    for name in lost:
        os.remove(os.path.join(SET, name))
    out = e2e.fresh_dir(os.path.join(work, "out"))
    e2e.write(os.path.join(out, "big.bin.karv-partial"), CONTENT[:kept])
    r = e2e.run(["set/big.001", "out/", "-CB", "--resume"], work, timeout=300)
    e2e.expect_rc("resume of %d bytes" % kept, r, 0)
    e2e.expect_file_bytes("resume of %d bytes" % kept, os.path.join(out, "big.bin"), CONTENT)
    shutil.rmtree(out)

# --repair writes back the lost pieces of every group, byte for byte.
fresh()
lost = [piece(3), piece(7), piece(998), "big.R04", "big.R08"]
for name in lost:
    os.remove(os.path.join(SET, name))
r = e2e.run(["--repair", "set/big.001"], work, timeout=300)
e2e.expect_rc("repair", r, 0)
for name in lost:
    e2e.expect_has("repair", r.out, b"Repaired 'set/%s'.\n" % name.encode())
e2e.expect_tail("repair", r.out,
                b"Set repaired: 5 of its pieces are written again.\n"
                b"It survives the loss of any 2 more pieces.\n")
for name in sorted(ALL):
    if e2e.read(os.path.join(SET, name)) != e2e.read(os.path.join(pristine, name)):
        e2e.fail("repair: %s differs from the divide's" % name)
r = e2e.run(["--test", "set/big.001"], work, timeout=300)
e2e.expect_rc("test after the repair", r, 0)

# Without any recovery piece there is no table: the groups follow from the
# data pieces, the test counts all 8 recovery pieces lost, and the repair
# makes every group's from the data pieces, byte for byte the divide's.
for q in range(1, 9):
    os.remove(os.path.join(SET, "big.R%02d" % q))
r = e2e.run(["--test", "set/big.001"], work, timeout=300)
e2e.expect_rc("test without a table", r, 2)
e2e.expect_tail("test without a table", verdict(r.out) + b"\n",
                b"Set repairable: combine rebuilds 'big.bin', %d bytes; 8 of its pieces are lost "
                b"or damaged, " % SIZE + HAS + b"\nIt survives no further loss.\n")
r = e2e.run(["--repair", "set/big.001"], work, timeout=300)
e2e.expect_rc("repair without a table", r, 0)
for q in range(1, 9):
    e2e.expect_has("repair without a table", r.out, b"Repaired 'set/big.R%02d'.\n" % q)
e2e.expect_tail("repair without a table", r.out,
                b"Set repaired: 8 of its pieces are written again.\n"
                b"It survives the loss of any 2 more pieces.\n")
for name in sorted(ALL):
    if e2e.read(os.path.join(SET, name)) != e2e.read(os.path.join(pristine, name)):
        e2e.fail("repair without a table: %s differs from the divide's" % name)
fresh()

# --list counts every group's recovery pieces.
r = e2e.run(["--list", "set/big.001"], work, timeout=300)
e2e.expect_rc("list", r, 0)
e2e.expect_has("list", r.out, b"set/big.R08  piece R08  ")
e2e.expect_tail("list", r.out, b"8 of the set's 8 recovery pieces found.\n")

e2e.finish("long recovery sets")
