#!/bin/bash
# A script's --exec="$HOOK" with HOOK unset or empty is refused, exit 1, before
# anything is written: a divide meant to hand each piece on does not run
# without its command.
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

head -c 5000 /dev/urandom >big.bin
mkdir out
unset HOOK
run_karv -m "--exec=${HOOK-}" big.bin out -1B
expect_rc "--exec=" 1
expect_tail "--exec=" "$OUT" $'karv: option \'--exec\' needs a value: --exec=CMD (see karv --help)\n'
expect_empty_dir "--exec=: nothing written" out
e2e_finish "empty --exec"
