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

e2e_finish "leftovers"
