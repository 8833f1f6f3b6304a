#!/usr/bin/env python3
"""--add-recovery of sets divided without recovery pieces, run as a user
would: the recovery pieces are added and the data pieces' data stays as it
was, --test then says intact with the recovery pieces counted, a piece lost
afterwards is rebuilt by combine and written back by --repair; a set that
cannot take them is refused in one line with nothing written.

add_recovery_sets.py KARV
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-add-recovery-")
SIZE = 3 * 65536 + 1234
e2e.write(os.path.join(work, "big.bin"), e2e.data(SIZE, 29))
pristine = os.path.join(work, "pristine")
os.mkdir(pristine)
r = e2e.run(["--size=64K", "big.bin", "pristine/", "-B"], work)
e2e.expect_rc("divide", r, 0)
DATA = ["big.001", "big.002", "big.003", "big.004"]
e2e.expect_equal("the set", sorted(os.listdir(pristine)), DATA)
SET = os.path.join(work, "set")


def fresh():
    shutil.rmtree(SET, ignore_errors=True)
    shutil.copytree(pristine, SET)


def data_of(folder, name):
    return e2e.read(os.path.join(folder, name))[e2e.HEADER:]


fresh()
r = e2e.run(["--add-recovery=2", "set/big.001"], work)
e2e.expect_rc("add", r, 0)
e2e.expect_tail("add", r.out,
                b"Set intact: combine rebuilds 'big.bin', %d bytes.\n"
                b"Written 'set/big.R01'.\n"
                b"Written 'set/big.R02'.\n"
                b"Written 'set/big.001'.\n"
                b"Written 'set/big.002'.\n"
                b"Written 'set/big.003'.\n"
                b"Written 'set/big.004'.\n"
                b"Recovery pieces added: 2, for the set's 4 data pieces.\n"
                b"It survives the loss of any 2 more pieces.\n" % SIZE)
e2e.expect_equal("the pieces", sorted(os.listdir(SET)), DATA + ["big.R01", "big.R02"])
for name in DATA:
    e2e.expect_equal(name + ": its data", data_of(SET, name), data_of(pristine, name))
    # The record counts the recovery pieces (flag bits 1 to 7).
    head = e2e.read(os.path.join(SET, name))[:e2e.HEADER]
    e2e.expect_equal(name + ": its record's count", head[0x33E] >> 1, 2)
t = e2e.run(["--test", "set/big.R01"], work)
e2e.expect_rc("tested after", t, 0)
e2e.expect_tail("tested after", t.out,
                b"Set intact: combine rebuilds 'big.bin', %d bytes; none of its pieces is lost or "
                b"damaged, and it has 2 recovery pieces.\n"
                b"It survives the loss of any 2 more pieces.\n" % SIZE)
added = {name: e2e.read(os.path.join(SET, name)) for name in os.listdir(SET)}

# A lost data piece and a lost recovery piece: combine rebuilds the file,
# --repair the pieces as they were added.
os.remove(os.path.join(SET, "big.002"))
os.remove(os.path.join(SET, "big.R02"))
out = e2e.fresh_dir(os.path.join(work, "out"))
c = e2e.run(["set/big.001", "out/", "-CB"], work)
e2e.expect_rc("combine after a loss", c, 0)
e2e.expect_file_bytes("combined", os.path.join(out, "big.bin"), e2e.data(SIZE, 29))
r = e2e.run(["--repair", "set/big.001"], work)
e2e.expect_rc("repair after a loss", r, 0)
for name, content in added.items():
    e2e.expect_file_bytes("repaired: " + name, os.path.join(SET, name), content)

# Refusals: one line, the test's code or 1, nothing written.
many = e2e.fresh_dir(os.path.join(work, "many"))
e2e.write(os.path.join(work, "small.bin"), e2e.data(200 * 1024, 31))
r = e2e.run(["--size=1K", "small.bin", "many/", "-B"], work)
e2e.expect_rc("divide into 200", r, 0)

CASES = [
    # what, change, arguments, exit code, last line
    ("recovery pieces already", lambda: None, ["--add-recovery=1", "set/big.001"], 1,
     b"Refused adding recovery pieces: the set has recovery pieces already.\n"),
    ("a piece missing", lambda: (fresh(), os.remove(os.path.join(SET, "big.003"))),
     ["--add-recovery=2", "set/big.001"], 1,
     b"Refused adding recovery pieces: not every piece of the set is whole.\n"),
    ("a piece damaged", lambda: (fresh(), e2e.flip(os.path.join(SET, "big.002"), e2e.HEADER + 9)),
     ["--add-recovery=2", "set/big.001"], 3,
     b"Refused adding recovery pieces: not every piece of the set is whole.\n"),
]
for what, change, args, code, last in CASES:
    change()
    before = e2e.snapshot(work)
    r = e2e.run(args, work)
    e2e.expect_rc(what, r, code)
    e2e.expect_tail(what, r.out, last)
    e2e.expect_lacks(what, r.out, b"Written")
    e2e.expect_equal(what + ": nothing written", e2e.snapshot(work), before)

# 200 pieces and 56 are more than one group's 255: two groups of 56 each
# (small.R01 to small.S12), the set a divide with --recovery=56 writes.
r = e2e.run(["--add-recovery=56", "many/small.001"], work)
e2e.expect_rc("200 and 56", r, 0)
e2e.expect_tail("200 and 56", r.out, b"Recovery pieces added: 112, for the set's 200 data pieces.\n"
                b"It survives the loss of any 56 more pieces.\n")
e2e.expect_file("200 and 56: the last recovery piece", os.path.join(many, "small.S12"))
e2e.expect_no_file("200 and 56: no more", os.path.join(many, "small.S13"))
r = e2e.run(["--test", "many/small.001"], work)
e2e.expect_rc("200 and 56: test", r, 0)
os.remove(os.path.join(many, "small.007"))
os.remove(os.path.join(many, "small.S12"))
out = e2e.fresh_dir(os.path.join(work, "out"))
r = e2e.run(["many/small.001", "out/", "-CB"], work)
e2e.expect_rc("200 and 56: combine", r, 0)
e2e.expect_file_bytes("200 and 56: combined", os.path.join(out, "small.bin"),
                      e2e.data(200 * 1024, 31))
shutil.rmtree(out)

many = e2e.fresh_dir(os.path.join(work, "many"))
r = e2e.run(["--size=1K", "small.bin", "many/", "-B"], work)
e2e.expect_rc("divide into 200 again", r, 0)
r = e2e.run(["--add-recovery=55", "many/small.001"], work)
e2e.expect_rc("200 and 55", r, 0)
e2e.expect_tail("200 and 55", r.out, b"Recovery pieces added: 55, for the set's 200 data pieces.\n"
                b"It survives the loss of any 55 more pieces.\n")

for args, line in [
        (["--add-recovery=2"], b"karv: option '--add-recovery' needs the set's first piece and "
         b"nothing else: --add-recovery=N FIRST-PIECE (see karv --help)"),
        (["--add-recovery=0", "set/big.001"],
         b"karv: bad value '0' for option '--add-recovery': N is 1 to 99 (see karv --help)")]:
    r = e2e.run(args, work)
    e2e.expect_rc(" ".join(args), r, 1)
    e2e.expect_has(" ".join(args), r.out + r.err, line)

e2e.finish("--add-recovery")
