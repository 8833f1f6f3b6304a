#!/usr/bin/env python3
"""Nothing is called done before it is on the medium, checked on the built
karv: the order of flushes against the media prompt and the completion line
on a removable drive (strace), a close that fails (an LD_PRELOAD shim), a
combined file removed while written, an overwrite that fails and leaves the
old file, and a missing target folder.

durable_e2e.py KARV CLOSE_FAIL_SHIM
"""

import os
import re
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from durable_lib import Karv, data, fail, finish, last_line, piece_data, run  # noqa: E402

KARV = os.path.realpath(sys.argv[1])
SHIM = os.path.realpath(sys.argv[2])
PROMPT = b"No free area. Change media."
MEDIA = b"Restart[Return]  Abort[Space]"


def temporaries(folder):
    return [n for n in os.listdir(folder) if n.startswith(".karv-")]


def events(trace_path):
    """(kind, detail) in order: fdatasync, fsync, open of a piece, console writes."""
    out = []
    with open(trace_path, errors="replace") as f:
        for line in f:
            m = re.search(r"\b(fdatasync|fsync)\((\d+)\)\s*=\s*0", line)
            if m:
                out.append((m.group(1), m.group(2)))
                continue
            m = re.search(r'openat\([^"]*"([^"]*big\.\d{3})"', line)
            if m:
                out.append(("open", m.group(1)))
                continue
            m = re.search(r'write\(1, "(.*)"', line)
            if m:
                out.append(("say", m.group(1)))
    return out


def first(evs, kind, text=""):
    for i, (k, d) in enumerate(evs):
        if k == kind and text in d:
            return i
    return -1


def flush_order(work):
    """One media swap on a removable drive: each piece and its folder entry
    are flushed before the prompt, before the next piece opens and before
    the completion line; a fixed drive is not flushed at all."""
    if shutil.which("strace") is None:
        fail("flush order", "strace is missing (scripts/ensure-packages installs it)")
        return
    src = data(250000, 3)
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(src)
    os.mkdir(os.path.join(work, "fd"))
    os.mkdir(os.path.join(work, "store"))
    trace = os.path.join(work, "trace.txt")
    k = Karv([KARV, "big.bin", "B:", "-FB"], work,
             prefix=["strace", "-f", "-qq", "-s", "4096", "-e",
                     "trace=fdatasync,fsync,openat,write", "-o", trace],
             KARV_DRIVES="B=%s/fd,removable,size=200" % work)
    if not k.wait_for(PROMPT):
        fail("flush order", "no media prompt: %r" % k.out[-300:])
        k.end()
        return
    for name in os.listdir(os.path.join(work, "fd")):  # the next, empty medium
        shutil.move(os.path.join(work, "fd", name), os.path.join(work, "store", name))
    k.send(b"\r")
    rc = k.end()
    if rc != 0 or b"divide complited" not in k.out:
        fail("flush order", "exit code %d, output %r" % (rc, k.out[-300:]))
        return
    pieces = [os.path.join(work, "store", "big.001"), os.path.join(work, "fd", "big.002")]
    if piece_data(pieces) != src:
        fail("flush order", "the pieces do not hold the source")
    evs = events(trace)
    prompt = first(evs, "say", "No free area")
    done = first(evs, "say", "divide complited")
    open2 = first(evs, "open", "big.002")
    before = [k for k, _ in evs[:prompt]]
    between = [k for k, _ in evs[prompt:done]]
    if prompt < 0 or done < 0 or open2 < 0:
        fail("flush order", "trace lacks the prompt, the completion or the second open")
        return
    if "fdatasync" not in before or "fsync" not in before:
        fail("flush order", "piece 1 and its folder not flushed before the prompt")
    if before.index("fdatasync") > before.index("fsync"):
        fail("flush order", "the folder was flushed before the piece")
    if "fdatasync" not in [k for k, _ in evs[:open2]]:
        fail("flush order", "piece 1 not flushed before piece 2 was opened")
    if "fdatasync" not in between or "fsync" not in between:
        fail("flush order", "piece 2 and its folder not flushed before the completion line")
    if any(k in ("fdatasync", "fsync") for k, _ in evs[done:]):
        fail("flush order", "a flush after the completion line")
    # A fixed drive keeps today's cost: no flush at all.
    os.mkdir(os.path.join(work, "fixed"))
    rc, out = run(["strace", "-f", "-qq", "-e", "trace=fdatasync,fsync", "-o", trace,
                   KARV, "big.bin", "fixed", "-1B"], work)
    with open(trace) as f:
        flushes = [l for l in f if "sync(" in l]
    if rc != 0 or flushes:
        fail("fixed drive", "exit code %d, flushes %r" % (rc, flushes[:3]))


