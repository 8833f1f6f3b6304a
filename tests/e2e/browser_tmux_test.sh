#!/bin/bash
# End-to-end tests of the directory browser in a real terminal: wq4_demo runs
# the browser under tmux at 80x25; keys are sent as a user types them and the
# screen is read back, escape sequences included.
. "$(dirname "$0")/e2e_lib.sh"
e2e_need tmux
DEMO=$(e2e_exe "${1:-}") || exit 1
e2e_setup

ROOT="$WORK/root"
mkdir -p "$ROOT/DATA" "$ROOT/SUB"
printf 'x' > "$ROOT/DATA/X.DAT"
head -c 1234567 /dev/zero > "$ROOT/BIG.LZH"
printf 'small' > "$ROOT/SMALL.TXT"

# start MODE: runs the browser from drive A:'s root, waits for the panel.
start() {
  tmux_start browser \
    "cd '$ROOT' && LC_ALL=C KARV_DRIVES='A=$ROOT' '$DEMO' $1; echo EXIT=\$?; sleep 600"
  wait_for 'Now directry    =A:\'
}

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
on_screen 'RESULT=NONE' || fail "Esc returned something"
on_screen 'CWD=[A:\]' || fail "Esc: start directory not current"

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
on_screen 'RESULT=[A:\DATA\X.DAT]' || fail "chosen file: $(screen | grep RESULT)"
on_screen 'CWD=[A:\]' || fail "after a choice the start directory is current"

# --- Esc after walking returns nothing, start directory current again -----
start 0x1B27
keys Right Space
wait_for 'Now directry    =A:\DATA'
keys Escape
wait_for 'EXIT=0'
on_screen 'RESULT=NONE' || fail "Esc after walking returned something"
on_screen 'CWD=[A:\]' || fail "Esc after walking: start directory not restored"

# --- directory mode: title and a directory chosen with Enter ---------------
start 0x1B10
[[ "$(row 20)" == "  +---Directry, File  , select "* ]] || fail "directory-mode title: [$(row 20)]"
keys Right Enter
wait_for 'EXIT=0'
on_screen 'RESULT=[A:\DATA]' || fail "chosen directory: $(screen | grep RESULT)"

# --- help box, make directory, file in directory mode ----------------------
start 0x1B10
keys F1
wait_for '==  Key operation =='
keys Space
wait_gone '==  Key operation =='
# F1 as the Linux console and as VT220 terminals send it.
for f1 in $'\e[[A' $'\e[11~'; do
  keys -l "$f1"
  wait_for '==  Key operation ==' "F1 sent as ${f1#?}"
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

e2e_finish "browser"
