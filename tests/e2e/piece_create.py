#!/usr/bin/env python3
"""How a divide creates and replaces its pieces, on real folders: a symbolic
link at a piece's name is replaced by the piece, never written through.

piece_create.py KARV
"""

import os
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


def main():
    work = e2e.setup("karv-create-")
    links_replaced(work)
    e2e.finish("piece create")


if __name__ == "__main__":
    main()
