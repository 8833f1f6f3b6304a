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
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import karv_e2e as e2e
from karv_e2e import fail


def run(args, cwd):
    return e2e.run(args, cwd, merge=True, timeout=300)


def text(said):
    return said.decode("latin-1")


def main():
    root = e2e.setup("karv-recovery-")
    data = random.Random(19).randbytes(450 * 1024 + 333)
    e2e.write(os.path.join(root, "BIG.DAT"), data)
    os.makedirs(os.path.join(root, "probe"))
    probe = run(["BIG.DAT", "probe", "-B", "--recovery=1"], root)
    if not os.path.exists(os.path.join(root, "probe", "BIG.R01")):
        e2e.fatal("--recovery=1 wrote no recovery piece (exit %d)" % probe.rc)
    shutil.rmtree(os.path.join(root, "probe"), ignore_errors=True)

    # N = 1, pieces of 100 KB: five data pieces and BIG.R01.
    os.makedirs(os.path.join(root, "set1"))
    r = run(["BIG.DAT", "set1", "-1B", "--recovery=1"], root)
    names = sorted(os.listdir(os.path.join(root, "set1")))
    if r.rc != 0 or names != ["BIG.001", "BIG.002", "BIG.003", "BIG.004",
                              "BIG.005", "BIG.R01"]:
        e2e.fatal("divide with --recovery=1: %d %s\n%s" % (r.rc, names, text(r.out)))
    work = os.path.join(root, "w")
    out = os.path.join(root, "out")
    cases = [("lost", "001"), ("lost", "003"), ("lost", "005"), ("lost", "R01"),
             ("damaged", "001"), ("damaged", "003"), ("damaged", "005"),
             ("damaged", "R01")]
    for how, suffix in cases:
        e2e.fresh_copy(os.path.join(root, "set1"), work)
        path = os.path.join(work, "BIG." + suffix)
        if how == "lost":
            os.remove(path)
        else:
            e2e.flip(path, 1024 + 4000)
        e2e.fresh_dir(out)
        first = "BIG.R01" if (how, suffix) == ("lost", "001") else "BIG.001"
        r = run([os.path.join("w", first), "out", "-CB"], root)
        label = "%s %s" % (how, suffix)
        if r.rc != 0:
            fail("%s: exit %d\n%s" % (label, r.rc, text(r.out)))
            continue
        e2e.expect_file_bytes(label + ": the output", os.path.join(out, "BIG.DAT"), data)
        line = b"Piece rebuilt from the recovery pieces. 'w/BIG.%s'" % suffix.encode()
        if suffix != "R01" and line not in r.out:
            fail("%s: no line %r in\n%s" % (label, line, text(r.out)))

    # N + 1 lost: refused, nothing claimed, no output left.
    for how, code, last_line in [("lost", 1, b"Abort combining.    \n"),
                                 ("damaged", 3, b"Failure on combinig!\n")]:
        e2e.fresh_copy(os.path.join(root, "set1"), work)
        for suffix in ("002", "004"):
            if how == "lost":
                os.remove(os.path.join(work, "BIG." + suffix))
            else:
                e2e.flip(os.path.join(work, "BIG." + suffix), 2000)
        e2e.fresh_dir(out)
        r = run(["w/BIG.001", "out", "-CB"], root)
        want = (b"Too many pieces lost: 2 of the set's pieces are lost or damaged, and it "
                b"has 1 recovery piece.\n" + last_line)
        if r.rc != code or want not in r.out or b"complited" in r.out:
            fail("two %s of N = 1: exit %d\n%s" % (how, r.rc, text(r.out)))
        e2e.expect_no_file("two %s of N = 1: an output was left" % how,
                           os.path.join(out, "BIG.DAT"))

    # N = 2: a damaged header of the first piece, or of the recovery piece
    # the set would start from, is outvoted by the other pieces.
    data2 = random.Random(20).randbytes(800000)
    e2e.write(os.path.join(root, "data.bin"), data2)
    os.makedirs(os.path.join(root, "set2"))
    r = run(["data.bin", "set2", "-1B", "--recovery=2"], root)
    if r.rc != 0 or not os.path.exists(os.path.join(root, "set2", "data.R02")):
        e2e.fatal("divide with --recovery=2: %d\n%s" % (r.rc, text(r.out)))
    header_cases = [
        ([], [("001", 0x80)], "data.001", b"Piece rebuilt from the recovery pieces. 'w/data.001'"),
        ([], [("001", 0x10)], "data.001", b"Piece rebuilt from the recovery pieces. 'w/data.001'"),
        ([], [("001", 0x96)], "data.001", b"Piece rebuilt from the recovery pieces. 'w/data.001'"),
        ([], [("001", 0x200)], "data.001", b"Piece rebuilt from the recovery pieces. 'w/data.001'"),
        ([], [("001", 0x80)], "data.R01", b"Piece rebuilt from the recovery pieces. 'w/data.001'"),
        (["004"], [("001", 0x33E)], "data.001",
         b"Piece rebuilt from the recovery pieces. 'w/data.004'"),
        (["001"], [("R01", 0x90)], "data.001",
         b"Recovery piece does not belong to the set. 'w/data.R01'\n"),
        (["001"], [("R01", 0x33E)], "data.R01",
         b"Recovery piece does not belong to the set. 'w/data.R01'\n"),
    ]
    for lose, damage, first, line in header_cases:
        label = "lost %s, damaged %s, from %s" % (lose, damage, first)
        e2e.fresh_copy(os.path.join(root, "set2"), work)
        for suffix in lose:
            os.remove(os.path.join(work, "data." + suffix))
        for suffix, at in damage:
            e2e.flip(os.path.join(work, "data." + suffix), at)
        e2e.fresh_dir(out)
        r = run([os.path.join("w", first), "out", "-CB"], root)
        if r.rc != 0 or line not in r.out:
            fail("%s: exit %d, no line %r in\n%s" % (label, r.rc, line, text(r.out)))
            continue
        e2e.expect_file_bytes(label + ": the output", os.path.join(out, "data.bin"), data2)
        if b"does not belong to the set. 'w/data.002'" in r.out:
            fail("%s: a good piece was called another set's\n%s" % (label, text(r.out)))

    # The first piece and every recovery piece gone: more than the set rebuilds.
    e2e.fresh_copy(os.path.join(root, "set2"), work)
    for suffix in ("001", "R01", "R02"):
        os.remove(os.path.join(work, "data." + suffix))
    e2e.fresh_dir(out)
    r = run(["w/data.001", "out", "-CB"], root)
    want = (b"Too many pieces lost: 3 of the set's pieces are lost or damaged, and it has 2 "
            b"recovery pieces.\nAbort combining.    \n")
    if r.rc != 1 or want not in r.out:
        fail("first and recovery pieces lost: exit %d\n%s" % (r.rc, text(r.out)))

    # N = 2 over removable media sized by free space: one medium lost.
    stick = e2e.fresh_dir(os.path.join(root, "stick"))
    drives = "B=%s,removable,size=130" % stick
    shelf = []

    def full_medium():
        shelf.append(e2e.take_medium(stick))
        return b"\r"

    k = e2e.Karv(["BIG.DAT", "B:\\", "-FB", "--recovery=2"], root, merge=True,
                 KARV_DRIVES=drives)
    rc = k.answer(b"Restart[Return], Abort[Space]", full_medium)
    shelf.append(e2e.take_medium(stick))
    shelf = [m for m in shelf if m]
    if rc != 0 or len(shelf) < 4:
        fail("divide over media: exit %s, %d media\n%s" % (rc, len(shelf), text(k.out)))
        return
    sizes = sorted({len(b) for m in shelf for n, b in m.items() if n[-3:].isdigit()})
    if len(sizes) < 2:
        fail("divide over media: the pieces do not differ in size: %s" % sizes)
    # Medium 2 is lost: Space at its prompt; Return brings the others.
    queue = list(range(2, len(shelf)))
    e2e.put_medium(stick, shelf[0])
    e2e.fresh_dir(out)
    state = {"first": True}

    def next_medium():
        if state["first"]:
            state["first"] = False
            return b" "
        if queue:
            e2e.put_medium(stick, shelf[queue.pop(0)])
        return b"\r"

    k = e2e.Karv(["B:\\BIG.001", "out", "-CB"], root, merge=True, KARV_DRIVES=drives)
    rc = k.answer(b"Abort[Esc]\n", next_medium)
    same = e2e.read(os.path.join(out, "BIG.DAT")) == data
    if rc != 0 or not same or b"Piece rebuilt" not in k.out:
        fail("combine over media, one lost: exit %s, same %s\n%s" % (rc, same, text(k.out)))


main()
e2e.finish("recovery")
