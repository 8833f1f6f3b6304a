"""Shared helpers of the Python end-to-end tests.

    import karv_e2e as e2e
    work = e2e.setup("karv-divide-")          # KARV from argv[1], a fresh folder
    r = e2e.run(["big.bin", "out", "-1B"], work, keys=b"y")
    e2e.expect_rc("overwrite", r, 0)
    e2e.expect_bytes("overwrite", r.out, BANNER + b"...")
    e2e.finish("divide")                      # exit 1 if a check failed, else 0

Failures are counted, not fatal: a script runs to its end and reports every
failed check (fatal() ends it at once). Runs get the C locale and no
KARV_DRIVES unless a call passes its own. Beyond that: runs under strace
(strace_prefix), an LD_PRELOAD shim in the sanitized program (preload), a
tmpfs mount that skips where mounting is refused (tmpfs_or_skip), media
swapped at the prompts (Karv.answer, take_medium, put_medium).
"""

import atexit
import collections
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

KARV = None  # the program under test, a full path (set by setup)
FAILS = []
WAIT = 60  # seconds a wait for karv's output gives up after (a loaded machine is slow)

BANNER = b"\nKARV  Version 1.38 \x83\xc0    Feb 12 1996\n"  # the first line of every run

# Offsets in a piece's 1024-byte header.
SIZE_AT = 0x86      # u32: low 32 bits of the file size
NUMBER_AT = 0x8A    # u16: piece number, 999 on the last piece
TIME_AT = 0x8C      # u32: time of dividing
VERSION_AT = 0x90   # 6 bytes: version and beta sign
NAME_AT = 0x96      # 16 bytes: the file name, NUL-ended if shorter
RECORD_AT = 0x338   # the extension record
HEADER = 1024

# --- the run: setup, cleanup, skip, finish ----------------------------------


def setup(prefix="karv-e2e-", parent=None):
    """Sets KARV from argv[1] (its full path), returns a fresh folder (under parent) removed at exit."""
    global KARV
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: %s PROGRAM (not an executable: %r)" % (sys.argv[0], sys.argv[1:2]))
        sys.exit(1)
    KARV = os.path.realpath(sys.argv[1])
    return tempdir(prefix, parent)


def tempdir(prefix="karv-e2e-", parent=None):
    """A fresh temporary folder (under parent), removed at exit."""
    path = tempfile.mkdtemp(prefix=prefix, dir=parent)
    atexit.register(shutil.rmtree, path, True)
    return path


def skip(message):
    """Prints "SKIP: message" and exits 77 (CTest's SKIP_RETURN_CODE)."""
    print("SKIP: " + message)
    sys.exit(77)


def fail(*parts):
    """Prints "FAIL: " and the parts joined by ": ", and counts the failure."""
    message = ": ".join(str(p) for p in parts)
    FAILS.append(message)
    print("FAIL: " + message)


def fatal(*parts):
    """Counts the failure and ends the script now (for a step the rest depends on)."""
    fail(*parts)
    finish()


def finish(what=""):
    """Exits 1 after "N failure(s)" when a check failed, else 0 after "what: all passed"."""
    lead = what + ": " if what else ""
    if FAILS:
        print("%s%d failure(s)" % (lead, len(FAILS)))
        sys.exit(1)
    print(lead + "all passed")
    sys.exit(0)


# --- running karv ------------------------------------------------------------

Result = collections.namedtuple("Result", "rc out err")


def env(**extra):
    """The environment of a run: the caller's, with LC_ALL=C, no KARV_DRIVES, no LANG, then extra."""
    e = dict(os.environ, LC_ALL="C")
    e.pop("KARV_DRIVES", None)
    e.pop("LANG", None)
    e.update(extra)
    return e


def run(args, cwd, keys=None, merge=False, preexec=None, timeout=120, prefix=(), **extra):
    """Runs [prefix] KARV args in cwd, keys piped on stdin (None: /dev/null); Result(rc, out, err), stderr in out if merge."""
    p = subprocess.run(list(prefix) + [KARV] + list(args), cwd=cwd,
                       input=keys, stdin=subprocess.DEVNULL if keys is None else None,
                       stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT if merge else subprocess.PIPE,
                       env=env(**extra), preexec_fn=preexec, timeout=timeout)
    return Result(p.returncode, p.stdout, p.stderr or b"")


