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

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import Karv, data, fail, last_line, piece_data, read, run, write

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
    trace = os.path.join(work, "trace.txt")
    prefix = e2e.strace_prefix(trace, "fdatasync,fsync,openat,write")
    if prefix is None:
        return
    src = data(250000, 3)
    write(os.path.join(work, "big.bin"), src)
    os.mkdir(os.path.join(work, "fd"))
    os.mkdir(os.path.join(work, "store"))
    k = Karv(["big.bin", "B:", "-FB"], work, prefix=prefix,
             KARV_DRIVES="B=%s/fd,removable,size=200" % work)
    if not k.wait_for(PROMPT):
        fail("flush order", "no media prompt: %r" % k.out[-300:])
        k.finish()
        return
    e2e.put_medium(os.path.join(work, "store"), e2e.take_medium(os.path.join(work, "fd")))
    k.key(b"\r")
    rc = k.finish()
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
    rc, out, _ = run(["big.bin", "fixed", "-1B"], work,
                     prefix=e2e.strace_prefix(trace, "fdatasync,fsync"))
    with open(trace) as f:
        flushes = [l for l in f if "sync(" in l]
    if rc != 0 or flushes:
        fail("fixed drive", "exit code %d, flushes %r" % (rc, flushes[:3]))


def failed_close(work):
    """A close that reports a delayed write error is a failed write, for a
    combined file, a piece and the temporary file of an overwrite."""
    src = data(250000, 5)
    write(os.path.join(work, "big.bin"), src)
    os.mkdir(os.path.join(work, "pieces"))
    rc, out, _ = run(["big.bin", "pieces", "-1B"], work)
    if rc != 0:
        fail("failed close", "divide of the fixture: %d" % rc)
        return
    os.mkdir(os.path.join(work, "out"))
    rc, out, _ = run(["pieces/big.001", "out", "-CB"], work,
                     **e2e.preload(SHIM, KARV_FAIL_CLOSE="/out/.karv-"))
    # The bytes, not the last line: the failure line must start below the
    # piece line the cursor is on, not over it (a CR is no line break). The
    # new file is written under a temporary name and kept, short, as
    # NAME.karv-partial.
    if rc != 1 or b"complited" in out or not out.endswith(
            b"Target file   =out/big.bin\r\nFailure on writing combined file. 'out/big.bin'\n"
            b"Incomplete file kept: 'out/big.bin.karv-partial'\n"):
        fail("failed close: combine", "exit code %d, output %r" % (rc, out[-200:]))
    os.mkdir(os.path.join(work, "again"))
    rc, out, _ = run(["big.bin", "again", "-1B"], work,
                     **e2e.preload(SHIM, KARV_FAIL_CLOSE="/again/big.002"))
    if rc != 1 or b"complited" in out or \
            last_line(out) != b"Failure on writing target file (disk full?).  'again/big.002'":
        fail("failed close: divide", "exit code %d, output %r" % (rc, out[-200:]))
    write(os.path.join(work, "out", "big.bin"), b"old")
    rc, out, _ = run(["pieces/big.001", "out", "-CB"], work, b"y",
                     **e2e.preload(SHIM, KARV_FAIL_CLOSE="/.karv-"))
    kept = read(os.path.join(work, "out", "big.bin"))
    if rc != 1 or kept != b"old" or temporaries(os.path.join(work, "out")):
        fail("failed close: overwrite", "exit code %d, old file %r, left %r" %
             (rc, kept[:10], temporaries(os.path.join(work, "out"))))


def removed_while_written(work):
    """The output's folder is removed at a media prompt: the combine says the
    file is gone instead of calling it complete."""
    write(os.path.join(work, "big.bin"), data(150000, 7))
    for d in ("pieces", "fd", "out"):
        os.mkdir(os.path.join(work, d))
    run(["big.bin", "pieces", "-1B"], work)
    shutil.copy(os.path.join(work, "pieces", "big.001"), os.path.join(work, "fd"))
    k = Karv(["B:big.001", "out", "-CB"], work, KARV_DRIVES="B=%s/fd,removable" % work)
    if not k.wait_for(MEDIA):
        fail("removed while written", "no media prompt: %r" % k.out[-200:])
        k.finish()
        return
    shutil.rmtree(os.path.join(work, "out"))
    os.remove(os.path.join(work, "fd", "big.001"))
    shutil.copy(os.path.join(work, "pieces", "big.002"), os.path.join(work, "fd"))
    k.key(b"\r")
    rc = k.finish()
    if rc != 1 or b"complited" in k.out or not k.out.endswith(
            b"out/big.bin\r\nFile was removed while it was written.  'out/big.bin'\n"):
        fail("removed while written", "exit code %d, output %r" % (rc, k.out[-200:]))


