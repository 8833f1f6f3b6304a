#!/bin/bash
# What a terminal keeps of lines written over: in tmux, no piece of an
# answered media prompt stays on the screen after the line printed over it
# (the set test's shorter piece lines), after a divide's last media prompt
# (the shell's prompt on a clean line), nor of the menu or the browser after
# Ctrl-C (the interrupted line alone on a cleared screen).
. "$(dirname "$0")/e2e_lib.sh"
KARV=$(e2e_exe "${1:?path to karv}")
e2e_need tmux
e2e_setup
# tmux itself reads and prints the screen as UTF-8, whatever karv's locale.
export LC_ALL=C.UTF-8

# run_in DIR ARGS...: karv ARGS in DIR (KARV_DRIVES from $DRIVES) in an 80x25
# window; the exit code lands in DIR/.rc and the pane stays.
run_in() {
  local dir=$1
  shift
  rm -f "$dir/.rc"
  tmux_start s "cd '$dir' && KARV_DRIVES=\"\$DRIVES\" LC_ALL=C '$KARV' $*; echo \$? > '$dir/.rc'; sleep 600"
}

# swap_to DIR PIECE: the medium in DIR/stick now holds DIR/pieces/PIECE alone.
swap_to() { rm -f "$1/stick/"*; cp "$1/pieces/$2" "$1/stick/"; }

# no_leftover WHAT TEXT: no screen line holds TEXT.
no_leftover() { ! on_screen "$2" || { fail "$1: '$2' left on the screen"; show_screen; }; }

# --- the set test on a removable drive: each piece's line alone ------------
for recovery in "" 1; do
  what="set test${recovery:+ with a recovery piece}"
  M="$WORK/test-$recovery"
  mkdir -p "$M/pieces" "$M/stick"
  head -c 250000 /dev/urandom >"$M/s7m.bin"
  (cd "$M" && LC_ALL=C "$KARV" s7m.bin pieces -D1B ${recovery:+--recovery=$recovery} </dev/null >/dev/null) ||
    fail "$what: making the set"
  swap_to "$M" s7m.001
  export DRIVES="B=$M/stick,removable"
  run_in "$M" --test B:s7m.001 || exit 1
  for n in 002 003; do
    wait_for "There is no combining source file. 'B:s7m.$n'" "$what: prompt for $n" || break
    wait_for "Restart[Return]" "$what: prompt for $n"
    swap_to "$M" "s7m.$n"
    keys Enter
    wait_for "B:s7m.$n  piece" "$what: piece $n tested" || break
  done
  if [ -n "$recovery" ]; then
    wait_for "There is no combining source file. 'B:s7m.R01'" "$what: prompt for R01"
    swap_to "$M" s7m.R01
    keys Enter
  fi
  expect_rc_file "$what" 0 "$M/.rc"
  expect_line_alone "$what: piece 2" "B:s7m.002  piece 2  102400 bytes  ok"
  expect_line_alone "$what: piece 3" "B:s7m.003  piece 999  45200 bytes  ok"
  no_leftover "$what" "s7m.002'"
  no_leftover "$what" "s7m.003'"
  no_leftover "$what" "Restart[Return]"
done
export DRIVES=""

# shell_in DIR: an 80x25 session running bash in DIR, its prompt "$ ".
shell_in() {
  tmux_start s "cd '$1' && PS1='$ ' bash --norc --noprofile -i" || return 1
  wait_until "$E2E_WAIT" on_screen_line '$' || { fail "no shell prompt"; return 1; }
}

# --- a divide's last media prompt: the shell's prompt on a clean line ------
for bar in "" B; do
  what="divide${bar:+, no bar}"
  D="$WORK/divide-$bar"
  mkdir -p "$D/stick" "$D/away"
  head -c 300000 /dev/urandom >"$D/src.bin"
  shell_in "$D" || continue
  keys "KARV_DRIVES='B=$D/stick,removable,size=200' LC_ALL=C '$KARV' src.bin B: ${bar:+-$bar}; echo \$? > .rc" Enter
  wait_for "Restart[Return], Abort[Space]" "$what: media prompt" || continue
  mv "$D/stick/"* "$D/away/"
  keys Enter
  expect_rc_file "$what" 0 "$D/.rc"
  wait_until "$E2E_WAIT" on_screen_line '$' || fail "$what: no shell prompt alone on its line"
  rows=$(screen | sed 's/[[:space:]]*$//' | grep -v '^$')
  [ "$(printf '%s\n' "$rows" | tail -n 2)" = $'File [src.bin] divide complited\n$' ] ||
    { fail "$what: the run does not end in the completion line and the prompt"; show_screen; }
  no_leftover "$what" "Abort[Space]"
done

# --- Ctrl-C over the menu and the browser: the interrupted line alone ------
for where in menu browser; do
  C="$WORK/interrupt-$where"
  mkdir -p "$C"
  shell_in "$C" || continue
  keys "KARV_DRIVES='A=$C' LC_ALL=C '$KARV'; echo \$? > .rc" Enter
  wait_for "G : Go              Esc , Q : Return to system" "$where: menu" || continue
  if [ "$where" = browser ]; then
    keys 2 6
    wait_for "This dir       < DIR >" "browser" || continue
  fi
  keys C-c
  expect_rc_file "$where: Ctrl-C" 1 "$C/.rc"
  wait_until "$E2E_WAIT" on_screen_line '$' || fail "$where: no shell prompt after Ctrl-C"
  [ "$(screen | sed 's/[[:space:]]*$//' | grep -v '^$')" = $'karv: interrupted\n$' ] ||
    { fail "$where: the screen holds more than the interrupted line and the prompt"; show_screen; }
done

# --- Ctrl-C in a command-line run: its lines stay, the line below it goes --
I="$WORK/interrupt-run"
mkdir -p "$I/out"
head -c 300000 /dev/urandom >"$I/big.bin"
echo old >"$I/out/big.001"
shell_in "$I" || exit 1
keys "LC_ALL=C '$KARV' big.bin out -1; echo \$? > .rc" Enter
wait_for "Overwrite(Y)/Abort(A)" "command line: overwrite question"
keys C-c
expect_rc_file "command line: Ctrl-C" 1 "$I/.rc"
wait_until "$E2E_WAIT" on_screen_line '$' || fail "command line: no shell prompt after Ctrl-C"
on_screen "Dividing" || { fail "command line: the run's lines are gone"; show_screen; }
[ "$(screen | sed 's/[[:space:]]*$//' | grep -v '^$' | tail -n 3)" = \
  $'Overwrite(Y)/Abort(A)  :\nkarv: interrupted\n$' ] ||
  { fail "command line: the run does not end in its question, the interrupted line and the prompt"; show_screen; }

e2e_finish "leftovers"
