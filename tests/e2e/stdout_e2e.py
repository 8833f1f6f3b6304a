#!/usr/bin/env python3
"""A combine to standard output ("-" as TARGET) and --name on a combine, run
as a user would: `karv s/dir.001 - -C | tar x` for real, a closed pipe, a
damaged piece, a set with a lost piece rebuilt from its recovery pieces, a
standard output that is a terminal, --name into a folder, and the refusals
byte for byte.

stdout_e2e.py KARV
"""

import fcntl
import os
import pty
import shutil
import signal
import subprocess
import sys
import tarfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-stdout-")
tmp = e2e.fresh_dir(os.path.join(work, "tmp"))  # the runs' TMPDIR: a spool leaves nothing in it

# A small folder made into a tar, divided into 64 KB pieces with and without
# recovery pieces.
tree = e2e.fresh_dir(os.path.join(work, "dir"))
os.makedirs(os.path.join(tree, "sub"))
e2e.write(os.path.join(tree, "a.bin"), e2e.data(200000, 7))
e2e.write(os.path.join(tree, "sub", "b.txt"), b"hello\n" * 1000)
with tarfile.open(os.path.join(work, "dir.tar"), "w", format=tarfile.USTAR_FORMAT) as t:
    t.add(tree, arcname="dir")
archive = e2e.read(os.path.join(work, "dir.tar"))
PIECE = 65536

plain = e2e.fresh_dir(os.path.join(work, "s"))
r = e2e.run(["--size=64K", "dir.tar", "s/", "-B"], work)
e2e.expect_rc("divide", r, 0)
saved = {name: e2e.read(os.path.join(plain, name)) for name in os.listdir(plain)}
rec = e2e.fresh_dir(os.path.join(work, "r"))
r = e2e.run(["--size=64K", "--recovery=2", "dir.tar", "r/", "-B"], work)
e2e.expect_rc("divide --recovery=2", r, 0)

DONE = b"File[-] is complited on combining.\t\t\t\t\t\n"
CLOSED = b"Standard output was closed before the file was whole.\n"


def restore():
    e2e.fresh_dir(plain)
    for name, content in saved.items():
        e2e.write(os.path.join(plain, name), content)


def combine_to(args, consumer=None):
    """Runs karv args with its standard output into consumer (a command reading a pipe) or
    collected; (rc, consumer's rc, what standard output held, stderr). No controlling terminal,
    so keys are stdin's (/dev/null)."""
    k = subprocess.Popen([e2e.KARV] + args, cwd=work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=e2e.env(TMPDIR=tmp), start_new_session=True)
    if consumer is None:
        out, err = k.communicate(timeout=120)
        return k.returncode, None, out, err
    c = subprocess.Popen(consumer, cwd=work, stdin=k.stdout, stdout=subprocess.PIPE)
    k.stdout.close()
    held, _ = c.communicate(timeout=120)
    err = k.stderr.read()
    k.wait(timeout=120)
    return k.returncode, c.returncode, held, err


# karv s/dir.001 - -C | tar x: the folder comes back.
for letters in ("-C", "-CB", "-CG", "-CN"):
    out_dir = e2e.fresh_dir(os.path.join(work, "x"))
    rc, tar_rc, _, err = combine_to(["s/dir.001", "-", letters], ["tar", "xf", "-", "-C", out_dir])
    e2e.expect_rc("| tar x " + letters, rc, 0)
    e2e.expect_rc("tar x " + letters, tar_rc, 0)
    e2e.expect_file_bytes("tar x " + letters, os.path.join(out_dir, "dir", "a.bin"),
                          e2e.read(os.path.join(tree, "a.bin")))
    e2e.expect_file_bytes("tar x " + letters, os.path.join(out_dir, "dir", "sub", "b.txt"),
                          b"hello\n" * 1000)
    e2e.expect_head("stderr " + letters, err, e2e.BANNER)
    e2e.expect_tail("stderr " + letters, err, DONE)
    e2e.expect_no_file("nothing made " + letters, os.path.join(work, "-"))

# Standard output holds the file's bytes alone.
rc, _, held, err = combine_to(["s/dir.001", "-", "-CB"])
e2e.expect_rc("collected", rc, 0)
e2e.expect_bytes("collected", held, archive)

# A closed pipe (| head -c 10): exit 1 at once, one line, nothing left.
before = e2e.snapshot(work)
rc, _, held, err = combine_to(["s/dir.001", "-", "-CB"], ["head", "-c", "10"])
e2e.expect_rc("| head -c 10", rc, 1)
e2e.expect_bytes("| head -c 10", held, archive[:10])
e2e.expect_tail("| head -c 10", err, b"\n" + CLOSED)
e2e.expect_equal("| head -c 10: lines", err.count(CLOSED), 1)
e2e.expect_equal("| head -c 10: nothing written", e2e.snapshot(work), before)
e2e.expect_empty_dir("| head -c 10: TMPDIR", tmp)

