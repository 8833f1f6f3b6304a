#!/usr/bin/env python3
"""A FIFO in a piece's place (piece 1, a later piece, a recovery piece):
--test, --list and combine end at once, with the line that names it, and
write nothing; without a writer on the other end an open of the FIFO would
block for ever. A FIFO as a divide's source is read as a stream from its
writer.

fifo_pieces.py KARV
"""

import os
import random
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import BANNER, fail

LIMIT = 30  # seconds; a run that blocks on the FIFO takes for ever


def run(what, args, cwd, keys=None):
    """The run's Result, or None after a failure when it had not ended within LIMIT."""
    try:
        return e2e.run(args, cwd, keys=keys, merge=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        fail(what, "still running after %d s (blocked on the FIFO)" % LIMIT)
        return None


def expect(what, got, want_code, want_out):
    """Exit code want_code, and the output is the banner and exactly want_out."""
    if got is None:
        return
    e2e.expect_rc(what, got, want_code)
    e2e.expect_bytes(what + ": output", got.out, BANNER + want_out)


def fifo_at(path):
    """Puts a FIFO where the file at path was."""
    if os.path.lexists(path):
        os.remove(path)
    os.mkfifo(path)


def main():
    work = e2e.setup("karv-fifo-")
    data = random.Random(23).randbytes(300000)
    e2e.write(os.path.join(work, "src.bin"), data)
    good = e2e.fresh_dir(os.path.join(work, "good"))
    e2e.expect_rc("divide", run("divide", ["src.bin", "good", "-1B"], work), 0)
    out = os.path.join(work, "out")

    # A later piece: no entry of a file there, so the piece is missing.
    e2e.fresh_copy(good, os.path.join(work, "set"))
    fifo_at(os.path.join(work, "set", "src.002"))
    expect("--test, FIFO as piece 2", run("test 2", ["--test", "set/src.001"], work), 1,
           b"\nTesting\n"
           b"set/src.001  piece 1  102400 bytes  ok\n"
           b"set/src.002  missing\n"
           b"set/src.003  piece 999  95200 bytes  ok\n"
           b"Set not intact: 1 missing.\n")
    got = run("list 2", ["--list", "set/src.001"], work)
    if got is not None:
        e2e.expect_rc("--list, FIFO as piece 2", got, 0)  # a list names missing pieces, exit 0
        e2e.expect_has("--list, FIFO as piece 2", got.out, b"set/src.002  missing\n")
    e2e.fresh_dir(out)
    got = run("combine 2", ["set/src.001", "out", "-CB"], work)
    if got is not None:
        e2e.expect_rc("combine, FIFO as piece 2", got, 1)
        e2e.expect_has("combine, FIFO as piece 2", got.out,
                       b"There is no combining source file. 'set/src.002'")
        e2e.expect_empty_dir("combine, FIFO as piece 2", out)

    # Piece 1: the set cannot start.
    e2e.fresh_copy(good, os.path.join(work, "set"))
    fifo_at(os.path.join(work, "set", "src.001"))
    for option in ("--test", "--list"):
        expect("%s, FIFO as piece 1" % option, run(option, [option, "set/src.001"], work), 1,
               (b"\nTesting\n" if option == "--test" else b"\nListing\n") +
               b"No set: 'set/src.001' cannot be opened.\n")
    e2e.fresh_dir(out)
    got = run("combine 1", ["set/src.001", "out", "-CB"], work)
    if got is not None:
        e2e.expect_rc("combine, FIFO as piece 1", got, 1)
        e2e.expect_has("combine, FIFO as piece 1", got.out,
                       b"No combining source file.  'set/src.001'")
        e2e.expect_empty_dir("combine, FIFO as piece 1", out)

    # A recovery piece: lost, as a missing one is.
    rec = e2e.fresh_dir(os.path.join(work, "rec"))
    e2e.expect_rc("divide --recovery=1",
                  run("divide r", ["src.bin", "rec", "-1B", "--recovery=1"], work), 0)
    fifo_at(os.path.join(rec, "src.R01"))
    for start in ("rec/src.001", "rec/src.R01"):
        got = run("test r", ["--test", start], work)
        if got is not None:
            e2e.expect_rc("--test %s, FIFO as R01" % start, got, 2)
            e2e.expect_has("--test %s, FIFO as R01" % start, got.out, b"rec/src.R01  missing\n")
    got = run("list r", ["--list", "rec/src.001"], work)
    if got is not None:
        e2e.expect_rc("--list, FIFO as R01", got, 0)
        e2e.expect_has("--list, FIFO as R01", got.out, b"rec/src.R01  missing\n")
    os.remove(os.path.join(rec, "src.002"))  # now the FIFO would be needed
    e2e.fresh_dir(out)
    got = run("combine r", ["rec/src.001", "out", "-CB"], work)
    if got is not None:
        e2e.expect_rc("combine, piece 2 lost, FIFO as R01", got, 1)
        e2e.expect_has("combine, piece 2 lost, FIFO as R01", got.out, b"Too many pieces lost")
        e2e.expect_empty_dir("combine, piece 2 lost, FIFO as R01", out)

    # A divide's source: read as a stream from its writer, the set named
    # after the FIFO, and combined back to the writer's bytes.
    pipe = os.path.join(work, "pipe.bin")
    os.mkfifo(pipe)
    e2e.fresh_dir(out)

    def writer():
        with open(pipe, "wb") as w:
            w.write(data)

    feeding = threading.Thread(target=writer)
    feeding.start()
    got = run("divide fifo", ["pipe.bin", "out", "-1B"], work, keys=b"x")
    feeding.join(LIMIT)
    if got is not None:
        e2e.expect_rc("divide, FIFO as source", got, 0)
        e2e.expect_has("divide, FIFO as source", got.out, b"File [pipe.bin] divide complited")
        back = e2e.fresh_dir(os.path.join(work, "back"))
        got = run("combine fifo set", ["out/pipe.001", "back", "-CB"], work)
        if got is not None:
            e2e.expect_rc("combine, set from a FIFO", got, 0)
            with open(os.path.join(back, "pipe.bin"), "rb") as f:
                if f.read() != data:
                    fail("combine, set from a FIFO", "the file is not the writer's bytes")

    # --resume of a FIFO: refused in one line before it is opened (no
    # writer is there: opening it would wait for one), nothing touched.
    before = sorted(os.listdir(out))
    got = run("resume fifo", ["pipe.bin", "out", "-1B", "--resume"], work)
    if got is not None:
        e2e.expect_rc("--resume, FIFO as source", got, 1)
        e2e.expect_tail("--resume, FIFO as source", got.out,
                        b"Cannot resume: 'pipe.bin' is a stream, read once; divide it anew.\n")
        e2e.expect_equal("--resume, FIFO as source: nothing touched", sorted(os.listdir(out)),
                         before)

    e2e.finish("fifo pieces")


if __name__ == "__main__":
    main()
