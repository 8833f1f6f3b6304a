#!/bin/bash
# Combine with build/karv on crafted piece sets: refused header names, its
# own pieces, pieces of another set, missing pieces, the overwrite question
# and the space check.
. "$(dirname "$0")/combine_lib.sh" "$@"

head -c 250000 /dev/urandom >big.bin
mkdir clean
"$KARV" big.bin clean -D1B </dev/null >/dev/null 2>&1 || fail "divide of the fixture failed"
[ -f clean/big.003 ] || fail "fixture: expected three pieces"

# fresh: a copy of the clean set in set/, an empty out/
fresh() {
  rm -rf set out
  mkdir out
  cp -a clean set
}

# combine NAME KEYS ARGS...: runs karv with the keys on stdin; sets RC
combine() {
  local name=$1 keys=$2; shift 2
  printf "$keys" | "$KARV" "$@" >out.txt 2>&1
  RC=$?
}

# --- header names that are no plain file name: nothing is created -------
for row in '../EVIL\0|contains "/", "\\" or ":"' \
           '..\\EVIL\0|contains "/", "\\" or ":"' \
           '/tmp/EVIL\0|contains "/", "\\" or ":"' \
           'C:EVIL\0|contains "/", "\\" or ":"' \
           '..\0|is "." or ".."' \
           '.\0|is "." or ".."' \
           '\0|is empty' \
           'NNNNNNNNNNNNNNNN|has no end within 16 bytes' \
           'A\033[2JB\0|contains a control character'; do
  bytes=${row%%|*}
  reason=${row#*|}
  fresh
  patch set/big.001 0x96 "$bytes"
  combine "name $bytes" 'y' set/big.001 out/in -C
  expect_rc "name $bytes" 1 "$RC"
  expect_tail "name $bytes" out.txt "Refused combining source file 'set/big.001': the file name in its header $reason.\n"
  [ -z "$(ls -A out)" ] || fail "name $bytes: something was created in out/"
  [ ! -e EVIL ] && [ ! -e /tmp/EVIL ] || fail "name $bytes: a file was made outside the target"
done

# --- the output would be one of the set's own pieces ---------------------
for n in 001 002; do
  fresh
  for p in set/big.00?; do patch "$p" 0x96 "big.$n\0"; done
  cp -a set saved
  combine "own piece $n" 'y' set/big.001 set -C
  expect_rc "own piece $n" 1 "$RC"
  expect_tail "own piece $n" out.txt "Refused: 'set/big.$n' is a piece of the set being combined; it is never overwritten.\n"
  diff -r set saved >/dev/null || fail "own piece $n: a piece was changed"
  rm -rf saved
done

# --- a piece of another set: exit 3 and the output goes; with N it is appended
fresh
# Flip the low byte of the time of dividing (whatever it was).
flipped=$(printf '\\x%02x' $(( $(od -An -tu1 -j $((0x8C)) -N1 set/big.002) ^ 0xFF )))
patch set/big.002 0x8C "$flipped"
combine "other set" '' set/big.001 out -CB
expect_rc "other set" 3 "$RC"
expect_tail "other set" out.txt "Combining source files' date&time at dividing not corespond.\t\n'out/big.bin.001'  <-> 'set/big.003'\nFailure on combinig!\n"
[ ! -e out/big.bin ] || fail "other set: output not deleted"
combine "other set with N" '' set/big.001 out -CNB
expect_rc "other set with N" 0 "$RC"
cmp -s big.bin out/big.bin || fail "other set with N: output differs"

fresh
patch set/big.002 0x96 'BIG.BIN\0'
combine "name case" '' set/big.001 out -CB
expect_rc "name case" 3 "$RC"
expect_has "name case" out.txt "Combining source files' filename not corespond.\t\n'out/big.bin.001'  <-> 'set/big.003'\n"

# --- the last piece of another file's set: exit 3, output gone ---------
mkdir -p other
head -c 350000 /dev/urandom >other/big.bin
touch -r big.bin other/big.bin  # same date and time: the size is what differs
"$KARV" other/big.bin other -D1B </dev/null >/dev/null 2>&1 || fail "divide of the other set failed"
[ -f other/big.004 ] || fail "fixture: expected four pieces in the other set"
fresh
cp other/big.004 set/big.003
combine "last of another set" '' set/big.001 out -CB
expect_rc "last of another set" 3 "$RC"
expect_tail "last of another set" out.txt "Combining source files' size not corespond.\t\t\t\n'out/big.bin.001'  <-> 'set/big.004'\nFailure on combinig!\n"
[ ! -e out/big.bin ] || fail "last of another set: output not deleted"

# --- pieces renamed out of order: exit 3 before the stray piece's data ----
mv other/big.002 other/t && mv other/big.003 other/big.002 && mv other/t other/big.003
rm -rf out && mkdir out
combine "out of order" '' other/big.001 out -CB
expect_rc "out of order" 3 "$RC"
expect_tail "out of order" out.txt "Combining source file is piece 3 of its set, not 2. 'other/big.002'\nFailure on combinig!\n"
[ ! -e out/big.bin ] || fail "out of order: output not deleted"

# --- the last piece lacks its mark but the size is reached ---------------
fresh
patch set/big.003 0x8A '\x03\x00'
head -c 3000 /dev/urandom >set/big.004
combine "no 999 mark" '' set/big.001 out -CB
expect_rc "no 999 mark" 0 "$RC"
cmp -s big.bin out/big.bin || fail "no 999 mark: output differs"
grep -q 'big.004' out.txt && fail "no 999 mark: piece 4 was opened"

# --- a missing piece on a fixed disk --------------------------------------
fresh
rm set/big.002
combine "missing on fixed" '' set/big.001 out -CB
expect_rc "missing on fixed" 1 "$RC"
expect_tail "missing on fixed" out.txt "There is no combining source file. 'set/big.002'\t\t\t\nAbort combining.    \n"
[ ! -e out/big.bin ] || fail "missing on fixed: output not deleted"

# --- the overwrite question ----------------------------------------------
Q='Overwrite(Y)/Change filename(C)/Abort(A):'
fresh
echo old >out/big.bin
combine "c" 'c' set/big.001 out -CB
expect_rc "c" 0 "$RC"
expect_has "c" out.txt "There is file which name is same:out/big.bin\n${Q}Changed filename        :out/big.\$\$\$\n"
cmp -s big.bin 'out/big.$$$' || fail "c: big.\$\$\$ differs"
[ "$(cat out/big.bin)" = old ] || fail "c: the taken file was touched"

echo old >'out/big.$$$'
combine "c onto taken" 'cc' set/big.001 out -CB
expect_rc "c onto taken" 1 "$RC"
expect_tail "c onto taken" out.txt "Changed filename        :out/big.\$\$\$\nThere is file which name is same:out/big.\$\$\$\n${Q}Changed filename        :out/big.\$\$\$\nThere is file which name is same:out/big.\$\$\$\n${Q}\nkarv: end of input while waiting for a key\n"
[ "$(cat 'out/big.$$$')" = old ] || fail "c onto taken: the taken .\$\$\$ was touched"

combine "y" 'y' set/big.001 out -CB
expect_rc "y" 0 "$RC"
expect_has "y" out.txt "${Q}Overwrited\n"
cmp -s big.bin out/big.bin || fail "y: output differs"

echo old >out/big.bin
combine "a" 'a' set/big.001 out -CB
expect_rc "a" 1 "$RC"
expect_tail "a" out.txt "There is file which name is same:out/big.bin\n${Q}Aborted   \n"
[ "$(cat out/big.bin)" = old ] || fail "a: the taken file was touched"

# --- the space check on a drive capped at 50 KB ---------------------------
fresh
mkdir small
KARV_DRIVES="T=$WORK/small,size=50" combine "space" '' set/big.001 T: -CB
expect_rc "space" 1 "$RC"
expect_has "space" out.txt "Combining file size          250000Byte\n"
expect_tail "space" out.txt "Too short free area on target drive.\n"
[ ! -e small/big.bin ] || fail "space: output not deleted"

finish
