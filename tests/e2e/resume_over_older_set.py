#!/usr/bin/env python3
"""--resume of a divide that was writing over an older set of the same name
(a newer file of the name, the same size, divided into the older set's
folder): the older divide's pieces after this divide's are leftovers, and
the divide goes on after this divide's last whole piece; a finished older
set alone is nothing to resume (an ordinary divide, which asks first). A
source changed since this divide's pieces, or an unfinished older set, is
still refused in one line, exit 1, nothing touched. The interrupted state
is laid out from two whole runs.

resume_over_older_set.py KARV
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

SIZE = 10 * 100 * 1024 - 3000  # ten pieces of 100 KB
OLDER_DATE = 1780000000  # the older file's date
NEWER_DATE = OLDER_DATE + 86400 * 40

work = e2e.setup("karv-resume-over-")
source = os.path.join(work, "f.bin")
out = os.path.join(work, "out")
DIVIDE = ["f.bin", "out", "--size=100K", "-B"]
PREFIX = e2e.BANNER + b"\nDividing\n"


def names(first, last):
    return ["f.%03d" % n for n in range(first, last + 1)]


def folder():
    """The pieces in out, by name."""
    return {n: e2e.read(os.path.join(out, n)) for n in sorted(os.listdir(out))}


def lay(pieces):
    e2e.fresh_dir(out)
    for name, content in pieces.items():
        e2e.write(os.path.join(out, name), content)


def set_source(content, date):
    e2e.write(source, content)
    os.utime(source, (date, date))


def without_time(content):
    b = bytearray(content)
    b[e2e.TIME_AT:e2e.TIME_AT + 4] = b"\0\0\0\0"
    return bytes(b)


older = e2e.data(SIZE, 1)
newer = e2e.data(SIZE, 2)

# Yesterday's set, then today's file divided over it.
set_source(older, OLDER_DATE)
e2e.fresh_dir(out)
e2e.expect_rc("the older set", e2e.run(DIVIDE, work), 0)
old_set = folder()
set_source(newer, NEWER_DATE)
e2e.expect_rc("today's set over it", e2e.run(DIVIDE, work, keys=b"y"), 0)
ours = folder()
if sorted(old_set) != names(1, 10) or sorted(ours) != names(1, 10):
    e2e.fatal("ten pieces a set", sorted(old_set), sorted(ours))


def pick(pieces, first, last):
    return {n: pieces[n] for n in names(first, last)}


# This divide stopped after its fifth piece: the older set's f.006 on are
# still there.
cut = dict(pick(ours, 1, 5), **pick(old_set, 6, 10))
lay(cut)
r = e2e.run(DIVIDE + ["--resume"], work)
e2e.expect_rc("resumed over the older set", r, 0)
e2e.expect_head("resumed over the older set", r.out,
                PREFIX + b"Resuming after 'out/f.005' (5 pieces kept).\n")
e2e.expect_tail("resumed over the older set", r.out,
                b"File [f.bin] divide complited\t\t\t\t\t\n")
e2e.expect_equal("resumed over the older set: the set is today's, byte for byte",
                 folder() == ours, True)

# A piece of this divide damaged: the kept run ends before it, as ever.
damaged = dict(cut)
b = bytearray(damaged["f.003"])
b[5000] ^= 0x20
damaged["f.003"] = bytes(b)
lay(damaged)
r = e2e.run(DIVIDE + ["--resume"], work)
e2e.expect_rc("a damaged f.003", r, 0)
e2e.expect_head("a damaged f.003", r.out, PREFIX + b"Resuming after 'out/f.002' (2 pieces kept).\n")
e2e.expect_equal("a damaged f.003: the set is today's", folder() == ours, True)

# Only the older, finished set: nothing to resume, and the ordinary divide
# asks before it overwrites.
question = (b"There is file which has same filename at target path.:out/f.001\n"
            b"Overwrite(Y)/Abort(A)  :")
lay(old_set)
r = e2e.run(DIVIDE + ["--resume"], work, keys=b"a")
e2e.expect_rc("a finished older set, aborted", r, 1)
e2e.expect_bytes("a finished older set, aborted", r.out, PREFIX + question + b"Aborted   \n")
e2e.expect_equal("a finished older set, aborted: nothing touched", folder() == old_set, True)
r = e2e.run(DIVIDE + ["--resume"], work, keys=b"y")
e2e.expect_rc("a finished older set, overwritten", r, 0)
e2e.expect_head("a finished older set, overwritten", r.out, PREFIX + question + b"Overwrite \n")
got = folder()
e2e.expect_equal("a finished older set, overwritten: today's set, its time aside",
                 sorted(got) == sorted(ours) and
                 all(without_time(got[n]) == without_time(ours[n]) for n in ours), True)

# Refused, nothing touched: an unfinished older set (whether this divide
# wrote it before the file changed cannot be told), and a source changed
# since this divide's pieces were written.
refused = PREFIX + b"Cannot resume: 'f.bin' has changed since 'out/f.001' was written.\n"
for what, pieces, date in (("an unfinished older set", pick(old_set, 1, 4), NEWER_DATE),
                           ("the source changed since", cut, NEWER_DATE + 3600)):
    set_source(newer, date)
    lay(pieces)
    r = e2e.run(DIVIDE + ["--resume"], work)
    e2e.expect_rc(what, r, 1)
    e2e.expect_bytes(what, r.out, refused)
    e2e.expect_equal(what + ": nothing touched", folder() == pieces, True)

e2e.finish("resume over an older set")
