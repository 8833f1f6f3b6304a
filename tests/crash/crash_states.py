#!/usr/bin/env python3
"""Crash states, explored: each scenario runs the built karv with the
fs_log_shim library, then crash_replay builds every crash state a power cut
could leave after each logged call and checks it against what karv had said
by then. Where a scenario says so, --resume is then run on copies of the
states left (resume_states) and must end as the uninterrupted run did, or
refuse in one line. Prints the number of states checked; none may fail.

crash_states.py KARV FS_LOG_SHIM [SCENARIO-NAME-PART]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import karv_e2e as e2e  # noqa: E402
import media as drive_media  # noqa: E402
from crash_replay import EXEC_START, replay  # noqa: E402
from resume_states import Run, resume_states  # noqa: E402

SOURCE = 450000  # three media of 200 KB
SOURCE_TIME = 946684800  # one date for every run's source
SEED = 26

# What stands under the root before a run (the source src.bin always).
SET = "set"  # set/src.001... of the source, divided by 100 KB
OLD_SET = "old set"  # in the output folder: src.001... of a longer file, two recovery pieces
OLD_FILE = "old file"  # a short older src.bin in the output folder
MEDIA = "media"  # the drive B: holds medium 1 of src.001... divided onto three media of 200 KB
MEDIA_RECOVERY = "media with recovery"  # the same with --recovery=2: src.R01, src.R02 on two more

# One line a scenario: name, karv's arguments, what stands before it, the
# drive B: (a removable folder of the root, with its medium size in KB, or
# None), the keys piped at the start, whether the user answers at the
# prompts (changing media: media.py), the flushes ("file", "folder") whose
# absence the checks must catch (the same log replayed without them fails),
# and whether --resume is run from the states.
SCENARIOS = [
    ("divide to a removable drive over three media", ["src.bin", "B:", "-FB"], (), 200, b"",
     True, ("file", "folder"), True),
    ("divide with --recovery=2 to a fixed drive", ["src.bin", "out", "-1B", "--recovery=2"], (),
     None, None, False, (), True),
    ("divide with --recovery=2 over an older set", ["src.bin", "out", "-1B", "--recovery=2"],
     (OLD_SET,), None, b"y", False, ("file",), False),
    ("divide with --recovery=2 to a removable drive", ["src.bin", "B:", "-2B", "--recovery=2"], (),
     0, None, False, ("file", "folder"), True),
    ("divide with --recovery=2 over an older set on a removable drive",
     ["src.bin", "B:", "-1B", "--recovery=2"], (OLD_SET,), 0, b"y", False, ("file", "folder"),
     False),
    ("divide with --exec to a removable drive over three media",
     ["--exec=true", "src.bin", "B:", "-FB"], (), 200, b"", True, ("file", "folder"), False),
    ("divide with --exec and --recovery=2 to a removable drive",
     ["--exec=true", "--recovery=2", "src.bin", "B:", "-2B"], (), 0, None, False,
     ("file", "folder"), False),
    ("combine to a new file", ["set/src.001", "out", "-CB"], (SET,), None, None, False, (), True),
    ("combine to a new file on a removable drive", ["set/src.001", "B:", "-CB"], (SET,), 0, None,
     False, ("file", "folder"), True),
    ("combine from a removable drive over three media", ["B:src.001", "out", "-CB"], (MEDIA,), 0,
     b"", True, (), True),
    ("combine with recovery pieces from a removable drive", ["B:src.001", "out", "-CB"],
     (MEDIA_RECOVERY,), 0, b"", True, (), True),
    ("combine over an old file", ["set/src.001", "out", "-CB"], (SET, OLD_FILE), None, b"y",
     False, ("file",), False),
    ("combine over an old file on a removable drive", ["set/src.001", "B:", "-CB"],
     (SET, OLD_FILE), 0, b"y", False, ("file", "folder"), False),
]

_media = {}


def media_of(work, stands):
    """The media of the set that stands on them before a run ([] when none)."""
    kind = [s for s in stands if s in (MEDIA, MEDIA_RECOVERY)]
    return set_on_media(work, kind[0]) if kind else []


def set_on_media(work, kind=MEDIA):
    """The set of the source divided onto media of 200 KB: [{name: bytes}]."""
    if kind not in _media:
        _media[kind] = []
        root = e2e.fresh_dir(os.path.join(work, "media"))
        for folder in ("fd", "store"):
            os.mkdir(os.path.join(root, folder))
        e2e.write(os.path.join(root, "src.bin"), e2e.data(SOURCE, 7))
        os.utime(os.path.join(root, "src.bin"), (SOURCE_TIME, SOURCE_TIME))
        fd, store = os.path.join(root, "fd"), os.path.join(root, "store")
        args = ["src.bin", "B:", "-FB"] + (["--recovery=2"] if kind == MEDIA_RECOVERY else [])
        k = e2e.Karv(args, root, merge=True, KARV_DRIVES="B=%s,removable,size=200" % fd)
        if drive_media.drive(k, fd, store) != 0:
            e2e.fatal("the set on media of the fixture", k.out[-200:])
        drive_media.take(fd, store, 99, None)  # the last medium, numbered after the others
        media = _media[kind]
        for n in sorted(os.listdir(store), key=lambda n: int(n.partition(".")[0])):
            medium, _, name = n.partition(".")
            if int(medium) == 99:
                medium = str(len(media) + 1)
            while len(media) < int(medium):
                media.append({})
            media[int(medium) - 1][name] = e2e.read(os.path.join(store, n))
    return _media[kind]


def prepare(work, stands, drive):
    """The root of a run with what stands before it; (root, output folder)."""
    root = e2e.fresh_dir(os.path.join(work, "root"))
    for folder in ("out", "fd", "set"):
        os.mkdir(os.path.join(root, folder))
    src = e2e.data(SOURCE, 7)
    e2e.write(os.path.join(root, "src.bin"), src)
    # One date for every run's source: the pieces of two runs differ only
    # in their time of dividing.
    os.utime(os.path.join(root, "src.bin"), (SOURCE_TIME, SOURCE_TIME))
    out = os.path.join(root, "fd" if drive is not None else "out")
    if MEDIA in stands or MEDIA_RECOVERY in stands:
        for name, content in media_of(work, stands)[0].items():
            e2e.write(os.path.join(root, "fd", name), content)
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


def scenario(work, shim, name, args, stands, drive, keys, media, caught, resume):
    root, fd, src = prepare(work, stands, drive)
    out = os.path.join(root, "out") if "out" in args else fd
    store = e2e.fresh_dir(os.path.join(work, "store"))
    tmp = e2e.fresh_dir(os.path.join(work, "tmp"))
    log = os.path.join(work, "calls.log")
    for f in (log, log + ".data"):
        if os.path.exists(f):
            os.remove(f)
    extra = e2e.preload(shim, KARV_CRASH_LOG=log, KARV_CRASH_ROOT=root, TMPDIR=tmp)
    if drive is not None:
        extra["KARV_DRIVES"] = "B=%s,removable%s" % (fd, ",size=%d" % drive if drive else "")
    initial = files_under(root)
    if media:
        k = e2e.Karv(args, root, merge=True, **extra)
        rc = drive_media.drive(k, fd, store, media_of(work, stands), log)
        output = k.out
    else:
        r = e2e.run(args, root, keys=keys, merge=True, **extra)
        rc, output = r.rc, r.out
    if rc != 0 or b"complited" not in output:
        e2e.fail(name, "exit code %s: %r" % (rc, output[-300:]))
        return 0
    if "-CB" in args:
        e2e.expect_file_bytes(name + ": the combined file", os.path.join(out, "src.bin"), src)
    removable = [fd] if drive is not None else []
    drives = {"B": fd} if drive is not None else None
    # A combine from removable media flushes its output and the record of its
    # pieces once a piece, on any drive.
    flush_rule = not args[0].startswith("B:")
    last = []
    states, prefixes, failures = replay(log, initial, removable, root, drives=drives,
                                        flush_rule=flush_rule,
                                        each=lambda step, r: last[:1] or last.append(r))
    for f in failures:
        e2e.fail(name, f)
    print("%s: %d crash states checked after %d calls" % (name, states, prefixes))
    if any(a.startswith("--exec=") for a in args):
        pieces = output.count(b"Div.targetfile =")
        if len(last[0].execs) != pieces:
            e2e.fail(name, "%d command starts logged for %d pieces" % (len(last[0].execs),
                                                                       pieces))
        print("%s: %d pieces whole and checking at their command's start" % (
            name, len(last[0].execs)))
    for drop in caught:
        dropped = []
        _, _, found = replay(log, initial, removable, root, drop=drop, drives=drives,
                             flush_rule=flush_rule,
                             each=lambda step, r: dropped[:1] or dropped.append(r))
        if not found:
            e2e.fail(name, "replayed without the %s flushes, no crash state fails" % drop)
        # The command's start is a promise of its own, caught before the line after it.
        if any(a.startswith("--exec=") for a in args) and EXEC_START not in dropped[0].broken:
            e2e.fail(name, "replayed without the %s flushes, no piece handed to a command fails"
                     % drop)
    if resume:
        run = Run(name, args, root, out, fd, drive, media_of(work, stands), store, src,
                  SOURCE_TIME)
        resumed, distinct, tally, failures = resume_states(
            run, log, initial, e2e.fresh_dir(os.path.join(work, "resume")), SEED)
        for f in failures[:20]:
            e2e.fail(name + ", resumed", f)
        print("%s: resumed from %d of %d distinct crash states (%s)" % (
            name, resumed, distinct, ", ".join("%d %s" % (n, how) for how, n in
                                               sorted(tally.items()))))
        states += resumed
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
