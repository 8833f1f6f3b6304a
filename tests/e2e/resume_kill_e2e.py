#!/usr/bin/env python3
"""kill -9 at seeded random moments of a divide and of a combine, then
--resume: the divide ends with the set an uninterrupted run writes (every
piece's header but its time of dividing, and its data), the combine with the
file byte for byte, its date and mode as an ordinary combine gives them.

resume_kill_e2e.py KARV
"""

import os
import random
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

SEED = 26
MOMENTS = 5
SIZE = 24 * 1024 * 1024 + 4321
DIVIDE_TIME_AT = 0x8C

work = e2e.setup("karv-resume-")
rng = random.Random(SEED)
source = rng.randbytes(SIZE)
e2e.write(os.path.join(work, "big.bin"), source)
os.chmod(os.path.join(work, "big.bin"), 0o640)


def set_of(folder):
    """The pieces in folder (temporary files left by a kill aside), each
    header without its time of dividing."""
    pieces = {}
    for name in sorted(os.listdir(folder)):
        if name.startswith(".karv-"):
            continue
        b = bytearray(e2e.read(os.path.join(folder, name)))
        if len(b) >= e2e.HEADER:
            b[DIVIDE_TIME_AT:DIVIDE_TIME_AT + 4] = b"\0\0\0\0"
        pieces[name] = bytes(b)
    return pieces


def timed(args, **extra):
    """Runs karv to its end; its duration in seconds."""
    start = time.monotonic()
    r = e2e.run(args, work, **extra)
    e2e.expect_rc("uninterrupted " + " ".join(args), r, 0)
    return time.monotonic() - start


def killed(args, after, **extra):
    """Starts karv and kills it with SIGKILL after `after` seconds (or lets it end)."""
    p = subprocess.Popen([e2e.KARV] + args, cwd=work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=e2e.env(**extra))
    time.sleep(after)
    if p.poll() is None:
        os.kill(p.pid, signal.SIGKILL)
    p.wait()
    return p.returncode


states = 0
kills = 0
for extra in ([], ["--recovery=2"]):
    label = " ".join(extra) or "plain"
    whole = e2e.fresh_dir(os.path.join(work, "whole"))
    args = extra + ["--size=256K", "big.bin", whole + "/", "-B"]
    took = timed(args)
    want = set_of(whole)
    cut = os.path.join(work, "cut")
    for moment in range(MOMENTS):
        at = rng.uniform(0.02, 0.98) * took
        e2e.fresh_dir(cut)
        rc = killed(extra + ["--size=256K", "big.bin", cut + "/", "-B"], at)
        # Killed before piece 1 had its header, whose piece it is cannot be
        # told: the resumed run asks before it replaces it.
        r = e2e.run(extra + ["--size=256K", "big.bin", cut + "/", "-B", "--resume"], work,
                    keys=b"Y")
        name = "divide %s killed at %.3f s (exit %d)" % (label, at, rc)
        e2e.expect_rc(name + ", resumed", r, 0)
        got = set_of(cut)
        if got != want:
            differ = sorted(n for n in set(got) | set(want) if got.get(n) != want.get(n))
            e2e.fail(name, "the resumed set differs in %s" % differ[:5])
        states += 1
        kills += rc == -signal.SIGKILL

# The combine of the plain set, killed and resumed into a new file.
pieces = e2e.fresh_dir(os.path.join(work, "pieces"))
e2e.expect_rc("divide for the combine",
              e2e.run(["--size=256K", "big.bin", pieces + "/", "-B"], work), 0)
first = os.path.join(pieces, "big.001")
ordinary = e2e.fresh_dir(os.path.join(work, "ordinary"))
back = os.path.join(work, "back")