def failed_close(work):
    """A close that reports a delayed write error is a failed write, for a
    combined file, a piece and the temporary file of an overwrite."""
    shim = dict(LD_PRELOAD=SHIM, ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
    src = data(250000, 5)
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(src)
    os.mkdir(os.path.join(work, "pieces"))
    rc, out = run([KARV, "big.bin", "pieces", "-1B"], work)
    if rc != 0:
        fail("failed close", "divide of the fixture: %d" % rc)
        return
    os.mkdir(os.path.join(work, "out"))
    rc, out = run([KARV, "pieces/big.001", "out", "-CB"], work, KARV_FAIL_CLOSE="/out/big.bin",
                  **shim)
    if rc != 1 or b"complited" in out or \
            last_line(out) != b"Failure on writing combined file. 'out/big.bin'":
        fail("failed close: combine", "exit code %d, output %r" % (rc, out[-200:]))
    os.mkdir(os.path.join(work, "again"))
    rc, out = run([KARV, "big.bin", "again", "-1B"], work, KARV_FAIL_CLOSE="/again/big.002",
                  **shim)
    if rc != 1 or b"complited" in out or \
            last_line(out) != b"Failure on writing target file (disk full?).  'again/big.002'":
        fail("failed close: divide", "exit code %d, output %r" % (rc, out[-200:]))
    with open(os.path.join(work, "out", "big.bin"), "wb") as f:
        f.write(b"old")
    rc, out = run([KARV, "pieces/big.001", "out", "-CB"], work, b"y", KARV_FAIL_CLOSE="/.karv-",
                  **shim)
    with open(os.path.join(work, "out", "big.bin"), "rb") as f:
        kept = f.read()
    if rc != 1 or kept != b"old" or temporaries(os.path.join(work, "out")):
        fail("failed close: overwrite", "exit code %d, old file %r, left %r" %
             (rc, kept[:10], temporaries(os.path.join(work, "out"))))


def removed_while_written(work):
    """The output's folder is removed at a media prompt: the combine says the
    file is gone instead of calling it complete."""
    src = data(150000, 7)
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(src)
    for d in ("pieces", "fd", "out"):
        os.mkdir(os.path.join(work, d))
    run([KARV, "big.bin", "pieces", "-1B"], work)
    shutil.copy(os.path.join(work, "pieces", "big.001"), os.path.join(work, "fd"))
    k = Karv([KARV, "B:big.001", "out", "-CB"], work, KARV_DRIVES="B=%s/fd,removable" % work)
    if not k.wait_for(MEDIA):
        fail("removed while written", "no media prompt: %r" % k.out[-200:])
        k.end()
        return
    shutil.rmtree(os.path.join(work, "out"))
    os.remove(os.path.join(work, "fd", "big.001"))
    shutil.copy(os.path.join(work, "pieces", "big.002"), os.path.join(work, "fd"))
    k.send(b"\r")
    rc = k.end()
    if rc != 1 or b"complited" in k.out or \
            last_line(k.out) != b"File was removed while it was written.  'out/big.bin'":
        fail("removed while written", "exit code %d, output %r" % (rc, k.out[-200:]))


def failed_overwrite(work):
    """Overwrite keeps the old file until the new one is whole: a missing
    piece, Space at the prompt and Ctrl-C all leave it as it was, and no
    temporary file stays; a whole combine replaces it."""
    src = data(250000, 9)
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(src)
    for d in ("pieces", "fd", "out"):
        os.mkdir(os.path.join(work, d))
    run([KARV, "big.bin", "pieces", "-1B"], work)
    old = os.path.join(work, "out", "big.bin")

    def check(name, rc, out, want_rc):
        with open(old, "rb") as f:
            kept = f.read()
        if rc != want_rc or kept != b"the old file" or temporaries(os.path.join(work, "out")):
            fail(name, "exit code %d, old %r, left %r, output %r" %
                 (rc, kept[:12], temporaries(os.path.join(work, "out")), out[-200:]))

    # A piece missing on a fixed disk.
    shutil.move(os.path.join(work, "pieces", "big.003"), os.path.join(work, "big.003"))
    with open(old, "wb") as f:
        f.write(b"the old file")
    rc, out = run([KARV, "pieces/big.001", "out", "-CB"], work, b"y")
    check("overwrite, piece missing", rc, out, 1)
    if b"Abort combining." not in out:
        fail("overwrite, piece missing", "no abort line: %r" % out[-200:])
    # Space, and a signal, at the media prompt of a removable drive.
    shutil.copy(os.path.join(work, "pieces", "big.001"), os.path.join(work, "fd"))
    for name, action, want in (("overwrite, Space", b" ", 1), ("overwrite, SIGINT", None, 1)):
        k = Karv([KARV, "B:big.001", "out", "-CB"], work, KARV_DRIVES="B=%s/fd,removable" % work)
        k.send(b"y")
        if not k.wait_for(MEDIA):
            fail(name, "no media prompt: %r" % k.out[-200:])
        if action is None:
            k.p.send_signal(signal.SIGINT)
        else:
            k.send(action)
        rc = k.end()
        check(name, rc, k.out, want)
    # The whole set: the old file is replaced.
    shutil.move(os.path.join(work, "big.003"), os.path.join(work, "pieces", "big.003"))
    rc, out = run([KARV, "pieces/big.001", "out", "-CB"], work, b"y")
    with open(old, "rb") as f:
        if rc != 0 or f.read() != src or temporaries(os.path.join(work, "out")):
            fail("overwrite, whole set", "exit code %d, output %r" % (rc, out[-200:]))


def missing_target_folder(work):
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(data(5000, 11))
    os.mkdir(os.path.join(work, "pieces"))
    run([KARV, "big.bin", "pieces", "-1B"], work)
    for name, argv in (("divide", ["big.bin", "nosuchdir", "-A"]),
                       ("combine", ["pieces/big.001", "nosuchdir", "-C"])):
        rc, out = run([KARV] + argv, work, b"yyy")
        if rc != 1 or not out.endswith(b"Target folder does not exist. 'nosuchdir/'\n") or \
                b"same" in out or os.path.exists(os.path.join(work, "nosuchdir")):
            fail("missing target folder: " + name, "exit code %d, output %r" % (rc, out[-200:]))


for case in (flush_order, failed_close, removed_while_written, failed_overwrite,
             missing_target_folder):
    work = tempfile.mkdtemp()
    try:
        case(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
finish("durable end-to-end")
