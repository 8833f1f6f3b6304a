#!/bin/bash
# The long options end to end: wherever they stand, "--" before a file whose
# name begins with dashes, refusals that write nothing, --help and --version
# as -h and -v print them, and sets named for DOS combined from BASE.EXE.
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "${1:?path to karv}"

head -c 250000 /dev/urandom >big.bin
head -c 150000 /dev/urandom >'holiday video.mp4'
head -c 120000 /dev/urandom >--odd.bin

# --help and --version print what -h and -v print, but end with exit code 0,
# wherever they stand and whatever else the line holds.
"$KARV" -h </dev/null >h.out
expect_rc "-h" 1 $?
"$KARV" -v </dev/null >v.out
expect_rc "-v" 1 $?
while IFS='|' read -r want args; do
  # shellcheck disable=SC2086
  "$KARV" $args </dev/null >got.out
  expect_rc "$args" 0 $?
  expect_same "$args" got.out "$want.out"
done <<'CASES'
h|--help
h|big.bin out --help
h|--help big.bin out -C
h|--version --help
h|--dos --size=1K --help
v|--version
v|big.bin out -D --version
v|--version -x
CASES
expect_head "-h: the banner first" h.out "$BANNER"

# Every refusal is the banner and one line, exit code 1, and nothing written.
mkdir out t
e2e_listing t >t/before.txt
while IFS='|' read -r line args; do
  # shellcheck disable=SC2086
  "$KARV" $args </dev/null >t/got.out
  expect_rc "$args" 1 $?
  expect_bytes "refusal of '$args'" t/got.out "$BANNER$line"$'\n'
  e2e_listing t >t/after.txt
  cmp -s t/before.txt t/after.txt || { fail "'$args' wrote something"; diff t/before.txt t/after.txt; }
done <<'CASES'
karv: unknown option '--frob' (see karv --help)|big.bin out --frob
karv: unknown option '--frob' (see karv --help)|--frob=1 big.bin out
karv: unknown option '--frob' (see karv --help)|--help --frob
karv: option '--dos' takes no value (see karv --help)|big.bin out --dos=yes
karv: option '--size' needs a value: --size=SIZE (see karv --help)|--size big.bin out
karv: option '--recovery' needs a value: --recovery=N (see karv --help)|big.bin out --recovery
karv: option '--test' needs a value: --test FIRST-PIECE (see karv --help)|--test
karv: option '--list' needs a value: --list FIRST-PIECE (see karv --help)|--list --dos
karv: option '--size' given twice (see karv --help)|--size=1K big.bin out --size=1K
karv: option '--dos' given twice (see karv --help)|--dos big.bin --dos out
karv: bad value '25Q' for option '--size' (see karv --help)|big.bin out --size=25Q
karv: bad value '0' for option '--size' (see karv --help)|big.bin out --size=0
karv: bad value '5G' for option '--size': the largest size is 4294965248 bytes (see karv --help)|--size=5G big.bin out
karv: bad value '100' for option '--recovery': N is 1 to 99 (see karv --help)|big.bin out --recovery=100
karv: options '--test' and '--list' cannot be used together (see karv --help)|--test=out/BIG.001 --list=out/BIG.001
karv: option '--test' takes no other arguments: 'B:' (see karv --help)|--test out/BIG.001 B:
karv: option '--size' needs a divide command line (see karv --help)|--size=1K big.bin out -C
karv: option '--dos' needs a divide command line (see karv --help)|--dos
karv: option '--dos' needs a divide command line (see karv --help)|--dos big.bin out -V
karv: option '--recovery' needs a divide command line (see karv --help)|big.bin --recovery=2
karv: option '--' needs an argument after it (see karv --help)|--
karv: bad value '5GB' for option '--size': the largest size is 4294965248 bytes (see karv --help)|big.bin out --size=5GB
karv: bad value '4G' for option '--size': the largest size is 4294965248 bytes (see karv --help)|big.bin out --size=4G
CASES

# divide ARGS...: a divide with ARGS into out/ (made fresh), ends 0; the
# caller checks the names.
divide() {
  rm -rf out back
  mkdir out back
  "$KARV" "$@" </dev/null >divide.out
  expect_rc "divide $*" 0 $?
}
# combine NAME FIRST ORIGINAL: combine from FIRST into back/, the same bytes as ORIGINAL
combine() {
  "$KARV" -- "$2" back -CB </dev/null >combine.out
  expect_rc "$1: combine from $2" 0 $?
  expect_same "$1" "back/$(basename -- "$3")" "$3"
}

# Each long option in front of, among and behind the ordinary arguments.
for args in "--dos big.bin out -1B" "big.bin --dos out -1B" "big.bin out -1B --dos"; do
  # shellcheck disable=SC2086
  divide $args
  expect_names "$args: pieces" out "BIG.002 BIG.003 BIG.EXE "
  combine "$args" out/BIG.EXE big.bin
done
for args in "--size=100K big.bin out -1B" "big.bin out --size=100K -1B" "big.bin out -1B --size=100K"; do
  # shellcheck disable=SC2086
  divide $args
  expect_names "$args: pieces" out "big.001 big.002 big.003 "
  combine "$args" out/big.001 big.bin
done
for args in "--recovery=1 big.bin out -1B" "big.bin out -1B --recovery=1"; do
  # shellcheck disable=SC2086
  divide $args
  expect_names "$args: pieces" out "big.001 big.002 big.003 big.R01 "
  combine "$args" out/big.001 big.bin
done

