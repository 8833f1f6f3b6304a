#!/usr/bin/env python3
"""A folder standing at the name a combine writes (--name=NAME or the set's
name, answered Y) or at a piece a divide writes (the first, a later one, a
recovery piece) is named as a folder in the "Cannot create" line, exit 1,
and the folder is left as it was.

folder_at_name.py KARV
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail

Q_COMBINE = b"Overwrite(Y)/Change filename(C)/Abort(A):Overwrited\n"


def check(work, what, args, keys, folder, want_tail):
    path = os.path.join(work, folder)
    os.makedirs(path)
    got = e2e.run(args, work, keys=keys, merge=True)
    e2e.expect_rc(what, got, 1)
    e2e.expect_tail(what, got.out, want_tail)
    if not os.path.isdir(path) or os.listdir(path):
        fail("%s: the folder %s was changed" % (what, folder))


def main():
    work = e2e.setup("karv-folder-name-")
    data = e2e.data(250000, 51)
    e2e.write(os.path.join(work, "data.bin"), data)
    e2e.fresh_dir(os.path.join(work, "set"))
    e2e.expect_rc("the set", e2e.run(["data.bin", "set", "-1B"], work), 0)

    # combine: what, extra arguments, the folder in out/
    for what, extra, folder in (("--name=sub", ["--name=sub"], "sub"),
                                ("the set's name", [], "data.bin")):
        e2e.fresh_dir(os.path.join(work, "out"))
        check(work, "combine onto a folder (%s)" % what, ["set/data.001", "out", "-CB"] + extra,
              b"y", os.path.join("out", folder),
              Q_COMBINE + b"Cannot create 'out/%s': it is a folder.\n" % folder.encode())
        e2e.expect_equal("combine onto a folder (%s): files" % what,
                         os.listdir(os.path.join(work, "out")), [folder])

    # divide: the folder in t/, the line's tail
    for folder, keys, tail in (
            ("data.001", b"y",
             b"Overwrite(Y)/Abort(A)  :Overwrite \nCannot create 't/data.001': it is a folder.\n"),
            ("data.002", None, b"\nCannot create 't/data.002': it is a folder.\n"),
            ("data.R01", None, b"Cannot create 't/data.R01': it is a folder.\n")):
        e2e.fresh_dir(os.path.join(work, "t"))
        check(work, "divide onto a folder (%s)" % folder,
              ["data.bin", "t", "-1B", "--recovery=1"], keys, os.path.join("t", folder), tail)
    return e2e.finish("folder at a name")


if __name__ == "__main__":
    sys.exit(main())
