#!/usr/bin/env python3
"""A long set (977 pieces of 2 KB, --recovery=2: 4 groups) whose divide
stopped after its data pieces and before its first recovery piece, run as a
user would: --test counts every group's recovery pieces lost and says
repairable, --repair writes all of them from the data pieces, and the set is
then intact and the one a divide that finished writes (its time of dividing
aside, the one field two runs differ in). The same after the source is
touched during a divide whose pieces a command takes away.

long_set_stopped.py KARV
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-longstop-")
SIZE = 2000000
CONTENT = e2e.data(SIZE, 31)
e2e.write(os.path.join(work, "s.bin"), CONTENT)
DATA = ["s.%03d" % p for p in range(1, 978)]
RECOVERY = ["s.R%02d" % q for q in range(1, 9)]
TIME = 0x08C  # the header's time of dividing, 32 bits


def without_time(data):
    return data[:TIME] + b"\0\0\0\0" + data[TIME + 4:]


whole = os.path.join(work, "whole")
os.mkdir(whole)
r = e2e.run(["s.bin", "whole/", "--size=2K", "-B", "--recovery=2"], work, timeout=300)
e2e.expect_rc("finished divide", r, 0)
e2e.expect_equal("finished divide's pieces", sorted(os.listdir(whole)), sorted(DATA + RECOVERY))

VERDICT = (b"Set repairable: combine rebuilds 's.bin', %d bytes; 8 of its pieces are lost or "
           b"damaged, and it has 8 recovery pieces, 2 for each of its 4 groups.\n"
           b"It survives no further loss.\n" % SIZE)
DONE = (b"Set repaired: 8 of its pieces are written again.\n"
        b"It survives the loss of any 2 more pieces.\n")

CASES = [
    # what, --exec command
    ("a command failing on the last data piece",
     'mv "$KARV_PIECE" ex/; [ "$KARV_LAST_PIECE" = 1 ] && exit 4; true'),
    ("the source touched during the divide",
     'mv "$KARV_PIECE" ex/; [ "$KARV_PIECE_NUMBER" = 500 ] && touch s.bin; true'),
]
for what, command in CASES:
    ex = e2e.fresh_dir(os.path.join(work, "ex"))
    out = e2e.fresh_dir(os.path.join(work, "out"))
    r = e2e.run(["s.bin", "out/", "--size=2K", "-B", "--recovery=2", "--exec=" + command], work,
                timeout=300)
    e2e.expect_rc(what + ": divide", r, 1)
    e2e.expect_equal(what + ": data pieces only", sorted(os.listdir(ex)), DATA)
    t = e2e.run(["--test", "ex/s.001"], work, timeout=300)
    e2e.expect_rc(what + ": test", t, 2)
    e2e.expect_tail(what + ": test", t.out, VERDICT)
    j = e2e.run(["--json", "--test", "ex/s.001"], work, timeout=300)
    e2e.expect_has(what + ": json", j.out, b'"recovery_groups": 4')
    # The list counts the groups by the same rule, and names every group's pieces.
    li = e2e.run(["--json", "--list", "ex/s.001"], work, timeout=300)
    e2e.expect_has(what + ": list json", li.out, b'"recovery_groups": 4')
    e2e.expect_has(what + ": list json", li.out, b'ex/s.R08')
    r = e2e.run(["--repair", "ex/s.001"], work, timeout=300)
    e2e.expect_rc(what + ": repair", r, 0)
    for name in RECOVERY:
        e2e.expect_has(what + ": repair", r.out, b"Repaired 'ex/%s'.\n" % name.encode())
    e2e.expect_tail(what + ": repair", r.out, DONE)
    e2e.expect_equal(what + ": the pieces", sorted(os.listdir(ex)), sorted(DATA + RECOVERY))
    for name in DATA + RECOVERY:
        got = e2e.read(os.path.join(ex, name))
        if without_time(got) != without_time(e2e.read(os.path.join(whole, name))):
            e2e.fail(what + ": %s differs from the finished divide's" % name)
    t = e2e.run(["--test", "ex/s.001"], work, timeout=300)
    e2e.expect_rc(what + ": test after the repair", t, 0)
    # Two losses in one group are rebuilt by the recovery pieces written.
    for name in ("s.001", "s.005"):
        os.remove(os.path.join(ex, name))
    back = e2e.fresh_dir(os.path.join(work, "back"))
    c = e2e.run(["ex/s.001", "back/", "-CB"], work, timeout=300)
    e2e.expect_rc(what + ": combine after two losses", c, 0)
    e2e.expect_file_bytes(what + ": combined", os.path.join(back, "s.bin"), CONTENT)

e2e.finish("long set stopped before its recovery pieces")
