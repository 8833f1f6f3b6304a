"""Shared by the durability end-to-end scripts: runs build/karv with keys on
a pipe, waiting for its prompts (output is flushed before every key read)."""

import os
import select
import subprocess
import time

FAILS = []


def fail(name, why):
    FAILS.append(name)
    print("FAIL: %s: %s" % (name, why))


def env(**extra):
    e = dict(os.environ, LC_ALL="C")
    for k in ("KARV_DRIVES", "LANG", "LC_CTYPE"):
        e.pop(k, None)
    e.update(extra)
    return e


class Karv:
    """One karv run: send keys when its output shows a text."""

    def __init__(self, argv, cwd, prefix=(), **extra):
        self.p = subprocess.Popen(list(prefix) + argv, cwd=cwd, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=env(**extra))
        self.out = b""

    def wait_for(self, text, count=1, timeout=60):
        end = time.time() + timeout
        while self.out.count(text) < count:
            left = end - time.time()
            if left <= 0 or self.p.poll() is not None and not self._more(0):
                return False
            self._more(min(left, 0.2))
        return True

    def _more(self, wait):
        r, _, _ = select.select([self.p.stdout], [], [], wait)
        if not r:
            return False
        chunk = os.read(self.p.stdout.fileno(), 65536)
        self.out += chunk
        return bool(chunk)

    def send(self, keys):
        self.p.stdin.write(keys)
        self.p.stdin.flush()

    def end(self, timeout=60):
        try:
            self.p.stdin.close()
        except BrokenPipeError:
            pass
        self.p.stdin = None
        rest, err = self.p.communicate(timeout=timeout)
        self.out += rest
        self.err = err
        return self.p.returncode


def run(argv, cwd, keys=b"", prefix=(), **extra):
    k = Karv(argv, cwd, prefix, **extra)
    k.send(keys)
    rc = k.end()
    return rc, k.out


def last_line(out):
    lines = out.replace(b"\r", b"\n").rstrip(b"\n").split(b"\n")
    return lines[-1] if lines else b""


def data(n, seed):
    out = bytearray()
    x = seed
    while len(out) < n:
        x = (x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += x.to_bytes(8, "little")
    return bytes(out[:n])


def piece_data(paths):
    """The divided file rebuilt from piece files (each a 1024-byte header, then data)."""
    out = b""
    for p in paths:
        with open(p, "rb") as f:
            out += f.read()[1024:]
    return out


def finish(what):
    if FAILS:
        print("%d failure(s)" % len(FAILS))
        raise SystemExit(1)
    print("%s: all passed" % what)
    raise SystemExit(0)
