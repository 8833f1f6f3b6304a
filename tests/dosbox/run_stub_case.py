#!/usr/bin/env python3
"""Runs one case of the self-combining stub under DOSBox.

run_stub_case.py --dosbox DOSBOX --maker MAKE_PIECE_SET --work DIR CASE

Builds a piece set with make_piece_set, renames the first piece to
STEM.EXE, runs it in a headless DOSBox with scripted keys and its screen
output redirected to a file, then compares the screen bytes, the rebuilt
file and the exit code.
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import zlib

PROMPT = "Can't open file.\r\nMedia change[Return], Abort[Space] "
LONG_DIRS = "D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\"


def lines(*names):
    return "".join(n + "\r\n" for n in names)


def pieces(stem, count):
    return [stem + ".EXE"] + ["%s.%03d" % (stem, n) for n in range(2, count + 1)]


def sjis(text):
    """text in Shift JIS bytes, held as a str the way os.listdir gives such a
    name (undecodable bytes as surrogates), so it can stand beside the others."""
    return text.encode("cp932").decode("utf-8", "surrogateescape")


def raw(name):
    """The bytes of a name held as sjis() holds it."""
    return name.encode("utf-8", "surrogateescape")


def dos_upper(name):
    """name upper-cased as DOS on the PC-9801 does: ASCII letters only, never
    the second byte of a Shift JIS double-byte character."""
    out = bytearray()
    data = raw(name)
    i = 0
    while i < len(data):
        b = data[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(data):
            out += data[i:i + 2]
            i += 2
            continue
        out.append(b - 32 if 0x61 <= b <= 0x7A else b)
        i += 1
    return out.decode("utf-8", "surrogateescape")


# name: the name stored in the header; size: data bytes; kb: piece size;
# args: the command tail; keys: the scripted key bytes, redirected as the
# standard input; stdin: a DOS device redirected instead (NUL); console_keys:
# keys typed into the keyboard buffer, standard input left on the console;
# renamed: the stem the pieces are renamed to instead of the stored name's;
# dirs: folders made
# on C: first; remove/truncate: damage done to pieces; screen: expected
# output; output: path of the rebuilt file on C: and how many of the data
# bytes it must hold (None: all; absent: no file may appear); long_name: the
# set's pieces carry the extension record with that name, and the header's
# name field holds the short name `name`.
CASES = {
    "one_piece": dict(
        name="ONE.DAT", size=5000, kb=64,
        screen=lines("ONE.DAT", "ONE.EXE"),
        output=("ONE.DAT", None)),
    "past_nine_pieces": dict(
        name="MANY.LZH", size=10 * 1024 + 500, kb=1,
        screen=lines("MANY.LZH", *pieces("MANY", 11)),
        output=("MANY.LZH", None)),
    "prefix_directory": dict(
        name="PRE.DAT", size=5000, kb=2, args="OUT\\", dirs=["OUT"],
        screen=lines("OUT\\PRE.DAT", *pieces("PRE", 3)),
        output=("OUT/PRE.DAT", None)),
    "prefix_drive_and_directory": dict(
        name="PRE.DAT", size=5000, kb=2, args="C:\\OUT\\", dirs=["OUT"],
        screen=lines("C:\\OUT\\PRE.DAT", *pieces("PRE", 3)),
        output=("OUT/PRE.DAT", None)),
    "prefix_without_backslash": dict(
        name="NAME.LZH", size=5000, kb=2, args="OUT", dirs=["OUT"],
        screen=lines("OUTNAME.LZH", *pieces("NAME", 3)),
        output=("OUTNAME.LZH", None)),
    "name_without_extension": dict(
        name="README", size=3000, kb=1,
        screen=lines("README", *pieces("README", 3)),
        output=("README", None)),
    "empty_file": dict(
        name="EMPTY.TXT", size=0, kb=1,
        screen=lines("EMPTY.TXT", "EMPTY.EXE"),
        output=("EMPTY.TXT", None)),
    "exact_multiple_of_chunk": dict(
        name="CHUNK.BIN", size=3 * 57344, kb=112,
        screen=lines("CHUNK.BIN", *pieces("CHUNK", 2)),
        output=("CHUNK.BIN", None)),
    "missing_piece_space": dict(
        name="GAP.DAT", size=5000, kb=2, remove=["002"], keys=b" ",
        screen=lines("GAP.DAT", "GAP.EXE", "GAP.002", "GAP.002") + PROMPT +
        " = Error :1002",
        output=("GAP.DAT", 2048)),
    "missing_piece_return_then_space": dict(
        name="GAP.DAT", size=5000, kb=2, remove=["002"], keys=b"\r ",
        screen=lines("GAP.DAT", "GAP.EXE", "GAP.002", "GAP.002") + PROMPT +
        lines("GAP.002") + PROMPT + " = Error :1002",
        output=("GAP.DAT", 2048)),
    # Input that has ended answers the media prompt with Abort.
    "missing_piece_input_from_nul": dict(
        name="GAP.DAT", size=5000, kb=2, remove=["002"], stdin="NUL",
        screen=lines("GAP.DAT", "GAP.EXE", "GAP.002", "GAP.002") + PROMPT +
        " = Error :1002",
        output=("GAP.DAT", 2048)),
    "missing_piece_input_empty": dict(
        name="GAP.DAT", size=5000, kb=2, remove=["002"], keys=b"",
        screen=lines("GAP.DAT", "GAP.EXE", "GAP.002", "GAP.002") + PROMPT +
        " = Error :1002",
        output=("GAP.DAT", 2048)),
    "missing_piece_return_then_end_of_input": dict(
        name="GAP.DAT", size=5000, kb=2, remove=["002"], keys=b"\r",
        screen=lines("GAP.DAT", "GAP.EXE", "GAP.002", "GAP.002") + PROMPT +
        lines("GAP.002") + PROMPT + " = Error :1002",
        output=("GAP.DAT", 2048)),
    "missing_piece_ctrl_z": dict(
        name="GAP.DAT", size=5000, kb=2, remove=["002"], keys=b"\x1a\r\r",
        screen=lines("GAP.DAT", "GAP.EXE", "GAP.002", "GAP.002") + PROMPT +
        " = Error :1002",
        output=("GAP.DAT", 2048)),
    # Keys typed at the console (standard input not redirected).
    "missing_piece_console_return_then_space": dict(
        name="GAP.DAT", size=5000, kb=2, remove=["002"], console_keys=b"\r ",
        screen=lines("GAP.DAT", "GAP.EXE", "GAP.002", "GAP.002") + PROMPT +
        lines("GAP.002") + PROMPT + " = Error :1002",
        output=("GAP.DAT", 2048)),
    # The stub looks for its pieces under the stored name, not its own.
    "renamed_set_asks_for_stored_names": dict(
        name="HOLIDAY.MP4", size=5000, kb=2, renamed="CLIP", stdin="NUL",
        screen=lines("HOLIDAY.MP4", "HOLIDAY.EXE", "HOLIDAY.EXE") + PROMPT +
        " = Error :1002",
        output=("HOLIDAY.MP4", 0)),
    "create_fails": dict(
        name="LOST.DAT", size=5000, kb=2, args="NODIR\\",
        screen=lines("NODIR\\LOST.DAT") + "0003 = Error :1001"),
    "short_piece_header": dict(
        name="CUT.DAT", size=5000, kb=2, truncate={"002": 500},
        screen=lines("CUT.DAT", "CUT.EXE", "CUT.002") + " = Error :1003",
        output=("CUT.DAT", 2048)),
    "output_name_of_63": dict(
        name="ABCDEFGH.TXT", size=3000, kb=1, args=LONG_DIRS + "ABCDE\\",
        dirs=[LONG_DIRS + "ABCDE"],
        screen=lines(LONG_DIRS + "ABCDE\\ABCDEFGH.TXT", *pieces("ABCDEFGH", 3)),
        output=(LONG_DIRS.replace("\\", "/") + "ABCDE/ABCDEFGH.TXT", None)),
    "output_name_of_64": dict(
        name="ABCDEFGH.TXT", size=3000, kb=1, args=LONG_DIRS + "ABCDEF\\",
        dirs=[LONG_DIRS + "ABCDEF"],
        screen=" = Error :1007"),
    "argument_over_64": dict(
        name="A.TXT", size=3000, kb=1, args="X" * 70,
        screen=" = Error :1007"),
    "over_the_running_piece": dict(
        name="Setup.Exe", size=5000, kb=2,
        screen=lines("Setup.Exe") + " = Error :1008"),
    # Divided by the program itself (needs --karv).
    "divided_by_karv": dict(
        name="BIG.DAT", size=250000, kb=100, karv=True,
        screen=lines("BIG.DAT", *pieces("BIG", 3)),
        output=("BIG.DAT", None)),
    # With recovery pieces after the set: the stub stops at the last data
    # piece and never opens BIG.R01 or BIG.R02.
    "recovery_pieces_divided_by_karv": dict(
        name="BIG.DAT", size=250000, kb=100, karv=True, karv_args=["--recovery=2"],
        screen=lines("BIG.DAT", *pieces("BIG", 3)),
        output=("BIG.DAT", None)),
    # Divided from standard input: the last piece is marked as read ahead,
    # also where the stream ends exactly at a piece's end.
    "stream_divided_by_karv": dict(
        name="BIG.DAT", size=250000, kb=100, karv=True, stream=True,
        screen=lines("BIG.DAT", *pieces("BIG", 3)),
        output=("BIG.DAT", None)),
    "stream_at_piece_end_divided_by_karv": dict(
        name="BIG.DAT", size=204800, kb=100, karv=True, stream=True,
        screen=lines("BIG.DAT", *pieces("BIG", 2)),
        output=("BIG.DAT", None)),
    "long_name_rebuilds_under_short_name": dict(
        name="HOLIDA~1.MP4", long_name="holiday video 2026.mp4", size=5000, kb=2,
        screen=lines("HOLIDA~1.MP4", *pieces("HOLIDA~1", 3)),
        output=("HOLIDA~1.MP4", None)),
    # Divided by the program: the pieces are renamed from the long name's
    # stem to the short name's, as a user carrying them to DOS does.
    "long_name_divided_by_karv": dict(
        name="HOLIDA~1.MP4", long_name="holiday video 2026.mp4", size=250000, kb=100,
        karv=True,
        screen=lines("HOLIDA~1.MP4", *pieces("HOLIDA~1", 3)),
        output=("HOLIDA~1.MP4", None)),
    # Divided by the program with --dos: the set runs as it stands, no
    # piece renamed; "made" lists the pieces it must have written.
    "dos_names_divided_by_karv": dict(
        name="BIG.DAT", size=250000, kb=100, karv=True, dos=True,
        made=pieces("BIG", 3),
        screen=lines("BIG.DAT", *pieces("BIG", 3)),
        output=("BIG.DAT", None)),
    "dos_names_long_name_divided_by_karv": dict(
        name="HOLIDA~1.MP4", long_name="holiday video 2026.mp4", size=250000, kb=100,
        karv=True, dos=True, made=pieces("HOLIDA~1", 3),
        screen=lines("HOLIDA~1.MP4", *pieces("HOLIDA~1", 3)),
        output=("HOLIDA~1.MP4", None)),
    # A DOS name in lower case: the stub opens readme.EXE, which DOS reads as
    # README.EXE, the name the program wrote.
    "dos_names_lower_case_divided_by_karv": dict(
        name="readme.txt", size=250000, kb=100, karv=True, dos=True,
        made=pieces("README", 3),
        screen=lines("readme.txt", "readme.EXE", "readme.002", "readme.003"),
        output=("README.TXT", None)),
    # DOS cuts "Exes" to "EXE": the output would be the running piece.
    "exe_extension_cut_to_three": dict(
        name="Foo.Exes", size=5000, kb=2,
        screen=lines("Foo.Exes") + " = Error :1008"),
    "exe_extension_cut_to_three_divided_by_karv": dict(
        name="Foo.Exes", size=250000, kb=100, karv=True,
        screen=lines("Foo.Exes") + " = Error :1008"),
    # Rebuilt onto a 1.44 MB floppy (A:) that fills up in the second piece.
    "full_disk": dict(
        name="BIG.DAT", size=1600 * 1024, kb=1024, args="A:\\", floppy=True,
        screen=lines("A:\\BIG.DAT", *pieces("BIG", 2)) + " = Error :1005"),
    # Divided by the program with --dos, a file whose name is its first
    # piece's: the program says to rebuild it into another folder, and there
    # the set rebuilds as it stands.
    "dos_names_exe_divided_by_karv": dict(
        name="SETUP.EXE", size=250000, kb=100, karv=True, dos=True, args="OUT\\", dirs=["OUT"],
        made=["OUT"] + pieces("SETUP", 3),
        karv_says=b"Under DOS rebuild this set into another folder (SETUP C:\\OUT\\): the file "
                  b"has its first piece's name.\n",
        screen=lines("OUT\\SETUP.EXE", *pieces("SETUP", 3)),
        output=("OUT/SETUP.EXE", None)),
    # A Japanese name divided with --dos: the header's name field holds its
    # Shift JIS form, so the pieces, the names the stub prints and the file
    # rebuilt under DOS are テスト.EXE ... and テスト.DAT in Shift JIS. Needs
    # a DOS that takes Shift JIS names (shift_jis): one that does not is
    # told by the shell refusing the first piece's name, and the case ends
    # skipped after checking the pieces the program wrote.
    "dos_names_shift_jis_divided_by_karv": dict(
        name=sjis("テスト.DAT"), long_name="テスト.dat", size=250000, kb=100, karv=True,
        dos=True, shift_jis=True, made=pieces(sjis("テスト"), 3),
        screen=lines(sjis("テスト.DAT"), *pieces(sjis("テスト"), 3)),
        output=(sjis("テスト.DAT"), None)),
    "exe_name_with_prefix": dict(
        name="SETUP.EXE", size=5000, kb=2, args="OUT\\", dirs=["OUT"],
        screen=lines("OUT\\SETUP.EXE", *pieces("SETUP", 3)),
        output=("OUT/SETUP.EXE", None)),
}

CONF = """[sdl]
output=surface
usescancodes=false
[render]
frameskip=0
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[autoexec]
mount c "{drive}"
{mounts}
c:
{before}{command} < {stdin} > SCREEN.TXT
if not errorlevel 1 echo ZERO> RC.TXT
exit
"""


def blank_floppy(path):
    """Writes an empty FAT12 1.44 MB floppy image."""
    boot = bytearray(512)
    boot[0:11] = b"\xEB\x3C\x90MSDOS5.0"
    # bytes per sector, sectors per cluster, reserved, FATs, root entries,
    # sectors, media, sectors per FAT, per track, heads, hidden, large count
    struct.pack_into("<HBHBHHBHHHII", boot, 11, 512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2, 0, 0)
    boot[38] = 0x29
    boot[39:62] = b"\x12\x34\x56\x78NO NAME    FAT12   "
    boot[510:512] = b"\x55\xAA"
    image = bytearray(2880 * 512)
    image[0:512] = boot
    for fat in range(2):
        offset = 512 * (1 + 9 * fat)
        image[offset:offset + 3] = b"\xF0\xFF\xFF"
    with open(path, "wb") as f:
        f.write(image)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def show(data):
    return repr(data)


def check_record(path, long_name, size):
    """The piece at path carries a valid extension record with long_name and
    the CRC-32 of its own data, checked with an independent CRC-32."""
    with open(path, "rb") as f:
        piece = f.read()
    record = piece[0x338:0x400]
    if record[:5] != b"KVX1\x01":
        return "%s: no extension record" % os.path.basename(path)
    length = record[5]
    name = long_name.encode("utf-8")
    if length != 20 + len(name) or record[15] != len(name) or record[16:16 + len(name)] != name:
        return "%s: record length or name wrong" % os.path.basename(path)
    if struct.unpack("<I", record[length - 4:length])[0] != zlib.crc32(record[:length - 4]):
        return "%s: record checksum wrong" % os.path.basename(path)
    size_high, data_crc = struct.unpack("<II", record[7:15])
    if size_high != size >> 32 or data_crc != zlib.crc32(piece[1024:]):
        return "%s: size high or data CRC wrong" % os.path.basename(path)
    # A stamp record may follow (mode and exact time; older sets have none); zeros after it.
    rest = record[length:]
    if len(rest) >= 24 and rest[:4] == b"KVS1":
        if struct.unpack("<I", rest[20:24])[0] != zlib.crc32(rest[:20]):
            return "%s: stamp record checksum wrong" % os.path.basename(path)
        mode, = struct.unpack("<I", rest[4:8])
        if mode > 0o7777:
            return "%s: stamp record mode wrong" % os.path.basename(path)
        rest = rest[24:]
        # Then a place record may follow (where the piece's data begins).
        if len(rest) >= 20 and rest[:4] == b"KVP1":
            if struct.unpack("<I", rest[16:20])[0] != zlib.crc32(rest[:16]) or any(rest[13:16]):
                return "%s: place record wrong" % os.path.basename(path)
            rest = rest[20:]
    if any(rest):
        return "%s: filler after the record is not zero" % os.path.basename(path)
    return None


SCREEN_LIMIT = 1 << 20


def run_guarded(argv, env, cwd, screen_path):
    """Runs DOSBox. A stub that never ends (a prompt that loops) fails the
    case instead of hanging it: DOSBox is stopped as soon as the screen
    output passes 1 MiB, far more than any case prints, or after 60
    seconds. Returns what DOSBox itself printed."""
    deadline = time.monotonic() + 60
    with open(os.path.join(cwd, "dosbox.log"), "w+b") as log:
        dos = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT)
        problem = None
        while problem is None:
            try:
                dos.wait(timeout=0.2)
                break
            except subprocess.TimeoutExpired:
                pass
            if os.path.exists(screen_path) and os.path.getsize(screen_path) > SCREEN_LIMIT:
                problem = "the stub wrote more than 1 MiB to the screen (a loop?)"
            elif time.monotonic() > deadline:
                problem = "DOSBox did not finish within 60 seconds"
        if problem:
            dos.kill()
            dos.wait()
            if os.path.exists(screen_path):
                os.truncate(screen_path, min(os.path.getsize(screen_path), 4096))
            fail(problem)
        log.seek(0)
        said = log.read().decode(errors="replace")
    if dos.returncode != 0:
        fail("DOSBox ended with %d:\n%s" % (dos.returncode, said))
    return said


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dosbox", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--karv", help="the program, for the cases it divides")
    parser.add_argument("case")
    opts = parser.parse_args()
    case = CASES.get(opts.case)
    if case is None:
        fail("unknown case " + opts.case)
    dosbox = shutil.which(opts.dosbox)
    if dosbox is None:
        fail("dosbox is not installed (" + opts.dosbox + ")")

    work = os.path.join(opts.work, opts.case)
    shutil.rmtree(work, ignore_errors=True)
    drive = os.path.join(work, "c")
    home = os.path.join(work, "home")
    os.makedirs(drive)
    os.makedirs(home)
    for d in case.get("dirs", []):
        os.makedirs(os.path.join(drive, *d.split("\\")))

    rng = random.Random(opts.case)
    data = bytes(rng.getrandbits(8) for _ in range(case["size"]))
    data_path = os.path.join(work, "data.bin")
    with open(data_path, "wb") as f:
        f.write(data)
    if case.get("karv"):
        if not opts.karv or not os.path.exists(opts.karv):
            fail("this case needs the built program (--karv %s)" % opts.karv)
        source_dir = os.path.join(work, "source")
        os.makedirs(source_dir)
        source = os.path.join(source_dir, case.get("long_name", case["name"]))
        shutil.copyfile(data_path, source)
        # 100-kilobyte pieces, no counter bar.
        option = "-%dB" % (case["kb"] // 100)
        stream = case.get("stream")
        argv = ([opts.karv, "-" if stream else source, drive, option]
                + (["--name=" + case["name"]] if stream else [])
                + (["--dos"] if case.get("dos") else []) + case.get("karv_args", []))
        with open(data_path, "rb") if stream else open(os.devnull, "rb") as given:
            divided = subprocess.run(argv, cwd=work, stdin=given, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, timeout=60)
        recovery = [a for a in case.get("karv_args", []) if a.startswith("--recovery=")]
        if recovery and not any(e.endswith(".R01") for e in os.listdir(drive)):
            fail("karv %s wrote no recovery piece" % recovery[0])
        if divided.returncode != 0:
            fail("karv ended with %d:\n%s" % (divided.returncode,
                                              divided.stdout.decode(errors="replace")))
        if case.get("karv_says") and not divided.stdout.endswith(case["karv_says"]):
            fail("karv's output does not end with %r:\n%r" % (case["karv_says"], divided.stdout))
    else:
        maker = [opts.maker, drive, case["name"], data_path, str(case["kb"])]
        if case.get("long_name"):
            maker.append(case["long_name"])
        subprocess.run(maker, check=True)

    # DOS names are upper case; the first piece is run as STEM.EXE.
    stem = case.get("renamed", case["name"].split(".")[0])
    made_stem = (case["long_name"] if case.get("karv") and case.get("long_name")
                 else case["name"]).split(".")[0]
    if case.get("made") and sorted(os.listdir(drive)) != sorted(case["made"]):
        fail("the program wrote %s, want %s" % (sorted(os.listdir(drive)), sorted(case["made"])))
    for entry in [] if case.get("dos") else os.listdir(drive):
        if entry.startswith(made_stem + "."):
            suffix = entry[len(made_stem) + 1:]
            target = dos_upper(stem) + "." + ("EXE" if suffix == "001" else suffix)
            os.rename(os.path.join(drive, entry), os.path.join(drive, target))
    for suffix in case.get("remove", []):
        os.remove(os.path.join(drive, dos_upper(stem) + "." + suffix))
    for suffix, size in case.get("truncate", {}).items():
        os.truncate(os.path.join(drive, dos_upper(stem) + "." + suffix), size)
    first_piece = os.path.join(drive, dos_upper(stem) + ".EXE")
    if case.get("long_name"):
        for entry in sorted(os.listdir(drive)):
            problem = check_record(os.path.join(drive, entry), case["long_name"], case["size"])
            if problem:
                fail(problem)
    with open(first_piece, "rb") as f:
        first_piece_bytes = f.read()
    before = set(os.listdir(drive))

    with open(os.path.join(drive, "KEYS.TXT"), "wb") as f:
        f.write(case.get("keys", b""))
    stdin = case.get("stdin", "KEYS.TXT")
    before_command = ""
    if case.get("console_keys"):
        # STUFF.COM puts the keys into the BIOS keyboard buffer (int 16h,
        # AH=05h), then the stub runs with its input on the console.
        code = b""
        for key in case["console_keys"]:
            scan = {0x0D: 0x1C, 0x20: 0x39}[key]
            code += b"\xB4\x05\xB9" + bytes([key, scan]) + b"\xCD\x16"
        with open(os.path.join(drive, "STUFF.COM"), "wb") as f:
            f.write(code + b"\xCD\x20")
        before_command = "STUFF.COM\n"
        stdin = "CON"
    command = dos_upper(stem) + ".EXE"
    if case.get("args"):
        command += " " + case["args"]
    mounts = ""
    if case.get("floppy"):
        image = os.path.join(work, "floppy.img")
        blank_floppy(image)
        mounts = 'imgmount a "%s" -t floppy' % image
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(CONF.format(drive=drive, command=command, mounts=mounts,
                            stdin=stdin, before=before_command))

    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               HOME=home)
    screen_path = os.path.join(drive, "SCREEN.TXT")
    output = run_guarded([dosbox, "-conf", conf, "-exit"], env, work, screen_path)

    screen_path = os.path.join(drive, "SCREEN.TXT")
    if not os.path.exists(screen_path):
        fail("no screen output; DOSBox said:\n" + output)
    with open(screen_path, "rb") as f:
        screen = f.read()
    if case.get("shift_jis") and screen.startswith(b"Illegal command: "):
        print("skipped %s: this DOSBox's DOS takes no Shift JIS names (%r)" % (opts.case, screen))
        sys.exit(77)
    expected_screen = raw(case["screen"])
    errors = []
    if screen != expected_screen:
        errors.append("screen\n  got:  %s\n  want: %s" % (show(screen), show(expected_screen)))
    # DOSBox creates the redirection target even when the condition fails.
    rc_path = os.path.join(drive, "RC.TXT")
    rc_text = open(rc_path, "rb").read() if os.path.exists(rc_path) else b""
    if not rc_text.startswith(b"ZERO"):
        errors.append("the stub ended with a nonzero exit code")
    with open(first_piece, "rb") as f:
        if f.read() != first_piece_bytes:
            errors.append("the first piece was changed")

    made = set(os.listdir(drive)) - before - {"KEYS.TXT", "STUFF.COM", "SCREEN.TXT", "RC.TXT"}
    output = case.get("output")
    if output is None:
        if made:
            errors.append("unexpected files: %s" % sorted(made))
    else:
        path, length = output
        want = data if length is None else data[:length]
        host = os.path.join(drive, *path.split("/"))
        if not os.path.exists(host):
            errors.append("no rebuilt file %s; new files: %s" % (path, sorted(made)))
        else:
            with open(host, "rb") as f:
                got = f.read()
            if got != want:
                errors.append("rebuilt file %s: %d bytes, want %d bytes%s" % (
                    path, len(got), len(want), "" if len(got) != len(want) else " (contents differ)"))
    if errors:
        fail("; ".join(errors))
    print("ok " + opts.case)


if __name__ == "__main__":
    main()
