#!/bin/bash
# A combine from a removable drive, driven at its change-media prompt: the
# pieces arrive one "disk" at a time; Return retries, Space gives up and
# keeps what was written.
. "$(dirname "$0")/combine_lib.sh" "$@"

head -c 250000 /dev/urandom >big.bin
mkdir pieces fd out
"$KARV" big.bin pieces -D1B </dev/null >/dev/null 2>&1 || fail "divide of the fixture failed"
export KARV_DRIVES="B=$WORK/fd,removable"

BLANK=$(printf '%77s\r\033M' '')
# prompt NNN: sets P to the prompt for piece NNN (kept out of $(...), which
# would drop its last newline).
prompt() {
  printf -v P "There is no combining source file. 'B:big.%s'\t\t\t\nChange media .            \nRestart[Return]  Abort[Space]              \n" "$1"
}

# Starts karv with keys from a pipe that this script writes at each prompt.
start() {
  rm -f keys media.out
  mkfifo keys
  "$KARV" "$@" <keys >media.out 2>&1 &
  PID=$!
  exec 3>keys
}

# wait_prompts N: until the output shows N change-media prompts or karv ends.
wait_prompts() {
  local i
  for ((i = 0; i < 3000; i++)); do
    [ "$(grep -c 'Change media' media.out 2>/dev/null)" -ge "$1" ] && return 0
    kill -0 "$PID" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

stop() {
  exec 3>&-
  wait "$PID"
  RC=$?
}

# --- Return without the disk asks again; each disk then comes in turn ---
cp pieces/big.001 fd/
start B:big.001 out -CB
wait_prompts 1 || fail "no prompt for piece 2"
printf '\r' >&3                          # nothing inserted: asked again
wait_prompts 2 || fail "no second prompt for piece 2"
rm fd/*; cp pieces/big.002 fd/           # the second disk
printf '\r' >&3
wait_prompts 3 || fail "no prompt for piece 3"
rm fd/*; cp pieces/big.003 fd/           # the third disk
printf '\r' >&3
stop
expect_rc "media" 0 "$RC"
prompt 002
expect_has "media" media.out "$P$BLANK$BLANK$BLANK$P$BLANK$BLANK$BLANK"
prompt 003
expect_has "media" media.out "$P$BLANK$BLANK$BLANK"
expect_tail "media" media.out "File[out/big.bin] is complited on combining.\t\t\t\t\t\n"
cmp -s big.bin out/big.bin || fail "media: rebuilt file differs"

# --- Space at the prompt: exit 1, the partial output stays ---------------
rm -rf fd/* out/*
cp pieces/big.001 fd/
start B:big.001 out -CB
wait_prompts 1 || fail "space: no prompt"
printf ' ' >&3
stop
expect_rc "space" 1 "$RC"
prompt 002
expect_tail "space" media.out "$P""Incomplete file kept: 'out/big.bin'\n"
[ "$(stat -c %s out/big.bin 2>/dev/null)" = 102400 ] || fail "space: partial output not kept"

# --- The keys run out at the prompt: exit 1, the partial output stays and
# holds no disk past its bytes (nothing set aside ahead is kept) ----------
rm -rf fd/* out/*
cp pieces/big.001 fd/
"$KARV" B:big.001 out -CB </dev/null >media.out 2>&1; RC=$?
expect_rc "end of input" 1 "$RC"
expect_has "end of input" media.out "end of input"
[ "$(stat -c %s out/big.bin 2>/dev/null)" = 102400 ] || fail "end of input: partial output not kept"
[ $(($(stat -c %b out/big.bin) * 512)) -le $((102400 + 8192)) ] ||
  fail "end of input: the output holds $(($(stat -c %b out/big.bin) * 512)) bytes of disk"

finish
