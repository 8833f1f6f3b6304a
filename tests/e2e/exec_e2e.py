#!/usr/bin/env python3
"""--exec of a divide, run as a user would: the upload recipe (each piece
copied to up/ and removed) combined and tested from up/, with and without
recovery pieces; the command's variables and its output on standard error;
a command that fails, one that is killed and a shell that cannot be started
(a shim that fails its exec) stop the divide with their line, exit code 1,
the pieces written so far kept and named.

exec_e2e.py KARV EXEC_FAIL_SHIM
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402

SHIM = sys.argv.pop(2) if len(sys.argv) > 2 else None
work = e2e.setup("karv-exec-")
SIZE = 3 * 65536 + 777
source = e2e.data(SIZE, 43)
e2e.write(os.path.join(work, "big.bin"), source)
UPLOAD = 'cp "$KARV_PIECE" up/ && rm "$KARV_PIECE"'


# Each piece past its header block, which holds the time of dividing.
def pieces(folder):
    return {name: e2e.read(os.path.join(folder, name))[1024:] for name in sorted(os.listdir(folder))}


def fresh(*names):
    for name in names:
        e2e.fresh_dir(os.path.join(work, name))


# The upload recipe: the same lines as a divide without it, the pieces in
# up/ and none left in out/, the set whole from there.
for extra in ([], ["--recovery=2"]):
    label = " ".join(extra) or "plain"
    fresh("plain", "out", "up", "back")
    a = e2e.run(extra + ["--size=64K", "big.bin", "plain/", "-B"], work)
    e2e.expect_rc(f"divide {label}", a, 0)
    b = e2e.run(["--exec=" + UPLOAD] + extra + ["--size=64K", "big.bin", "out/", "-B"], work)
    e2e.expect_rc(f"divide --exec {label}", b, 0)
    e2e.expect_equal(f"lines {label}", b.out.replace(b"out/", b"plain/"), a.out)
    e2e.expect_equal(f"nothing on stderr {label}", b.err, b"")
    e2e.expect_empty_dir(f"out/ {label}", os.path.join(work, "out"))
    e2e.expect_equal(f"pieces {label}", pieces(os.path.join(work, "up")),
                     pieces(os.path.join(work, "plain")))
    t = e2e.run(["--test", "up/big.001"], work)
    e2e.expect_rc(f"--test up/ {label}", t, 0)
    c = e2e.run(["up/big.001", "back", "-CB"], work)
    e2e.expect_rc(f"combine up/ {label}", c, 0)
    e2e.expect_file_bytes(f"combined {label}", os.path.join(work, "back", "big.bin"), source)

# What the command gets, and its standard output on karv's standard error,
# its standard input /dev/null; KARV_LAST_PIECE from karv's own environment
# never reaches a piece that is not the last.
fresh("out")
show = 'echo "$KARV_PIECE $KARV_PIECE_NUMBER ${KARV_LAST_PIECE-none} $(cat | wc -c)"'
r = e2e.run(["--exec=" + show, "--recovery=1", "--size=64K", "big.bin", "out/", "-B"], work,
            keys=b"keys that are not the command's\n", KARV_LAST_PIECE="inherited")
e2e.expect_rc("variables", r, 0)
e2e.expect_bytes("variables", r.err,
                 b"out/big.001 1 none 0\nout/big.002 2 none 0\nout/big.003 3 none 0\n"
                 b"out/big.004 4 1 0\nout/big.R01 R01 none 0\n")
e2e.expect_lacks("variables", r.out, b"none")
e2e.expect_tail("variables", r.out, b"File [big.bin] divide complited\t\t\t\t\t\n")

# A stream's last piece is known only at its end; the command gets it as
# the last all the same, before the recovery pieces, and the upload recipe
# leaves nothing behind.
told = UPLOAD + ' && echo "$KARV_PIECE_NUMBER ${KARV_LAST_PIECE-none}"'
for extra, said in (([], b"1 none\n2 none\n3 none\n4 1\n"),
                    (["--recovery=1"], b"1 none\n2 none\n3 none\n4 1\nR01 none\n")):
    label = "stream " + (" ".join(extra) or "plain")
    fresh("out", "up", "back")
    r = e2e.run(["--exec=" + told] + extra + ["--size=64K", "-", "out/", "-B", "--name=big.bin"],
                work, keys=source)
    e2e.expect_rc(label, r, 0)
    e2e.expect_bytes(label, r.err, said)
    e2e.expect_empty_dir(f"out/ {label}", os.path.join(work, "out"))
    t = e2e.run(["--test", "up/big.001"], work)
    e2e.expect_rc(f"--test up/ {label}", t, 0)
    c = e2e.run(["up/big.001", "back", "-CB"], work)
    e2e.expect_rc(f"combine up/ {label}", c, 0)
    e2e.expect_file_bytes(f"combined {label}", os.path.join(work, "back", "big.bin"), source)

# A failing command stops the divide; what was written stays, named.
cases = [
    ("exit 1 on piece 2", '[ "$KARV_PIECE_NUMBER" != 2 ]', [], {},
     b"\nFailure of the --exec command (exit code 1).  'out/big.002'\n"
     b"Pieces written so far: 'out/big.001' to 'out/big.002'.\n", ["big.001", "big.002"]),
    ("killed on piece 1", "kill -KILL $$", [], {},
     b"\nFailure of the --exec command (killed by signal 9).  'out/big.001'\n"
     b"Pieces written so far: 'out/big.001'.\n", ["big.001"]),
    ("exit 7 on a recovery piece", '[ "$KARV_PIECE_NUMBER" != R02 ] || exit 7', ["--recovery=2"],
     {}, b"\nFailure of the --exec command (exit code 7).  'out/big.R02'\n"
     b"Pieces written so far: 'out/big.001' to 'out/big.004', 'out/big.R01' to 'out/big.R02'.\n",
     ["big.001", "big.002", "big.003", "big.004", "big.R01", "big.R02"]),
]
if SHIM:
    cases.append(("no shell", "true", [], e2e.preload(SHIM, KARV_NO_SHELL="1"),
                  b"\nFailure of the --exec command (/bin/sh cannot be started: no such file).  "
                  b"'out/big.001'\nPieces written so far: 'out/big.001'.\n", ["big.001"]))
for label, command, extra, env, tail, left in cases:
    fresh("out")
    r = e2e.run(["--exec=" + command] + extra + ["--size=64K", "big.bin", "out/", "-B"], work,
                **env)
    e2e.expect_rc(label, r, 1)
    e2e.expect_tail(label, r.out, tail)
    e2e.expect_lacks(label, r.out, b"complited")
    e2e.expect_equal(f"{label}: pieces kept", sorted(os.listdir(os.path.join(work, "out"))), left)
    for name in left:
        if not name.endswith(".R01") and not name.endswith(".R02"):
            e2e.expect_size(f"{label}: {name} whole", os.path.join(work, "out", name),
                            1024 + min(65536, SIZE - 65536 * (int(name[-3:]) - 1)))

# A target given as a drive letter: the command gets the host's path, which
# its shell can open.
fresh("fd")
r = e2e.run(['--exec=echo "$KARV_PIECE"; test -f "$KARV_PIECE"', "--size=128K", "big.bin", "B:",
             "-B"], work, KARV_DRIVES="A=/;B=%s" % os.path.join(work, "fd"))
e2e.expect_rc("drive letter", r, 0)
fd = os.path.join(work, "fd").encode()
e2e.expect_bytes("drive letter", r.err, fd + b"/big.001\n" + fd + b"/big.002\n")

# A target in DOS spelling ("fd\\"): the command gets the host's path too.
fresh("fd")
r = e2e.run(['--exec=echo "$KARV_PIECE"; test -f "$KARV_PIECE"', "--size=128K", "big.bin", "fd\\",
             "-B"], work)
e2e.expect_rc("backslash target", r, 0)
e2e.expect_bytes("backslash target", r.err, fd + b"/big.001\n" + fd + b"/big.002\n")

# Only a divide runs a command; menu mode has no --exec.
for args in (["--exec=true", "big.001", "back", "-C"], ["--exec=true"]):
    r = e2e.run(args, work)
    e2e.expect_rc(f"--exec with {args[1:]}", r, 1)
    e2e.expect_has(f"--exec with {args[1:]}", r.out,
                   b"karv: option '--exec' needs a divide command line (see karv --help)")
e2e.finish("--exec")
