#!/usr/bin/env python3
"""kill -9 at seeded moments: each run of the table is made once whole,
then again killed (SIGKILL, from fs_log_shim, right after its N-th logged
call) at a few moments drawn with a fixed seed. What is left must keep the
promise: every piece karv had called done is the piece the whole run wrote
(its time of dividing aside), at most the piece being written is short, and
the combined file stands under its name only whole (over an old file: the
old one until then).

kill_runs.py KARV FS_LOG_SHIM
"""

import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import karv_e2e as e2e  # noqa: E402
from crash_states import OLD_FILE, SET, prepare  # noqa: E402

MOMENTS = 5  # kills a run
SEED = 26

# One line a run: name, karv's arguments, what stands before it, the drive
# B: (None, or a removable folder of the root: 0 for no size), keys piped.
RUNS = [
    ("divide to a fixed drive", ["src.bin", "out", "-1B", "--recovery=2"], (), None, None),
    ("divide to a removable drive", ["src.bin", "B:", "-2B"], (), 0, None),
    ("combine to a new file", ["set/src.001", "out", "-CB"], (SET,), None, None),
    ("combine over an old file", ["set/src.001", "out", "-CB"], (SET, OLD_FILE), None, b"y"),
]


def run(work, shim, args, stands, drive, keys, kill_at=None):
    """(exit code, output, output folder, the source, its files, the logged calls)."""
    root, out, src = prepare(work, stands, drive)
    log = os.path.join(work, "calls.log")
    for f in (log, log + ".data"):
        if os.path.exists(f):
            os.remove(f)
    extra = e2e.preload(shim, KARV_CRASH_LOG=log, KARV_CRASH_ROOT=root,
                        TMPDIR=e2e.fresh_dir(os.path.join(work, "tmp")))
    if kill_at is not None:
        extra["KARV_CRASH_KILL_AT"] = str(kill_at)
    if drive is not None:
        extra["KARV_DRIVES"] = "B=%s,removable" % out
    old = {n: e2e.read(os.path.join(out, n)) for n in os.listdir(out)}
    r = e2e.run(args, root, keys=keys, merge=True, **extra)
    with open(log) as f:
        calls = sum(1 for _ in f)
    return r.rc, r.out, out, src, old, calls


def masked(piece):
    """A piece without its time of dividing."""
    return piece[:e2e.TIME_AT] + b"\0" * 4 + piece[e2e.TIME_AT + 4:]


def check_divide(name, out, said, whole):
    # The pieces' file names, as the lines name them (B:src.001, out/src.001).
    named = [re.split(rb"[/\\:]", n)[-1].decode()
             for n in re.findall(rb"Div\.targetfile =(\S+)", said)]
    done = set(named[:-1])
    if b"complited" in said:
        done = set(whole)
    short = []
    for n in sorted(os.listdir(out)):
        if n.startswith(".karv-"):
            continue
        here = e2e.read(os.path.join(out, n))
        if n not in whole:
            e2e.fail(name, "%s is no piece of the set" % n)
        elif masked(here) != masked(whole[n]):
            if n in done:
                e2e.fail(name, "%s was called done but is not whole" % n)
            short.append(n)
    for n in done:
        if not os.path.exists(os.path.join(out, n)):
            e2e.fail(name, "%s was called done but is gone" % n)
    if len(short) > 1:
        e2e.fail(name, "more than the piece being written is short: %r" % short)


def check_combine(name, out, said, src, old):
    path = os.path.join(out, "src.bin")
    allowed = [src] + ([old["src.bin"]] if "src.bin" in old else [])
    if b"complited" in said:
        allowed = [src]
    if os.path.exists(path):
        if e2e.read(path) not in allowed:
            e2e.fail(name, "src.bin stands under its name, neither whole nor the old file")
    elif "src.bin" in old or b"complited" in said:
        e2e.fail(name, "src.bin is gone")


def main():
    work = e2e.setup("karv-kill-")
    shim = sys.argv[2]
    kills = 0
    for index, (name, args, stands, drive, keys) in enumerate(RUNS):
        rc, said, out, src, old, calls = run(work, shim, args, stands, drive, keys)
        if rc != 0:
            e2e.fail(name, "the whole run: exit code %d: %r" % (rc, said[-300:]))
            continue
        whole = {n: e2e.read(os.path.join(out, n)) for n in os.listdir(out)
                 if not n.startswith(".karv-")}
        moments = sorted(random.Random(SEED + index).sample(range(1, calls), MOMENTS))
        for at in moments:
            what = "%s, killed after call %d of %d" % (name, at, calls)
            rc, said, out, src, old, _ = run(work, shim, args, stands, drive, keys, kill_at=at)
            if rc != -9:
                e2e.fail(what, "exit code %d, not killed" % rc)
                continue
            kills += 1
            if "-CB" in args:
                check_combine(what, out, said, src, old)
            else:
                check_divide(what, out, said, whole)
    print("%d runs killed and checked" % kills)
    e2e.finish("kill runs")


if __name__ == "__main__":
    main()
