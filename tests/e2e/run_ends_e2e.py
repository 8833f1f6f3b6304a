#!/usr/bin/env python3
"""How a run ends, run as a user would: a standard output closed from the
start refuses a combine to "-" and a --json run; a signal in the middle of
an --exec command is passed on to the command's process group, which karv
waits for (bounded) before its own end; the interrupted line in a file or a
pipe carries no terminal control.

run_ends_e2e.py KARV
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-ends-")
source = e2e.data(3 * 65536 + 500, 11)
e2e.write(os.path.join(work, "big.bin"), source)
e2e.fresh_dir(os.path.join(work, "s"))
e2e.expect_rc("divide", e2e.run(["--size=64K", "big.bin", "s/", "-B"], work), 0)

# 1. Standard output closed (>&-): the data would be lost on the /dev/null
# that stands for it, so the run is refused before a piece is read.
CLOSED = b"karv: standard output is closed: nowhere to write the data\n"


def run_closed(args):
    """Runs KARV args with descriptor 1 closed; Result(rc, b"", err)."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.chdir(work)
        os.close(r)
        os.dup2(w, 2)
        os.close(w)
        fd = os.open(os.devnull, os.O_RDONLY)
        os.dup2(fd, 0)
        os.close(fd)
        os.close(1)
        os.execve(e2e.KARV, [e2e.KARV] + args, e2e.env())
    os.close(w)
    err = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        err += chunk
    os.close(r)
    _, status = os.waitpid(pid, 0)
    return e2e.Result(os.waitstatus_to_exitcode(status), b"", err)


for args in (["s/big.001", "-", "-CB"], ["--test", "s/big.001", "--json"],
             ["--list", "s/big.001", "--json"]):
    label = " ".join(args)
    r = run_closed(args)
    e2e.expect_rc(f"closed stdout: {label}", r, 1)
    e2e.expect_tail(f"closed stdout: {label}: the line", r.err, b"\n" + CLOSED)
    e2e.expect_lacks(f"closed stdout: {label}: nothing read", r.err, b"big.001")
# A run that only prints loses its lines, not its work.
r = run_closed(["--test", "s/big.001"])
e2e.expect_rc("closed stdout: --test", r, 0)
e2e.expect_lacks("closed stdout: --test: no refusal", r.err, CLOSED)


# 2. A signal while the command runs: passed on to the command's group (the
# shell and what it started), karv waiting for its end before its own.
def start_divide(command, folder):
    e2e.fresh_dir(os.path.join(work, folder))
    return subprocess.Popen([e2e.KARV, "--exec=" + command, "--size=64K", "big.bin",
                             folder + "/", "-B"], cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e2e.env())


def wait_file(path, what, limit=20.0):
    end = time.time() + limit
    while not os.path.exists(path):
        if time.time() > end:
            e2e.fail(f"{what}: {os.path.basename(path)} never came")
            return False
        time.sleep(0.05)
    return True


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][0] != "Z"
    except FileNotFoundError:
        return False


for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    name = sig.name
    for f in ("started", "trapped", "cmd.pid"):
        if os.path.exists(os.path.join(work, f)):
            os.remove(os.path.join(work, f))
    # The shell's trap outlives the signal by a second: karv's end waits for it.
    command = ("trap 'sleep 1; touch trapped; exit 1' TERM INT HUP; "
               "sleep 30 & echo $! > cmd.pid; touch started; wait")
    p = start_divide(command, "o")
    if not wait_file(os.path.join(work, "started"), name):
        p.kill()
        p.communicate()
        continue
    wait_file(os.path.join(work, "cmd.pid"), name)
    sleeper = int(open(os.path.join(work, "cmd.pid")).read().strip() or 0)
    p.send_signal(sig)
    out, err = p.communicate(timeout=30)
    e2e.expect_rc(f"{name}: karv", e2e.Result(p.returncode, out, err), 1)
    e2e.expect_file(f"{name}: the command's trap ran before karv's end",
                    os.path.join(work, "trapped"))
    if sleeper and alive(sleeper):
        e2e.fail(f"{name}: the command's sleep runs on after karv's end")
        os.kill(sleeper, signal.SIGKILL)
    # 3. The interrupted line in a pipe: no terminal control at all.
    e2e.expect_lacks(f"{name}: no escape sequence in the piped output", out, b"\x1b")
    e2e.expect_tail(f"{name}: the interrupted line", out, b"\nkarv: interrupted\n")
    e2e.expect_file(f"{name}: the finished piece stays", os.path.join(work, "o", "big.001"))

# A command that ignores the signal holds karv's end for 5 s at most: then
# what is left of it is killed.
for f in ("started", "cmd.pid"):
    if os.path.exists(os.path.join(work, f)):
        os.remove(os.path.join(work, f))
p = start_divide("trap '' TERM INT HUP; echo $$ > cmd.pid; touch started; sleep 60", "o")
if wait_file(os.path.join(work, "started"), "ignored"):
    shell = int(open(os.path.join(work, "cmd.pid")).read().strip())
    began = time.time()
    p.send_signal(signal.SIGTERM)
    out, err = p.communicate(timeout=60)
    took = time.time() - began
    e2e.expect_rc("ignored: karv", e2e.Result(p.returncode, out, err), 1)
    if not 4.0 <= took <= 20.0:
        e2e.fail(f"ignored: karv ended {took:.1f} s after the signal, not after about 5 s")
    if alive(shell):
        e2e.fail("ignored: the command runs on after karv's end")
        os.kill(shell, signal.SIGKILL)
else:
    p.kill()
    p.communicate()

e2e.finish("run_ends_e2e")
