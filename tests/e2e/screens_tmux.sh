#!/bin/bash
# What a terminal shows: in tmux, the lines that the console writes over
# older ones (a TAB erasing to the next multiple of eight columns, as on the
# DOS console) under the C and a UTF-8 locale, and the menu in a window
# smaller than 80x25, after a resize, and after Ctrl-Z and fg.
. "$(dirname "$0")/e2e_lib.sh"
KARV=$(e2e_exe "${1:?path to karv}")
e2e_need tmux
e2e_setup
# tmux itself reads and prints the screen as UTF-8, whatever karv's locale.
export LC_ALL=C.UTF-8

# run_in DIR LOCALE ARGS...: karv ARGS in DIR in an 80x25 window; the exit
# code lands in DIR/.rc and the pane stays.
run_in() {
  local dir=$1 locale=$2
  shift 2
  rm -f "$dir/.rc"
  tmux_start s "cd '$dir' && KARV_DRIVES=\"\$DRIVES\" LC_ALL=$locale '$KARV' $*; echo \$? > '$dir/.rc'; sleep 600"
}

export DRIVES=""

# --- divide and combine: the completion line ends the screen alone ---------
for locale in C C.UTF-8; do
  for bar in "" B; do
    what="$locale${bar:+, no bar}"
    D="$WORK/run-$locale-$bar"
    mkdir -p "$D/out" "$D/back"
    head -c 1000000 /dev/urandom >"$D/movie.mp4"
    run_in "$D" "$locale" movie.mp4 out "-1$bar" || exit 1
    expect_rc_file "divide ($what)" 0 "$D/.rc"
    [ "$(last_row)" = "File [movie.mp4] divide complited" ] ||
      { fail "divide ($what): last line [$(last_row)]"; show_screen; }
    run_in "$D" "$locale" out/movie.001 back "-C$bar" || exit 1
    expect_rc_file "combine ($what)" 0 "$D/.rc"
    [ "$(last_row)" = "File[back/movie.mp4] is complited on combining." ] ||
      { fail "combine ($what): last line [$(last_row)]"; show_screen; }
    expect_same "combine ($what): the file" "$D/movie.mp4" "$D/back/movie.mp4"
  done
done

# --- a UTF-8 name under the C locale: the name passes as it is, and the
# terminal shows it as UTF-8, wide characters two columns each --------------
for bar in "" B; do
  what="C, UTF-8 name${bar:+, no bar}"
  N="$WORK/name-$bar"
  mkdir -p "$N/o"
  head -c 300000 /dev/urandom >"$N/あいうえおかき.b"
  run_in "$N" C あいうえおかき.b o "-1$bar" || exit 1
  expect_rc_file "divide ($what)" 0 "$N/.rc"
  [ "$(last_row)" = "File [あいうえおかき.b] divide complited" ] ||
    { fail "divide ($what): last line [$(last_row)]"; show_screen; }
done

# --- the change-media prompt on a removable drive that fills --------------
for locale in C C.UTF-8; do
  for bar in "" B; do
    what="$locale${bar:+, no bar}"
    M="$WORK/media-$locale-$bar"
    mkdir -p "$M/stick" "$M/away"
    head -c 300000 /dev/urandom >"$M/src.bin"
    export DRIVES="B=$M/stick,removable,size=200"
    run_in "$M" "$locale" src.bin B: ${bar:+-$bar} || exit 1
    wait_for "Restart[Return], Abort[Space]" "media prompt ($what)" || continue
    expect_line_alone "media prompt ($what)" "No free area. Change media."
    mv "$M/stick/"* "$M/away/"
    keys Enter
    expect_rc_file "media ($what)" 0 "$M/.rc"
    # Without the bar the prompt's second line stays below while the run goes
    # on, as on DOS; the end of the run clears it (leftovers_tmux.sh).
    wait_for "File [src.bin] divide complited" "media ($what)" &&
      expect_line_alone "media ($what): completion" "File [src.bin] divide complited"
  done
done
export DRIVES=""

# --- the menu in a 60x20 window, then 80x25 ------------------------------
S="$WORK/small"
mkdir -p "$S"
tmux_start_sized 60 20 s "cd '$S' && KARV_DRIVES='A=$S' LC_ALL=C '$KARV'; echo \$? > '$S/.rc'; sleep 600" || exit 1
NOTICE="karv needs a terminal of 80x25; this one is 60x20."
wait_for "$NOTICE" "60x20 notice"
[ "$(last_row)" = "$NOTICE" ] || fail "60x20: the notice is not alone: [$(last_row)]"
[ "$(screen | grep -cv '^$')" = 1 ] || { fail "60x20: more than the notice shows"; show_screen; }
keys 6 6 g   # dropped: they must not change the command nor run anything
T resize-window -t s -x 70 -y 22
wait_for "karv needs a terminal of 80x25; this one is 70x22." "notice after a resize"
T resize-window -t s -x 80 -y 25
wait_for "file divide&combine tool menu" "menu after the resize to 80x25"
wait_for "G : Go              Esc , Q : Return to system" "menu's last row"
MENU_ROWS=$(screen)
[ "$(printf '%s\n' "$MENU_ROWS" | sed -n 2p)" = "      ====  KARV  Version 1.38   file divide&combine tool menu  ====" ] ||
  fail "menu: title row [$(printf '%s\n' "$MENU_ROWS" | sed -n 2p)]"
