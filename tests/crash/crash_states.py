#!/usr/bin/env python3
"""Crash states, explored: each scenario runs the built karv with the
fs_log_shim library, then crash_replay builds every crash state a power cut
could leave after each logged call and checks it against what karv had said
by then. Prints the number of states checked; none may fail.

crash_states.py KARV FS_LOG_SHIM [SCENARIO-NAME-PART]
"""

import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import karv_e2e as e2e  # noqa: E402
from crash_replay import replay  # noqa: E402

SOURCE = 450000  # three media of 200 KB
PROMPT = b"No free area. Change media."

# What stands under the root before a run (the source src.bin always).
SET = "set"  # set/src.001... of the source, divided by 100 KB
OLD_SET = "old set"  # in the output folder: src.001... of a longer file, two recovery pieces
OLD_FILE = "old file"  # a short older src.bin in the output folder

# One line a scenario: name, karv's arguments, what stands before it, the
# drive B: (a removable folder of the root, with its medium size in KB, or
# None), the keys piped at the start, whether the medium is changed at each
# media prompt, and the flushes ("file", "folder") whose absence the checks
# must catch: the same log replayed without them fails.
SCENARIOS = [
    ("divide to a removable drive over three media", ["src.bin", "B:", "-FB"], (), 200, b"",
     True, ("file", "folder")),
    ("divide with --recovery=2 to a fixed drive", ["src.bin", "out", "-1B", "--recovery=2"], (),
     None, None, False, ()),
    ("divide with --recovery=2 over an older set", ["src.bin", "out", "-1B", "--recovery=2"],
     (OLD_SET,), None, b"y", False, ("file",)),
    ("divide with --recovery=2 to a removable drive", ["src.bin", "B:", "-2B", "--recovery=2"], (),
     0, None, False, ("file", "folder")),
    ("divide with --recovery=2 over an older set on a removable drive",
     ["src.bin", "B:", "-1B", "--recovery=2"], (OLD_SET,), 0, b"y", False, ("file", "folder")),
    ("combine to a new file", ["set/src.001", "out", "-CB"], (SET,), None, None, False, ()),
    ("combine to a new file on a removable drive", ["set/src.001", "B:", "-CB"], (SET,), 0, None,
     False, ("file", "folder")),
    ("combine over an old file", ["set/src.001", "out", "-CB"], (SET, OLD_FILE), None, b"y",
     False, ("file",)),
    ("combine over an old file on a removable drive", ["set/src.001", "B:", "-CB"],
     (SET, OLD_FILE), 0, b"y", False, ("file", "folder")),
]


def prepare(work, stands, drive):
    """The root of a run with what stands before it; (root, output folder)."""
    root = e2e.fresh_dir(os.path.join(work, "root"))
    for folder in ("out", "fd", "set"):
        os.mkdir(os.path.join(root, folder))
    src = e2e.data(SOURCE, 7)
    e2e.write(os.path.join(root, "src.bin"), src)
    # One date for every run's source: the pieces of two runs differ only
    # in their time of dividing.
    os.utime(os.path.join(root, "src.bin"), (946684800, 946684800))
    out = os.path.join(root, "fd" if drive is not None else "out")
    if SET in stands:
        r = e2e.run(["src.bin", "set", "-1B"], root)
        if r.rc != 0:
            e2e.fatal("the set of the fixture", r.out[-200:])
    if OLD_SET in stands:
        older = os.path.join(work, "older")
        e2e.fresh_dir(older)
        e2e.write(os.path.join(older, "src.bin"), e2e.data(SOURCE + 150000, 8))
        r = e2e.run([os.path.join(older, "src.bin"), out, "-1B", "--recovery=2"], older)
        if r.rc != 0:
            e2e.fatal("the older set of the fixture", r.out[-200:])
    if OLD_FILE in stands:
        e2e.write(os.path.join(out, "src.bin"), b"an older file of the name")
    return root, out, src


def files_under(root):
    found = {}
    for folder, _, names in os.walk(root):
        for n in names:
            found[os.path.join(folder, n)] = e2e.read(os.path.join(folder, n))
    return found


def said(log):
    """What karv had written to its stdout and stderr by the log's last line."""
    text = b""
    try:
        with open(log + ".data", "rb") as d:
            data = d.read()
        with open(log) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "say" and len(fields) == 4:
                    text += data[int(fields[2]):int(fields[2]) + int(fields[3])]
    except OSError:
        pass
    return text


def change_media(k, log, fd, store):
    """At each media prompt: once the log holds it, the medium goes (a line
    in the log says so) and the next, empty, is put in."""
    medium = 0
    while True:
        if not k.wait_for(PROMPT, medium + 1):
            return k.finish()
        medium += 1
        deadline = time.time() + e2e.WAIT
        while said(log).count(PROMPT) < medium and time.time() < deadline:
            time.sleep(0.05)
        with open(log, "a") as f:
            f.write("take\t%s\n" % fd)
        for name in os.listdir(fd):
            shutil.move(os.path.join(fd, name), os.path.join(store, "%d.%s" % (medium, name)))
        k.key(b"\r")


def scenario(work, shim, name, args, stands, drive, keys, media, caught):
    root, out, src = prepare(work, stands, drive)
    store = e2e.fresh_dir(os.path.join(work, "store"))
    tmp = e2e.fresh_dir(os.path.join(work, "tmp"))
    log = os.path.join(work, "calls.log")
    for f in (log, log + ".data"):
        if os.path.exists(f):
            os.remove(f)
    extra = e2e.preload(shim, KARV_CRASH_LOG=log, KARV_CRASH_ROOT=root, TMPDIR=tmp)
    if drive is not None:
        extra["KARV_DRIVES"] = "B=%s,removable%s" % (out, ",size=%d" % drive if drive else "")
    initial = files_under(root)
    if media:
        k = e2e.Karv(args, root, merge=True, **extra)
        rc = change_media(k, log, out, store)
        output = k.out
    else:
        r = e2e.run(args, root, keys=keys, merge=True, **extra)
        rc, output = r.rc, r.out
    if rc != 0 or b"complited" not in output:
        e2e.fail(name, "exit code %d: %r" % (rc, output[-300:]))
        return 0
    if "-CB" in args:
        e2e.expect_file_bytes(name + ": the combined file", os.path.join(out, "src.bin"), src)
    removable = [out] if drive is not None else []
    states, prefixes, failures = replay(log, initial, removable, root)
    for f in failures:
        e2e.fail(name, f)
    print("%s: %d crash states checked after %d calls" % (name, states, prefixes))
    for drop in caught:
        _, _, found = replay(log, initial, removable, root, drop=drop)
        if not found:
            e2e.fail(name, "replayed without the %s flushes, no crash state fails" % drop)
    return states


def main():
    work = e2e.setup("karv-crash-")
    shim = sys.argv[2]
    only = sys.argv[3] if len(sys.argv) > 3 else ""
    total = 0
    for row in SCENARIOS:
        if only in row[0]:
            total += scenario(work, shim, *row)
    print("%d crash states checked" % total)
    e2e.finish("crash states")


if __name__ == "__main__":
    main()
