#!/bin/bash
# A combine from a removable drive, driven at its change-media prompt: the
# pieces arrive one "disk" at a time; Return retries, Space gives up and
# keeps what was written.
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

head -c 250000 /dev/urandom >big.bin
mkdir pieces fd out
run_karv -m big.bin pieces -D1B
expect_rc "divide of the fixture" 0
export KARV_DRIVES="B=$WORK/fd,removable"

BLANK=$(printf '%77s\r\033M' '')
# prompt NNN: sets P to the prompt for piece NNN (kept out of $(...), which
# would drop its last newline).
prompt() {
  printf -v P "There is no combining source file. 'B:big.%s'\t\t\t\nChange media .            \nRestart[Return]  Abort[Space]              \n" "$1"
}

# --- Return without the disk asks again; each disk then comes in turn ---
cp pieces/big.001 fd/
karv_start B:big.001 out -CB
wait_output 'Change media' 1 "prompt for piece 2"
karv_type $'\r'                          # nothing inserted: asked again
wait_output 'Change media' 2 "second prompt for piece 2"
rm fd/*; cp pieces/big.002 fd/           # the second disk
karv_type $'\r'
wait_output 'Change media' 3 "prompt for piece 3"
rm fd/*; cp pieces/big.003 fd/           # the third disk
karv_type $'\r'
karv_end
expect_rc "media" 0
prompt 002
expect_has "media" "$OUT" "$P$BLANK$BLANK$BLANK$P$BLANK$BLANK$BLANK"
prompt 003
expect_has "media" "$OUT" "$P$BLANK$BLANK$BLANK"
expect_tail "media" "$OUT" $'File[out/big.bin] is complited on combining.\t\t\t\t\t\n'
expect_same "media: rebuilt file" big.bin out/big.bin

# --- Space at the prompt: exit 1, the partial output stays ---------------
rm -rf fd/* out/*
cp pieces/big.001 fd/
karv_start B:big.001 out -CB
wait_output 'Change media' 1 "space: prompt"
karv_type ' '
karv_end
expect_rc "space" 1
prompt 002
expect_tail "space" "$OUT" "$P"$'Incomplete file kept: \'out/big.bin.karv-partial\'\n'
expect_size "space: partial output kept" out/big.bin.karv-partial 102400
expect_no_file "space: a partial output under the final name" out/big.bin

# --- The keys run out at the prompt: exit 1, the partial output stays and
# holds no disk past its bytes (nothing set aside ahead is kept) ----------
rm -rf fd/* out/*
cp pieces/big.001 fd/
run_karv -m B:big.001 out -CB
expect_rc "end of input" 1
expect_has "end of input" "$OUT" "end of input"
expect_size "end of input: partial output kept" out/big.bin.karv-partial 102400
expect_no_file "end of input: a partial output under the final name" out/big.bin
expect_room "end of input" out/big.bin.karv-partial 8192

e2e_finish "combine media"