def failed_overwrite(work):
    """Overwrite keeps the old file until the new one is whole: a missing
    piece, Space at the prompt and Ctrl-C all leave it as it was, and no
    temporary file stays; a whole combine replaces it."""
    src = data(250000, 9)
    write(os.path.join(work, "big.bin"), src)
    for d in ("pieces", "fd", "out"):
        os.mkdir(os.path.join(work, d))
    run(["big.bin", "pieces", "-1B"], work)
    old = os.path.join(work, "out", "big.bin")

    def check(name, rc, out, want_rc):
        kept = read(old)
        if rc != want_rc or kept != b"the old file" or temporaries(os.path.join(work, "out")):
            fail(name, "exit code %d, old %r, left %r, output %r" %
                 (rc, kept[:12], temporaries(os.path.join(work, "out")), out[-200:]))

    # A piece missing on a fixed disk.
    shutil.move(os.path.join(work, "pieces", "big.003"), os.path.join(work, "big.003"))
    write(old, b"the old file")
    rc, out, _ = run(["pieces/big.001", "out", "-CB"], work, b"y")
    check("overwrite, piece missing", rc, out, 1)
    if b"Abort combining." not in out:
        fail("overwrite, piece missing", "no abort line: %r" % out[-200:])
    # Space, and a signal, at the media prompt of a removable drive.
    shutil.copy(os.path.join(work, "pieces", "big.001"), os.path.join(work, "fd"))
    for name, action, want in (("overwrite, Space", b" ", 1), ("overwrite, SIGINT", None, 1)):
        k = Karv(["B:big.001", "out", "-CB"], work, KARV_DRIVES="B=%s/fd,removable" % work)
        k.key(b"y")
        if not k.wait_for(MEDIA):
            fail(name, "no media prompt: %r" % k.out[-200:])
        if action is None:
            k.p.send_signal(signal.SIGINT)
        else:
            k.key(action)
        rc = k.finish()
        check(name, rc, k.out, want)
    # The whole set: the old file is replaced.
    shutil.move(os.path.join(work, "big.003"), os.path.join(work, "pieces", "big.003"))
    rc, out, _ = run(["pieces/big.001", "out", "-CB"], work, b"y")
    if rc != 0 or read(old) != src or temporaries(os.path.join(work, "out")):
        fail("overwrite, whole set", "exit code %d, output %r" % (rc, out[-200:]))


def missing_target_folder(work):
    write(os.path.join(work, "big.bin"), data(5000, 11))
    os.mkdir(os.path.join(work, "pieces"))
    run(["big.bin", "pieces", "-1B"], work)
    for name, argv in (("divide", ["big.bin", "nosuchdir", "-A"]),
                       ("combine", ["pieces/big.001", "nosuchdir", "-C"])):
        rc, out, _ = run(argv, work, b"yyy")
        if rc != 1 or not out.endswith(b"Target folder does not exist. 'nosuchdir/'\n") or \
                b"same" in out or os.path.exists(os.path.join(work, "nosuchdir")):
            fail("missing target folder: " + name, "exit code %d, output %r" % (rc, out[-200:]))


root = e2e.setup("karv-durable-")
if len(sys.argv) < 3 or not os.path.isfile(sys.argv[2]):
    print("usage: %s KARV CLOSE_FAIL_SHIM (no shim: %r)" % (sys.argv[0], sys.argv[2:3]))
    sys.exit(1)
SHIM = os.path.realpath(sys.argv[2])
for case in (flush_order, failed_close, removed_while_written, failed_overwrite,
             missing_target_folder):
    case(e2e.fresh_dir(os.path.join(root, case.__name__)))
e2e.finish("durable end-to-end")