printf '%s\n' "$MENU_ROWS" | grep -qF "Command      :1.Divide  2.Combin" || fail "menu: Command row"
printf '%s\n' "$MENU_ROWS" | grep -qF "Divide file  :File not selected." || fail "menu: divide page"
printf '%s\n' "$MENU_ROWS" | grep -qF "$NOTICE" && fail "menu: the notice is still there"
# The keys typed at the notice did nothing: Divide is still the command.
printf '%s\n' "$MENU_ROWS" | grep -qF "Divide file  :" || fail "menu: a key at the notice acted"
# A larger window keeps the menu in its top left.
T resize-window -t s -x 100 -y 30
sleep 0.3
wait_for "file divide&combine tool menu" "menu in 100x30"
[ "$(screen | sed -n 2p)" = "      ====  KARV  Version 1.38   file divide&combine tool menu  ====" ] ||
  fail "100x30: title row [$(screen | sed -n 2p)]"
keys q
expect_rc_file "menu: after q" 0 "$S/.rc"

# --- Esc at the notice ends the run --------------------------------------
tmux_start_sized 60 20 s "cd '$S' && rm -f .rc && KARV_DRIVES='A=$S' LC_ALL=C '$KARV'; echo \$? > '$S/.rc'; sleep 600" || exit 1
rm -f "$S/.rc"
wait_for "$NOTICE" "notice for Esc"
keys Escape
expect_rc_file "Esc at the notice" 0 "$S/.rc"

# --- Ctrl-Z and fg: the menu and the browser drawn again whole -------------
Z="$WORK/stop"
mkdir -p "$Z/sub"
tmux_start s "cd '$Z' && PS1='$ ' bash --norc --noprofile -i" || exit 1
wait_for '$' "shell prompt"
# karv alone on its line: a stop would let the shell go on with the rest.
keys "KARV_DRIVES='A=$Z' LC_ALL=C.UTF-8 '$KARV'" Enter
wait_for "file divide&combine tool menu" "menu before Ctrl-Z"
wait_for "G : Go              Esc , Q : Return to system"
BEFORE=$(screen)
keys C-z
wait_for "Stopped" "Ctrl-Z stops karv"
keys "fg" Enter
wait_screen "$BEFORE" "fg: the menu drawn again whole"
# In the browser: its frame over the menu, drawn again after a stop.
keys 2 6
wait_for "Now directry    =A:\\" "browser"
wait_for "This dir       < DIR >"
BEFORE=$(screen)
keys C-z
wait_for "Stopped" "Ctrl-Z in the browser"
keys "fg" Enter
wait_screen "$BEFORE" "fg: the browser drawn again whole"
# A resize in the browser draws it again, the keys still work afterwards.
T resize-window -t s -x 60 -y 20
wait_for "karv needs a terminal of 80x25; this one is 60x20." "notice in the browser"
T resize-window -t s -x 80 -y 25
wait_screen "$BEFORE" "resize: the browser drawn again whole"
# The make-directory line over the browser: the browser, the dialog and the
# line typed so far come back after a stop, and typing goes on.
keys m
wait_for "==Make directry   ==" "make-directory dialog"
keys -l "new"
wait_for "Input directry name" "make-directory line"
wait_until "$E2E_WAIT" on_screen "| new " || fail "make-directory: the typed text did not show"
BEFORE=$(screen)
keys C-z
wait_for "Stopped" "Ctrl-Z at the make-directory line"
keys "fg" Enter
wait_screen "$BEFORE" "fg: the browser and the make-directory line drawn again whole"
keys -l "dir"
keys Enter
wait_for "newdir\\" "the folder made, listed"
[ -d "$Z/newdir" ] || fail "make-directory after fg: no folder newdir"
keys Escape
wait_for "Divide file  :File not selected." "Esc leaves the browser"
keys q
wait_until "$E2E_WAIT" on_screen_line '$'   # the shell's prompt again
keys "echo \$? > .rc" Enter
expect_rc_file "stop: after q" 0 "$Z/.rc"

e2e_finish "screens"
