"""The user at karv's prompts on a removable drive: a run driven to its end.

    rc = drive(k, fd, store, media, log)

A divide's media prompt: the medium in the drive (the folder fd) goes to the
store (its files as "N.NAME", N counting the media taken) and an empty one
goes in. A combine's prompt for a piece: the medium goes to the store and the
one of media ([{name: bytes}], numbered from 1) that holds the piece asked
for goes in. The overwrite question is answered Y. With log (a run under
fs_log_shim), each change waits until the log holds the prompt, then adds a
"take" line and a "put" line a file put in (its bytes in the log's data), so
that the replay follows the drive.
"""

import os
import re
import shutil
import time

import karv_e2e as e2e

DIVIDE_PROMPT = b"No free area. Change media."
COMBINE_PROMPT = b"Change media .  "
QUESTIONS = (b"Overwrite(Y)/Abort(A)  :", b"Overwrite(Y)/Change filename(C)/Abort(A):")
ASKED = re.compile(rb"There is no combining source file\. '[^']*?([^'/\\:]+)'")


def said(log):
    """What karv had written to its stdout and stderr by the log's last line."""
    text = b""
    try:
        with open(log + ".data", "rb") as d:
            data = d.read()
        with open(log) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "say" and len(fields) == 4:
                    text += data[int(fields[2]):int(fields[2]) + int(fields[3])]
    except OSError:
        pass
    return text


def logged(log, prompt, count):
    """Waits until the log holds prompt count times."""
    deadline = time.time() + e2e.WAIT
    while said(log).count(prompt) < count and time.time() < deadline:
        time.sleep(0.05)


def take(fd, store, medium, log):
    if log is not None:
        with open(log, "a") as f:
            f.write("take\t%s\n" % fd)
    for name in os.listdir(fd):
        shutil.move(os.path.join(fd, name), os.path.join(store, "%d.%s" % (medium, name)))


def put(fd, files, log):
    for name, content in sorted(files.items()):
        path = os.path.join(fd, name)
        e2e.write(path, content)
        if log is not None:
            with open(log + ".data", "ab") as d:
                at = d.seek(0, os.SEEK_END)
                d.write(content)
            with open(log, "a") as f:
                f.write("put\t%d\t%d\t%s\n" % (at, len(content), path))


def drive(k, fd, store, media=(), log=None):
    """Answers k (an e2e.Karv) until it ends; its exit code (None: it stalled)."""
    seen = dict.fromkeys((DIVIDE_PROMPT, COMBINE_PROMPT) + QUESTIONS, 0)
    taken = 0
    while True:
        deadline = time.time() + e2e.WAIT
        while all(k.out.count(p) == n for p, n in seen.items()):
            if time.time() > deadline:
                k.kill()
                return None
            if not k._read(0.2):
                return k.finish()
        for prompt in seen:
            while k.out.count(prompt) > seen[prompt]:
                seen[prompt] += 1
                if prompt in QUESTIONS:
                    k.key(b"y")
                    continue
                if log is not None:
                    logged(log, prompt, seen[prompt])
                taken += 1
                take(fd, store, taken, log)
                if prompt == COMBINE_PROMPT:
                    asked = ASKED.findall(k.out)
                    name = asked[-1].decode() if asked else ""
                    put(fd, next((m for m in media if name in m), {}), log)
                k.key(b"\r")
