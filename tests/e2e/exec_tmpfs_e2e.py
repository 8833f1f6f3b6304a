#!/usr/bin/env python3
"""--exec onto a small medium (a 1 MiB tmpfs; skipped where it cannot be
mounted): sized by the free space, a source five times the medium fills it
and asks for the next without a command, and goes through without a media
prompt when the command moves each piece away, with and without a recovery
piece; the set moved away combines byte for byte. On a terminal the
command runs with it out of raw mode, and the media prompt after it reads
a single key again.

exec_tmpfs_e2e.py KARV
"""

import os
import pty
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-exec-tmpfs-")
small = os.path.join(work, "small")
os.mkdir(small)
e2e.tmpfs_or_skip(small, "1m", "--exec onto a small medium not tested")
SIZE = 5 * 1024 * 1024 + 123
source = e2e.data(SIZE, 47)
e2e.write(os.path.join(work, "big.bin"), source)
PROMPT = b"No free area. Change media."

# Without a command the medium is full after piece 1: the prompt, and no
# key to answer it.
r = e2e.run(["big.bin", "small/", "-B"], work)
e2e.expect_rc("no command", r, 1)
e2e.expect_has("no command", r.out, PROMPT)

for extra in ([], ["--recovery=1"]):
    label = " ".join(extra) or "plain"
    for name in os.listdir(small):
        os.remove(os.path.join(small, name))
    for name in ("up", "back"):
        e2e.fresh_dir(os.path.join(work, name))
    r = e2e.run(['--exec=mv "$KARV_PIECE" up/'] + extra + ["big.bin", "small/", "-B"], work)
    e2e.expect_rc(f"mover {label}", r, 0)
    e2e.expect_lacks(f"mover {label}", r.out, PROMPT)
    e2e.expect_tail(f"mover {label}", r.out, b"File [big.bin] divide complited\t\t\t\t\t\n")
    e2e.expect_empty_dir(f"mover {label}: the medium", small)
    moved = sorted(os.listdir(os.path.join(work, "up")))
    if len(moved) < 6:
        e2e.fail(f"mover {label}", "pieces", moved)
    if extra and "big.R01" not in moved:
        e2e.fail(f"mover {label}", "no recovery piece", moved)
    t = e2e.run(["--test", "up/big.001"], work)
    e2e.expect_rc(f"--test {label}", t, 0)
    c = e2e.run(["up/big.001", "back", "-CB"], work)
    e2e.expect_rc(f"combine {label}", c, 0)
    e2e.expect_file_bytes(f"combined {label}", os.path.join(work, "back", "big.bin"), source)

# On a terminal: the command sees it as the shell left it (echo, lines),
# and raw mode is back for the prompt that follows, which takes Space alone.
for name in os.listdir(small):
    os.remove(os.path.join(small, name))
master, slave = pty.openpty()
tty = os.ttyname(slave)
record = 'stty -a -F "$KARV_TTY" > stty.txt'
p = subprocess.Popen([e2e.KARV, "--exec=" + record, "big.bin", "small/", "-B"], cwd=work,
                     stdin=slave, stdout=slave, stderr=slave, env=e2e.env(KARV_TTY=tty))
os.close(slave)
got = b""
deadline = time.time() + e2e.WAIT
while b"Abort[Space]" not in got and time.time() < deadline:
    if select.select([master], [], [], 0.2)[0]:
        try:
            got += os.read(master, 65536)
        except OSError:
            break
os.write(master, b" ")
try:
    rc = p.wait(timeout=20)
except subprocess.TimeoutExpired:
    p.kill()
    rc = None
    e2e.fail("terminal", "the prompt after the command took no single key")
os.close(master)
e2e.expect_has("terminal", got, PROMPT)
if rc is not None and rc != 1:
    e2e.fail("terminal", "exit code", rc)
modes = e2e.read(os.path.join(work, "stty.txt")).split()
for mode in (b"icanon", b"echo"):
    if mode not in modes:
        e2e.fail("terminal", f"the command ran without {mode.decode()}", modes)
e2e.finish("--exec onto a small medium")