class Karv:
    """KARV args running in cwd with stdin and stdout on pipes, driven at its prompts."""

    def __init__(self, args, cwd, merge=False, prefix=(), **extra):
        """Starts [prefix] KARV args in cwd (stderr apart in err, or in out if merge), environment as env(**extra)."""
        self.p = subprocess.Popen(list(prefix) + [KARV] + list(args), cwd=cwd,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT if merge else subprocess.PIPE,
                                  env=env(**extra))
        self.out = b""
        self.err = b""

    def _read(self, wait):
        """Reads what stdout has within wait s into out; False at its end."""
        r, _, _ = select.select([self.p.stdout], [], [], wait)
        if not r:
            return True
        chunk = os.read(self.p.stdout.fileno(), 65536)
        self.out += chunk
        return bool(chunk)

    def wait_for(self, text, count=1, timeout=WAIT):
        """Reads stdout until text has appeared count times; False if karv ends or timeout s pass first."""
        deadline = time.time() + timeout
        while self.out.count(text) < count:
            if time.time() > deadline or not self._read(0.2):
                return self.out.count(text) >= count
        return True

    def key(self, k):
        """Writes the bytes k to karv's stdin."""
        self.p.stdin.write(k)
        self.p.stdin.flush()

    def answer(self, prompt, reply, timeout=WAIT):
        """Until karv ends: each new prompt in out gets reply (bytes, or a function that returns them); the exit code, None (karv killed) if timeout s pass without output."""
        seen = 0
        while True:
            deadline = time.time() + timeout
            while self.out.count(prompt) == seen:
                if time.time() > deadline:
                    self.kill()
                    return None
                if not self._read(0.2):
                    return self.finish()
            while self.out.count(prompt) > seen:
                seen += 1
                self.key(reply() if callable(reply) else reply)

    def finish(self, timeout=WAIT):
        """Closes stdin, reads the rest of stdout (and stderr into err), returns the exit code."""
        rest, err = self.p.communicate(timeout=timeout)
        self.out += rest
        self.err += err or b""
        return self.p.returncode

    def kill(self):
        """Ends karv at once (after a failed wait)."""
        self.p.kill()
        self.p.communicate()


def last_line(out):
    """The last line of an output that is not empty, a CR ending a line too (so it cannot see a line written over another: compare the bytes for that)."""
    lines = out.replace(b"\r", b"\n").rstrip(b"\n").split(b"\n")
    return lines[-1]


def strace_prefix(trace, calls):
    """The prefix for run/Karv that traces the calls (e.g. "fsync,write") of karv and its children into the file trace, strings up to 4096 bytes; None after a failure if strace is missing."""
    if shutil.which("strace") is None:
        fail("strace is missing (scripts/ensure-packages installs it)")
        return None
    return ["strace", "-f", "-qq", "-s", "4096", "-e", "trace=" + calls, "-o", trace]


