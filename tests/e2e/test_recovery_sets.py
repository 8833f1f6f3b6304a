#!/usr/bin/env python3
"""--test and --list of sets divided with --recovery, run as a user would:
exit code 0 for an intact set, 2 for one its recovery pieces repair (a
piece lost or damaged, the first piece lost and tested from BASE.R01, the
recovery piece itself lost), 1 and 3 for too many lost; the test writes
nothing, and the list shows the recovery pieces.

test_recovery_sets.py KARV
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-testrec-")
SIZE = 3 * 65536 + 1234
e2e.write(os.path.join(work, "big.bin"), e2e.data(SIZE, 19))
pristine = os.path.join(work, "pristine")
os.mkdir(pristine)
r = e2e.run(["--recovery=2", "--size=64K", "big.bin", "pristine/", "-B"], work)
e2e.expect_rc("divide", r, 0)
names = sorted(os.listdir(pristine))
e2e.expect_equal("the set", names,
                 ["big.001", "big.002", "big.003", "big.004", "big.R01", "big.R02"])

SET = os.path.join(work, "set")


def fresh():
    shutil.rmtree(SET, ignore_errors=True)
    shutil.copytree(pristine, SET)


def lose(name):
    os.remove(os.path.join(SET, name))


def flip(name, at):
    e2e.flip(os.path.join(SET, name), at, 0x20)


def verdict(out):
    """The verdict line and the margin line after it, if any."""
    lines = out.rstrip(b"\n").split(b"\n")
    at = max(i for i, line in enumerate(lines) if line.startswith(b"Set "))
    return b"\n".join(lines[at:])


def margin(losses):
    if losses == 0:
        return b"\nIt survives no further loss."
    return b"\nIt survives the loss of any %d more piece%s." % (losses, b"" if losses == 1 else b"s")


INTACT = (b"Set intact: combine rebuilds 'big.bin', %d bytes; none of its pieces is lost "
          b"or damaged, and it has 2 recovery pieces." % SIZE) + margin(2)


def repairable(lost):
    return (b"Set repairable: combine rebuilds 'big.bin', %d bytes; %d of its pieces %s lost "
            b"or damaged, and it has 2 recovery pieces." % (SIZE, lost, b"is" if lost == 1 else b"are")
            ) + margin(2 - lost)


CASES = [
    # what, change, piece given, exit code, verdict, lines expected
    ("intact", lambda: None, "set/big.001", 0, INTACT,
     [b"set/big.R01  piece R01  ", b"set/big.R02  piece R02  "]),
    ("first piece lost, tested from R01", lambda: lose("big.001"), "set/big.R01", 2,
     repairable(1), [b"set/big.001  missing\n"]),
    ("first piece lost, tested from its own name", lambda: lose("big.001"), "set/big.001", 2,
     repairable(1), [b"set/big.001  missing\n"]),
    ("middle piece damaged", lambda: flip("big.002", e2e.HEADER + 500), "set/big.001", 2,
     repairable(1), [b"set/big.002  piece 2  65536 bytes  damaged: its data CRC-32 differs\n"]),
    ("last piece lost and R02 damaged",
     lambda: (lose("big.004"), flip("big.R02", os.path.getsize(os.path.join(SET, "big.R02")) - 3)),
     "set/big.001", 2, repairable(2),
     [b"set/big.004  missing\n", b"damaged: its parity CRC-32 differs\n"]),
    ("both recovery pieces lost", lambda: (lose("big.R01"), lose("big.R02")), "set/big.001", 2,
     repairable(2), [b"set/big.R01  missing\nset/big.R02  missing\n"]),
    ("three lost", lambda: (lose("big.001"), lose("big.003"), lose("big.R02")), "set/big.R01", 1,
     b"Set not intact: 3 missing; 3 of its pieces are lost or damaged, and it has 2 recovery "
     b"pieces.", []),
    ("two damaged and one lost",
     lambda: (flip("big.001", e2e.HEADER + 1), flip("big.002", e2e.HEADER + 1), lose("big.R01")),
     "set/big.001", 3,
     b"Set not intact: 1 missing, 2 damaged; 3 of its pieces are lost or damaged, and it has 2 "
     b"recovery pieces.", []),
]

for what, change, given, code, want, lines in CASES:
    fresh()
    change()
    before = e2e.snapshot(work)
    r = e2e.run(["--test", given], work)
    e2e.expect_rc(what, r, code)
    e2e.expect_equal(what + ": verdict", verdict(r.out), want)
    for line in lines:
        e2e.expect_has(what, r.out, line)
    e2e.expect_equal(what + ": nothing written", e2e.snapshot(work), before)
    # Where the test says the set comes back, combine brings it back.
    if code in (0, 2):
        out = e2e.fresh_dir(os.path.join(work, "out"))
        c = e2e.run([given, "out/", "-CB"], work)
        e2e.expect_rc(what + ": combine", c, 0)
        e2e.expect_file_bytes(what + ": combined", os.path.join(out, "big.bin"),
                              e2e.data(SIZE, 19))
        shutil.rmtree(out)

fresh()
lose("big.R02")
r = e2e.run(["--list", "set/big.001"], work)
e2e.expect_rc("list", r, 0)
e2e.expect_tail("list", r.out,
                b"4 pieces found, %d of the file's %d bytes.\n"
                b"set/big.R01  piece R01  %d bytes\n"
                b"set/big.R02  missing\n"
                b"1 of the set's 2 recovery pieces found.\n"
                % (SIZE, SIZE, os.path.getsize(os.path.join(SET, "big.R01")) - e2e.HEADER))

e2e.finish("recovery sets: --test and --list")
