#!/usr/bin/env python3
"""A file cut short by another program while karv copies it: the divide's
source and a combined piece, cut under the block being written (an
LD_PRELOAD shim truncates the file just before karv's second large write).
karv ends with its read-failure line and exit 1, never with SIGBUS.

cut_source_e2e.py KARV CUT_FILE_SHIM
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import data, fail, run, write

MIB = 1 << 20


def main():
    work = e2e.setup("karv-cut-")
    shim = sys.argv[2]
    # Cut halfway into the second block: its write stops at bytes that are gone.
    cut = dict(KARV_CUT_AT="2", KARV_CUT_TO=str(MIB + MIB // 2))
    write(os.path.join(work, "big.bin"), data(3 * MIB, 29))
    os.mkdir(os.path.join(work, "out"))
    r = run(["big.bin", "out", "-OB"], work,
            **e2e.preload(shim, KARV_CUT_FILE=os.path.join(work, "big.bin"), **cut))
    e2e.expect_rc("divide, source cut", r, 1)
    e2e.expect_tail("divide, source cut", r.out,
                    b"\nSource file could not be read to its end.  'big.bin'\n"
                    b"Incomplete file kept: 'out/big.001'\n")

    write(os.path.join(work, "big.bin"), data(3 * MIB, 29))
    os.mkdir(os.path.join(work, "set"))
    e2e.expect_rc("divide", run(["big.bin", "set", "-OB"], work), 0)
    os.mkdir(os.path.join(work, "back"))
    r = run(["set/big.001", "back", "-CB"], work,
            **e2e.preload(shim, KARV_CUT_FILE=os.path.join(work, "set", "big.001"), **cut))
    e2e.expect_rc("combine, piece cut", r, 1)
    e2e.expect_has("combine, piece cut", r.out,
                   b"Failure on reading combining source file. 'set/big.001'\n")
    e2e.expect_lacks("combine, piece cut", r.out, b"complited")
    e2e.finish("cut source")


if __name__ == "__main__":
    main()
