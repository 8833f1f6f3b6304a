#!/usr/bin/env python3
"""The rebuilt file's date and attributes are on the medium at the
completion line: a combine onto a removable ext2 image (loop mount), the
image copied right after karv exits, before any unmount, and read back with
debugfs. A folder's flush does not write its files' own records on ext2,
and a data flush leaves out the date and mode set after it. A new file and
an overwrite. Needs loop mounts (root); skipped with exit code 77 where
mounting is refused.

durable_ext2_e2e.py KARV
"""

import atexit
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import data, fail, run, write

WHEN = 1000000000  # 2001-09-09 01:46:40 UTC, an even second as DOS keeps it


def tool(*args):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def on_image(image, copy, name):
    """Mode, mtime and bytes of name in a copy of the image taken now."""
    shutil.copyfile(image, copy)
    stat = tool("debugfs", "-R", "stat " + name, copy).stdout.decode(errors="replace")
    mode = re.search(r"Mode:\s+(\d+)", stat)
    mtime = re.search(r"mtime:\s+0x([0-9a-f]+)", stat)
    body = tool("debugfs", "-R", "cat " + name, copy).stdout
    return (int(mode.group(1), 8) if mode else None,
            int(mtime.group(1), 16) if mtime else None, body)


work = e2e.setup("karv-ext2-")
for t in ("mkfs.ext2", "debugfs"):
    if shutil.which(t) is None:
        fail("%s is missing (scripts/ensure-packages installs e2fsprogs)" % t)
        e2e.finish("durable ext2")
image = os.path.join(work, "stick.img")
copy = os.path.join(work, "copy.img")
stick = e2e.fresh_dir(os.path.join(work, "stick"))
with open(image, "wb") as f:
    f.truncate(20 << 20)
if tool("mkfs.ext2", "-q", "-F", image).returncode != 0:
    fail("mkfs.ext2 failed")
    e2e.finish("durable ext2")
if tool("mount", "-o", "loop", image, stick).returncode != 0:
    e2e.skip("a loop image cannot be mounted here (needs root); identity on the medium not tested")
# Registered after the folder's removal, so it runs before it.
atexit.register(e2e.umount_all, stick)

src = data(300000, 17)
big = os.path.join(work, "big.bin")
write(big, src)
os.utime(big, (WHEN, WHEN))
os.chmod(big, 0o444)  # the read-only attribute, restored last of all
os.mkdir(os.path.join(work, "pieces"))
rc, out, _ = run(["big.bin", "pieces", "-1B"], work, TZ="UTC")
if rc != 0:
    fail("divide of the fixture", "exit code %d, output %r" % (rc, out[-200:]))
    e2e.finish("durable ext2")
drives = "B=%s,removable" % stick
for what, keys in (("new file", None), ("overwrite", b"y")):
    if keys:
        target = os.path.join(stick, "big.bin")
        os.chmod(target, 0o644)
        write(target, b"the old file")
        os.sync()
    rc, out, _ = run(["pieces/big.001", "B:", "-CB"], work, keys, TZ="UTC", KARV_DRIVES=drives)
    if rc != 0 or b"complited" not in out:
        fail(what, "exit code %d, output %r" % (rc, out[-200:]))
        continue
    mode, mtime, body = on_image(image, copy, "big.bin")
    if body != src:
        fail(what, "the image holds %d bytes, not the file" % len(body))
    if mode is None or mode & 0o777 != 0o444:
        fail(what, "mode on the image %r, not read-only" % (oct(mode) if mode else None))
    if mtime != WHEN:
        fail(what, "mtime on the image %r, not %d" % (mtime, WHEN))
e2e.finish("durable ext2")
