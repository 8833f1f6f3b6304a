#!/usr/bin/env python3
"""--exec's output and karv's lines, run as a user would with both on one
terminal or file (2>&1): what a command prints starts on a line of its own,
so karv's piece line it would land on stays whole; a command that prints
nothing leaves karv's bytes as they are.

exec_lines_e2e.py KARV
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-exec-lines-")
e2e.write(os.path.join(work, "big.bin"), e2e.data(2 * 65536 + 99, 5))


def divide(extra, merge=True):
    e2e.fresh_dir(os.path.join(work, "out"))
    r = e2e.run(extra + ["--size=64K", "big.bin", "out/", "-B"], work, merge=merge)
    e2e.expect_rc(" ".join(extra) or "plain", r, 0)
    return r


plain = divide([])
# Silent commands, through a pipe or not: karv's bytes as without them.
for command in ("true", 'cp "$KARV_PIECE" /dev/null', "exec >/dev/null 2>&1; echo lost"):
    quiet = divide(["--exec=" + command])
    e2e.expect_equal(f"{command}: the lines as without --exec", quiet.out, plain.out)

# A command that prints, on standard output and on standard error: its
# lines after karv's piece line, never over it.
PIECE = b"Div.targetfile =out/big.%03d  <-  Source file    =big.bin\r"
said = divide(['--exec=echo "up $KARV_PIECE_NUMBER"; echo "err $KARV_PIECE_NUMBER" >&2'])
want = plain.out
for n in (1, 2, 3):
    line = PIECE % n
    want = want.replace(line, line + b"\nup %d\nerr %d\n" % (n, n))
e2e.expect_equal("printing command: its lines after each piece line", said.out, want)

# Apart, karv's standard output gets the line break only: the command's
# bytes go to standard error.
apart = divide(["--exec=echo up"], merge=False)
e2e.expect_equal("apart: standard error", apart.err, b"up\n" * 3)
e2e.expect_equal("apart: standard output",
                 apart.out, plain.out.replace(b"=big.bin\r", b"=big.bin\r\n"))

e2e.finish("exec_lines_e2e")