# Interrupted while the pipe is full: the early end's line goes to standard
# error, standard output holds the file's first bytes and nothing else.
k = subprocess.Popen([e2e.KARV, "s/dir.001", "-", "-CB"], cwd=work, stdin=subprocess.DEVNULL,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e2e.env(TMPDIR=tmp),
                     start_new_session=True)
seen = b""
while b"Cmb_source file=" not in seen:
    chunk = os.read(k.stderr.fileno(), 4096)
    if not chunk:
        break
    seen += chunk
time.sleep(0.5)  # the pipe fills: karv waits in a write
k.send_signal(signal.SIGTERM)
held, rest = k.communicate(timeout=60)
e2e.expect_rc("interrupted", k.returncode, 1)
e2e.expect_head("interrupted: stdout", archive, held)
e2e.expect_has("interrupted: stderr", seen + rest, b"karv: interrupted")

# A damaged piece: standard output holds exactly the bytes before it.
e2e.flip(os.path.join(plain, "dir.003"), 1024 + 500)
rc, _, held, err = combine_to(["s/dir.001", "-", "-CB"])
e2e.expect_rc("damaged piece 3", rc, 3)
e2e.expect_bytes("damaged piece 3", held, archive[:2 * PIECE])
e2e.expect_tail("damaged piece 3", err,
                b"\nCombining source file's data is damaged (CRC-32 differs). 's/dir.003'\n"
                b"Failure on combinig!\n")
restore()

# A piece of another divide in its place (another time of dividing): its
# header stops it, none of its data goes.
e2e.flip(os.path.join(plain, "dir.002"), e2e.TIME_AT)
rc, _, held, err = combine_to(["s/dir.001", "-", "-CB"])
e2e.expect_rc("another set's piece 2", rc, 3)
e2e.expect_bytes("another set's piece 2", held, archive[:PIECE])
e2e.expect_tail("another set's piece 2", err,
                b"Combining source files' date&time at dividing not corespond.\t\n"
                b"'s/dir.001'  <-> 's/dir.002'\nFailure on combinig!\n")
restore()

# One piece lost, two recovery pieces: rebuilt to standard output byte for byte.
os.remove(os.path.join(rec, "dir.002"))
rc, tar_rc, held, err = combine_to(["r/dir.001", "-", "-CB"])
e2e.expect_rc("rebuilt to stdout", rc, 0)
e2e.expect_bytes("rebuilt to stdout", held, archive)
e2e.expect_has("rebuilt to stdout", err, b"Piece rebuilt from the recovery pieces. 'r/dir.002'\t\t\t\n")
e2e.expect_tail("rebuilt to stdout", err, DONE)
e2e.expect_empty_dir("rebuilt: TMPDIR", tmp)
e2e.expect_no_file("rebuilt: no piece written", os.path.join(rec, "dir.002"))
rc, _, held, _ = combine_to(["r/dir.001", "-", "-C"], ["head", "-c", "100"])
e2e.expect_rc("rebuilt | head -c 100", rc, 1)
e2e.expect_empty_dir("rebuilt | head: TMPDIR", tmp)

# Standard output that is a terminal: refused in one line, nothing read.
master, slave = pty.openpty()
k = subprocess.run([e2e.KARV, "s/dir.001", "-", "-C"], cwd=work, stdin=subprocess.DEVNULL,
                   stdout=slave, stderr=subprocess.PIPE, env=e2e.env(), start_new_session=True)
os.close(slave)
try:
    shown = os.read(master, 65536)
except OSError:
    shown = b""
os.close(master)
e2e.expect_rc("stdout a terminal", k.returncode, 1)
e2e.expect_tail("stdout a terminal", k.stderr,
                b"\nCombining\nRefused writing the file to standard output: it is a terminal.\n")
e2e.expect_lacks("stdout a terminal: no data", shown, archive[:100])

# A media prompt inside a pipe: standard input is not the terminal
# (/dev/null), so the keys come from the controlling terminal (a pty here).
fd = e2e.fresh_dir(os.path.join(work, "fd"))
shutil.copy(os.path.join(plain, "dir.001"), fd)
master, slave = pty.openpty()


def on_the_terminal():
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)


k = subprocess.Popen([e2e.KARV, "B:dir.001", "-", "-CB"], cwd=work, stdin=subprocess.DEVNULL,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                     env=e2e.env(TMPDIR=tmp, KARV_DRIVES="B=%s,removable" % fd),
                     preexec_fn=on_the_terminal, pass_fds=(slave,))