# "--" ends the long options: a file named --odd.bin is divided and combined.
divide -- --odd.bin out -1B
expect_names "-- --odd.bin: pieces" out "--odd.001 --odd.002 "
combine "-- --odd.bin" out/--odd.001 --odd.bin
divide --dos -- --odd.bin out -1B
expect_names "--dos -- --odd.bin: pieces" out "--ODD.002 --ODD.EXE "
combine "--dos -- --odd.bin" out/--ODD.EXE --odd.bin
# After "--" even --help is ordinary: a lone first argument with an "h".
"$KARV" -- --help </dev/null >got.out
expect_rc "-- --help" 1 $?
expect_same "-- --help: the first-argument form" got.out h.out

# --size exact to the byte for each kind of suffix and a bare number: every
# piece but the last holds SIZE bytes of data, and the set comes back whole.
while read -r size bytes total; do
  head -c "$total" /dev/urandom >sized.bin
  divide sized.bin out -B "--size=$size"
  last=$((total - 2 * bytes))
  expect_names "--size=$size: pieces" out "sized.001 sized.002 sized.003 "
  expect_size "--size=$size: piece 1" out/sized.001 $((1024 + bytes))
  expect_size "--size=$size: piece 2" out/sized.002 $((1024 + bytes))
  expect_size "--size=$size: piece 3" out/sized.003 $((1024 + last))
  combine "--size=$size" out/sized.001 sized.bin
done <<'CASES'
1000 1000 2500
1440K 1474560 3000000
25KB 25000 60001
1M 1048576 2500000
1MB 1000000 2000001
3KiB 3072 7000
CASES

# The 999-piece limit holds under --size: one byte more than 999 pieces
# hold is refused and writes nothing; exactly 999 pieces' worth divides.
rm -rf out && mkdir out
truncate -s $((999 * 1024 + 1)) sparse.bin
"$KARV" sparse.bin out -B --size=1K </dev/null >got.out
expect_rc "999 pieces and a byte" 1 $?
expect_tail "999 pieces and a byte" got.out "Too many pieces: more than 999 pieces of 1024 byte would be needed. 'sparse.bin'"$'\n'
expect_empty_dir "999 pieces and a byte: nothing written" out
truncate -s $((999 * 1024)) sparse.bin
divide sparse.bin out -B --size=1K
expect_rc "999 pieces: count" 999 "$(find out -name 'sparse.*' | wc -l)"
expect_size "999 pieces: the last" out/sparse.999 2048
combine "999 pieces" out/sparse.001 sparse.bin

# A file whose DOS name is its first piece's (SETUP.EXE, and "Foo.Exes",
# which DOS reads as FOO.EXE): the set is divided, and the last line says
# that under DOS it rebuilds into another folder only; karv combines it.
for name in SETUP.EXE setup.exe Foo.Exes; do
  head -c 150000 /dev/urandom >"$name"
  divide --dos "$name" out -1B
  base=$(printf '%s' "${name%%.*}" | tr a-z A-Z)
  expect_names "--dos $name: pieces" out "$base.002 $base.EXE "
  expect_tail "--dos $name: the last line" divide.out \
    "Under DOS rebuild this set into another folder ($base C:\\OUT\\): the file has its first piece's name."$'\n'
  combine "--dos $name" "out/$base.EXE" "$name"
  rm -f -- "$name"
done
divide --dos big.bin out -1B
expect_lacks "--dos big.bin: no note" divide.out "Under DOS"

# A long name: the pieces take the short DOS name the header holds, and the
# combine restores the long one.
divide --dos 'holiday video.mp4' out -1B
expect_names "long name: pieces" out "HOLIDA~1.002 HOLIDA~1.EXE "
combine "long name" out/HOLIDA~1.EXE 'holiday video.mp4'

# The names agree everywhere: the overwrite question names BASE.EXE, and a
# source that is piece 1 of its own set is refused.
divide big.bin out -1B --dos
printf 'a' | "$KARV" big.bin out -1B --dos >got.out
expect_rc "overwrite question" 1 $?
expect_has "overwrite question" got.out $'There is file which has same filename at target path.:out/BIG.EXE\n'
cp big.bin BIG.EXE
"$KARV" --dos BIG.EXE . -1B </dev/null >got.out
expect_rc "source is piece 1" 1 $?
expect_has "source is piece 1" got.out $'A piece would overwrite the source file itself. \'./BIG.EXE\'\n'
expect_same "source is piece 1: kept" BIG.EXE big.bin

# KARV_DRIVES: ",fixed" keeps the change-media prompt off; both words at
# once are refused before anything runs.
KARV_DRIVES="B=$PWD/out,removable,fixed" "$KARV" big.bin B: -1B </dev/null >got.out
expect_rc "removable and fixed" 1 $?
printf "karv: KARV_DRIVES: entry 'B=%s/out,removable,fixed' is both removable and fixed\n" "$PWD" >want.out
expect_same "removable and fixed" got.out want.out
divide big.bin out -1B
rm out/big.002
KARV_DRIVES="B=$PWD/out,fixed" "$KARV" 'B:big.001' back -CB </dev/null >got.out
expect_rc "fixed drive, piece missing" 1 $?
expect_has "fixed drive, piece missing" got.out $'There is no combining source file. \'B:big.002\'\t\t\t\nAbort combining.    \n'
KARV_DRIVES="B=$PWD/out,removable" "$KARV" 'B:big.001' back -CB </dev/null >got.out
expect_rc "removable drive, piece missing" 1 $?
expect_has "removable drive, piece missing" got.out $'Change media .            \n'

e2e_finish "long options"
