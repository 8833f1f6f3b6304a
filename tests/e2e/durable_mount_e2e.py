#!/usr/bin/env python3
"""A removable drive whose folder is a mount point: Return at the media
prompt before the next medium is mounted says "No medium mounted" and asks
again, and nothing goes into the bare folder on the host's own disk. Needs
tmpfs mounts (root); skipped with exit code 77 where mounting is refused.

durable_mount_e2e.py KARV
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from durable_lib import Karv, data, fail, finish, piece_data  # noqa: E402

KARV = os.path.realpath(sys.argv[1])
PROMPT = b"No free area. Change media."


def mount(folder):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", folder],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def umount(folder):
    subprocess.run(["umount", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def on_media(work, mnt, src):
    k = Karv([KARV, "big.bin", "B:", "-FB"], work,
             KARV_DRIVES="B=%s,removable,size=200" % mnt)
    if not k.wait_for(PROMPT):
        fail("mount point", "no media prompt: %r" % k.out[-300:])
        k.end()
        return
    with open(os.path.join(mnt, "big.001"), "rb") as f:
        first = f.read()
    umount(mnt)  # the medium pulled; Return before the next is in
    k.send(b"\r")
    line = b"No medium mounted at 'B:'.\n"
    if not k.wait_for(line):
        fail("mount point", "no line for the empty mount point: %r" % k.out[-300:])
    if not k.wait_for(b"Restart[Return], Abort[Space]", 2):
        fail("mount point", "not asked again: %r" % k.out[-300:])
    if os.listdir(mnt):
        fail("mount point", "written into the bare folder: %r" % os.listdir(mnt))
    if not mount(mnt):
        fail("mount point", "could not mount the second medium")
    k.send(b"\r")
    rc = k.end()
    if rc != 0 or b"divide complited" not in k.out:
        fail("mount point", "exit code %d, output %r" % (rc, k.out[-300:]))
    if first[1024:] + piece_data([os.path.join(mnt, "big.002")]) != src:
        fail("mount point", "the two media do not hold the source")
    umount(mnt)
    if os.listdir(mnt):
        fail("mount point", "left in the bare folder: %r" % os.listdir(mnt))
    # End of input at the question ends the run as before.
    mount(mnt)
    k = Karv([KARV, "big.bin", "B:", "-FB"], work, KARV_DRIVES="B=%s,removable,size=200" % mnt)
    k.wait_for(PROMPT)
    umount(mnt)
    k.send(b"\r")
    k.wait_for(line)
    rc = k.end()
    if rc != 1 or b"end of input" not in k.out:
        fail("mount point: end of input", "exit code %d, output %r" % (rc, k.out[-200:]))


work = tempfile.mkdtemp()
mnt = os.path.join(work, "stick")
os.mkdir(mnt)
try:
    if not mount(mnt):
        print("SKIP: a tmpfs cannot be mounted here (needs root); mount points not tested")
        raise SystemExit(77)
    src = data(250000, 13)
    with open(os.path.join(work, "big.bin"), "wb") as f:
        f.write(src)
    on_media(work, mnt, src)
finally:
    umount(mnt)
    umount(mnt)
    shutil.rmtree(work, ignore_errors=True)
finish("durable mount points")
