#!/usr/bin/env python3
"""Hostile names on a terminal: a file whose name holds DEL or a C1 control
(raw 0x9B/0x9D/0x9C, U+009B in UTF-8) is divided and its set listed with
karv's output on a pseudo-terminal, the bytes it receives captured. Under
the C locale and under UTF-8 each such control shows as "?"; a Shift JIS
or UTF-8 name shows as it is; to a pipe the output, and on disk the pieces'
names, keep every byte.

control_bytes_pty.py KARV
"""

import os
import pty
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail

CONTROLS = (b"\x7f", b"\x9b", b"\x9c", b"\x9d", b"\xc2\x9b", b"\xc2\x9c", b"\xc2\x9d")


def on_pty(args, cwd, locale):
    """Runs KARV args in cwd with stdout and stderr on a new pseudo-terminal; (exit code, bytes received)."""
    master, slave = pty.openpty()
    env = e2e.env(LC_ALL=locale)
    p = subprocess.Popen([e2e.KARV.encode()] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                         stdout=slave, stderr=slave, env=env)
    os.close(slave)
    got = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other end is closed: karv has ended
            break
        if not chunk:
            break
        got += chunk
    os.close(master)
    return p.wait(timeout=60), got


def expect_clean(what, got, shown):
    """got holds the name as shown and none of the control bytes."""
    e2e.expect_has(what, got, shown)
    for c in CONTROLS:
        if c in got:
            fail(what, "the terminal got %r" % c)


def main():
    work = e2e.setup("karv-c1-")
    # (name on disk, its base, as the C locale shows it, as UTF-8 shows it)
    names = [
        (b"x\x9b2J.bin", b"x\x9b2J", b"x?2J.bin", b"x?2J.bin"),
        (b"t\x9d0;owned\x9c.bin", b"t\x9d0;owned\x9c", b"t?0;owned?.bin", b"t?0;owned?.bin"),
        (b"u\xc2\x9b2J.bin", b"u\xc2\x9b2J", b"u?2J.bin", b"u?2J.bin"),
        (b"d\x7f.bin", b"d\x7f", b"d?.bin", b"d?.bin"),
        # Shift JIS pairs (a C1 first byte among them) stay whole under C.
        (b"\x83\x65\x83\x58\x83\x67.dat", b"\x83\x65\x83\x58\x83\x67",
         b"\x83\x65\x83\x58\x83\x67.dat", b"?e?X?g.dat"),
        (b"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.dat", b"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
         b"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.dat", b"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.dat"),
    ]
    for i, (name, base, shown_c, shown_utf8) in enumerate(names):
        folder = b"set%d" % i
        os.mkdir(os.path.join(work.encode(), folder))
        e2e.write(os.path.join(work.encode(), name), e2e.data(150000, 30 + i))
        rc, got = on_pty([name, folder, b"-1B"], work, "C")
        hostile = any(c in name for c in CONTROLS) and not name.startswith(b"\x83")
        if hostile:
            # No set carries such a name (combine would refuse it): the
            # divide refuses the source; the pieces of a plain file renamed to
            # it bring it to the terminal from the folder instead.
            e2e.expect_rc("divide %r" % name, rc, 1)
            expect_clean("divide %r on a terminal" % name, got,
                         b"Source file name holds a control character")
            plain = b"plain%d.bin" % i
            e2e.write(os.path.join(work.encode(), plain), e2e.data(150000, 30 + i))
            rc, got = on_pty([plain, folder, b"-1B"], work, "C")
            e2e.expect_rc("divide %r" % plain, rc, 0)
            for n, end in ((1, b".001"), (2, b".002")):
                os.rename(os.path.join(work.encode(), folder, b"plain%d.%03d" % (i, n)),
                          os.path.join(work.encode(), folder, base + end))
            file_c = file_utf8 = file_raw = plain
        else:
            e2e.expect_rc("divide %r" % name, rc, 0)
            expect_clean("divide %r on a terminal" % name, got,
                         b"File [" + shown_c + b"] divide complited")
            file_c, file_utf8, file_raw = shown_c, shown_utf8, name
        pieces = sorted(os.listdir(os.path.join(work.encode(), folder)))
        e2e.expect_equal("pieces of %r" % name, pieces, [base + b".001", base + b".002"])
        first = folder + b"/" + base + b".001"
        for locale, shown, file_shown in (("C", shown_c, file_c), ("C.UTF-8", shown_utf8, file_utf8)):
            shown_first = folder + b"/" + shown[:-len(b".bin")] + b".001" if hostile else None
            what = "--list %r under %s" % (name, locale)
            rc, got = on_pty([b"--list", first], work, locale)
            e2e.expect_rc(what, rc, 0)
            expect_clean(what, got, b"File        " + file_shown + b"\r\n")
            if hostile:
                expect_clean(what, got, shown_first + b"  piece 1")
            if locale == "C":
                e2e.expect_has(what, got, b"KARV  Version 1.38 \x83\xc0    Feb 12 1996")
            what = "--test %r under %s" % (name, locale)
            rc, got = on_pty([b"--test", first], work, locale)
            e2e.expect_rc(what, rc, 0)
            expect_clean(what, got, b"Set intact: combine rebuilds '" + file_shown + b"'")
            if hostile:
                expect_clean(what, got, shown_first + b"  piece 1  102400 bytes  ok")
        # To a pipe nothing is changed.
        p = subprocess.run([e2e.KARV.encode(), b"--list", first], cwd=work,
                           stdin=subprocess.DEVNULL, capture_output=True, env=e2e.env())
        e2e.expect_has("--list %r to a pipe" % name, p.stdout, b"File        " + file_raw + b"\n")
        if hostile:
            e2e.expect_has("--list %r to a pipe" % name, p.stdout, first + b"  piece 1")
    e2e.finish("control bytes on a terminal")


if __name__ == "__main__":
    main()
