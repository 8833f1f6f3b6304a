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

show() { screen | sed 's/^/    | /'; }

# wait_file FILE: waits until FILE is there and not empty; false after $E2E_WAIT s
# (the caller says what failed).
wait_file() { wait_until "$E2E_WAIT" test -s "$1"; }

# start_sized COLUMNS ROWS COMMAND: like tmux_start, in a window of that size.
start_sized() {
  local columns=$1 rows=$2 command=$3 try
  T kill-server 2>/dev/null
  TMUX_SESSION=s
  if [ "$TMUX_RUN" = 0 ]; then e2e_on_exit 'tmux_stop; sleep 0.3'; fi
  for try in 1 2 3; do
    TMUX_RUN=$((TMUX_RUN + 1))
    TMUX_SOCK="karv-e2e-$$-$TMUX_RUN"
    T new-session -d -s s -x "$columns" -y "$rows" "$command" && return 0
    sleep 0.2
  done
  fail "tmux: could not start session s"
  return 1
}

# run_in DIR LOCALE ARGS...: karv ARGS in DIR in an 80x25 window; the exit
# code lands in DIR/.rc and the pane stays.
run_in() {
  local dir=$1 locale=$2
  shift 2
  rm -f "$dir/.rc"
  tmux_start s "cd '$dir' && KARV_DRIVES=\"\$DRIVES\" LC_ALL=$locale '$KARV' $*; echo \$? > '$dir/.rc'; sleep 600"
}

# last_line: the screen's last line that is not blank, trailing blanks dropped.
last_line() { screen | sed 's/[[:space:]]*$//' | grep -v '^$' | tail -n 1; }

# expect_line_alone WHAT TEXT: a screen line begins with TEXT, and nothing
# but blanks follows it there.
expect_line_alone() {
  local line
  line=$(screen | grep -F -- "$2" | head -n 1)
  [ "$(printf '%s' "$line" | sed 's/[[:space:]]*$//')" = "$2" ] ||
    { fail "$1: the line reads [$line]"; show; }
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
    wait_file "$D/.rc" || fail "divide ($what): no exit"
    [ "$(cat "$D/.rc" 2>/dev/null)" = 0 ] || fail "divide ($what): exit code $(cat "$D/.rc")"
    [ "$(last_line)" = "File [movie.mp4] divide complited" ] ||
      { fail "divide ($what): last line [$(last_line)]"; show; }
    run_in "$D" "$locale" out/movie.001 back "-C$bar" || exit 1
    wait_file "$D/.rc" || fail "combine ($what): no exit"
    [ "$(cat "$D/.rc" 2>/dev/null)" = 0 ] || fail "combine ($what): exit code $(cat "$D/.rc")"
    [ "$(last_line)" = "File[back/movie.mp4] is complited on combining." ] ||
      { fail "combine ($what): last line [$(last_line)]"; show; }
    cmp -s "$D/movie.mp4" "$D/back/movie.mp4" || fail "combine ($what): file differs"
  done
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
    wait_file "$M/.rc" || fail "media ($what): no exit"
    [ "$(cat "$M/.rc" 2>/dev/null)" = 0 ] || fail "media ($what): exit code $(cat "$M/.rc")"
    # Without the bar the prompt's second line stays below, as on DOS.
    wait_for "File [src.bin] divide complited" "media ($what)" &&
      expect_line_alone "media ($what): completion" "File [src.bin] divide complited"
  done
done
export DRIVES=""

# --- the menu in a 60x20 window, then 80x25 ------------------------------
S="$WORK/small"
mkdir -p "$S"
start_sized 60 20 "cd '$S' && KARV_DRIVES='A=$S' LC_ALL=C '$KARV'; echo \$? > '$S/.rc'; sleep 600" || exit 1
NOTICE="karv needs a terminal of 80x25; this one is 60x20."
wait_for "$NOTICE" "60x20 notice"
[ "$(last_line)" = "$NOTICE" ] || fail "60x20: the notice is not alone: [$(last_line)]"
[ "$(screen | grep -cv '^$')" = 1 ] || { fail "60x20: more than the notice shows"; show; }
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
wait_file "$S/.rc" || fail "menu: no exit after q"
[ "$(cat "$S/.rc" 2>/dev/null)" = 0 ] || fail "menu: exit code $(cat "$S/.rc")"

# --- Esc at the notice ends the run --------------------------------------
start_sized 60 20 "cd '$S' && rm -f .rc && KARV_DRIVES='A=$S' LC_ALL=C '$KARV'; echo \$? > '$S/.rc'; sleep 600" || exit 1
rm -f "$S/.rc"
wait_for "$NOTICE" "notice for Esc"
keys Escape
wait_file "$S/.rc" || fail "Esc at the notice: no exit"
[ "$(cat "$S/.rc" 2>/dev/null)" = 0 ] || fail "Esc at the notice: exit code $(cat "$S/.rc")"

# --- Ctrl-Z and fg: the menu and the browser drawn again whole -------------
Z="$WORK/stop"
mkdir -p "$Z/sub"
start_sized 80 25 "cd '$Z' && PS1='$ ' bash --norc --noprofile -i" || exit 1
wait_for '$' "shell prompt"
# karv alone on its line: a stop would let the shell go on with the rest.
keys "KARV_DRIVES='A=$Z' LC_ALL=C.UTF-8 '$KARV'" Enter
wait_for "file divide&combine tool menu" "menu before Ctrl-Z"
wait_for "G : Go              Esc , Q : Return to system"
BEFORE=$(screen)
keys C-z
wait_for "Stopped" "Ctrl-Z stops karv"
keys "fg" Enter
for i in $(seq 600); do [ "$(screen)" = "$BEFORE" ] && break; sleep 0.05; done
[ "$(screen)" = "$BEFORE" ] || { fail "fg: the menu is not drawn again whole"; show; }
# In the browser: its frame over the menu, drawn again after a stop.
keys 2 6
wait_for "Now directry    =A:\\" "browser"
wait_for "This dir       < DIR >"
BEFORE=$(screen)
keys C-z
wait_for "Stopped" "Ctrl-Z in the browser"
keys "fg" Enter
for i in $(seq 600); do [ "$(screen)" = "$BEFORE" ] && break; sleep 0.05; done
[ "$(screen)" = "$BEFORE" ] || { fail "fg: the browser is not drawn again whole"; show; }
# A resize in the browser draws it again, the keys still work afterwards.
T resize-window -t s -x 60 -y 20
wait_for "karv needs a terminal of 80x25; this one is 60x20." "notice in the browser"
T resize-window -t s -x 80 -y 25
for i in $(seq 600); do [ "$(screen)" = "$BEFORE" ] && break; sleep 0.05; done
[ "$(screen)" = "$BEFORE" ] || { fail "resize: the browser is not drawn again whole"; show; }
keys Escape
wait_for "Divide file  :File not selected." "Esc leaves the browser"
keys q
for i in $(seq 600); do screen | grep -qx '\$' && break; sleep 0.05; done
keys "echo \$? > .rc" Enter
wait_file "$Z/.rc" || fail "stop: no exit after q"
[ "$(cat "$Z/.rc" 2>/dev/null)" = 0 ] || fail "stop: exit code $(cat "$Z/.rc")"

e2e_finish "screens"
