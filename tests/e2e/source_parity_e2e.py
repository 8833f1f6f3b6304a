#!/usr/bin/env python3
"""Recovery pieces of a long set where the data pieces leave: onto a
removable drive, and with a command that takes each piece away, a source
file that stays gives the set its groups past 255 pieces (made from the
source read back), a set --test calls intact and that combines after a loss
in each of two groups; a source changed during the divide gets no recovery
piece.

source_parity_e2e.py KARV
"""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e

work = e2e.setup()
PIECE = 2000
SIZE = 300 * PIECE - 123  # 300 pieces: two groups of 150 with 2 recovery pieces each
src = e2e.data(SIZE, 29)
e2e.write(os.path.join(work, "big.bin"), src)
RECOVERY = ["big.R01", "big.R02", "big.R03", "big.R04"]


def fresh(name):
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.mkdir(path)
    return path


def check_set(label, folder):
    """The set in folder: its four recovery pieces, intact to --test, and
    combined with big.001 (group 1) and big.002 (group 2) lost."""
    for name in RECOVERY:
        e2e.expect_file(f"{label}: {name}", os.path.join(folder, name))
    e2e.expect_no_file(f"{label}: no fifth recovery piece", os.path.join(folder, "big.R05"))
    r = e2e.run(["--test", os.path.join(folder, "big.001")], work)
    e2e.expect_rc(f"{label}: --test", r, 0)
    e2e.expect_has(f"{label}: --test", r.out, b"It survives the loss of any 2 more pieces.\n")
    for name in ("big.001", "big.002"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    out = fresh("out")
    r = e2e.run([os.path.join(folder, "big.003"), out, "-CB"], work)
    e2e.expect_rc(f"{label}: combine with two lost", r, 0)
    e2e.expect_file_bytes(f"{label}: combined", os.path.join(out, "big.bin"), src)


# A removable drive: every piece flushed to its medium, the parity from the source.
fd = fresh("fd")
r = e2e.run(["big.bin", "B:", "-B", f"--size={PIECE}", "--recovery=2"], work,
            KARV_DRIVES="B=%s,removable" % fd)
e2e.expect_rc("removable", r, 0)
e2e.expect_has("removable", r.out, b"divide complited")
check_set("removable", fd)

# A command that takes every piece away from a fixed target.
pieces, away = fresh("pieces"), fresh("away")
r = e2e.run(["big.bin", pieces, "-B", f"--size={PIECE}", "--recovery=2",
             '--exec=mv "$KARV_PIECE" ' + away], work)
e2e.expect_rc("--exec", r, 0)
e2e.expect_empty_dir("--exec: every piece taken", pieces)
check_set("--exec", away)

# The source touched by the command after piece 2: no recovery piece.
fd = fresh("fd")
r = e2e.run(["big.bin", "B:", "-B", f"--size={PIECE}", "--recovery=2",
             '--exec=test "$KARV_PIECE_NUMBER" != 2 || touch -d "2001-02-03 04:05:06" big.bin'],
            work, KARV_DRIVES="B=%s,removable" % fd)
e2e.expect_rc("changed source", r, 1)
e2e.expect_tail("changed source", r.out,
                b"\nSource file changed during the divide: the recovery pieces cannot be made.  "
                b"'big.bin'\n")
e2e.expect_no_file("changed source: no R01", os.path.join(fd, "big.R01"))
e2e.expect_file("changed source: the data pieces stay", os.path.join(fd, "big.300"))
e2e.finish("recovery pieces from the source")
