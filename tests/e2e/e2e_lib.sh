# Shared helpers of the shell end-to-end tests. Source it, then call
# e2e_setup; end the script with e2e_finish.
#
#   . "$(dirname "$0")/e2e_lib.sh"
#   e2e_setup "$@"                       # KARV=$1, a fresh work folder as cwd
#   run_karv -k y big.bin out -1B        # keys on stdin, stdout in $OUT, RC
#   expect_rc "overwrite" 0
#   expect_tail "overwrite" "$OUT" $'divide complited\t\t\t\t\t\n'
#   e2e_finish "divide"
#
# Texts given to the helpers are the bytes themselves: write control bytes
# with $'...' ($'\t', $'\r', $'\x83\xc0'). Only patch takes printf escapes,
# since a shell string cannot hold a NUL byte. Failures are counted, not
# fatal: a script runs to its end and reports every failed check.
# Terminal tests run karv in tmux: every session gets a tmux server and a
# socket of its own (tmux_start), because a new session on a socket whose
# server is still shutting down can fail with "server exited unexpectedly".
set -u
unset TMUX
FAILS=0
E2E_CLEANUP=()
E2E_WAIT=${E2E_WAIT:-60}
# The first line of every run, as the C locale prints it.
BANNER=$'\nKARV  Version 1.38 \x83\xc0    Feb 12 1996\n'
# The folders that e2e_tempdir made (a file, since it runs in $(...)).
E2E_TEMPS=$(mktemp "${TMPDIR:-/tmp}/karv-e2e-temps.XXXXXX") || exit 1
trap e2e_cleanup EXIT

# --- the run: setup, cleanup, skip, finish ---------------------------------

# e2e_setup [PROGRAM]: KARV=PROGRAM's full path, WORK=a fresh folder (the cwd), C locale, no KARV_DRIVES, cleanup at exit.
e2e_setup() {
  if [ $# -gt 0 ]; then
    KARV=$(e2e_exe "$1") || exit 1
  fi
  WORK=$(e2e_tempdir) || exit 1
  # The checks' own files stay out of the folder under test.
  E2E_SCRATCH=$(e2e_tempdir) || exit 1
  cd "$WORK" || exit 1
  export LC_ALL=C
  unset KARV_DRIVES
  OUT="$WORK/out.bin"
  ERR="$WORK/err.txt"
}

# e2e_exe PATH: prints PATH's full path; exit 1 with a clear line if it is no executable.
e2e_exe() {
  [ -n "${1:-}" ] && [ -x "$1" ] || { echo "usage: $0 PROGRAM (not an executable: '${1:-}')" >&2; return 1; }
  realpath "$1"
}

# e2e_tempdir: prints a fresh temporary folder that is removed at exit.
e2e_tempdir() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/karv-e2e.XXXXXX") || return 1
  echo "$dir" >>"$E2E_TEMPS"
  echo "$dir"
}

# e2e_on_exit COMMAND: runs COMMAND (eval'd) at exit, before the temporary folders go.
e2e_on_exit() { E2E_CLEANUP+=("$1"); }

# e2e_cleanup: the EXIT trap; runs the e2e_on_exit commands, then removes the folders (retried once, for late writers).
e2e_cleanup() {
  local command dir
  for command in "${E2E_CLEANUP[@]+"${E2E_CLEANUP[@]}"}"; do eval "$command"; done
  cd / || true
  [ -f "$E2E_TEMPS" ] || return 0
  while read -r dir; do
    rm -rf "$dir" 2>/dev/null || { sleep 1; rm -rf "$dir"; }
  done <"$E2E_TEMPS"
  rm -f "$E2E_TEMPS"
}

# e2e_skip MESSAGE: prints "SKIP: MESSAGE" and exits 77 (CTest's SKIP_RETURN_CODE).
e2e_skip() { echo "SKIP: $*"; exit 77; }

# e2e_need COMMAND...: skips the script unless every COMMAND is installed.
e2e_need() {
  local c
  for c in "$@"; do command -v "$c" >/dev/null || e2e_skip "$c not installed"; done
}

# e2e_fatal MESSAGE: counts the failure and ends the script now (for a step the rest depends on).
e2e_fatal() { fail "$@"; e2e_finish; }

# e2e_finish [WHAT]: exits 1 after "N failure(s)" when a check failed, else 0 after "WHAT: all passed".
e2e_finish() {
  if [ "$FAILS" -ne 0 ]; then
    echo "${1:+$1: }$FAILS failure(s)"
    exit 1
  fi
  echo "${1:+$1: }all passed"
  exit 0
}

