"""Every crash state a power cut could leave, built from the log of a run
(fs_log_shim.c) and checked against what karv had said by then.

    states, failures = replay(log_path, initial, removable=[folder], take_marks)

The model (docs/crash-states.md): the files under the root start whole on
disk (initial: path -> bytes). After each logged call (each prefix of the
run) a power cut may lose, of each file, the data written since its last
fsync or fdatasync, whole or in part (the states: lost whole, kept whole,
the last write cut in half with the earlier ones kept), and, of each
folder, any create, rename or unlink since the folder's last fsync. The
checks are per name, so a name's states are its own: its entry as the
folder last flushed it or as any later call touching the name left it,
times the data states of the file it then names.

Checked in every state:
- on a removable folder, every file karv called done (the media prompt, the
  completion line, the piece handed to an --exec command at its start) is
  the one it wrote, whole; a piece's data CRC checks;
- a name that held a file before the run holds that file or one renamed
  over it, whole (as it was when it was renamed), never empty or a mix.
At the end the model's files are compared with the disk: a log that missed
a call would show there. Lines the runner adds: "take" (the medium leaves
the drive) and "put" (a file on the medium put in, already on it).
Replay.whole_states gives states of the whole tree, for a run to go on from.
"""

import hashlib
import os
import struct
import zlib

PROMISES = (b"No free area. Change media.", b"complited")
EXEC_START = "the --exec command's start"
RECORD_AT = 0x338
HEADER = 1024


