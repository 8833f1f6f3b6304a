"""--resume from crash states: a run is cut by a power cut at every logged
call, and the same command with --resume, run on a copy of the state left,
must end with what the uninterrupted run ended with, or refuse in one line
and touch nothing.

    checked, tally, failures = resume_states(run, log, initial, seed)

The states of each prefix (crash_replay.Replay.whole_states): every name as
its folder was last flushed with the data flushed, every call kept, and a
few drawn with a fixed seed; the distinct ones, at most CAP of them drawn
again, are resumed. On a removable drive the medium in the drive at the cut
goes back in (the earlier ones, taken at their prompts, stay as they were)
and the user changes media at the prompts as in the run.

The end checked: a divide's set is the pieces of the earlier media with the
pieces of the resumed run's media laid over them (a later piece of a name
is the one a combine would be given): the uninterrupted run's pieces, every
one's bytes but the time of dividing, one time of dividing for all. A
combine's file is the source byte for byte, and only names the state held
are left beside it; from removable media, cut while the run had the record
of its pieces beside its incomplete file or leaving an incomplete file and no
whole one under its name, it asks for no piece of the media taken out before
the cut. A refusal: exit code 1, one line after the banner and the
run's opening lines, every file of the state as it was.
"""

import concurrent.futures
import hashlib
import os
import random
import re
import shutil

import karv_e2e as e2e
import media as drive_media
from crash_replay import replay

START = re.compile(rb"^(Dividing|Combining| np2? ?=.*)$")  # a run's lines before its first step
CAP = 60  # states resumed a scenario, drawn when there are more
DRAWN = 3  # states drawn a prefix beyond the two extremes
WORKERS = 4


class Run:
    """What a scenario's run was: its arguments, folders and uninterrupted end."""

    def __init__(self, name, args, root, out, fd, drive, media, store, source, source_time):
        self.name = name
        self.args = args
        self.root = root  # the logged run's root: the states' paths are under it
        self.out = out  # the output folder
        self.fd = fd  # the folder of the drive B:
        self.drive = drive  # None, or the size of B:'s media in KB (0: none)
        self.media = media  # a combine from removable media: [{name: bytes}] from medium 1
        self.store = store  # the media the logged run's prompts took out
        self.source = source
        self.source_time = source_time
        self.combine = "-CB" in args

    def reference(self):
        """The uninterrupted run's set {name: bytes} (a divide)."""
        return overlay(self.store, 10 ** 6, self.out)


def masked(piece):
    b = bytearray(piece)
    if len(b) >= e2e.HEADER:
        b[e2e.TIME_AT:e2e.TIME_AT + 4] = b"\0\0\0\0"
    return bytes(b)


def overlay(store, media, folder, *later):
    """Pieces by name: those of store's media 1..media, then of each later
    store, then of folder, a later one replacing an earlier; temporary
    names aside."""
    pieces = {}

    def add(name, path):
        if not name.startswith(".karv-"):
            pieces[name] = e2e.read(path)

    for s, limit in [(store, media)] + [(s, 10 ** 6) for s in later]:
        found = []
        for n in os.listdir(s):
            number, _, name = n.partition(".")
            if int(number) <= limit:
                found.append((int(number), name, n))
        for _, name, n in sorted(found):
            add(name, os.path.join(s, n))
    for n in sorted(os.listdir(folder)):
        add(n, os.path.join(folder, n))
    return pieces


def sample(run, log, initial, seed):
    """The distinct states of the whole tree after each call: [(step, media taken, state,
    the names the run had made by then)]."""
    rng = random.Random(seed)
    seen, states = set(), []
    removable = [run.fd] if run.drive is not None else []
    drives = {"B": run.fd} if run.drive is not None else None

    def each(step, r):
        if r.last_kind in ("take", "put"):
            return  # the user's, between karv's calls: the drive is being changed
        live = frozenset(os.path.relpath(p, run.root) for p in r.live)
        for state in r.whole_states(rng, DRAWN):
            key = hashlib.sha1()
            for p in sorted(state):
                key.update(p.encode() + b"\0" + hashlib.sha1(state[p]).digest())
            key.update(b"%d" % r.takes)
            if key.digest() not in seen:
                seen.add(key.digest())
                states.append((step, r.takes, state, live))

    replay(log, initial, removable, run.root, drives=drives, flush_rule=False, each=each)
    return states


def materialize(run, state, root):
    e2e.fresh_dir(root)
    for folder in ("out", "fd", "set"):
        os.mkdir(os.path.join(root, folder))
    for path, content in state.items():
        target = os.path.join(root, os.path.relpath(path, run.root))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        e2e.write(target, content)
    os.utime(os.path.join(root, "src.bin"), (run.source_time, run.source_time))


