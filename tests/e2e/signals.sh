#!/bin/bash
# Interrupted runs in a real terminal (tmux): the terminal comes back in
# cooked mode, a clear line says so, the exit code is 1 and finished files
# are untouched.
. "$(dirname "$0")/e2e_lib.sh"
e2e_need tmux
e2e_setup "$@"

# An interrupted file holds no disk past its bytes: what was set aside ahead
# of the writes is given back, as after a failed write (64 KiB of slack for
# the file system's block rounding).
HELD_SLACK=65536

start() {  # a fresh 80x25 session running bash, on a server of its own
  tmux_start k "env -i PATH=$PATH HOME=$WORK TERM=xterm LC_ALL=C bash --norc --noprofile"
  sleep 0.3
  keys "cd $WORK" Enter
}

# signal_karv SIGNAL: sends SIGNAL to the karv that the pane's shell runs
# (only this test's karv, whatever else runs on the machine).
signal_karv() {
  local shell
  shell=$(pane_pid) || return 1
  pkill "-$1" -P "$shell" -x karv
}

check_tty_back() {  # after the run: the shell's terminal is cooked again
  rm -f stty.txt
  keys "stty -a > stty.txt" Enter
  wait_file stty.txt "$1: stty" || return
  grep -qw -- '-icanon' stty.txt && fail "$1: icanon still off"
  grep -qw -- '-echo' stty.txt && fail "$1: echo still off"
  grep -qw 'icanon' stty.txt || fail "$1: no icanon"
}

# 1. SIGINT (Ctrl-C) at the overwrite question.
head -c 300000 /dev/urandom > big.bin
mkdir -p out && echo old > out/big.001
start
keys "$KARV big.bin out -1; echo \$? > rc1.txt" Enter
wait_for "Overwrite(Y)/Abort(A)" "prompt: never shown"
keys C-c
expect_rc_file "prompt" 1 rc1.txt
wait_for "karv: interrupted" "prompt: no interrupted line"
[ "$(cat out/big.001)" = old ] || fail "prompt: existing piece touched"
check_tty_back prompt

# 2. SIGTERM in the middle of a slow divide (1 KB chunks, counter bar on).
# A large sparse source keeps a 1 KB-chunk divide busy for long enough.
truncate -s 4000M slow.bin
head -c 4096 /dev/urandom | dd of=slow.bin conv=notrunc status=none
sum_before=$(stat -c '%s %Y' slow.bin; head -c 4096 slow.bin | md5sum)
rm -rf out2 && mkdir out2
start
keys "$KARV slow.bin out2 -WG; echo \$? > rc2.txt" Enter
wait_for "Div.targetfile" "divide: never started"
signal_karv TERM || fail "divide: no process to signal"
expect_rc_file "divide" 1 rc2.txt
[ "$(stat -c '%s %Y' slow.bin; head -c 4096 slow.bin | md5sum)" = "$sum_before" ] || fail "divide: source changed"
[ -s out2/slow.001 ] || fail "divide: no partial piece"
wait_for "karv: interrupted" "divide: no interrupted line"
expect_room "divide: the partial piece" out2/slow.001 "$HELD_SLACK"
check_tty_back divide

