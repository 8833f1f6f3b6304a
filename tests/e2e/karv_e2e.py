"""Shared helpers of the Python end-to-end tests.

    import karv_e2e as e2e
    work = e2e.setup("karv-divide-")          # KARV from argv[1], a fresh folder
    r = e2e.run(["big.bin", "out", "-1B"], work, keys=b"y")
    e2e.expect_rc("overwrite", r, 0)
    e2e.expect_bytes("overwrite", r.out, BANNER + b"...")
    e2e.finish("divide")                      # exit 1 if a check failed, else 0

Failures are counted, not fatal: a script runs to its end and reports every
failed check (fatal() ends it at once). Runs get the C locale and no
KARV_DRIVES unless a call passes its own.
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


def run(args, cwd, keys=None, merge=False, preexec=None, timeout=120, **extra):
    """Runs KARV args in cwd, keys piped on stdin (None: /dev/null); Result(rc, out, err), stderr in out if merge."""
    p = subprocess.run([KARV] + list(args), cwd=cwd,
                       input=keys, stdin=subprocess.DEVNULL if keys is None else None,
                       stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT if merge else subprocess.PIPE,
                       env=env(**extra), preexec_fn=preexec, timeout=timeout)
    return Result(p.returncode, p.stdout, p.stderr or b"")


class Karv:
    """KARV args running in cwd with stdin and stdout on pipes, driven at its prompts."""

    def __init__(self, args, cwd, **extra):
        """Starts KARV args in cwd (stderr kept apart), environment as env(**extra)."""
        self.p = subprocess.Popen([KARV] + list(args), cwd=cwd, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=env(**extra))
        self.out = b""

    def wait_for(self, text, count=1, timeout=30):
        """Reads stdout until text has appeared count times; False if karv ends or timeout s pass first."""
        deadline = time.time() + timeout
        while self.out.count(text) < count:
            if time.time() > deadline:
                return False
            r, _, _ = select.select([self.p.stdout], [], [], 1)
            if r:
                chunk = os.read(self.p.stdout.fileno(), 65536)
                if not chunk:
                    return False
                self.out += chunk
        return True

    def key(self, k):
        """Writes the bytes k to karv's stdin."""
        self.p.stdin.write(k)
        self.p.stdin.flush()

    def finish(self, timeout=30):
        """Closes stdin, reads the rest of stdout, returns the exit code."""
        rest, _ = self.p.communicate(timeout=timeout)
        self.out += rest
        return self.p.returncode

    def kill(self):
        """Ends karv at once (after a failed wait)."""
        self.p.kill()
        self.p.communicate()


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
