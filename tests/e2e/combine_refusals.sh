#!/bin/bash
# Combine with build/karv on crafted piece sets: refused header names, its
# own pieces, pieces of another set, missing pieces, the overwrite question
# and the space check.
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

head -c 250000 /dev/urandom >big.bin
mkdir clean
run_karv -m big.bin clean -D1B
expect_rc "divide of the fixture" 0
expect_file "fixture: three pieces" clean/big.003

# fresh: a copy of the clean set in set/, an empty out/
fresh() {
  rm -rf set out
  mkdir out
  cp -a clean set
}

# --- header names that are no plain file name: nothing is created -------
# Each row: the name field's bytes (printf escapes) | the reason given.
for row in '../EVIL\0|contains "/", "\" or ":"' \
           '..\\EVIL\0|contains "/", "\" or ":"' \
           '/tmp/EVIL\0|contains "/", "\" or ":"' \
           'C:EVIL\0|contains "/", "\" or ":"' \
           '..\0|is "." or ".."' \
           '.\0|is "." or ".."' \
           '\0|is empty' \
           'NNNNNNNNNNNNNNNN|has no end within 16 bytes' \
           'A\033[2JB\0|contains a control character'; do
  bytes=${row%%|*}
  reason=${row#*|}
  fresh
  patch set/big.001 0x96 "$bytes"
  run_karv -m -k y set/big.001 out/in -C
  expect_rc "name $bytes" 1
  expect_tail "name $bytes" "$OUT" "Refused combining source file 'set/big.001': the file name in its header $reason."$'\n'
  expect_empty_dir "name $bytes: nothing created in out/" out
  expect_no_file "name $bytes: a file made outside the target" EVIL
  expect_no_file "name $bytes: a file made outside the target" /tmp/EVIL
done

# --- the output would be one of the set's own pieces ---------------------
for n in 001 002; do
  fresh
  for p in set/big.00?; do patch "$p" 0x96 "big.$n\0"; done
  cp -a set saved
  run_karv -m -k y set/big.001 set -C
  expect_rc "own piece $n" 1
  expect_tail "own piece $n" "$OUT" "Refused: 'set/big.$n' is a piece of the set being combined; it is never overwritten."$'\n'
  diff -r set saved >/dev/null || fail "own piece $n: a piece was changed"
  rm -rf saved
done

# --- a piece of another set: exit 3 and the output goes; with N it is appended
fresh
# Flip the low byte of the time of dividing (whatever it was).
flipped=$(printf '\\x%02x' $(( $(od -An -tu1 -j $((0x8C)) -N1 set/big.002) ^ 0xFF )))
patch set/big.002 0x8C "$flipped"
run_karv -m -k '' set/big.001 out -CB
expect_rc "other set" 3
expect_tail "other set" "$OUT" $'Combining source files\' date&time at dividing not corespond.\t\n\'set/big.001\'  <-> \'set/big.002\'\nFailure on combinig!\n'
expect_no_file "other set: output not deleted" out/big.bin
run_karv -m -k '' set/big.001 out -CNB
expect_rc "other set with N" 0
expect_same "other set with N: output" big.bin out/big.bin

fresh
patch set/big.002 0x96 'BIG.BIN\0'
run_karv -m -k '' set/big.001 out -CB
expect_rc "name case" 3
expect_has "name case" "$OUT" $'Combining source files\' filename not corespond.\t\n\'set/big.001\'  <-> \'set/big.002\'\n'

# --- the last piece of another file's set: exit 3, output gone ---------
mkdir -p other
head -c 350000 /dev/urandom >other/big.bin
touch -r big.bin other/big.bin  # same date and time: the size is what differs
run_karv -m other/big.bin other -D1B
expect_rc "divide of the other set" 0
expect_file "fixture: four pieces in the other set" other/big.004
fresh
cp other/big.004 set/big.003
run_karv -m -k '' set/big.001 out -CB
expect_rc "last of another set" 3
expect_tail "last of another set" "$OUT" $'Combining source files\' size not corespond.\t\t\t\n\'set/big.001\'  <-> \'set/big.003\'\nFailure on combinig!\n'
expect_no_file "last of another set: output not deleted" out/big.bin

# --- pieces renamed out of order: exit 3 before the stray piece's data ----
mv other/big.002 other/t && mv other/big.003 other/big.002 && mv other/t other/big.003
rm -rf out && mkdir out
run_karv -m -k '' other/big.001 out -CB
expect_rc "out of order" 3
expect_tail "out of order" "$OUT" $'Combining source file is piece 3 of its set, not 2. \'other/big.002\'\nFailure on combinig!\n'
expect_no_file "out of order: output not deleted" out/big.bin

# --- the last piece lacks its mark but the size is reached ---------------
fresh
patch set/big.003 0x8A '\x03\x00'
head -c 3000 /dev/urandom >set/big.004
run_karv -m -k '' set/big.001 out -CB
expect_rc "no 999 mark" 0
expect_same "no 999 mark: output" big.bin out/big.bin
expect_lacks "no 999 mark: piece 4 opened" "$OUT" big.004

# --- a missing piece on a fixed disk --------------------------------------
fresh
rm set/big.002
run_karv -m -k '' set/big.001 out -CB
expect_rc "missing on fixed" 1
expect_tail "missing on fixed" "$OUT" $'There is no combining source file. \'set/big.002\'\t\t\t\nAbort combining.    \n'
expect_no_file "missing on fixed: output not deleted" out/big.bin

# --- the overwrite question ----------------------------------------------
Q='Overwrite(Y)/Change filename(C)/Abort(A):'
fresh
echo old >out/big.bin
run_karv -m -k c set/big.001 out -CB
expect_rc "c" 0
expect_has "c" "$OUT" $'There is file which name is same:out/big.bin\n'"${Q}"$'Changed filename        :out/big.$$$\n'
expect_same "c: big.\$\$\$" big.bin 'out/big.$$$'
expect_bytes "c: the taken file untouched" out/big.bin $'old\n'

echo old >'out/big.$$$'
run_karv -m -k cc set/big.001 out -CB
expect_rc "c onto taken" 1
expect_tail "c onto taken" "$OUT" $'Changed filename        :out/big.$$$\nThere is file which name is same:out/big.$$$\n'"${Q}"$'Changed filename        :out/big.$$$\nThere is file which name is same:out/big.$$$\n'"${Q}"$'\nkarv: end of input while waiting for a key\n'
expect_bytes "c onto taken: the taken .\$\$\$ untouched" 'out/big.$$$' $'old\n'

run_karv -m -k y set/big.001 out -CB
expect_rc "y" 0
expect_has "y" "$OUT" "${Q}"$'Overwrited\n'
expect_same "y: output" big.bin out/big.bin

echo old >out/big.bin
run_karv -m -k a set/big.001 out -CB
expect_rc "a" 1
expect_tail "a" "$OUT" $'There is file which name is same:out/big.bin\n'"${Q}"$'Aborted   \n'
expect_bytes "a: the taken file untouched" out/big.bin $'old\n'

# --- the space check on a drive capped at 50 KB ---------------------------
fresh
mkdir small
KARV_DRIVES="T=$WORK/small,size=50" run_karv -m -k '' set/big.001 T: -CB
expect_rc "space" 1
expect_has "space" "$OUT" $'Combining file size          250000Byte\n'
expect_tail "space" "$OUT" $'Too short free area on target drive.\n'
expect_no_file "space: output not deleted" small/big.bin

e2e_finish "combine refusals"