os.close(slave)
sent = []
reader = threading.Thread(target=lambda: sent.append(k.stdout.read()))
reader.start()
seen = b""
while seen.count(b"Change media") < 1:
    chunk = os.read(k.stderr.fileno(), 4096)
    if not chunk:
        break
    seen += chunk
for name in os.listdir(plain):
    shutil.copy(os.path.join(plain, name), fd)
os.write(master, b"\r")
seen += k.stderr.read()
k.wait(timeout=60)
reader.join(timeout=60)
os.close(master)
e2e.expect_rc("media prompt in a pipe", k.returncode, 0)
e2e.expect_bytes("media prompt in a pipe", sent[0] if sent else b"", archive)
e2e.expect_has("media prompt in a pipe", seen, b"Restart[Return]  Abort[Space]")
e2e.expect_tail("media prompt in a pipe", seen, DONE)

# --name into a folder: the file under that name, nothing under the set's.
into = e2e.fresh_dir(os.path.join(work, "into"))
r = e2e.run(["s/dir.001", "into", "-CB", "--name=backup copy.tar"], work)
e2e.expect_rc("--name", r, 0)
e2e.expect_file_bytes("--name", os.path.join(into, "backup copy.tar"), archive)
e2e.expect_equal("--name: files", os.listdir(into), ["backup copy.tar"])
e2e.expect_tail("--name", r.out, b"File[into/backup copy.tar] is complited on combining.\t\t\t\t\t\n")
# Asked about as the set's name is: Abort keeps the old file.
r = e2e.run(["s/dir.001", "into", "-CB", "--name=backup copy.tar"], work, keys=b"a")
e2e.expect_rc("--name taken", r, 1)
e2e.expect_tail("--name taken", r.out,
                b"There is file which name is same:into/backup copy.tar\n"
                b"Overwrite(Y)/Change filename(C)/Abort(A):Aborted   \n")

# The refusals, byte for byte: nothing read or written.
SEE = b" (see karv --help)\n"
refusals = [
    (["s/dir.001", "-", "-C", "--name=x.tar"], b"",
     b"karv: option '--name' cannot name standard output: the TARGET is '-'" + SEE),
    (["s/dir.001", "into", "-C", "--name=sub/x.tar"],
     b"karv: option '--name' needs a plain file name: the name contains \"/\", \"\\\" or \":\"" + SEE,
     b""),
    (["s/dir.001", "into", "-C", "--name=a\x1b[2Jb"],
     b"karv: option '--name' needs a plain file name: the name contains a control character" + SEE,
     b""),
    (["s/dir.001", "into", "-C", "--name="],
     b"karv: option '--name' needs a value: --name=NAME" + SEE, b""),
    (["--test", "s/dir.001", "--name=x"],
     b"karv: option '--name' needs a divide or combine command line" + SEE, b""),
    # Standard output for a JSON object holds none rather than a line.
    (["--test", "s/dir.001", "--json", "--bogus"], b"",
     b"karv: unknown option '--bogus'" + SEE),
    (["--json", "--test"], b"",
     b"karv: option '--test' needs a value: --test FIRST-PIECE" + SEE),
    (["--list", "--json"], b"",
     b"karv: option '--list' needs a value: --list FIRST-PIECE" + SEE),
    (["--bogus", "--json", "--test", "s/dir.001"], b"",
     b"karv: unknown option '--bogus'" + SEE),
]
for args, out, err in refusals:
    before = e2e.snapshot(work)
    k = subprocess.run([e2e.KARV] + args, cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e2e.env())
    name = "refused " + " ".join(a for a in args if a.startswith("--"))
    e2e.expect_rc(name, k.returncode, 1)
    e2e.expect_bytes(name + ": stdout", k.stdout, e2e.BANNER + out if out else b"")
    e2e.expect_bytes(name + ": stderr", k.stderr, e2e.BANNER + err if err else b"")
    e2e.expect_equal(name + ": nothing written", e2e.snapshot(work), before)

# A drive table refused before the run: its line stays out of the data too.
for args, where in ((["s/dir.001", "-", "-C"], "stderr"), (["s/dir.001", "into", "-C"], "stdout")):
    k = subprocess.run([e2e.KARV] + args, cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e2e.env(KARV_DRIVES="B="))
    line = b"karv: KARV_DRIVES: entry 'B=' is not of the form X=DIR[,removable|,fixed][,size=N]\n"
    e2e.expect_rc("KARV_DRIVES refused, " + where, k.returncode, 1)
    e2e.expect_bytes("KARV_DRIVES refused: stdout", k.stdout, line if where == "stdout" else b"")
    e2e.expect_bytes("KARV_DRIVES refused: stderr", k.stderr, line if where == "stderr" else b"")

e2e.finish("combine to standard output")
