#!/usr/bin/env python3
"""--verify against a medium that takes bytes wrong, through the built
program: a shim flips the first byte read after a file's cached pages are
dropped. A divide writes a piece that read back wrong again once (a data
piece, a recovery piece) and then runs as without the check; wrong twice,
it names the piece, exit 1. A combine whose output reads back wrong names
it, exit 1, and keeps it as NAME.karv-partial, never under its name.

verify_flips.py KARV SHIM
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e

work = e2e.setup("karv-verify-flips-")
shim = sys.argv[2]
SIZE = 3 * 65536 + 777
source = e2e.data(SIZE, 47)
e2e.write(os.path.join(work, "big.bin"), source)


def flips(times, after=0):
    return e2e.preload(shim, KARV_FLIP_TIMES=str(times), KARV_FLIP_AFTER=str(after))


def pieces(folder):
    """Each piece past its header block, which holds the time of dividing."""
    return {n: e2e.read(os.path.join(folder, n))[1024:] for n in sorted(os.listdir(folder))}


def divide(folder, extra, **env):
    e2e.fresh_dir(os.path.join(work, folder))
    return e2e.run(extra + ["--size=64K", "big.bin", folder + "/", "-B"], work, **env)


# Wrong once: written again, and the run is as without the check but for
# one line that names the piece, after the piece's own; a data piece onto a
# fixed drive without recovery pieces is read back while the next one is
# written, and its line follows the next piece's.
for label, extra, after, name, line_after in (
        ("data piece 2", [], 1, b"plain/big.002", b"plain/big.003"),
        ("data piece 2, recovery pieces", ["--recovery=2"], 1, b"plain/big.002", b"plain/big.002"),
        ("recovery piece 1", ["--recovery=2"], 4, b"plain/big.R01", b"plain/big.R01"),
        ("recovery piece 2", ["--recovery=2"], 5, b"plain/big.R02", b"plain/big.R02")):
    plain = divide("plain", extra)
    e2e.expect_rc(label + ": plain divide", plain, 0)
    checked = divide("checked", ["--verify"] + extra, **flips(1, after))
    e2e.expect_rc(label + ": flipped once", checked, 0)
    at = plain.out.index(b"\r", plain.out.index(b"Div.targetfile =" + line_after)) + 1
    want = (plain.out[:at] + b"\nPiece read back wrong, written again.  '" + name + b"'\n" +
            plain.out[at:])
    e2e.expect_equal(label + ": lines", checked.out.replace(b"checked/", b"plain/"), want)
    e2e.expect_equal(label + ": pieces", pieces(os.path.join(work, "checked")),
                     pieces(os.path.join(work, "plain")))
    t = e2e.run(["--test", "checked/big.001"], work)
    e2e.expect_rc(label + ": --test", t, 0)

# Wrong twice: named, exit 1, no completion line.
for label, extra, after, name in (("data piece 1", [], 0, b"checked/big.001"),
                                  ("recovery piece 1", ["--recovery=1"], 4, b"checked/big.R01")):
    got = divide("checked", ["--verify"] + extra, **flips(2, after))
    e2e.expect_rc(label + ": flipped twice", got, 1)
    e2e.expect_has(label + ": flipped twice", got.out,
                   b"\nFailure on verifying target file.  '" + name + b"'\n")
    e2e.expect_lacks(label + ": flipped twice", got.out, b"complited")
# Found wrong twice while the next piece was written: that piece stays,
# whole, and none after it is begun.
got = divide("checked", ["--verify"], **flips(2, 0))
e2e.expect_equal("data piece 1 twice: pieces left", sorted(os.listdir(os.path.join(work, "checked"))),
                 ["big.001", "big.002"])
e2e.expect_equal("data piece 1 twice: the piece after it",
                 e2e.read(os.path.join(work, "checked", "big.002"))[1024:],
                 e2e.read(os.path.join(work, "plain", "big.002"))[1024:])

# A combine: read back right, as without the check; wrong, kept apart.
for label, extra in (("a plain set", []), ("a set with recovery pieces", ["--recovery=1"])):
    got = divide("set", extra)
    e2e.expect_rc(label + ": divide", got, 0)
    back = e2e.fresh_dir(os.path.join(work, "back"))
    plain = e2e.run(["set/big.001", "back", "-CB"], work)
    e2e.expect_rc(label + ": combine", plain, 0)
    e2e.fresh_dir(back)
    right = e2e.run(["--verify", "set/big.001", "back", "-CB"], work, **flips(0))
    e2e.expect_rc(label + ": read back right", right, 0)
    e2e.expect_equal(label + ": read back right, lines", right.out, plain.out)
    e2e.expect_file_bytes(label + ": read back right, file", os.path.join(back, "big.bin"), source)
    e2e.fresh_dir(back)
    wrong = e2e.run(["--verify", "set/big.001", "back", "-CB"], work, merge=True, **flips(1))
    e2e.expect_rc(label + ": read back wrong", wrong, 1)
    e2e.expect_tail(label + ": read back wrong", wrong.out,
                    b"\nFailure on verifying combined file. 'back/big.bin'\n"
                    b"Incomplete file kept: 'back/big.bin.karv-partial'\n")
    e2e.expect_no_file(label + ": read back wrong", os.path.join(back, "big.bin"))
    e2e.expect_file_bytes(label + ": kept", os.path.join(back, "big.bin.karv-partial"), source)
    # Over an old file: the old file stays as it was.
    e2e.fresh_dir(back)
    e2e.write(os.path.join(back, "big.bin"), b"the old file")
    over = e2e.run(["--verify", "set/big.001", "back", "-CB"], work, keys=b"Y", merge=True,
                   **flips(1))
    e2e.expect_rc(label + ": over an old file", over, 1)
    e2e.expect_file_bytes(label + ": the old file", os.path.join(back, "big.bin"), b"the old file")
    e2e.expect_file_bytes(label + ": kept over", os.path.join(back, "big.bin.karv-partial"), source)
    e2e.expect_equal(label + ": nothing else", sorted(os.listdir(back)),
                     ["big.bin", "big.bin.karv-partial"])

e2e.finish("--verify flips")
