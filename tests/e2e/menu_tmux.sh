#!/bin/bash
# Menu mode in a real terminal: tmux runs build/karv with no arguments in an
# 80x25 pane; keys go in with send-keys and the screen is read back with
# capture-pane. One session divides and combines through the browser, a
# second checks the UTF-8 screen.
. "$(dirname "$0")/e2e_lib.sh"
e2e_need tmux
e2e_setup "$@"

# expect_exit_0 WHAT DIR: karv, started in DIR, ended with exit code 0.
expect_exit_0() { expect_rc_file "$1" 0 "$2/.rc"; }

# start DIR LOCALE: karv with no arguments in DIR, drive A: being DIR.
start() {
  rm -f "$1/.rc"
  tmux_start menu \
    "cd '$1' && KARV_DRIVES='A=$1' LC_ALL=$2 '$KARV'; echo \$? > '$1/.rc'; sleep 600"
}

# --- divide, then combine, in one session ------------------------------
D="$WORK/d"
mkdir -p "$D/out" "$D/rebuilt"
head -c 256000 /dev/urandom >"$D/big.bin"
start "$D" C
wait_for "file divide&combine tool menu" "start" || exit 1
wait_for "Divide file  :File not selected."

# The browser lists: A: drive, this dir, out\, rebuilt\, big.bin.
keys 2 6
wait_for "Now directry    =A:\\" "file browser"
keys 6 6 6 Enter
wait_for 'Divide file  :A:\big.bin' "source chosen"
keys 2 6
wait_for "Directry, File  , select" "directory browser"
keys 6 Enter
wait_for 'Target  path :A:\out\' "target chosen"
# The host's arrow keys stand for 2 and 6 here.
keys Down Right
wait_for "Dividing size:100kbyte" "size set"
keys G
wait_for "Hit any key" "divide prompt"
on_screen "Deviding" || fail "divide: no 'Deviding' line"
on_screen 'File [A:\big.bin] divide complited' || fail "divide: no completion line"
for p in 001 002 003; do expect_file "divide" "$D/out/big.$p"; done
expect_no_file "divide: an extra piece" "$D/out/big.004"
expect_size "divide" "$D/out/big.001" $((1024 + 102400))

keys x
wait_for "Dividing size:100kbyte" "back to the menu"
on_screen 'Divide file  :A:\big.bin' || fail "menu: source not kept after divide"
# Up to the Command row, Combine, file sort by name so the pieces come in order.
keys Up 8 Up 6 F F F
wait_for "File sort  =FlName Up" "combine page"
wait_for "Combining    :A:\\big.bin"
keys 2 6
wait_for "Now directry    =A:\\" "file browser"
keys 6 Enter
wait_for 'Now directry    =A:\out' "file browser in out"
keys 6 6 Enter
wait_for 'Combining    :A:\out\big.001' "first piece chosen"
keys 2 6
wait_for "Directry, File  , select" "directory browser"
keys 6 6 Enter
wait_for 'Target path  :A:\rebuilt\' "combine target chosen"
keys g
wait_for "Hit any key" "combine prompt"
on_screen "Combining" || fail "combine: no 'Combining' line"
expect_same "combine: rebuilt file" "$D/big.bin" "$D/rebuilt/big.bin"
keys x
wait_for 'Combining    :A:\rebuilt\big.bin' "menu after combine"
keys q
expect_exit_0 "q" "$D"
on_screen "file divide&combine tool menu" || fail "q: the menu does not stay on the screen"

# --- Go without paths, then Esc ------------------------------------------
E="$WORK/e"
mkdir -p "$E/sub"
printf 'x' >"$E/f.txt"
start "$E" C
wait_for "file divide&combine tool menu" "second start" || exit 1

# The browser from the menu: its frame, the cursor in reverse video, a walk
# into sub\, and Esc giving nothing back with the start folder current again.
keys 2 6
wait_for "Now directry    =A:\\" "browser from the menu"
[[ "$(row 8)" == "  +---Now directry    =A:\\-"* ]] || fail "browser frame top: [$(row 8)]"
[[ "$(row 20)" == "  +---File  , select "* ]] || fail "browser frame bottom: [$(row 20)]"
reversed 9 'This dir' || fail "browser: This dir not in reverse video"
reversed 9 'sub\' && fail "browser: sub in reverse video"
keys 6
wait_for 'sub\           < DIR >' "cursor on sub"
reversed 9 'sub\' || fail "browser: sub not in reverse video after Right"
keys Enter
wait_for 'Now directry    =A:\sub' "walk into sub"
keys Escape
wait_gone "Now directry" "Esc ends the browser"
wait_for "Divide file  :File not selected." "Esc gives nothing back"
keys 6  # the menu's cursor stayed on the file row
wait_for "Now directry    =A:\\" "browser again"
[[ "$(row 8)" == "  +---Now directry    =A:\\-"* ]] || fail "start folder not current again: [$(row 8)]"
keys Escape
wait_gone "Now directry" "second Esc"
wait_for "Divide file  :File not selected." "second Esc"

keys G
wait_for "Select filename and path         L1984" "missing path box"
keys x
wait_for "Divide file  :File not selected." "menu after the box"
keys Escape
expect_exit_0 "Esc" "$E"

# --- Esc and q typed at once: the Esc leaves the browser, the q the menu ---
start "$E" C
wait_for "file divide&combine tool menu" "third start" || exit 1
keys 2 6
wait_for "Now directry    =A:\\" "browser for Esc q"
keys Escape q
expect_exit_0 "Esc q" "$E"

# --- Go's screens start at the top, as the DOS console's clear leaves it ---
start "$E" C
wait_for "file divide&combine tool menu" "fourth start" || exit 1
keys 6 6
wait_for "Command      :1.Divide  2.Combin  4.Shows Version" "version chosen"
keys g
wait_for "Include Program Version" "version screen"
[[ "$(row 2)" == "KARV  Version 1.38 "* ]] || fail "version screen: banner not on row 2: [$(row 2)]"
keys x
wait_for "file divide&combine tool menu" "menu after the version screen"
keys q
expect_exit_0 "after version" "$E"

# --- the UTF-8 screen ----------------------------------------------------
U="$WORK/u"
mkdir -p "$U"
start "$U" C.UTF-8
wait_for "file divide&combine tool menu" "UTF-8 start" || exit 1
# The menu's first clear scrolls the start line into the history.
screen_all | grep -qF "★メニューモード起動★" ||
  fail "UTF-8: the start line is not readable"
screen_all | grep -qF "KARV  Version 1.38 β    Feb 12 1996" ||
  fail "UTF-8: the banner's beta sign is not readable"
keys Q
expect_exit_0 "UTF-8 Q" "$U"

e2e_finish "menu"