def files_under(root):
    found = {}
    for folder, _, names in os.walk(root):
        for n in names:
            found[os.path.relpath(os.path.join(folder, n), root)] = e2e.read(
                os.path.join(folder, n))
    return found


def resume_one(run, work, index, step, takes, state, live):
    """('resumed' | 'anew' | 'refused', failure text or None) of the resume from state."""
    root = os.path.join(work, "r%d" % index)
    materialize(run, state, root)
    before = files_under(root)
    out = os.path.join(root, os.path.relpath(run.out, run.root))
    fd = os.path.join(root, os.path.relpath(run.fd, run.root))
    store = e2e.fresh_dir(os.path.join(work, "s%d" % index))
    extra = {}
    if run.drive is not None:
        extra["KARV_DRIVES"] = "B=%s,removable%s" % (fd, ",size=%d" % run.drive if run.drive
                                                     else "")
    k = e2e.Karv(run.args + ["--resume"], root, merge=True, **extra)
    rc = drive_media.drive(k, fd, store, run.media)
    said = k.out
    where = "cut after call %d, %d media taken (%s)" % (step, takes, ", ".join(
        "%s %d" % (n, len(c)) for n, c in sorted(before.items()) if n != "src.bin"))
    try:
        if rc is None:
            return "stalled", "%s: the resume stalled: %r" % (where, said[-300:])
        if rc != 0:
            lines = [ln for ln in said[len(e2e.BANNER):].replace(b"\r", b"\n").split(b"\n")
                     if ln.strip() and not START.match(ln)]
            if rc != 1 or len(lines) != 1 or not said.startswith(e2e.BANNER):
                return "failed", "%s: exit code %d: %r" % (where, rc, said[-300:])
            if files_under(root) != before:
                return "refused", "%s: refused (%r) but files changed" % (where, lines[0])
            return "refused", None
        if b"complited" not in said:
            return "failed", "%s: exit code 0 without its completion line: %r" % (
                where, said[-300:])
        how = "resumed" if b"Resuming after" in said else "anew"
        # A combine from removable media keeps its record of the pieces
        # written from the first piece's end on: while the run had it beside
        # its incomplete file, or while the cut left an incomplete file and no
        # whole one under the name, the media taken out before the cut are
        # not asked for again.
        incomplete = "out/src.bin.karv-partial.state" in live and any(
            n.startswith("out/.karv-") for n in live)
        if any(n.startswith("out/.karv-") and before[n] for n in before):
            incomplete |= before.get("out/src.bin") != run.source
        earlier = [n.decode() for n in drive_media.ASKED.findall(said)
                   if incomplete and any(n.decode() in m for m in run.media[:takes])]
        if earlier:
            return how, "%s: asked for %r, on the media taken out before" % (where, earlier)
        if run.combine:
            got = os.path.join(out, "src.bin")
            if not os.path.isfile(got) or e2e.read(got) != run.source:
                return how, "%s: the file is not the source" % where
            left = {os.path.join(os.path.relpath(out, root), n) for n in os.listdir(out)}
            new = sorted(left - set(before) - {os.path.relpath(got, root)})
            if new:
                return how, "%s: left beside the file: %r" % (where, new)
            return how, None
        got = overlay(run.store, takes, out, store)
        want = run.reference()
        if sorted(got) != sorted(want):
            return how, "%s: pieces %r, want %r" % (where, sorted(got), sorted(want))
        differ = [n for n in sorted(want) if masked(got[n]) != masked(want[n])]
        if differ:
            return how, "%s: %r differ from the uninterrupted run's" % (where, differ)
        times = {bytes(p[e2e.TIME_AT:e2e.TIME_AT + 4]) for p in got.values()}
        if len(times) != 1:
            return how, "%s: %d times of dividing in one set" % (where, len(times))
        return how, None
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(store, ignore_errors=True)


def resume_states(run, log, initial, work, seed):
    """(states resumed, {outcome: count}, failures) of run's crash states."""
    states = sample(run, log, initial, seed)
    distinct = len(states)
    if len(states) > CAP:
        states = sorted(random.Random(seed).sample(states, CAP), key=lambda s: s[0])
    tally, failures = {}, []
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        jobs = [pool.submit(resume_one, run, work, i, *s) for i, s in enumerate(states)]
        for j in jobs:
            how, failure = j.result()
            tally[how] = tally.get(how, 0) + 1
            if failure is not None:
                failures.append(failure)
    return len(states), distinct, tally, failures
