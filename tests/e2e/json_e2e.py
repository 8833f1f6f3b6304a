#!/usr/bin/env python3
"""--json with --test and --list: every example of docs/json.md is made again
(the same files, the same damage) and the program's object checked against it
with a JSON parser: the same members in the same order, the same values but
for the time of dividing, the same exit code. Standard output is that object
alone; the lines on standard error are byte for byte those of the run without
--json. A name that is not UTF-8 still gives valid JSON; --json alone is
refused.

json_e2e.py KARV DOCS/JSON.MD [--show]   (--show prints each object made)
"""

import calendar
import json
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import karv_e2e as e2e  # noqa: E402
from karv_e2e import BANNER, fail  # noqa: E402

DOC = sys.argv[2] if len(sys.argv) > 2 else None
SHOW = "--show" in sys.argv[3:]
# The divided files' date, as DOS keeps it: the runs keep the clock's zone at UTC.
MTIME = calendar.timegm((2024, 5, 6, 12, 34, 56, 0, 0, 0))
# Values that differ from run to run: checked for their form only.
VARYING = {
    "divided": re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\Z"),
    "divided_seconds": None,
}


def run(args, cwd):
    return e2e.run(args, cwd, TZ="UTC")


def write_dated(path, content):
    e2e.write(path, content)
    os.utime(path, (MTIME, MTIME))


def make_sets(work):
    """The files every example starts from."""
    write_dated(os.path.join(work, "data.bin"), e2e.data(300000, 18))
    os.mkdir(os.path.join(work, "set"))
    e2e.expect_rc("divide", run(["data.bin", "set", "-1B"], work), 0)
    write_dated(os.path.join(work, "big.bin"), e2e.data(3 * 65536 + 1234, 19))
    os.mkdir(os.path.join(work, "rset"))
    e2e.expect_rc("divide --recovery",
                  run(["--recovery=2", "--size=64K", "big.bin", "rset/", "-B"], work), 0)
    e2e.write(os.path.join(work, "notes.txt"), b"Not a piece, only some text.\n" * 60)


def damaged_set(work):
    """set/ with a flipped data byte in piece 2 and piece 3 gone: copy/."""
    shutil.copytree(os.path.join(work, "set"), os.path.join(work, "copy"))
    e2e.flip(os.path.join(work, "copy", "data.002"), 5000)
    os.remove(os.path.join(work, "copy", "data.003"))


def lost_piece(work):
    """rset/ without piece 2: lost/."""
    shutil.copytree(os.path.join(work, "rset"), os.path.join(work, "lost"))
    os.remove(os.path.join(work, "lost", "big.002"))


# Each example of docs/json.md: how its files are made, the arguments but --json.
EXAMPLES = {
    "intact": (None, ["--test", "set/data.001"]),
    "not intact": (damaged_set, ["--test", "copy/data.001"]),
    "repairable": (lost_piece, ["--test", "lost/big.001"]),
    "no set": (None, ["--test", "notes.txt"]),
    "list": (lost_piece, ["--list", "lost/big.001"]),
}


def doc_examples(path):
    """{name: the JSON text} of each '<!-- example: NAME -->' and the json block after it."""
    text = open(path, encoding="utf-8").read()
    found = {}
    for m in re.finditer(r"<!-- example: ([a-z ]+) -->\s*```json\n(.*?)```", text, re.S):
        found[m.group(1)] = m.group(2)
    return found


def compare(where, got, want):
    """The same shape (members in order, types, lengths) and values, but VARYING's."""
    if isinstance(want, dict):
        if not isinstance(got, dict) or list(got) != list(want):
            fail(where, "members %r, documented %r" % (
                list(got) if isinstance(got, dict) else got, list(want)))
            return
        for k in want:
            if k in VARYING:
                form = VARYING[k]
                if type(got[k]) is not type(want[k]) or (form and not form.match(got[k])):
                    fail(where + "." + k, "%r is not of the form of %r" % (got[k], want[k]))
                continue
            compare(where + "." + k, got[k], want[k])
    elif isinstance(want, list):
        if not isinstance(got, list) or len(got) != len(want):
            fail(where, "%r, documented %r" % (got, want))
            return
        for i, (g, w) in enumerate(zip(got, want)):
            compare("%s[%d]" % (where, i), g, w)
    elif type(got) is not type(want) or got != want:
        fail(where, "%r, documented %r" % (got, want))


