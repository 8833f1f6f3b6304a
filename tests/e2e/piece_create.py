#!/usr/bin/env python3
"""How a divide creates and replaces its pieces, on real folders: a symbolic
link at a piece's name is replaced by the piece, never written through; a
piece that cannot be made (a read-only folder, for a user who is not root)
is named with the reason, exit 1, and no overwrite question is asked; the
older pieces a shorter set leaves after its last are named, never removed;
pieces are never more open than their source, and combine gives the file
back its mode and its exact modification time.

piece_create.py KARV
"""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail


def links_replaced(work):
    src = os.path.join(work, "src.bin")
    e2e.write(src, e2e.data(250000, 31))
    victim = os.path.join(work, "victim")
    for what, keys, link_at, code in (("link at the first piece, Y", b"Y", "src.001", 0),
                                      ("link at the first piece, A", b"A", "src.001", 1),
                                      ("link at the second piece", None, "src.002", 0)):
        t1 = e2e.fresh_dir(os.path.join(work, "t1"))
        e2e.write(victim, b"the victim's own bytes")
        os.symlink("../victim", os.path.join(t1, link_at))
        got = e2e.run(["src.bin", "t1", "-1B"], work, keys=keys)
        e2e.expect_rc(what, got, code)
        e2e.expect_file_bytes(what + ": victim", victim, b"the victim's own bytes")
        if code == 0:
            for name in ("src.001", "src.002", "src.003"):
                if os.path.islink(os.path.join(t1, name)):
                    fail(what, name + " is still a link")
            e2e.expect_equal(what + ": folder", sorted(os.listdir(t1)),
                             ["src.001", "src.002", "src.003"])
            back = e2e.fresh_dir(os.path.join(work, "back"))
            got = e2e.run(["t1/src.001", "back", "-CB"], work)
            e2e.expect_rc(what + ": combine", got, 0)
            e2e.expect_file_bytes(what + ": combined", os.path.join(back, "src.bin"),
                                  e2e.read(src))
        else:
            e2e.expect_equal(what + ": folder", sorted(os.listdir(t1)), [link_at])


def recovery_link_replaced(work):
    """A link at a recovery piece's name is replaced as a data piece's is."""
    what = "link at the recovery piece"
    src = os.path.join(work, "src.bin")
    e2e.write(src, e2e.data(250000, 31))
    victim = os.path.join(work, "victim")
    t1 = e2e.fresh_dir(os.path.join(work, "t1"))
    e2e.write(victim, b"the victim's own bytes")
    os.symlink("../victim", os.path.join(t1, "src.R01"))
    got = e2e.run(["src.bin", "t1", "-1B", "--recovery=1"], work)
    e2e.expect_rc(what, got, 0)
    e2e.expect_file_bytes(what + ": victim", victim, b"the victim's own bytes")
    if os.path.islink(os.path.join(t1, "src.R01")):
        fail(what, "src.R01 is still a link")
    e2e.expect_equal(what + ": folder", sorted(os.listdir(t1)),
                     ["src.001", "src.002", "src.003", "src.R01"])
    got = e2e.run(["--test", "t1/src.001"], work)
    e2e.expect_rc(what + ": --test", got, 0)


def as_user_who_can_be_refused():
    """The prefix that runs karv as a user a read-only folder stops; None when there is none."""
    if os.geteuid() != 0:
        return ()
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    return (setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups")


def read_only_folder(work):
    prefix = as_user_who_can_be_refused()
    if prefix is None:
        return False
    os.chmod(work, 0o755)
    e2e.write(os.path.join(work, "mid.bin"), e2e.data(150000, 32))
    os.chmod(os.path.join(work, "mid.bin"), 0o644)
    ro = e2e.fresh_dir(os.path.join(work, "ro"))
    os.chmod(ro, 0o555)
    got = e2e.run(["mid.bin", "ro", "-1B"], work, keys=b"Y", prefix=prefix)
    e2e.expect_rc("read-only folder", got, 1)
    e2e.expect_tail("read-only folder", got.out,
                    b"Dividing\nCannot create 'ro/mid.001': permission denied.\n")
    e2e.expect_lacks("read-only folder", got.out, b"same filename")
    e2e.expect_equal("read-only folder: files", os.listdir(ro), [])
    return True


def older_pieces_named(work):
    big = os.path.join(work, "BIG.bin")
    e2e.write(big, e2e.data(30 * 1024 * 100, 33))
    out = e2e.fresh_dir(os.path.join(work, "over"))
    got = e2e.run(["BIG.bin", "over", "-1B"], work)
    e2e.expect_rc("the longer set", got, 0)
    e2e.write(big, e2e.data(4 * 1024 * 100, 34))
    got = e2e.run(["BIG.bin", "over", "-1B"], work, keys=b"Y")
    e2e.expect_rc("the shorter set over it", got, 0)
    e2e.expect_tail("the shorter set over it", got.out,
                    b"divide complited\t\t\t\t\t\n"
                    b"Older pieces of this name are left: 'over/BIG.005' to 'over/BIG.030'.\n")
    e2e.expect_equal("nothing removed", len(os.listdir(out)), 30)


def modes_kept(work):
    old = os.umask(0o022)
    try:
        for what, mode, want in (("a secret", 0o600, 0o600), ("an executable", 0o755, 0o644),
                                 ("a group file", 0o640, 0o640)):
            key = os.path.join(work, "secret.key")
            e2e.write(key, e2e.data(250000, 35))
            os.chmod(key, mode)
            out = e2e.fresh_dir(os.path.join(work, "keys"))
            got = e2e.run(["secret.key", "keys", "-1B"], work)
            e2e.expect_rc(what, got, 0)
            for name in sorted(os.listdir(out)):
                e2e.expect_equal(what + ": " + name,
                                 oct(os.stat(os.path.join(out, name)).st_mode & 0o7777), oct(want))
            back = e2e.fresh_dir(os.path.join(work, "keys-back"))
            got = e2e.run(["keys/secret.001", "keys-back", "-CB"], work)
            e2e.expect_rc(what + ": combine", got, 0)
            st = os.stat(os.path.join(back, "secret.key"))
            e2e.expect_equal(what + ": combined mode", oct(st.st_mode & 0o7777), oct(mode))
    finally:
        os.umask(old)


def times_kept(work):
    """Dates DOS cannot hold (before 1980, after 2107) and nanoseconds come back whole."""
    for what, ns in (("1960", -315619200 * 10**9 + 5), ("2200", 7258118400 * 10**9 + 123456789),
                     ("today", 1767225600 * 10**9 + 987654321)):
        src = os.path.join(work, "dated.bin")
        e2e.write(src, e2e.data(150000, 36))
        os.utime(src, ns=(ns, ns))
        out = e2e.fresh_dir(os.path.join(work, "dated"))
        back = e2e.fresh_dir(os.path.join(work, "dated-back"))
        got = e2e.run(["dated.bin", "dated", "-1B"], work)
        e2e.expect_rc(what + ": divide", got, 0)
        got = e2e.run(["dated/dated.001", "dated-back", "-CB"], work)
        e2e.expect_rc(what + ": combine", got, 0)
        e2e.expect_equal(what + ": time", os.stat(os.path.join(back, "dated.bin")).st_mtime_ns, ns)


def main():
    work = e2e.setup("karv-create-")
    links_replaced(work)
    recovery_link_replaced(work)
    older_pieces_named(work)
    modes_kept(work)
    times_kept(work)
    if not read_only_folder(work):
        print("note: no way to run as a user other than root; the read-only folder is not tried")
    e2e.finish("piece create")


if __name__ == "__main__":
    main()