def preload(shim, **extra):
    """The extra environment of a run that loads the LD_PRELOAD library shim into the sanitized karv."""
    return dict(LD_PRELOAD=os.path.realpath(shim),
                ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0", **extra)


# --- checks -------------------------------------------------------------------


def expect_rc(name, result, want):
    """The exit code of result (a Result or an int) is want."""
    rc = result if isinstance(result, int) else result.rc
    if rc != want:
        tail = "" if isinstance(result, int) else ": %r" % result.out[-300:]
        fail(name, "exit code %d, want %d%s" % (rc, want, tail))
        return False
    return True


def show_difference(got, want):
    """Where two byte strings part, with a little context of each."""
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return "%d bytes, want %d; first difference at %d:\n  got  %r\n  want %r" % (
        len(got), len(want), at, got[max(0, at - 40):at + 80], want[max(0, at - 40):at + 80])


def expect_bytes(name, got, want):
    """got is exactly want, byte for byte."""
    if got != want:
        fail(name, show_difference(got, want))
        return False
    return True


def expect_head(name, got, want):
    """got starts with exactly want."""
    if not got.startswith(want):
        fail(name, "does not start with %r: %r" % (want, got[:len(want) + 80]))
        return False
    return True


def expect_tail(name, got, want):
    """got ends with exactly want."""
    if not got.endswith(want):
        fail(name, "does not end with %r: %r" % (want, got[-len(want) - 80:]))
        return False
    return True


def expect_has(name, got, want):
    """got contains want."""
    if want not in got:
        fail(name, "lacks %r: %r" % (want, got[-400:]))
        return False
    return True


def expect_lacks(name, got, text):
    """got does not contain text."""
    if text in got:
        fail(name, "holds %r" % text)
        return False
    return True


def expect_equal(name, got, want):
    """got == want (any values)."""
    if got != want:
        fail(name, "%r, want %r" % (got, want))
        return False
    return True


def expect_file(name, path):
    """path is a regular file."""
    if not os.path.isfile(path):
        fail(name, "no file %s" % path)
        return False
    return True


def expect_no_file(name, path):
    """Nothing exists at path."""
    if os.path.lexists(path):
        fail(name, "%s exists" % path)
        return False
    return True


def expect_size(name, path, size):
    """path is a file of size bytes."""
    got = os.path.getsize(path) if os.path.isfile(path) else None
    return expect_equal(name + ": size of " + os.path.basename(path), got, size)


def expect_file_bytes(name, path, want):
    """The file at path holds exactly want."""
    return expect_file(name, path) and expect_bytes(name + ": " + os.path.basename(path),
                                                    read(path), want)


def expect_empty_dir(name, path):
    """path is a folder that holds nothing."""
    return expect_equal(name + ": files in " + os.path.basename(path), os.listdir(path), [])


def expect_room(name, path, slack, round_to=1):
    """The file holds no more disk than its size (rounded up to round_to) plus slack bytes."""
    st = os.stat(path)
    need = (st.st_size + round_to - 1) // round_to * round_to
    if st.st_blocks * 512 > need + slack:
        fail(name, "%s holds %d bytes of disk for %d bytes" % (path, st.st_blocks * 512, st.st_size))
        return False
    return True


# --- files and piece sets -----------------------------------------------------


def data(n, seed):
    """n bytes that look random, the same for the same seed."""
    out = bytearray()
    x = seed
    while len(out) < n:
        x = (x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += x.to_bytes(8, "little")
    return bytes(out[:n])


def write(path, content):
    """Writes the bytes content to path (its folder must exist)."""
    with open(path, "wb") as f:
        f.write(content)


def read(path):
    """The bytes of the file at path."""
    with open(path, "rb") as f:
        return f.read()


def fresh_dir(path):
    """Makes path an empty folder (removing what it held) and returns it."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def fresh_copy(src, dst):
    """Makes the folder dst a fresh copy of the folder src (removing what dst held) and returns it."""
    shutil.rmtree(dst, ignore_errors=True)
    shutil.copytree(src, dst)
    return dst


def flip(path, at, mask=0x01):
    """XORs the byte at offset at of the file at path with mask (damage of one byte, in place)."""
    with open(path, "r+b") as f:
        f.seek(at)
        b = f.read(1)
        f.seek(at)
        f.write(bytes([b[0] ^ mask]))


def snapshot(root):
    """Every path under root with its size and modification time (to see that a run wrote nothing)."""
    files = {}
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            st = os.lstat(os.path.join(folder, name))
            files[os.path.join(folder, name)] = (st.st_size, st.st_mtime_ns)
    return files


def piece_data(paths):
    """The data of the pieces at paths (each a 1024-byte header, then data), joined in that order."""
    return b"".join(read(p)[HEADER:] for p in paths)


# --- removable media ------------------------------------------------------------


def take_medium(folder):
    """Takes the medium out of a removable drive's folder: returns {name: bytes} of its files and empties it."""
    medium = {}
    for name in sorted(os.listdir(folder)):
        medium[name] = read(os.path.join(folder, name))
        os.remove(os.path.join(folder, name))
    return medium


def put_medium(folder, medium):
    """Puts a medium from take_medium into the drive's folder (emptied first)."""
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, content in medium.items():
        write(os.path.join(folder, name), content)


def mount_tmpfs(folder, size="8m"):
    """Mounts a fresh tmpfs of size on folder; False where mounting is refused (not root)."""
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def umount(folder):
    """Unmounts the file system mounted on folder; False if none was."""
    return subprocess.run(["umount", folder], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def tmpfs_or_skip(folder, size="8m", what="mount points not tested"):
    """Mounts a tmpfs on folder, unmounted again at exit (every mount a test stacked on it); skips the script where mounting is refused."""
    if not mount_tmpfs(folder, size):
        skip("a tmpfs cannot be mounted here (needs root); " + what)
    # Registered after the folder's removal, so it runs before it.
    atexit.register(umount_all, folder)


def umount_all(folder):
    """Unmounts whatever is mounted on folder, stacked mounts too."""
    for _ in range(8):
        if not umount(folder):
            break


def u16(block, at):
    """The little-endian 16-bit number at offset at."""
    return struct.unpack_from("<H", block, at)[0]


def u32(block, at):
    """The little-endian 32-bit number at offset at."""
    return struct.unpack_from("<I", block, at)[0]


Record = collections.namedtuple("Record", "length size_high data_crc long_name")


def ext_record(header):
    """The header's extension record as a Record if its tag, length (20..200) and checksum hold, else None."""
    r = bytes(header[RECORD_AT:HEADER])
    if r[:5] != b"KVX1\x01":
        return None
    length = r[5]
    if not 20 <= length <= 200:
        return None
    if u32(r, length - 4) != zlib.crc32(r[:length - 4]):
        return None
    size_high, data_crc = struct.unpack_from("<II", r, 7)
    return Record(length, size_high, data_crc, r[16:16 + r[15]])


STAMP_BYTES = 24
PLACE_BYTES = 20
Place = collections.namedtuple("Place", "at data_offset flags")


def place_record(header):
    """The header's place record (after the stamp record) as a Place if it holds, else None."""
    record = ext_record(header)
    if record is None:
        return None
    stamp = RECORD_AT + record.length
    s = bytes(header[stamp:stamp + STAMP_BYTES])
    if len(s) < STAMP_BYTES or s[:4] != b"KVS1" or u32(s, 20) != zlib.crc32(s[:20]):
        return None
    at = stamp + STAMP_BYTES
    p = bytes(header[at:at + PLACE_BYTES])
    if len(p) < PLACE_BYTES or p[:4] != b"KVP1" or p[13:16] != b"\0\0\0":
        return None
    if u32(p, 16) != zlib.crc32(p[:16]):
        return None
    return Place(at, struct.unpack_from("<Q", p, 4)[0], p[12])
