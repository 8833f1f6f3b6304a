#!/usr/bin/env python3
"""Failures named as what they are, through the built program: a combine into
a folder its user cannot write says it cannot create the output; a full
temporary folder during a rebuild from removable media is named as the
temporary folder's, not as a failure to write the combined file. Each ends
with exit 1 and leaves no file under the output's name.

named_failures.py KARV
"""

import os
import random
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail


def as_user_who_can_be_refused():
    """The prefix that runs karv as a user a read-only folder stops; None when there is none."""
    if os.geteuid() != 0:
        return ()
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    return (setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups")


def combine_into_read_only_folder(work):
    prefix = as_user_who_can_be_refused()
    if prefix is None:
        print("no user a read-only folder stops: the read-only combine is not tested")
        return False
    os.chmod(work, 0o755)
    e2e.write(os.path.join(work, "mid.bin"), e2e.data(150000, 41))
    os.chmod(os.path.join(work, "mid.bin"), 0o644)
    e2e.fresh_dir(os.path.join(work, "set"))
    got = e2e.run(["mid.bin", "set", "-1B"], work)
    e2e.expect_rc("the set", got, 0)
    ro = e2e.fresh_dir(os.path.join(work, "ro"))
    os.chmod(ro, 0o555)
    got = e2e.run(["set/mid.001", "ro", "-CB"], work, keys=b"Y", prefix=prefix)
    e2e.expect_rc("read-only folder", got, 1)
    e2e.expect_tail("read-only folder", got.out,
                    b"Combining\nCannot create 'ro/mid.bin': permission denied.\n")
    e2e.expect_lacks("read-only folder", got.out, b"which name is same")
    e2e.expect_equal("read-only folder: files", os.listdir(ro), [])
    return True


def full_temporary_folder_during_rebuild(work):
    tmp = e2e.fresh_dir(os.path.join(work, "tiny-tmp"))
    if not e2e.mount_tmpfs(tmp, "64k"):
        print("a tmpfs cannot be mounted here (needs root): the full TMPDIR is not tested")
        return False
    try:
        data = random.Random(43).randbytes(450 * 1024 + 333)
        e2e.write(os.path.join(work, "BIG.DAT"), data)
        stick = e2e.fresh_dir(os.path.join(work, "stick"))
        drives = "B=%s,removable,size=130" % stick
        shelf = []

        def full_medium():
            shelf.append(e2e.take_medium(stick))
            return b"\r"

        k = e2e.Karv(["BIG.DAT", "B:\\", "-FB", "--recovery=1"], work, merge=True,
                     KARV_DRIVES=drives)
        rc = k.answer(b"Restart[Return], Abort[Space]", full_medium)
        shelf.append(e2e.take_medium(stick))
        shelf = [m for m in shelf if m]
        if rc != 0 or len(shelf) < 4:
            fail("divide over media: exit %s, %d media\n%s" % (rc, len(shelf), k.out.decode()))
            return True
        # Medium 2 is lost (Space at its prompt): the pieces after it wait in
        # the work file in TMPDIR until the table is known, more than 64 KB.
        queue = list(range(2, len(shelf)))
        e2e.put_medium(stick, shelf[0])
        out = e2e.fresh_dir(os.path.join(work, "out"))
        state = {"first": True}

        def next_medium():
            if state["first"]:
                state["first"] = False
                return b" "
            if queue:
                e2e.put_medium(stick, shelf[queue.pop(0)])
            return b"\r"

        k = e2e.Karv(["B:\\BIG.001", "out", "-CB"], work, merge=True, KARV_DRIVES=drives,
                     TMPDIR=tmp)
        rc = k.answer(b"Abort[Esc]\n", next_medium)
        what = "a full TMPDIR during the rebuild"
        e2e.expect_equal(what + ": exit", rc, 1)
        e2e.expect_has(what, k.out,
                       b"\nFailure on the rebuild's work file in the temporary folder (full?).\n")
        e2e.expect_lacks(what, k.out, b"Failure on writing combined file.")
        e2e.expect_no_file(what, os.path.join(out, "BIG.DAT"))
        return True
    finally:
        e2e.umount_all(tmp)


def main():
    work = e2e.setup("karv-named-failures-")
    ran = combine_into_read_only_folder(work)
    ran = full_temporary_folder_during_rebuild(work) or ran
    if not ran:
        e2e.skip("neither a user a read-only folder stops nor a tmpfs to mount")


main()
e2e.finish("named failures")
