#!/usr/bin/env python3
"""Recovery pieces through the program as a user runs it: divide with
--recovery=N, lose or damage pieces, combine; the file comes back byte for
byte while no more pieces are lost than the set has recovery pieces, and the
run is refused with nothing claimed when more are. Removable media are
swapped by this script when karv asks for them.

recovery.py KARV
"""

import os
import random
import select
import shutil
import subprocess
import sys
import tempfile

KARV = os.path.abspath(sys.argv[1])
FAILS = []


def fail(message):
    FAILS.append(message)
    print("FAIL: " + message)


def run(args, cwd, env=None):
    return subprocess.run([KARV] + args, cwd=cwd, stdin=subprocess.DEVNULL, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)


def text(r):
    return r.stdout.decode("latin-1")


def reset(src, dst):
    shutil.rmtree(dst, ignore_errors=True)
    shutil.copytree(src, dst)


def damage(path, at):
    with open(path, "r+b") as f:
        f.seek(at)
        b = f.read(1)
        f.seek(at)
        f.write(bytes([b[0] ^ 0x01]))


def main():
    root = tempfile.mkdtemp(prefix="karv-recovery-")
    try:
        data = random.Random(19).randbytes(450 * 1024 + 333)
        with open(os.path.join(root, "BIG.DAT"), "wb") as f:
            f.write(data)
        os.makedirs(os.path.join(root, "probe"))
        probe = run(["BIG.DAT", "probe", "-B", "--recovery=1"], root)
        if not os.path.exists(os.path.join(root, "probe", "BIG.R01")):
            print("FAIL: --recovery=1 wrote no recovery piece (exit %d)" % probe.returncode)
            sys.exit(1)
        shutil.rmtree(os.path.join(root, "probe"), ignore_errors=True)

        # N = 1, pieces of 100 KB: five data pieces and BIG.R01.
        os.makedirs(os.path.join(root, "set1"))
        r = run(["BIG.DAT", "set1", "-1B", "--recovery=1"], root)
        names = sorted(os.listdir(os.path.join(root, "set1")))
        if r.returncode != 0 or names != ["BIG.001", "BIG.002", "BIG.003", "BIG.004",
                                          "BIG.005", "BIG.R01"]:
            fail("divide with --recovery=1: %d %s\n%s" % (r.returncode, names, text(r)))
            sys.exit(1)
        cases = [("lost", "001"), ("lost", "003"), ("lost", "005"), ("lost", "R01"),
                 ("damaged", "001"), ("damaged", "003"), ("damaged", "005"),
                 ("damaged", "R01")]
        for how, suffix in cases:
            work = os.path.join(root, "w")
            reset(os.path.join(root, "set1"), work)
            path = os.path.join(work, "BIG." + suffix)
            if how == "lost":
                os.remove(path)
            else:
                damage(path, 1024 + 4000)
            out = os.path.join(root, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            first = "BIG.R01" if (how, suffix) == ("lost", "001") else "BIG.001"
            r = run([os.path.join("w", first), "out", "-CB"], root)
            said = text(r)
            label = "%s %s" % (how, suffix)
            if r.returncode != 0:
                fail("%s: exit %d\n%s" % (label, r.returncode, said))
                continue
            with open(os.path.join(out, "BIG.DAT"), "rb") as f:
                if f.read() != data:
                    fail(label + ": the output differs")
            line = "Piece rebuilt from the recovery pieces. 'w/BIG.%s'" % suffix
            if suffix != "R01" and line not in said:
                fail("%s: no line %r in\n%s" % (label, line, said))

        # N + 1 lost: refused, nothing claimed, no output left.
        for how, code, last_line in [("lost", 1, "Abort combining.    \n"),
                                     ("damaged", 3, "Failure on combinig!\n")]:
            work = os.path.join(root, "w")
            reset(os.path.join(root, "set1"), work)
            for suffix in ("002", "004"):
                if how == "lost":
                    os.remove(os.path.join(work, "BIG." + suffix))
                else:
                    damage(os.path.join(work, "BIG." + suffix), 2000)
            out = os.path.join(root, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            r = run(["w/BIG.001", "out", "-CB"], root)
            said = text(r)
            want = ("Too many pieces lost: 2 of the set's pieces are lost or damaged, and it "
                    "has 1 recovery pieces.\n" + last_line)
            if r.returncode != code or want not in said or "complited" in said:
                fail("two %s of N = 1: exit %d\n%s" % (how, r.returncode, said))
            if os.path.exists(os.path.join(out, "BIG.DAT")):
                fail("two %s of N = 1: an output was left" % how)

        # N = 2 over removable media sized by free space: one medium lost.
        stick = os.path.join(root, "stick")
        os.makedirs(stick)
        env = dict(os.environ, KARV_DRIVES="B=%s,removable,size=130" % stick, LC_ALL="C")
        shelf = []
        proc = subprocess.Popen([KARV, "BIG.DAT", "B:\\", "-FB", "--recovery=2"], cwd=root,
                                env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        said = drive(proc, b"Restart[Return], Abort[Space]", lambda: swap_out(stick, shelf),
                     b"\r")
        swap_out(stick, shelf)
        shelf = [m for m in shelf if m]
        if proc.returncode != 0 or len(shelf) < 4:
            fail("divide over media: exit %s, %d media\n%s" % (proc.returncode, len(shelf),
                                                             said.decode("latin-1")))
        else:
            sizes = sorted({len(b) for m in shelf for n, b in m.items() if n[-3:].isdigit()})
            if len(sizes) < 2:
                fail("divide over media: the pieces do not differ in size: %s" % sizes)
            # Medium 2 is lost: Space at its prompt; Return brings the others.
            queue = list(range(2, len(shelf)))
            swap_in(stick, shelf[0])
            out = os.path.join(root, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            proc = subprocess.Popen([KARV, "B:\\BIG.001", "out", "-CB"], cwd=root, env=env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            state = {"first": True}

            def next_medium():
                if state["first"]:
                    state["first"] = False
                    return b" "
                if queue:
                    swap_in(stick, shelf[queue.pop(0)])
                return b"\r"

            said = drive(proc, b"Abort[Esc]\n", None, next_medium)
            with open(os.path.join(out, "BIG.DAT"), "rb") as f:
                same = f.read() == data
            if proc.returncode != 0 or not same or b"Piece rebuilt" not in said:
                fail("combine over media, one lost: exit %s, same %s\n%s" %
                     (proc.returncode, same, said.decode("latin-1")))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if FAILS:
        print("%d failure(s)" % len(FAILS))
        sys.exit(1)
    print("recovery: all passed")


def swap_out(stick, shelf):
    medium = {}
    for name in os.listdir(stick):
        with open(os.path.join(stick, name), "rb") as f:
            medium[name] = f.read()
        os.remove(os.path.join(stick, name))
    shelf.append(medium)


def swap_in(stick, medium):
    for name in os.listdir(stick):
        os.remove(os.path.join(stick, name))
    for name, b in medium.items():
        with open(os.path.join(stick, name), "wb") as f:
            f.write(b)


def drive(proc, prompt, action, key):
    """Feeds proc a key each time its output shows the prompt (after the
    action); returns all it said once it ends."""
    said = b""
    seen = 0
    while True:
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        if not ready:
            proc.kill()
            break
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            break
        said += chunk
        while said.count(prompt) > seen:
            seen += 1
            if action:
                action()
            proc.stdin.write(key() if callable(key) else key)
            proc.stdin.flush()
    proc.wait()
    return said


if __name__ == "__main__":
    main()
