#!/usr/bin/env python3
"""A new file divided over an older set of the same name that has recovery
pieces: the divide that finished is the set, however many of the older
set's pieces are left beside it. --test calls it intact, combine gives the
new file (started from piece 1 or from an older recovery piece), --repair
writes nothing, and --list and --json agree on the file it describes. A
stream divided over an older set is its set too.

divide_over_older_set.py KARV
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-over-older-")
p = os.path.join(work, "p")
back = os.path.join(work, "back")


def folder():
    """The pieces in p, by name."""
    return {n: e2e.read(os.path.join(p, n)) for n in sorted(os.listdir(p))}


def text(out):
    return out.replace(b"\r", b"\n").decode("latin-1")


# what, older size and its divide's options, new size and its options, an
# older recovery piece left beside the new set, the divide's leftover line
cases = [
    ("a shorter file, plain", 200000, ["--size=20K", "--recovery=3"], 30000, ["--size=20K"],
     "t.R03", b"Older pieces of this name are left: 'p/t.003' to 'p/t.010'.\n"),
    ("the same size, plain, over twenty recovery pieces", 200000, ["--size=20K", "--recovery=20"],
     200000, ["--size=20K"], "t.R20", None),
    ("the same size, two recovery pieces over twenty", 200000, ["--size=20K", "--recovery=20"],
     200000, ["--size=20K", "--recovery=2"], "t.R20", None),
    ("a short file over a long set of four groups", 2000000, ["--size=2K", "--recovery=2"], 9000,
     ["--size=2K"], "t.R08", b"Older pieces of this name are left: 'p/t.006' to 'p/t.977'.\n"),
]
for seed, (what, old_size, old_options, new_size, new_options, old_recovery, left) in \
        enumerate(cases):
    e2e.fresh_dir(p)
    e2e.fresh_dir(back)
    source = os.path.join(work, "t.bin")
    e2e.write(source, e2e.data(old_size, 2 * seed + 1))
    r = e2e.run(["t.bin", "p", "-B"] + old_options, work)
    if r.rc != 0 or not os.path.exists(os.path.join(p, old_recovery)):
        e2e.fatal(what + ": the older set", r.rc, text(r.out)[-300:])
    today = e2e.data(new_size, 2 * seed + 2)
    e2e.write(source, today)
    r = e2e.run(["t.bin", "p", "-B"] + new_options, work, keys=b"y")
    e2e.expect_rc(what + ": divide", r, 0)
    done = b"File [t.bin] divide complited\t\t\t\t\t\n"
    e2e.expect_tail(what + ": divide", r.out.replace(b"\r", b"\n"),
                    done + left if left is not None else done)
    if not os.path.exists(os.path.join(p, old_recovery)):
        e2e.fatal(what + ": the older recovery piece is gone", old_recovery)
    pieces = folder()
    first = pieces["t.001"]

    intact = ("Set intact: combine rebuilds 't.bin', %d bytes" % new_size).encode()
    for start in ("t.001", old_recovery):
        label = "%s, from %s" % (what, start)
        r = e2e.run(["--test", os.path.join("p", start)], work)
        e2e.expect_rc(label + ": --test", r, 0)
        e2e.expect_has(label + ": --test", r.out, intact)
        e2e.fresh_dir(back)
        r = e2e.run([os.path.join("p", start), "back", "-CB"], work)
        e2e.expect_rc(label + ": combine", r, 0)
        e2e.expect_file_bytes(label + ": combine gives today's file", os.path.join(back, "t.bin"),
                              today)
        r = e2e.run(["--list", os.path.join("p", start)], work)
        e2e.expect_rc(label + ": --list", r, 0)
        e2e.expect_has(label + ": --list", r.out, ("Size        %d bytes\n" % new_size).encode())
        for command in ("--list", "--test"):
            r = e2e.run(["--json", command, os.path.join("p", start)], work)
            e2e.expect_rc(label + ": --json " + command, r, 0)
            try:
                got = json.loads(r.out)["file"]
            except (ValueError, KeyError) as error:
                e2e.fail(label + ": --json " + command, error, r.out[:300])
                continue
            e2e.expect_equal(label + ": --json " + command + " size", got["size"], new_size)
            e2e.expect_equal(label + ": --json " + command + " divided", got["divided_seconds"],
                             e2e.u32(first, e2e.TIME_AT))
    r = e2e.run(["--repair", "p/t.001"], work)
    e2e.expect_rc(what + ": --repair", r, 0)
    e2e.expect_equal(what + ": --repair writes nothing", folder() == pieces, True)

# A stream divided over an older set (its piece 1 removed first: a stream's
# divide has no key to answer the overwrite question with).
e2e.fresh_dir(p)
e2e.fresh_dir(back)
e2e.write(os.path.join(work, "t.bin"), e2e.data(200000, 21))
e2e.expect_rc("the older set of a stream", e2e.run(["t.bin", "p", "-B", "--size=20K",
                                                    "--recovery=5"], work), 0)
os.remove(os.path.join(p, "t.001"))
today = e2e.data(50000, 22)
r = e2e.run(["-", "p", "--name=t.bin", "-B", "--size=20K"], work, keys=today)
e2e.expect_rc("a stream over an older set: divide", r, 0)
pieces = folder()
for start in ("t.001", "t.R05"):
    label = "a stream over an older set, from " + start
    r = e2e.run(["--test", os.path.join("p", start)], work)
    e2e.expect_rc(label + ": --test", r, 0)
    e2e.expect_has(label + ": --test", r.out, b"Set intact: combine rebuilds 't.bin', 50000 bytes")
    e2e.fresh_dir(back)
    r = e2e.run([os.path.join("p", start), "back", "-CB"], work)
    e2e.expect_rc(label + ": combine", r, 0)
    e2e.expect_file_bytes(label + ": combine gives the stream", os.path.join(back, "t.bin"), today)
r = e2e.run(["--repair", "p/t.001"], work)
e2e.expect_rc("a stream over an older set: --repair", r, 0)
e2e.expect_equal("a stream over an older set: --repair writes nothing", folder() == pieces, True)

e2e.finish("divide over an older set")