# --- running karv ----------------------------------------------------------

# run_karv [-k KEYS] [-m] ARGS...: $KARV ARGS with KEYS piped on stdin (else /dev/null); stdout in $OUT (stderr too with -m, else in $ERR); exit code in RC.
run_karv() {
  local keys="" piped=0 merge=0
  while [ $# -gt 0 ]; do
    case $1 in
      -k) keys=$2; piped=1; shift 2 ;;
      -m) merge=1; shift ;;
      *) break ;;
    esac
  done
  if [ $piped = 1 ] && [ $merge = 1 ]; then
    printf '%s' "$keys" | "$KARV" "$@" >"$OUT" 2>&1
  elif [ $piped = 1 ]; then
    printf '%s' "$keys" | "$KARV" "$@" >"$OUT" 2>"$ERR"
  elif [ $merge = 1 ]; then
    "$KARV" "$@" </dev/null >"$OUT" 2>&1
  else
    "$KARV" "$@" </dev/null >"$OUT" 2>"$ERR"
  fi
  RC=$?
}

# karv_start ARGS...: starts $KARV ARGS in the background, stdin a pipe that karv_type writes, stdout and stderr in $OUT; PID set.
karv_start() {
  rm -f "$WORK/keys.fifo" "$OUT"
  mkfifo "$WORK/keys.fifo"
  "$KARV" "$@" <"$WORK/keys.fifo" >"$OUT" 2>&1 &
  PID=$!
  exec 3>"$WORK/keys.fifo"
}

# karv_type KEYS: writes KEYS to the stdin of the karv that karv_start started.
karv_type() { printf '%s' "$1" >&3; }

# karv_end: closes that karv's stdin (end of input) and waits for it; exit code in RC.
karv_end() {
  exec 3>&-
  wait "$PID"
  RC=$?
}

# wait_output TEXT N [WHAT]: until $OUT has N lines holding TEXT; a failure (named WHAT) if karv ends first or after $E2E_WAIT s.
wait_output() {
  local i n
  for ((i = 0; i < E2E_WAIT * 20; i++)); do
    n=$(grep -cF -- "$1" "$OUT" 2>/dev/null)
    [ "${n:-0}" -ge "$2" ] && return 0
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.05
  done
  fail "${3:-output}: '$1' not shown $2 time(s)"
  return 1
}

# --- checks ----------------------------------------------------------------

# fail MESSAGE: prints "FAIL: MESSAGE" and counts the failure.
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# expect_rc NAME WANT [GOT]: the exit code GOT (default $RC) is WANT.
expect_rc() { [ "${3-$RC}" = "$2" ] || fail "$1: exit code ${3-$RC}, want $2"; }

# e2e_name PATH: PATH as failure lines show it (relative to $WORK).
e2e_name() { echo "${1#"$WORK"/}"; }

# e2e_show_diff WANT_FILE GOT_FILE: prints the first differences of two files as od -c.
e2e_show_diff() { diff <(od -c "$1") <(od -c "$2") | head -20; }

# expect_bytes NAME FILE TEXT: FILE holds exactly TEXT, byte for byte.
expect_bytes() {
  printf '%s' "$3" >"$E2E_SCRATCH/want.bin"
  cmp -s "$2" "$E2E_SCRATCH/want.bin" || { fail "$1: $(e2e_name "$2") differs"; e2e_show_diff "$E2E_SCRATCH/want.bin" "$2"; }
}

# expect_head NAME FILE TEXT: FILE starts with exactly TEXT.
expect_head() {
  printf '%s' "$3" >"$E2E_SCRATCH/want.bin"
  head -c "$(stat -c %s "$E2E_SCRATCH/want.bin")" "$2" >"$E2E_SCRATCH/got.bin"
  cmp -s "$E2E_SCRATCH/got.bin" "$E2E_SCRATCH/want.bin" ||
    { fail "$1: $(e2e_name "$2") does not start as expected"; e2e_show_diff "$E2E_SCRATCH/want.bin" "$E2E_SCRATCH/got.bin"; }
}

# expect_tail NAME FILE TEXT: FILE ends with exactly TEXT.
expect_tail() {
  printf '%s' "$3" >"$E2E_SCRATCH/want.bin"
  tail -c "$(stat -c %s "$E2E_SCRATCH/want.bin")" "$2" >"$E2E_SCRATCH/got.bin"
  cmp -s "$E2E_SCRATCH/got.bin" "$E2E_SCRATCH/want.bin" ||
    { fail "$1: $(e2e_name "$2") does not end as expected"; e2e_show_diff "$E2E_SCRATCH/want.bin" "$E2E_SCRATCH/got.bin"; }
}