class File:
    """One file (an inode): its bytes now, as last flushed, and the calls since."""

    def __init__(self, content=b"", written=False):
        self.live = bytearray(content)
        self.durable = bytes(content)
        self.pending = []  # ("w", at, bytes) or ("t", length), since the last flush
        self.written = written  # created or written by the run
        self.version = 0
        self._states = None

    def change(self, op):
        apply(self.live, op)
        self.pending.append(op)
        self.written = True
        self.version += 1

    def sync(self):
        self.durable = bytes(self.live)
        self.pending = []
        self.version += 1

    def states(self):
        """(what, digest) of each data state a power cut could leave, distinct."""
        return [(what, d) for what, d, _ in self.contents()]

    def contents(self):
        """(what, digest, bytes) of each data state a power cut could leave, distinct."""
        if self._states is not None and self._states[0] == self.version:
            return self._states[1]
        out = [("flushed", self.durable)]
        if self.pending:
            out.append(("kept", bytes(self.live)))
            cut = bytearray(self.durable)
            for op in self.pending[:-1]:
                apply(cut, op)
            last = self.pending[-1]
            if last[0] == "w" and len(last[2]) > 1:
                apply(cut, ("w", last[1], last[2][:len(last[2]) // 2]))
            out.append(("last write cut", bytes(cut)))
        seen, states = set(), []
        for what, content in out:
            d = digest(content)
            if d not in seen:
                seen.add(d)
                states.append((what, d, content))
        self._states = (self.version, states)
        return states


def apply(content, op):
    if op[0] == "w":
        at, data = op[1], op[2]
        if len(content) < at:
            content.extend(b"\0" * (at - len(content)))
        content[at:at + len(data)] = data
    else:
        del content[op[1]:]
        if len(content) < op[1]:
            content.extend(b"\0" * (op[1] - len(content)))


def digest(content):
    return hashlib.sha1(content).digest()


def piece_checks(content):
    """False when content is a piece with a data CRC that does not match its data."""
    if len(content) < HEADER or content[RECORD_AT:RECORD_AT + 4] != b"KVX1":
        return True
    if not content[RECORD_AT + 6] & 1:
        return True
    want = struct.unpack_from("<I", content, RECORD_AT + 11)[0]
    return zlib.crc32(bytes(content[HEADER:])) & 0xFFFFFFFF == want


def under(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


class Replay:
    def __init__(self, initial, removable, drives=None, cwd="/"):
        self.live = {}  # path -> File
        self.durable = {}  # path -> File, as each folder was last flushed
        self.pending = {}  # folder -> [(path, File or None)] since its last flush
        for path, content in initial.items():
            f = File(content)
            self.live[path] = f
            self.durable[path] = f
        # A name that held a file before the run: the digests it may hold.
        self.allowed = {p: {digest(c)} for p, c in initial.items()}
        self.promised = {}  # path -> (digest, the line that promised it)
        self.removable = [os.path.normpath(r) for r in removable]
        self.fds = {}
        self.said = b""
        self.drives = {k.upper(): v for k, v in (drives or {}).items()}  # "B" -> its folder
        self.cwd = cwd
        self.takes = 0  # media taken out so far
        self.execs = []  # the pieces handed to --exec commands, as their paths
        # Off the removable drives: flushes made, and renames over a file.
        self.fixed_flushes = 0
        self.overwrites = 0
        self.states = 0
        self.failures = []
        self.broken = set()  # the lines whose promise some state broke

    # --- the calls -----------------------------------------------------------

    def name(self, path, f):
        """A create, rename half or unlink: live now, on disk once its folder is flushed."""
        if f is None:
            self.live.pop(path, None)
        else:
            self.live[path] = f
        self.pending.setdefault(os.path.dirname(path), []).append((path, f))

    def call(self, fields, data):
        kind = fields[0]
        self.last_kind = kind
        if kind == "open":
            fd, what, created, truncated, path = int(fields[1]), fields[2], fields[3] == "1", \
                fields[4] == "1", os.path.normpath(fields[5])
            if what == "dir":
                self.fds[fd] = ("dir", path, path)
                return
            f = self.live.get(path)
            if created or f is None:
                f = File(written=True)
                self.name(path, f)
            if truncated:
                f.change(("t", 0))
            self.fds[fd] = ("file", f, path)
        elif kind == "write":
            fd, at, off, n = (int(x) for x in fields[1:5])
            self.fds[fd][1].change(("w", at, data[off:off + n]))
        elif kind == "truncate":
            self.fds[int(fields[1])][1].change(("t", int(fields[2])))
        elif kind == "sync":
            what, target, path = self.fds[int(fields[1])]
            if not self.on_removable(path):
                self.fixed_flushes += 1
            if what == "file":
                target.sync()
            else:
                self.sync_folder(target)
        elif kind == "close":
            self.fds.pop(int(fields[1]), None)
        elif kind == "rename":
            src, dst = os.path.normpath(fields[1]), os.path.normpath(fields[2])
            f = self.live.get(src)
            if dst in self.live and not self.on_removable(dst):
                self.overwrites += 1
            self.name(src, None)
            self.name(dst, f)
            if dst in self.allowed and f is not None:
                self.allowed[dst].add(digest(f.live))
        elif kind == "unlink":
            self.name(os.path.normpath(fields[1]), None)
        elif kind in ("mkdir", "rmdir"):
            pass  # the target folders stand before the run
        elif kind == "say":
            off, n = int(fields[2]), int(fields[3])
            before = [self.said.count(p) for p in PROMISES]
            self.said += data[off:off + n]
            for text, count in zip(PROMISES, before):
                if self.said.count(text) > count:
                    self.promise(text)
        elif kind == "take":
            self.take(os.path.normpath(fields[1]))
            self.takes += 1
        elif kind == "put":
            off, n, path = int(fields[1]), int(fields[2]), os.path.normpath(fields[3])
            f = File(data[off:off + n])
            self.live[path] = f
            self.durable[path] = f
        elif kind == "exec":
            self.exec_start(fields[1])
        elif kind == "lost":
            self.failures.append("the log lost a kernel copy's bytes")
        else:
            self.failures.append("unknown call in the log: %r" % (fields,))

    def on_removable(self, path):
        return any(under(path, r) for r in self.removable)

    def sync_folder(self, folder):
        for path, f in self.pending.pop(folder, []):
            if f is None:
                self.durable.pop(path, None)
            else:
                self.durable[path] = f

    def promise(self, text):
        for path, f in self.live.items():
            if not self.on_removable(path) or not f.written:
                continue
            if os.path.basename(path).startswith(".karv-"):
                continue
            self.promised[path] = (digest(f.live), text.decode())
            if not piece_checks(f.live):
                self.failures.append("%s called done (%r) but its data CRC does not check"
                                     % (path, text.decode()))

    def exec_start(self, piece):
        """A command starts on piece (KARV_PIECE: a drive letter or a path)."""
        if len(piece) >= 2 and piece[1] == ":" and piece[0].upper() in self.drives:
            path = os.path.join(self.drives[piece[0].upper()], piece[2:].lstrip("/\\"))
        else:
            path = os.path.join(self.cwd, piece)
        path = os.path.normpath(path)
        self.execs.append(path)
        f = self.live.get(path)
        if f is None:
            self.failures.append("%s handed to the --exec command but not there" % path)
        elif self.on_removable(path):
            self.promised[path] = (digest(f.live), EXEC_START)
            if not piece_checks(f.live):
                self.failures.append("%s handed to the --exec command but its data CRC does "
                                     "not check" % path)

    def whole_states(self, rng, count):
        """States of the whole tree a power cut could leave now ({path: bytes}): every name
        as its folder was last flushed with every file's data as last flushed, every call
        kept, then count drawn with rng, a name's entry and a file's data state each on
        its own (a file's data is one state under all its names)."""
        names = set(self.live) | set(self.durable)
        for changes in self.pending.values():
            names.update(p for p, _ in changes)
        entries = {p: self.entries(p) for p in sorted(names)}
        flushed = {p: e[0][1].contents()[0][2] for p, e in entries.items() if e[0][1] is not None}
        kept = {p: bytes(f.live) for p, f in self.live.items()}
        out = [flushed, kept]
        for _ in range(count):
            data, state = {}, {}
            for p, e in entries.items():
                f = rng.choice(e)[1]
                if f is None:
                    continue
                if id(f) not in data:
                    data[id(f)] = rng.choice(f.contents())[2]
                state[p] = data[id(f)]
            out.append(state)
        return out

    def take(self, folder):
        """The medium leaves the drive: what was on it is checked already."""
        for table in (self.live, self.durable, self.promised, self.allowed):
            for path in [p for p in table if under(p, folder)]:
                del table[path]
        self.pending.pop(folder, None)

    # --- the crash states of a prefix ------------------------------------------

    def entries(self, path):
        """What the name may hold after a power cut: (why, File or None), distinct."""
        out = [("as its folder was flushed", self.durable.get(path))]
        for i, (p, f) in enumerate(self.pending.get(os.path.dirname(path), [])):
            if p == path:
                out.append(("after unflushed name change %d" % (i + 1), f))
        seen, entries = set(), []
        for why, f in out:
            if id(f) not in seen:
                seen.add(id(f))
                entries.append((why, f))
        return entries

    def check(self, step, line):
        names = set(self.promised) | set(self.allowed)
        for path in sorted(names):
            want = set()
            if path in self.promised:
                want = {self.promised[path][0]}
            elif path in self.allowed:
                want = self.allowed[path]
            for why, f in self.entries(path):
                if f is None:
                    self.states += 1
                    self.fail(step, line, path, why + ": no file")
                    continue
                for what, d in f.states():
                    self.states += 1
                    if d not in want:
                        self.fail(step, line, path, "%s, data %s: not %s" % (
                            why, what, "the file called done (%s)" % self.promised[path][1]
                            if path in self.promised else "the old file or a new one whole"))

    def fail(self, step, line, path, text):
        if path in self.promised:
            self.broken.add(self.promised[path][1])
        if len(self.failures) < 20:
            self.failures.append("after call %d (%s): %s: %s" % (step, line, path, text))

    def compare_with_disk(self, root, skip):
        for path, f in self.live.items():
            if os.path.isfile(path):
                with open(path, "rb") as disk:
                    if disk.read() != bytes(f.live):
                        self.failures.append("the model of %s differs from the disk" % path)
            else:
                self.failures.append("the model has %s, the disk has not" % path)
        for folder, _, names in os.walk(root):
            for n in names:
                p = os.path.join(folder, n)
                if p not in self.live and not any(under(p, s) for s in skip):
                    self.failures.append("the disk has %s, the model has not" % p)


def replay(log_path, initial, removable, root, skip=(), drop=None, drives=None, flush_rule=True,
           each=None):
    """(crash states checked, prefixes, failures) of the run logged at log_path;
    off the removable drives there must be one flush per overwrite (unless not
    flush_rule). drop ("file" or "folder"): the replay leaves out those flushes,
    as a karv that did not make them would have run (the checks must then fail).
    drives: {"B": folder} to find the pieces handed to --exec commands. each:
    called with (step, the Replay) after each call's checks."""
    with open(log_path + ".data", "rb") as f:
        data = f.read()
    r = Replay(initial, removable, drives, root)
    prefixes = 0
    with open(log_path, errors="surrogateescape") as f:
        for step, line in enumerate(f, 1):
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "sync" and drop is not None and r.fds[int(fields[1])][0] == {
                    "file": "file", "folder": "dir"}[drop]:
                continue
            r.call(fields, data)
            prefixes += 1
            r.check(step, line.strip()[:80])
            if each is not None:
                each(step, r)
    if drop is None:
        r.compare_with_disk(root, skip)
        if flush_rule and r.fixed_flushes != r.overwrites:
            r.failures.append("off the removable drives %d flushes for %d overwrites"
                              % (r.fixed_flushes, r.overwrites))
    return r.states, prefixes, r.failures
