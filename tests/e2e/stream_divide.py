#!/usr/bin/env python3
"""Divide from standard input: `tar c dir | karv - out --name=dir.tar`, the
set combined and unpacked again; a stream set through --test and --list; one
piece lost and rebuilt from the recovery pieces; the refusals (no --name, a
terminal as input), a question's key not taken from the data, and a read
error mid-stream (a shim that fails reads of standard input) naming the
pieces written.

stream_divide.py KARV READ_FAIL_SHIM
"""

import os
import pty
import random
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import BANNER, fail


def contents(root):
    """Every file under root, by its path from root, with its bytes."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, root)] = e2e.read(path)
    return files


def divide(args, cwd, stdin, **extra):
    """Runs KARV - args with stdin from the open file or pipe stdin."""
    p = subprocess.run([e2e.KARV, "-"] + args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, env=e2e.env(**extra), timeout=120)
    return e2e.Result(p.returncode, p.stdout, b"")


def main():
    work = e2e.setup("karv-stream-")
    shim = sys.argv[2]
    rng = random.Random(25)
    tree = os.path.join(work, "dir")
    os.makedirs(os.path.join(tree, "sub"))
    for i in range(5):
        e2e.write(os.path.join(tree, "f%d.bin" % i), rng.randbytes(rng.randrange(1, 200000)))
    e2e.write(os.path.join(tree, "sub", "note.txt"), b"hello\n")

    # tar c dir | karv - out --name=dir.tar, in 100 KB pieces and sized by
    # the free space alike; combined and unpacked, the tree is the same.
    for what, sizing in (("-1B", ["-1B"]), ("free space", [])):
        out = e2e.fresh_dir(os.path.join(work, "out"))
        tar = subprocess.Popen(["tar", "c", "dir"], cwd=work, stdout=subprocess.PIPE)
        got = divide(["out"] + sizing + ["--name=dir.tar"], work, tar.stdout)
        tar.stdout.close()
        tar.wait()
        e2e.expect_rc("tar | divide, " + what, got, 0)
        e2e.expect_has("tar | divide, " + what, got.out, b"File [-] divide complited")
        back = e2e.fresh_dir(os.path.join(work, "back"))
        e2e.expect_rc("combine, " + what, e2e.run(["out/dir.001", "back", "-CB"], work), 0)
        unpacked = e2e.fresh_dir(os.path.join(work, "unpacked"))
        subprocess.run(["tar", "xf", os.path.join(back, "dir.tar")], cwd=unpacked, check=True)
        if contents(tree) != contents(os.path.join(unpacked, "dir")):
            fail("tar | divide, " + what, "the unpacked tree differs")
        mode = os.stat(os.path.join(back, "dir.tar")).st_mode & 0o777
        if mode != 0o600:
            fail("combine, " + what, "mode %o, want 600" % mode)

    # A stream set through --test and --list, and with its last piece gone.
    data = rng.randbytes(350000)
    e2e.write(os.path.join(work, "data.bin"), data)
    out = e2e.fresh_dir(os.path.join(work, "out"))
    with open(os.path.join(work, "data.bin"), "rb") as given:
        e2e.expect_rc("divide data", divide(["out", "-1B", "--name=data.bin"], work, given), 0)
    got = e2e.run(["--test", "out/data.001"], work)
    e2e.expect_rc("--test", got, 0)
    e2e.expect_has("--test", got.out, b"Set intact: combine rebuilds 'data.bin', 350000 bytes.\n")
    got = e2e.run(["--list", "out/data.001"], work)
    e2e.expect_rc("--list", got, 0)
    e2e.expect_has("--list", got.out, b"Size        350000 bytes\n")
    e2e.expect_has("--list", got.out, b"out/data.004  piece 999  42800 bytes\n")
    os.rename(os.path.join(out, "data.004"), os.path.join(work, "data.004"))
    got = e2e.run(["--test", "out/data.001"], work)
    e2e.expect_rc("--test, last piece gone", got, 1)
    e2e.expect_has("--test, last piece gone", got.out, b"Set not intact: 1 missing.\n")
    back = e2e.fresh_dir(os.path.join(work, "back"))
    got = e2e.run(["out/data.001", "back", "-CB"], work)
    e2e.expect_rc("combine, last piece gone", got, 1)
    e2e.expect_has("combine, last piece gone", got.out,
                   b"There is no combining source file. 'out/data.004'")

    # One piece lost, rebuilt from the recovery pieces.
    out = e2e.fresh_dir(os.path.join(work, "out"))
    with open(os.path.join(work, "data.bin"), "rb") as given:
        e2e.expect_rc("divide --recovery=2",
                      divide(["out", "-1B", "--name=data.bin", "--recovery=2"], work, given), 0)
    os.remove(os.path.join(out, "data.002"))
    back = e2e.fresh_dir(os.path.join(work, "back"))
    e2e.expect_rc("combine, piece 2 lost", e2e.run(["out/data.001", "back", "-CB"], work), 0)
    e2e.expect_file_bytes("combine, piece 2 lost", os.path.join(back, "data.bin"), data)
    # The same stream set to standard output, piece 2 lost, then with the
    # last piece lost too (the size then comes from the recovery table).
    got = e2e.run(["out/data.001", "-", "-CB"], work)
    e2e.expect_rc("to standard output, piece 2 lost", got, 0)
    e2e.expect_bytes("to standard output, piece 2 lost", got.out, data)
    last = sorted(n for n in os.listdir(out) if n[-3:].isdigit())[-1]
    os.remove(os.path.join(out, last))
    got = e2e.run(["out/data.001", "-", "-CB"], work)
    e2e.expect_rc("to standard output, piece 2 and the last lost", got, 0)
    e2e.expect_bytes("to standard output, piece 2 and the last lost", got.out, data)

    # --name with a named source renames the file in the set.
    out = e2e.fresh_dir(os.path.join(work, "out"))
    e2e.expect_rc("--name, named source",
                  e2e.run(["data.bin", "out", "-1B", "--name=renamed.bin"], work), 0)
    if sorted(os.listdir(out)) != ["renamed.%03d" % n for n in range(1, 5)]:
        fail("--name, named source", "pieces %s" % sorted(os.listdir(out)))
    back = e2e.fresh_dir(os.path.join(work, "back"))
    e2e.expect_rc("combine, renamed", e2e.run(["out/renamed.001", "back", "-CB"], work), 0)
    e2e.expect_file_bytes("combine, renamed", os.path.join(back, "renamed.bin"), data)
    got = e2e.run(["data.bin", "out", "--name=a/b"], work)
    e2e.expect_rc("--name with a folder", got, 1)
    e2e.expect_bytes("--name with a folder", got.out, BANNER + b"karv: option '--name' needs a plain "
                     b"file name: the name contains \"/\", \"\\\" or \":\" (see karv --help)\n")

    # The refusals: one line, exit 1, nothing written.
    out = e2e.fresh_dir(os.path.join(work, "out"))
    with open(os.path.join(work, "data.bin"), "rb") as given:
        got = divide(["out", "-1B"], work, given)
    e2e.expect_rc("no --name", got, 1)
    e2e.expect_bytes("no --name", got.out, BANNER + b"\nDividing\nkarv: dividing standard input "
                     b"needs --name=NAME, the file's name in the set (see karv --help)\n")
    e2e.expect_empty_dir("no --name", out)
    primary, secondary = pty.openpty()
    got = divide(["out", "-1B", "--name=x"], work, secondary)
    os.close(secondary)
    os.close(primary)
    e2e.expect_rc("a terminal", got, 1)
    e2e.expect_has("a terminal", got.out, b"karv: standard input is a terminal; pipe the data to "
                   b"divide into karv (see karv --help)\n")
    e2e.expect_empty_dir("a terminal", out)

    # A question's key never comes from the data: without a terminal its
    # read finds the end of its input, and the older piece stays.
    out = e2e.fresh_dir(os.path.join(work, "out"))
    e2e.write(os.path.join(out, "data.001"), b"older")
    with open(os.path.join(work, "data.bin"), "rb") as given:
        p = subprocess.run([e2e.KARV, "-", "out", "-1B", "--name=data.bin"], cwd=work,
                           stdin=given, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           env=e2e.env(), timeout=120, start_new_session=True)
    got = e2e.Result(p.returncode, p.stdout, b"")
    e2e.expect_rc("a question inside a pipe", got, 1)
    e2e.expect_has("a question inside a pipe", got.out,
                   b"Overwrite(Y)/Abort(A)  :\nkarv: end of input while waiting for a key")
    e2e.expect_file_bytes("a question inside a pipe", os.path.join(out, "data.001"), b"older")

    # A read error within piece 3: the line, then the pieces written.
    out = e2e.fresh_dir(os.path.join(work, "out"))
    reader, writer = os.pipe()
    feed = subprocess.Popen(["cat", os.path.join(work, "data.bin")], stdout=writer)
    os.close(writer)
    with os.fdopen(reader, "rb") as given:
        got = divide(["out", "-1B", "--name=data.bin"], work, given,
                     **e2e.preload(shim, KARV_FAIL_STDIN_AFTER="250000"))
    feed.wait()
    e2e.expect_rc("read error", got, 1)
    e2e.expect_tail("read error", got.out, b"Failure on reading the source stream.  '-'\n"
                    b"Pieces written: 'out/data.001' to 'out/data.002'.\n")
    if sorted(os.listdir(out)) != ["data.001", "data.002"]:
        fail("read error", "left %s" % sorted(os.listdir(out)))

    e2e.finish("stream divide")


if __name__ == "__main__":
    main()