# e2e_holds FILE TEXT: true when FILE contains TEXT (bytes, across lines).
e2e_holds() {
  local content LC_ALL=C
  content=$(cat "$1"; echo x)
  [[ "${content%x}" == *"$2"* ]]
}

# expect_has NAME FILE TEXT: FILE contains TEXT somewhere (bytes, across lines).
expect_has() { e2e_holds "$2" "$3" || { fail "$1: $(e2e_name "$2") lacks the expected text"; od -c "$2" | tail -8; }; }

# expect_lacks NAME FILE TEXT: FILE does not contain TEXT.
expect_lacks() { ! e2e_holds "$2" "$3" || fail "$1: $(e2e_name "$2") holds '$3'"; }

# expect_same NAME FILE_A FILE_B: the two files are equal byte for byte.
expect_same() { cmp -s -- "$2" "$3" || fail "$1: $3 differs from $2"; }

# expect_names NAME DIR WANT: the names in DIR, hidden ones too, sorted and each followed by a blank, are WANT.
expect_names() {
  local got
  got=$(cd -- "$2" 2>/dev/null && LC_ALL=C ls -A | tr '\n' ' ') || got="(no folder)"
  [ "$got" = "$3" ] || fail "$1: $(e2e_name "$2") holds [$got], want [$3]"
}

# e2e_listing [DIR...]: every path under the cwd with its size and modification time, sorted, but those in the DIRs (the script's own).
e2e_listing() {
  local prune=() dir
  for dir in "$@"; do prune+=(-path "./$dir" -prune -o); done
  find . "${prune[@]}" -printf '%p %s %T@\n' | LC_ALL=C sort
}

# expect_file NAME PATH: PATH is a regular file.
expect_file() { [ -f "$2" ] || fail "$1: no file $2"; }

# expect_no_file NAME PATH: nothing exists at PATH.
expect_no_file() { [ ! -e "$2" ] || fail "$1: $2 exists"; }

# expect_size NAME PATH BYTES: PATH is a file of BYTES bytes.
expect_size() {
  local got
  got=$(stat -c %s "$2" 2>/dev/null) || got=none
  [ "$got" = "$3" ] || fail "$1: $2 has $got bytes, want $3"
}

# expect_empty_dir NAME DIR: DIR exists and holds nothing.
expect_empty_dir() { [ -d "$2" ] && [ -z "$(ls -A "$2")" ] || fail "$1: $2 is not an empty folder"; }

# expect_room NAME FILE SLACK [ROUND]: FILE holds no more disk than its size (rounded up to ROUND) plus SLACK bytes.
expect_room() {
  local size blocks round=${4:-1}
  size=$(stat -c %s "$2") && blocks=$(stat -c %b "$2") || { fail "$1: no file $2"; return; }
  [ $((blocks * 512)) -le $(((size + round - 1) / round * round + $3)) ] ||
    fail "$1: $2 holds $((blocks * 512)) bytes of disk for $size bytes"
}

# --- fixtures --------------------------------------------------------------

# patch FILE OFFSET BYTES: overwrites bytes (printf escapes, so \0 works) at a decimal or 0x offset.
patch() { printf "$3" | dd of="$1" bs=1 seek=$(($2)) conv=notrunc status=none; }