# Kills the combine of the set whose first piece is first at MOMENTS seeded
# moments, resumes it, and compares it with an ordinary combine; returns the
# runs and the kills.
def kill_and_resume_combine(first, what):
    e2e.fresh_dir(ordinary)
    took = timed([first, ordinary, "-CB"])
    want = os.stat(os.path.join(ordinary, "big.bin"))
    runs = killed_runs = 0
    for moment in range(MOMENTS):
        at = rng.uniform(0.02, 0.98) * took
        e2e.fresh_dir(back)
        rc = killed([first, back, "-CB"], at)
        name = "%s killed at %.3f s (exit %d)" % (what, at, rc)
        out = os.path.join(back, "big.bin")
        # A combine that ended before the kill has its file, and so has one
        # killed after the whole file took its name (only a whole one ever
        # does): nothing to resume.
        if rc != 0 and not os.path.exists(out):
            r = e2e.run([first, back, "-CB", "--resume"], work)
            e2e.expect_rc(name + ", resumed", r, 0)
        e2e.expect_file_bytes(name, out, source)
        if os.path.exists(out):
            st = os.stat(out)
            if (st.st_mode, st.st_mtime_ns) != (want.st_mode, want.st_mtime_ns):
                e2e.fail(name, "mode or date differ from an ordinary combine's")
        left = sorted(os.listdir(back))
        if left != ["big.bin"]:
            e2e.fail(name, "left in the folder: %r" % left)
        runs += 1
        killed_runs += rc == -signal.SIGKILL
    return runs, killed_runs


n, k = kill_and_resume_combine(first, "combine")
states += n
kills += k

# A set with recovery pieces, its piece 2 lost: combined by offsets and
# rebuilt, killed, resumed into the same new file.
rpieces = e2e.fresh_dir(os.path.join(work, "rpieces"))
e2e.expect_rc("divide with recovery pieces for the combine",
              e2e.run(["--recovery=2", "--size=256K", "big.bin", rpieces + "/", "-B"], work), 0)
os.remove(os.path.join(rpieces, "big.002"))
n, k = kill_and_resume_combine(os.path.join(rpieces, "big.001"), "combine with recovery pieces")
states += n
kills += k

# A removable drive (each piece flushed to its medium; the combine from it
# keeps its record of the pieces written): a divide onto it, a combine from it.
drive = dict(KARV_DRIVES="B=%s/fd,removable" % work)
fd = os.path.join(work, "fd")
e2e.fresh_dir(fd)
took = timed(["--size=256K", "big.bin", "B:", "-B"], **drive)
want = set_of(fd)
for moment in range(MOMENTS):
    at = rng.uniform(0.02, 0.98) * took
    e2e.fresh_dir(fd)
    rc = killed(["--size=256K", "big.bin", "B:", "-B"], at, **drive)
    r = e2e.run(["--size=256K", "big.bin", "B:", "-B", "--resume"], work, keys=b"Y", **drive)
    name = "divide onto a removable drive killed at %.3f s (exit %d)" % (at, rc)
    e2e.expect_rc(name + ", resumed", r, 0)
    if set_of(fd) != want:
        e2e.fail(name, "the resumed set differs")
    states += 1
    kills += rc == -signal.SIGKILL
e2e.fresh_dir(ordinary)
took = timed(["B:big.001", ordinary, "-CB"], **drive)
for moment in range(MOMENTS):
    at = rng.uniform(0.02, 0.98) * took
    e2e.fresh_dir(back)
    rc = killed(["B:big.001", back, "-CB"], at, **drive)
    name = "combine from a removable drive killed at %.3f s (exit %d)" % (at, rc)
    done = os.path.exists(os.path.join(back, "big.bin"))
    if rc != 0 and not done:
        r = e2e.run(["B:big.001", back, "-CB", "--resume"], work, **drive)
        e2e.expect_rc(name + ", resumed", r, 0)
    e2e.expect_file_bytes(name, os.path.join(back, "big.bin"), source)
    left = sorted(os.listdir(back))
    # Killed between the whole file's rename and the removal of its record,
    # the record of the pieces may stay beside the whole file.
    if rc != 0 and done:
        left = [n for n in left if n != "big.bin.karv-partial.state"]
    if left != ["big.bin"]:
        e2e.fail(name, "left in the folder: %r" % left)
    states += 1
    kills += rc == -signal.SIGKILL

print("%d runs resumed, %d of them killed before their end" % (states, kills))
if kills < states // 2:
    e2e.fail("too few runs were killed before their end: %d of %d" % (kills, states))
e2e.finish("resume after kill -9")
