#!/usr/bin/env python3
"""A run in the background of its terminal never touches the terminal's mode:
a combine to standard output (whose keys would come from the terminal) and a
divide of standard input (whose terminal takes stdin's place) run to their end
instead of stopping on SIGTTOU.

background_e2e.py KARV
"""

import fcntl
import os
import pty
import signal
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

KARV = sys.argv[1]
work = e2e.setup("karv-bg-")
source = e2e.data(300000, 61)
e2e.write(os.path.join(work, "big.bin"), source)
os.makedirs(os.path.join(work, "set"))
e2e.expect_rc("divide for the set", e2e.run(["big.bin", "set", "-1B"], work), 0)


# Runs argv with its terminal a pty whose foreground group is another one;
# returns ("exited", code) or ("stopped", signal) within the timeout.
def in_background(argv, stdin_path, stdout_path):
    master, slave = pty.openpty()
    leader = os.fork()
    if leader == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        os.tcsetpgrp(slave, os.getpgrp())
        child = os.fork()
        if child == 0:
            os.setpgid(0, 0)  # a group of its own, not the terminal's foreground
            os.chdir(work)
            os.dup2(os.open(stdin_path, os.O_RDONLY), 0)
            os.dup2(os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
            os.dup2(slave, 2)
            os.execv(argv[0], argv)
        deadline = time.time() + 60
        while time.time() < deadline:
            pid, status = os.waitpid(child, os.WUNTRACED | os.WNOHANG)
            if pid == child:
                if os.WIFSTOPPED(status):
                    os.kill(child, signal.SIGKILL)
                    os.waitpid(child, 0)
                    os._exit(100 + os.WSTOPSIG(status))
                os._exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 99)
            time.sleep(0.02)
        os.kill(child, signal.SIGKILL)
        os._exit(98)
    os.close(slave)
    # Drain the pty so the run never blocks on its lines.
    status = None
    while status is None:
        try:
            os.read(master, 65536)
        except OSError:
            pass
        pid, st = os.waitpid(leader, os.WNOHANG)
        if pid == leader:
            status = os.WEXITSTATUS(st)
        time.sleep(0.01)
    os.close(master)
    return status


out = os.path.join(work, "out.bin")
code = in_background([KARV, "set/big.001", "-", "-CB"], "/dev/null", out)
e2e.expect_equal("combine to - in the background: exit", code, 0)
e2e.expect_file_bytes("combine to - in the background", out, source)

os.makedirs(os.path.join(work, "stream"))
code = in_background([KARV, "-", "stream", "-1B", "--name=big.bin"], os.path.join(work, "big.bin"),
                     os.path.join(work, "divide.out"))
e2e.expect_equal("divide of stdin in the background: exit", code, 0)
os.makedirs(os.path.join(work, "back"))
e2e.expect_rc("stream set combines", e2e.run(["stream/big.001", "back", "-CB"], work), 0)
e2e.expect_file_bytes("stream set combined", os.path.join(work, "back", "big.bin"), source)
e2e.finish("background runs")