# wait_until SECONDS COMMAND...: runs COMMAND every 0.05 s until it succeeds; status 1 after SECONDS.
wait_until() {
  local i limit=$(($1 * 20))
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# wait_file FILE [WHAT]: until FILE exists and is not empty; a failure (named WHAT) after $E2E_WAIT s.
wait_file() { wait_until "$E2E_WAIT" test -s "$1" || { fail "${2:-wait}: $1 never written"; return 1; }; }

# expect_rc_file NAME WANT FILE: waits for FILE (from "echo \$? >FILE" after karv) and checks it holds exit code WANT.
expect_rc_file() {
  wait_file "$3" "$1" || return 1
  [ "$(cat "$3")" = "$2" ] || fail "$1: exit code $(cat "$3"), want $2"
}

# --- terminal sessions (tmux, 80x25) ---------------------------------------

TMUX_RUN=0
TMUX_SESSION=e2e
TMUX_SOCK="karv-e2e-$$-0"

# T ARGS...: tmux on the current session's server, without any user config.
T() { tmux -L "$TMUX_SOCK" -f /dev/null "$@"; }

# tmux_start NAME COMMAND: ends the previous server, then runs COMMAND in a detached 80x25 session NAME on a fresh server and socket.
tmux_start() { tmux_start_sized 80 25 "$@"; }

# tmux_start_sized COLUMNS ROWS NAME COMMAND: tmux_start in a window of COLUMNS x ROWS.
tmux_start_sized() {
  local try
  T kill-server 2>/dev/null
  TMUX_SESSION=$3
  # At exit: the server ends, and its pane's programs get a moment to go.
  if [ "$TMUX_RUN" = 0 ]; then e2e_on_exit 'tmux_stop; sleep 0.3'; fi
  for try in 1 2 3; do
    TMUX_RUN=$((TMUX_RUN + 1))
    TMUX_SOCK="karv-e2e-$$-$TMUX_RUN"
    T new-session -d -s "$3" -x "$1" -y "$2" "$4" && return 0
    sleep 0.2
  done
  fail "tmux: could not start session $3"
  return 1
}

# tmux_stop: ends the current session's server (done at exit by itself).
tmux_stop() { T kill-server 2>/dev/null; }

# keys ARGS...: tmux send-keys to the session (key names such as Enter, Escape, F1, C-c; -l TEXT for literal text).
keys() { T send-keys -t "$TMUX_SESSION" "$@"; }

# screen: the visible screen, one line per row.
screen() { T capture-pane -p -t "$TMUX_SESSION" 2>/dev/null; }

# screen_e: the visible screen with its escape sequences (colours, reverse video).
screen_e() { T capture-pane -p -e -t "$TMUX_SESSION" 2>/dev/null; }

# screen_all: the screen and the history scrolled off it.
screen_all() { T capture-pane -p -S - -t "$TMUX_SESSION" 2>/dev/null; }

# show_screen: the visible screen, each line indented behind "    | " (for a failure's report).
show_screen() { screen | sed 's/^/    | /'; }

# last_row: the screen's last line that is not blank, its trailing blanks dropped.
last_row() { screen | sed 's/[[:space:]]*$//' | grep -v '^$' | tail -n 1; }

# row N: screen row N (1 is the top).
row() { screen | sed -n "${1}p"; }

# reversed ROW TEXT: TEXT stands on screen row ROW in reverse video.
reversed() { screen_e | sed -n "${1}p" | grep -qP "\x1b\[7m(\x1b\[[0-9;]*m)*\Q$2\E"; }

# on_screen TEXT: true when a screen line holds TEXT (a fixed string).
on_screen() { screen | grep -qF -- "$1"; }

# on_screen_line TEXT: true when a screen line is exactly TEXT.
on_screen_line() { screen | grep -qxF -- "$1"; }

# screen_is TEXT: true when the whole screen is TEXT (as screen prints it, without its last newline).
screen_is() { [ "$(screen)" = "$1" ]; }

# expect_line_alone NAME TEXT: the first screen line holding TEXT is TEXT and blanks after it.
expect_line_alone() {
  local line
  line=$(screen | grep -F -- "$2" | head -n 1)
  [ "$(printf '%s' "$line" | sed 's/[[:space:]]*$//')" = "$2" ] ||
    { fail "$1: the line reads [$line]"; show_screen; }
}

# wait_for TEXT [WHAT]: until a screen line holds TEXT; a failure (named WHAT, the screen shown) after $E2E_WAIT s.
wait_for() {
  wait_until "$E2E_WAIT" on_screen "$1" && return 0
  fail "${2:-screen}: '$1' did not show"
  show_screen
  return 1
}

# wait_screen TEXT [WHAT]: until the whole screen is TEXT (e.g. a screen captured before, drawn again); a failure (named WHAT, the screen shown) after $E2E_WAIT s.
wait_screen() {
  wait_until "$E2E_WAIT" screen_is "$1" && return 0
  fail "${2:-screen}: the screen is not the one expected"
  show_screen
  return 1
}

# wait_gone TEXT [WHAT]: until no screen line holds TEXT; a failure (named WHAT) after $E2E_WAIT s.
wait_gone() {
  wait_until "$E2E_WAIT" e2e_not on_screen "$1" && return 0
  fail "${2:-screen}: '$1' still shows"
  return 1
}

# e2e_not COMMAND...: the negation of COMMAND, for wait_until.
e2e_not() { ! "$@"; }

# pane_pid: the process id of the session's pane (its shell or command).
pane_pid() { T display-message -p -t "$TMUX_SESSION" '#{pane_pid}'; }

# pane_tty: the terminal device of the session's pane.
pane_tty() { T display-message -p -t "$TMUX_SESSION" '#{pane_tty}'; }
