#!/bin/bash
# End-to-end tests of the directory browser in a real terminal: wq4_demo runs
# the browser under tmux at 80x25; keys are sent as a user types them and the
# screen is read back, escape sequences included.
set -u
DEMO=$(realpath "${1:?path to wq4_demo}")
command -v tmux >/dev/null || { echo "tmux is missing: skipped"; exit 77; }
WORK=$(mktemp -d)
TMUX_TAG=wq4
. "$(dirname "$0")/tmux_lib.sh"
S=browser
cleanup() {
  tmux_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

ROOT="$WORK/root"
mkdir -p "$ROOT/DATA" "$ROOT/SUB"
printf 'x' > "$ROOT/DATA/X.DAT"
head -c 1234567 /dev/zero > "$ROOT/BIG.LZH"
printf 'small' > "$ROOT/SMALL.TXT"

# start MODE: runs the browser from drive A:'s root, waits for the panel.
start() {
  tmux_start "$S" \
    "cd '$ROOT' && LC_ALL=C KARV_DRIVES='A=$ROOT' '$DEMO' $1; echo EXIT=\$?; sleep 600"
  wait_for 'Now directry    =A:\'
}
screen() { T capture-pane -p -t "$S"; }
screen_e() { T capture-pane -p -e -t "$S"; }
keys() { T send-keys -t "$S" "$@"; }
# reversed ROW TEXT: TEXT stands on screen row ROW in reverse video.
reversed() { screen_e | sed -n "${1}p" | grep -qP "\x1b\[7m(\x1b\[[0-9;]*m)*\Q$2\E"; }
# wait_for TEXT: polls the screen until a line holds TEXT (a fixed string).
wait_for() {
  for _ in $(seq 1 600); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "screen never showed [$1]"
  screen | sed 's/^/  | /'
  return 1
}
# wait_gone TEXT: polls the screen until no line holds TEXT.
wait_gone() {
  for _ in $(seq 1 600); do
    if ! screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "screen still shows [$1]"
  return 1
}
row() { screen | sed -n "${1}p"; }

# --- the frame, the title and the cursor -----------------------------------
start 0x1B27
TOP=$(row 8)
[[ "$TOP" == "  +---Now directry    =A:\\"* ]] || fail "top border: [$TOP]"
[[ "$TOP" == *"01/01"* ]] || fail "page indicator: [$TOP]"
for r in $(seq 9 19); do
  line=$(row "$r")
  [[ "${line:2:1}" == "|" && "${line:57:1}" == "|" ]] || fail "side bars on row $r: [$line]"
done
BOTTOM=$(row 20)
[[ "$BOTTOM" == "  +---File  , select "*"5---+" ]] || fail "bottom border: [$BOTTOM]"
# A drive row is 14 columns with its letter; the next cell covers its last one.
CELLS=$(row 9)
[[ "$CELLS" == "  | A:HD SCSI0 ??This dir"*"DATA\\"*"SUB\\"*"|" ]] || fail "first row of cells: [$CELLS]"
[[ "$(row 10)" == "  | BIG.LZH      SMALL.TXT"* ]] || fail "second row of cells: [$(row 10)]"
DETAIL=$(row 19)
[[ "$DETAIL" == "  | This dir       < DIR >     80/00/00 00:00:00  -D----"* ]] || fail "detail line: [$DETAIL]"
# The cursor entry is in reverse video, the others are not.
reversed 9 'This dir' || fail "This dir not in reverse video"
reversed 9 'DATA' && fail "DATA in reverse video"
# Arrow keys move the cursor: Right twice onto SUB\.
keys Right Right
wait_for 'SUB\           < DIR >'
reversed 9 'SUB\' || fail "SUB not in reverse video"
reversed 9 'This dir' && fail "This dir still in reverse video"
# Right again onto BIG.LZH: its size and attributes on the detail line.
keys Right
wait_for 'BIG.LZH         1,234,567'
keys Escape
wait_for 'EXIT=0'
screen | grep -qF 'RESULT=NONE' || fail "Esc returned something"
screen | grep -qF 'CWD=[A:\]' || fail "Esc: start directory not current"

# --- walking in with Space and Enter, choosing a file ----------------------
start 0x1B27
keys Right Space
wait_for 'Now directry    =A:\DATA'
[[ "$(row 9)" == *"Upper dir"*"X.DAT"* ]] || fail "DATA listing: [$(row 9)]"
keys Right Enter            # Enter on the upper directory walks back up
wait_for 'Now directry    =A:\-'
keys Right Enter            # and Enter on DATA\ opens it in file mode
wait_for 'Now directry    =A:\DATA'
keys Right Right Enter      # X.DAT
wait_for 'EXIT=0'
screen | grep -qF 'RESULT=[A:\DATA\X.DAT]' || fail "chosen file: $(screen | grep RESULT)"
screen | grep -qF 'CWD=[A:\]' || fail "after a choice the start directory is current"

# --- Esc after walking returns nothing, start directory current again -----
start 0x1B27
keys Right Space
wait_for 'Now directry    =A:\DATA'
keys Escape
wait_for 'EXIT=0'
screen | grep -qF 'RESULT=NONE' || fail "Esc after walking returned something"
screen | grep -qF 'CWD=[A:\]' || fail "Esc after walking: start directory not restored"

# --- directory mode: title and a directory chosen with Enter ---------------
start 0x1B10
[[ "$(row 20)" == "  +---Directry, File  , select "* ]] || fail "directory-mode title: [$(row 20)]"
keys Right Enter
wait_for 'EXIT=0'
screen | grep -qF 'RESULT=[A:\DATA]' || fail "chosen directory: $(screen | grep RESULT)"

# --- help box, make directory, file in directory mode ----------------------
start 0x1B10
keys F1
wait_for '==  Key operation =='
keys Space
wait_gone '==  Key operation =='
# F1 as the Linux console and as VT220 terminals send it.
for f1 in $'\e[[A' $'\e[11~'; do
  keys -l "$f1"
  wait_for '==  Key operation ==' || fail "F1 sent as ${f1#?} not taken"
  keys Space
  wait_gone '==  Key operation =='
done
wait_for 'This dir'
keys m
wait_for '==Make directry   =='
keys -l 'NEWDIR'
keys Enter
wait_for 'NEWDIR\'
[[ -d "$ROOT/NEWDIR" ]] || fail "NEWDIR not made"
# Cursor keys on the line are no characters of the name.
keys m
wait_for '==Make directry   =='
keys -l 'AB'
keys Left Up
keys -l 'C'
keys Enter
wait_for 'ABC\'
[[ -d "$ROOT/ABC" ]] || fail "ABC not made: $(ls "$ROOT")"
keys Escape
wait_for 'EXIT=0'
rmdir "$ROOT/NEWDIR" "$ROOT/ABC"

if [[ $FAILS -ne 0 ]]; then
  echo "$FAILS browser end-to-end check(s) failed"
  exit 1
fi
echo "browser end-to-end checks passed"
