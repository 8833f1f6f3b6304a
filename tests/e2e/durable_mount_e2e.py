#!/usr/bin/env python3
"""A removable drive whose folder is a mount point: Return at the media
prompt before the next medium is mounted says "No medium mounted" and asks
again, and nothing goes into the bare folder on the host's own disk. Needs
tmpfs mounts (root); skipped with exit code 77 where mounting is refused.

durable_mount_e2e.py KARV
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import Karv, data, fail, mount_tmpfs, piece_data, read, umount

PROMPT = b"No free area. Change media."


def on_media(work, mnt, src):
    k = Karv(["big.bin", "B:", "-FB"], work, KARV_DRIVES="B=%s,removable,size=200" % mnt)
    if not k.wait_for(PROMPT):
        fail("mount point", "no media prompt: %r" % k.out[-300:])
        k.finish()
        return
    first = read(os.path.join(mnt, "big.001"))
    umount(mnt)  # the medium pulled; Return before the next is in
    k.key(b"\r")
    line = b"No medium mounted at 'B:'.\n"
    if not k.wait_for(line):
        fail("mount point", "no line for the empty mount point: %r" % k.out[-300:])
    if not k.wait_for(b"Restart[Return], Abort[Space]", 2):
        fail("mount point", "not asked again: %r" % k.out[-300:])
    if os.listdir(mnt):
        fail("mount point", "written into the bare folder: %r" % os.listdir(mnt))
    if not mount_tmpfs(mnt):
        fail("mount point", "could not mount the second medium")
    k.key(b"\r")
    rc = k.finish()
    if rc != 0 or b"divide complited" not in k.out:
        fail("mount point", "exit code %d, output %r" % (rc, k.out[-300:]))
    if first[1024:] + piece_data([os.path.join(mnt, "big.002")]) != src:
        fail("mount point", "the two media do not hold the source")
    umount(mnt)
    if os.listdir(mnt):
        fail("mount point", "left in the bare folder: %r" % os.listdir(mnt))
    # End of input at the question ends the run as before.
    mount_tmpfs(mnt)
    k = Karv(["big.bin", "B:", "-FB"], work, KARV_DRIVES="B=%s,removable,size=200" % mnt)
    k.wait_for(PROMPT)
    umount(mnt)
    k.key(b"\r")
    k.wait_for(line)
    rc = k.finish()
    if rc != 1 or b"end of input" not in k.out:
        fail("mount point: end of input", "exit code %d, output %r" % (rc, k.out[-200:]))


work = e2e.setup("karv-mount-")
mnt = e2e.fresh_dir(os.path.join(work, "stick"))
e2e.tmpfs_or_skip(mnt)
src = data(250000, 13)
e2e.write(os.path.join(work, "big.bin"), src)
on_media(work, mnt, src)
e2e.finish("durable mount points")
