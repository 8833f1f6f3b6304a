#!/bin/bash
# Interrupted runs in a real terminal (tmux): the terminal comes back in
# cooked mode, a clear line says so, the exit code is 1 and finished files
# are untouched.
set -u
KARV=$(realpath "${1:?path to karv}")
WORK=$(mktemp -d)
TMUX_TAG=sig
. "$(dirname "$0")/tmux_lib.sh"
trap 'tmux_stop; sleep 0.3; rm -rf "$WORK" 2>/dev/null || { sleep 1; rm -rf "$WORK"; }' EXIT
cd "$WORK"
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# wait_for TEXT [SECONDS]: until the pane shows TEXT
wait_for() {
  local i
  for i in $(seq 1 $((${2:-60} * 10))); do
    T capture-pane -p -t k 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "--- pane:"; T capture-pane -p -t k; return 1
}

# held_ok FILE: an interrupted file holds no disk past its bytes: what was
# set aside ahead of the writes is given back, as after a failed write
# (64 KiB of slack for the file system's block rounding).
held_ok() {
  local size blocks
  size=$(stat -c %s "$1")
  blocks=$(stat -c %b "$1")
  [ $((blocks * 512)) -le $((size + 65536)) ]
}

wait_file() {
  local i
  for i in $(seq 1 600); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

start() {  # a fresh 80x25 session running bash, on a server of its own
  tmux_start k "env -i PATH=$PATH HOME=$WORK TERM=xterm LC_ALL=C bash --norc --noprofile"
  sleep 0.3
  T send-keys -t k "cd $WORK" Enter
}

# signal_karv SIGNAL: sends SIGNAL to the karv that the pane's shell runs
# (only this test's karv, whatever else runs on the machine).
signal_karv() {
  local shell
  shell=$(T display-message -p -t k '#{pane_pid}') || return 1
  pkill "-$1" -P "$shell" -x karv
}

check_tty_back() {  # after the run: the shell's terminal is cooked again
  rm -f stty.txt
  T send-keys -t k "stty -a > stty.txt" Enter
  wait_file stty.txt || { fail "$1: stty did not run"; return; }
  grep -qw -- '-icanon' stty.txt && fail "$1: icanon still off"
  grep -qw -- '-echo' stty.txt && fail "$1: echo still off"
  grep -qw 'icanon' stty.txt || fail "$1: no icanon"
}

# 1. SIGINT (Ctrl-C) at the overwrite question.
head -c 300000 /dev/urandom > big.bin
mkdir -p out && echo old > out/big.001
start
T send-keys -t k "$KARV big.bin out -1; echo rc=\$? > rc1.txt" Enter
wait_for "Overwrite(Y)/Abort(A)" || fail "prompt: never shown"
T send-keys -t k C-c
wait_file rc1.txt || fail "prompt: karv did not end"
grep -qx 'rc=1' rc1.txt || fail "prompt: exit code $(cat rc1.txt)"
wait_for "karv: interrupted" 30 || fail "prompt: no interrupted line"
[ "$(cat out/big.001)" = old ] || fail "prompt: existing piece touched"
check_tty_back prompt

# 2. SIGTERM in the middle of a slow divide (1 KB chunks, counter bar on).
# A large sparse source keeps a 1 KB-chunk divide busy for long enough.
truncate -s 4000M slow.bin
head -c 4096 /dev/urandom | dd of=slow.bin conv=notrunc status=none
sum_before=$(stat -c '%s %Y' slow.bin; head -c 4096 slow.bin | md5sum)
rm -rf out2 && mkdir out2
start
T send-keys -t k "$KARV slow.bin out2 -WG; echo rc=\$? > rc2.txt" Enter
wait_for "Div.targetfile" || fail "divide: never started"
signal_karv TERM || fail "divide: no process to signal"
wait_file rc2.txt || fail "divide: karv did not end"
grep -qx 'rc=1' rc2.txt || fail "divide: exit code $(cat rc2.txt)"
[ "$(stat -c '%s %Y' slow.bin; head -c 4096 slow.bin | md5sum)" = "$sum_before" ] || fail "divide: source changed"
[ -s out2/slow.001 ] || fail "divide: no partial piece"
wait_for "karv: interrupted" 30 || fail "divide: no interrupted line"
held_ok out2/slow.001 || fail "divide: the partial piece holds disk past its bytes"
check_tty_back divide

# 3. SIGINT in the middle of a slow combine: the partial output stays, as
# after a failure, and the pieces are untouched.
rm -f slow.bin out2/*
truncate -s 1500M mid.bin
mkdir -p set3 out3
LC_ALL=C "$KARV" mid.bin set3 -WB </dev/null >/dev/null || fail "combine: making the set"
pieces_before=$(stat -c '%n %s %Y' set3/*)
start
T send-keys -t k "$KARV set3/mid.001 out3 -CG; echo rc=\$? > rc4.txt" Enter
wait_for "Cmb_source file" || fail "combine: never started"
signal_karv INT || fail "combine: no process to signal"
wait_file rc4.txt || fail "combine: karv did not end"
grep -qx 'rc=1' rc4.txt || fail "combine: exit code $(cat rc4.txt)"
[ -f out3/mid.bin ] || fail "combine: the partial output is gone"
[ "$(stat -c %s out3/mid.bin)" -lt $((1500 * 1024 * 1024)) ] || fail "combine: output not partial"
wait_for "karv: interrupted" 30 || fail "combine: no interrupted line"
held_ok out3/mid.bin || fail "combine: the partial output holds disk past its bytes"
[ "$(stat -c '%n %s %Y' set3/*)" = "$pieces_before" ] || fail "combine: pieces changed"
check_tty_back combine

# 4. SIGHUP in menu mode.
start
T send-keys -t k "$KARV; echo rc=\$? > rc3.txt" Enter
wait_for "file divide&combine tool menu" || fail "menu: never drawn"
signal_karv HUP || fail "menu: no process to signal"
wait_file rc3.txt || fail "menu: karv did not end"
grep -qx 'rc=1' rc3.txt || fail "menu: exit code $(cat rc3.txt)"
wait_for "karv: interrupted" 30 || fail "menu: no interrupted line"
check_tty_back menu

# 4b. SIGINT in the browser, opened from the menu.
start
T send-keys -t k "$KARV; echo rc=\$? > rc6.txt" Enter
wait_for "file divide&combine tool menu" || fail "browser: menu never drawn"
T send-keys -t k 2 6
wait_for "Now directry    =" || fail "browser: never drawn"
signal_karv INT || fail "browser: no process to signal"
wait_file rc6.txt || fail "browser: karv did not end"
grep -qx 'rc=1' rc6.txt || fail "browser: exit code $(cat rc6.txt)"
wait_for "karv: interrupted" 30 || fail "browser: no interrupted line"
T capture-pane -p -t k | grep -q "karv: interrupted *$" || fail "browser: the interrupted line is not clear of the screen"
check_tty_back browser

# 5. Ctrl-\ (SIGQUIT from the terminal) in menu mode.
start
T send-keys -t k "$KARV; echo rc=\$? > rc5.txt" Enter
wait_for "file divide&combine tool menu" || fail "quit key: menu never drawn"
T send-keys -t k 'C-\'
wait_file rc5.txt || fail "quit key: karv did not end"
grep -qx 'rc=1' rc5.txt || fail "quit key: exit code $(cat rc5.txt)"
wait_for "karv: interrupted" 30 || fail "quit key: no interrupted line"
check_tty_back "quit key"

# 6. Ctrl-Z in menu mode: after fg karv is in raw mode again and takes its
# keys (a shell's own line editing may have changed the modes meanwhile).
pane_stty() { stty -a -F "$(T display-message -p -t k '#{pane_tty}')"; }
start
T send-keys -t k "sh -c '$KARV; echo rc=\$? > rc7.txt'" Enter
wait_for "file divide&combine tool menu" || fail "stop: menu never drawn"
# karv runs under sh under the pane's shell.
karv_pid() {
  local sh_pid
  sh_pid=$(pgrep -P "$(T display-message -p -t k '#{pane_pid}')" -x sh) && pgrep -P "$sh_pid" -x karv
}
# karv_state LETTERS: waits (30 s) until karv's ps state starts with one of LETTERS.
karv_state() {
  local i pid
  for i in $(seq 1 300); do
    pid=$(karv_pid) && ps -o stat= -p "$pid" | grep -q "^[$1]" && return 0
    sleep 0.1
  done
  return 1
}
T send-keys -t k C-z
karv_state T || fail "stop: karv did not stop"
wait_for "Stopped" 30 || fail "stop: the shell did not report the stop"
T send-keys -t k "fg" Enter
# Running again and back at its key read: its handler has set raw mode.
karv_state S || fail "stop: karv did not go on after fg"
pane_stty | grep -qw -- '-icanon' || fail "stop: raw mode not back after fg"
T send-keys -t k q
wait_file rc7.txt || fail "stop: q after fg did not end karv"
grep -qx 'rc=0' rc7.txt || fail "stop: exit code $(cat rc7.txt)"
check_tty_back stop

if [ $FAILS -ne 0 ]; then echo "$FAILS failure(s)"; exit 1; fi
echo "all signal tests passed"