def parse(what, out):
    """The one JSON object of out, strict UTF-8 and nothing after it but its line feed."""
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        fail(what, "standard output is not UTF-8: %s" % e)
        return None
    if not text.endswith("}\n"):
        fail(what, "standard output does not end with the object and a line feed: %r" % text[-20:])
    try:
        return json.loads(text)
    except ValueError as e:
        fail(what, "standard output is not one JSON object: %s: %r" % (e, text[:200]))
        return None


def check_example(work, name, want_text, args):
    what = "example '%s'" % name
    try:
        want = json.loads(want_text)
    except ValueError as e:
        fail(what, "the documented example does not parse: %s" % e)
        return
    got = run(["--json"] + args, work)
    if SHOW:
        sys.stdout.write(got.out.decode("utf-8", "replace"))
    plain = run(args, work)
    e2e.expect_rc(what, got, want.get("exit_code"))
    e2e.expect_rc(what + " without --json", plain, got.rc)
    obj = parse(what, got.out)
    if obj is not None:
        compare(name, obj, want)
        if obj.get("verdict") != (None if name == "list" else name):
            fail(what, "verdict %r" % obj.get("verdict"))
    # The lines are those of the run without --json, moved to standard error.
    e2e.expect_bytes(what + ": standard error", got.err, plain.out)
    e2e.expect_head(what + ": the lines without --json", plain.out, BANNER)
    e2e.expect_bytes(what + ": standard error without --json", plain.err, b"")


def main():
    work = e2e.setup("karv-json-")
    if DOC is None:
        e2e.fatal("usage: json_e2e.py KARV DOCS/JSON.MD")
    make_sets(work)
    examples = doc_examples(DOC)
    e2e.expect_equal("the documented examples", sorted(examples), sorted(EXAMPLES))
    for name, (make, args) in EXAMPLES.items():
        if make is not None and not os.path.exists(os.path.join(work, args[1].split("/")[0])):
            make(work)
        if name in examples:
            check_example(work, name, examples[name], args)

    # A folder whose name is no UTF-8, with a quote and a control byte (a
    # backslash would part the path, as on DOS).
    odd = os.path.join(os.fsencode(work), b'odd\xff"\x01')
    shutil.copytree(os.path.join(os.fsencode(work), b"set"), odd)
    got = run(["--json", "--test", odd + b"/data.001"], work)
    e2e.expect_rc("odd name", got, 0)
    obj = parse("odd name", got.out)
    if obj is not None:
        names = [p["name"] for p in obj["pieces"]]
        prefix = os.fsdecode(os.fsencode(work)) + '/odd\u00ff"\u0001/'
        e2e.expect_equal("odd name: the names", names,
                         [prefix + "data.%03d" % n for n in (1, 2, 3)])

    # A long set: 293 data pieces of 1 KB with two recovery pieces each for
    # its two groups, R03 lost; the test and the list name both groups and
    # every recovery piece with its group.
    write_dated(os.path.join(work, "long.bin"), e2e.data(300000, 21))
    os.mkdir(os.path.join(work, "long"))
    e2e.expect_rc("divide a long set",
                  run(["--recovery=2", "--size=1K", "long.bin", "long/", "-B"], work), 0)
    os.remove(os.path.join(work, "long", "long.R03"))
    for command, rc in (("--test", 2), ("--list", 0)):
        what = "long set " + command
        got = run(["--json", command, "long/long.001"], work)
        e2e.expect_rc(what, got, rc)
        obj = parse(what, got.out)
        if obj is None:
            continue
        e2e.expect_equal(what + ": recovery_count, recovery_groups",
                         (obj["recovery_count"], obj["recovery_groups"]), (2, 2))
        e2e.expect_equal(what + ": the recovery pieces",
                         [(p["name"], p["place"], p["group"], p["state"])
                          for p in obj["recovery_pieces"]],
                         [("long/long.R01", 1, 1, "ok"), ("long/long.R02", 2, 1, "ok"),
                          ("long/long.R03", 3, 2, "missing"), ("long/long.R04", 4, 2, "ok")])
        e2e.expect_equal(what + ": data pieces have no group",
                         ["group" in p for p in obj["pieces"]], [False] * len(obj["pieces"]))

    # Only a set's test and list have a JSON form.
    for args in (["--json"], ["--json", "data.bin", "out"], ["set/data.001", "out", "-C", "--json"]):
        got = run(args, work)
        e2e.expect_rc(" ".join(args), got, 1)
        e2e.expect_bytes(" ".join(args), got.out,
                         BANNER + b"karv: option '--json' needs --test or --list (see karv --help)\n")
    e2e.finish("json")


main()