# 3. SIGINT in the middle of a slow combine: the partial output stays, as
# after a failure, under a name that says so (never under its own), the
# last line names it, and the pieces are untouched. A later combine into
# the folder names it before it starts.
rm -f slow.bin out2/*
truncate -s 1500M mid.bin
mkdir -p set3 out3
LC_ALL=C "$KARV" mid.bin set3 -WB </dev/null >/dev/null || fail "combine: making the set"
pieces_before=$(stat -c '%n %s %Y' set3/*)
start
keys "$KARV set3/mid.001 out3 -CG; echo \$? > rc4.txt" Enter
wait_for "Cmb_source file" "combine: never started"
signal_karv INT || fail "combine: no process to signal"
expect_rc_file "combine" 1 rc4.txt
[ -f out3/mid.bin.karv-partial ] || fail "combine: the partial output is gone"
[ -e out3/mid.bin ] && fail "combine: a partial output under the final name"
ls -A out3 | grep -q '^\.karv-' && fail "combine: a temporary file left"
[ "$(stat -c %s out3/mid.bin.karv-partial)" -lt $((1500 * 1024 * 1024)) ] || fail "combine: output not partial"
wait_for "karv: interrupted" "combine: no interrupted line"
wait_for "Incomplete file kept: 'out3/mid.bin.karv-partial'" "combine: the partial file not named"
expect_room "combine: the partial output" out3/mid.bin.karv-partial "$HELD_SLACK"
[ "$(stat -c '%n %s %Y' set3/*)" = "$pieces_before" ] || fail "combine: pieces changed"
check_tty_back combine
rm -f set3/mid.002
LC_ALL=C "$KARV" set3/mid.001 out3 -CB </dev/null >later.txt 2>&1
grep -qx "Left by an earlier combine of this file: 'out3/mid.bin.karv-partial'" later.txt ||
  fail "combine: the leftover not named by a later combine: $(head -c 300 later.txt)"
[ -f out3/mid.bin.karv-partial ] || fail "combine: a later combine removed the leftover"

# 4. SIGHUP in menu mode.
start
keys "$KARV; echo \$? > rc3.txt" Enter
wait_for "file divide&combine tool menu" "menu: never drawn"
signal_karv HUP || fail "menu: no process to signal"
expect_rc_file "menu" 1 rc3.txt
wait_for "karv: interrupted" "menu: no interrupted line"
check_tty_back menu

# 4b. SIGINT in the browser, opened from the menu.
start
keys "$KARV; echo \$? > rc6.txt" Enter
wait_for "file divide&combine tool menu" "browser: menu never drawn"
keys 2 6
wait_for "Now directry    =" "browser: never drawn"
signal_karv INT || fail "browser: no process to signal"
expect_rc_file "browser" 1 rc6.txt
wait_for "karv: interrupted" "browser: no interrupted line"
screen | grep -q "karv: interrupted *$" || fail "browser: the interrupted line is not clear of the screen"
check_tty_back browser

# 5. Ctrl-\ (SIGQUIT from the terminal) in menu mode.
start
keys "$KARV; echo \$? > rc5.txt" Enter
wait_for "file divide&combine tool menu" "quit key: menu never drawn"
keys 'C-\'
expect_rc_file "quit key" 1 rc5.txt
wait_for "karv: interrupted" "quit key: no interrupted line"
check_tty_back "quit key"

# 6. Ctrl-Z in menu mode: after fg karv is in raw mode again and takes its
# keys (a shell's own line editing may have changed the modes meanwhile).
pane_stty() { stty -a -F "$(pane_tty)"; }
start
keys "sh -c '$KARV; echo \$? > rc7.txt'" Enter
wait_for "file divide&combine tool menu" "stop: menu never drawn"
# karv runs under sh under the pane's shell.
karv_pid() {
  local sh_pid
  sh_pid=$(pgrep -P "$(pane_pid)" -x sh) && pgrep -P "$sh_pid" -x karv
}
# karv_state LETTERS: waits (30 s) until karv's ps state starts with one of LETTERS.
karv_in_state() { local pid; pid=$(karv_pid) && ps -o stat= -p "$pid" | grep -q "^[$1]"; }
karv_state() { wait_until 30 karv_in_state "$1"; }
keys C-z
karv_state T || fail "stop: karv did not stop"
wait_for "Stopped" "stop: the shell did not report the stop"
keys "fg" Enter
# Running again and back at its key read: its handler has set raw mode.
karv_state S || fail "stop: karv did not go on after fg"
pane_stty | grep -qw -- '-icanon' || fail "stop: raw mode not back after fg"
keys q
expect_rc_file "stop" 0 rc7.txt
check_tty_back stop

e2e_finish "signals"
