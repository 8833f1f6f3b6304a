#!/usr/bin/env python3
"""A set with recovery pieces combined to standard output with a small TMPDIR: a 1 MiB tmpfs
where root may mount one (a quarter of the file), else a TMPDIR in which no file can be made.
An intact set goes out whole with no work file at all; one lost piece needs its own room there
and no more; with no work file to be had the pieces before the lost one go out and the run ends
in the temporary folder's line.

stdout_recovery_e2e.py KARV
"""

import atexit
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-stdout-recovery-")
PIECE = 512 * 1024
DATA = PIECE  # the data of a full piece (--size counts data)
source = e2e.data(4000000, 11)
e2e.write(os.path.join(work, "big.bin"), source)
sets = e2e.fresh_dir(os.path.join(work, "r"))
r = e2e.run(["--size=512K", "--recovery=2", "big.bin", "r/", "-B"], work)
e2e.expect_rc("divide --recovery=2", r, 0)
pieces = {name: e2e.read(os.path.join(sets, name)) for name in os.listdir(sets)}
if "big.008" not in pieces or "big.R02" not in pieces:
    e2e.fatal("divide", "pieces: %r" % sorted(pieces))

# No file can be made under a TMPDIR that is a file: a run that needs a work file fails.
no_tmp = os.path.join(work, "not-a-folder")
e2e.write(no_tmp, b"")
small = e2e.fresh_dir(os.path.join(work, "tmp"))
have_tmpfs = e2e.mount_tmpfs(small, "1m")
if have_tmpfs:
    # Registered after the folder's removal, so it runs before it.
    atexit.register(e2e.umount_all, small)
else:
    print("note: no tmpfs here (needs root); TMPDIR is a folder in which no file can be made")

DONE = b"File[-] is complited on combining.\t\t\t\t\t\n"
NO_WORK_FILE = b"Cannot create a work file in the temporary folder.\n"


def restore():
    for name in os.listdir(sets):
        os.remove(os.path.join(sets, name))
    for name, content in pieces.items():
        e2e.write(os.path.join(sets, name), content)


def combine(letters, tmpdir):
    """karv r/big.001 - LETTERS with TMPDIR: (rc, standard output, standard error)."""
    k = subprocess.run([e2e.KARV, "r/big.001", "-", letters], cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=e2e.env(TMPDIR=tmpdir), timeout=120)
    return k.returncode, k.stdout, k.stderr


# Intact: the whole file through a TMPDIR a quarter of its size (or none at all).
for letters in ("-CB", "-C", "-CN", "-CG"):
    for tmpdir in ([small, no_tmp] if have_tmpfs else [no_tmp]):
        name = "intact %s TMPDIR=%s" % (letters, os.path.basename(tmpdir))
        rc, out, err = combine(letters, tmpdir)
        e2e.expect_rc(name, rc, 0)
        e2e.expect_bytes(name, out, source)
        e2e.expect_tail(name, err, DONE)
        e2e.expect_lacks(name, err, b"Rebuilding")
if have_tmpfs:
    e2e.expect_empty_dir("intact: TMPDIR", small)

# One piece lost in the middle, then the last: its room alone in TMPDIR.
for lost in ("big.004", "big.008"):
    restore()
    os.remove(os.path.join(sets, lost))
    name = "lost " + lost
    rc, out, err = combine("-CB", small)
    e2e.expect_rc(name, rc, 0)
    e2e.expect_bytes(name, out, source)
    e2e.expect_has(name, err, b"Piece rebuilt from the recovery pieces. 'r/%s'\t\t\t\n"
                   % lost.encode())
    e2e.expect_tail(name, err, DONE)
    e2e.expect_empty_dir(name + ": TMPDIR", small)
    e2e.expect_no_file(name + ": no piece written", os.path.join(sets, lost))

# No work file to be had: the three pieces before the lost one went out, then one line.
restore()
os.remove(os.path.join(sets, "big.004"))
rc, out, err = combine("-CB", no_tmp)
e2e.expect_rc("no work file", rc, 1)
e2e.expect_bytes("no work file", out, source[:3 * DATA])
e2e.expect_tail("no work file", err, NO_WORK_FILE)

# Too many lost: what came before the first lost piece, and the rebuild's lines.
restore()
for lost in ("big.002", "big.005", "big.R01"):
    os.remove(os.path.join(sets, lost))
rc, out, err = combine("-CB", small)
e2e.expect_rc("too many lost", rc, 1)
e2e.expect_bytes("too many lost", out, source[:DATA])
e2e.expect_tail("too many lost", err,
                b"Too many pieces lost: 3 of the set's pieces are lost or damaged, and it has 2 "
                b"recovery pieces.\nAbort combining.    \n")
e2e.expect_empty_dir("too many lost: TMPDIR", small)

# From a removable drive the whole file is rebuilt in TMPDIR before it goes out: a tmpfs of a
# quarter of it fills up, and the line names the temporary folder's work file, not '-'.
if have_tmpfs:
    restore()
    name = "removable, TMPDIR full"
    k = subprocess.run([e2e.KARV, "B:big.001", "-", "-CB"], cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=e2e.env(TMPDIR=small, KARV_DRIVES="B=%s,removable" % sets),
                       timeout=120)
    e2e.expect_rc(name, k.returncode, 1)
    e2e.expect_bytes(name, k.stdout, b"")
    e2e.expect_tail(name, k.stderr,
                    b"\nFailure on the rebuild's work file in the temporary folder (full?).\n")
    e2e.expect_lacks(name, k.stderr, b"Failure on writing combined file.")
    e2e.expect_empty_dir(name + ": TMPDIR", small)

e2e.finish("a set with recovery pieces to standard output")
