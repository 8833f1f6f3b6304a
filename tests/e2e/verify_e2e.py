#!/usr/bin/env python3
"""--verify of a divide and of a combine, run as a user would, into a regular folder (and a
tmpfs one where /dev/shm is there): the same lines, exit code and pieces
(past their header blocks) as without it, with and without recovery pieces, and the set tests intact.

verify_e2e.py KARV
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

work = e2e.setup("karv-verify-")
SIZE = 3 * 65536 + 777
source = e2e.data(SIZE, 41)
e2e.write(os.path.join(work, "big.bin"), source)

parents = [work]
if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
    parents.append(e2e.tempdir("karv-verify-", "/dev/shm"))


# Each piece past its header block, which holds the time of dividing.
def pieces(folder):
    return {name: e2e.read(os.path.join(folder, name))[1024:] for name in sorted(os.listdir(folder))}


for parent in parents:
    for extra in ([], ["--recovery=2"]):
        label = f"{parent} {' '.join(extra)}"
        plain = os.path.join(parent, "plain")
        checked = os.path.join(parent, "checked")
        e2e.fresh_dir(plain)
        e2e.fresh_dir(checked)
        a = e2e.run(extra + ["--size=64K", "big.bin", plain + "/", "-B"], work)
        e2e.expect_rc(f"divide {label}", a, 0)
        b = e2e.run(["--verify"] + extra + ["--size=64K", "big.bin", checked + "/", "-B"], work)
        e2e.expect_rc(f"divide --verify {label}", b, 0)
        e2e.expect_equal(f"lines {label}", b.out.replace(checked.encode(), plain.encode()), a.out)
        e2e.expect_equal(f"pieces {label}", pieces(checked), pieces(plain))
        t = e2e.run(["--test", os.path.join(checked, "big.001")], work)
        e2e.expect_rc(f"--test {label}", t, 0)
        back = os.path.join(parent, "back")
        e2e.fresh_dir(back)
        c = e2e.run([os.path.join(checked, "big.001"), back, "-CB"], work)
        e2e.expect_rc(f"combine {label}", c, 0)
        e2e.expect_file_bytes(f"combined {label}", os.path.join(back, "big.bin"),
                              e2e.read(os.path.join(work, "big.bin")))
        # A combine reads its output back too: the same lines and file.
        back_checked = os.path.join(parent, "back-checked")
        e2e.fresh_dir(back_checked)
        v = e2e.run(["--verify", os.path.join(checked, "big.001"), back_checked, "-CB"], work)
        e2e.expect_rc(f"combine --verify {label}", v, 0)
        e2e.expect_equal(f"combine --verify lines {label}",
                         v.out.replace(back_checked.encode(), back.encode()), c.out)
        e2e.expect_file_bytes(f"combined --verify {label}", os.path.join(back_checked, "big.bin"),
                              e2e.read(os.path.join(work, "big.bin")))
        e2e.expect_equal(f"combine --verify leaves {label}", os.listdir(back_checked), ["big.bin"])

# Only a divide or a combine writes what it could read back.
r = e2e.run(["--verify", "--test", "big.001"], work)
e2e.expect_rc("--verify with --test", r, 1)
e2e.expect_has("--verify with --test", r.out,
               b"karv: option '--verify' needs a divide or combine command line (see karv --help)")
e2e.finish("--verify")
