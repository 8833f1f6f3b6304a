#!/bin/bash
# Process-level tests of the command line: run karv as a user would and
# compare stdout bytes and exit codes.
set -u
KARV=$(realpath "${1:?path to karv}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export LC_ALL=C
unset KARV_DRIVES
FAILS=0

BANNER=$'\nKARV  Version 1.38 \x83\xc0    Feb 12 1996\n'
USAGE=$'Usage : karv Div_source_path&filename Div_target_path [-parameters]\n'\
$'Usage : karv Cmb_source_path&filename Cmb_target_path [-parameters]\n'\
$'exampl: karv test.dat b:\\ -DH \n'\
$'      : karv c:\\dammy  b: -CG\n'\
$'  options : -D\t :File divide (default)\n'\
$'            -F\t :Divide size  Auto (default)\n'\
$'            -1\x81\x609:Divide size  100-900kbyte\n'\
$'            -M,H :Divide size  1.0MB , 1.2MB (for FD)\n'\
$'            -A\t :Divide size  1.4MB (for FD)\n'\
$'            -O,W :Divide size  128MB, 230MB (for MO)\n\n'\
$'            -C\t :File combine\n'\
$'            -N\t :No check file infomation at combining.\n'\
$'            -G\t :Not use GVRAM. (Low speed:IBM PC must use)\n'\
$'            -B\t :Not shows counter bar.(A little fast)\n\n'\
$'            -V\t :Shows version,comment & other infomation .\n'\
$'            -?,H :Shows help\n'\
$'        When you select options,you must discribe serial like \'-DFGB\'.\n'\
$'        It is avairable first parameter with same functions.\n'
VERSION_HEAD=$'\n=============================================\nKARV        Version 1.38 beta    Feb 12 1996\n\t  \t\t \t    01:22:20\n'
MODULES=$'    Include Program Version  : WQ4      [Dir. Browser] Ver1.94 \n'\
$'                             : VODARN   [Fast AccessR] Ver0.20 \n'\
$'                             : ZEK      [Self Const.R] Ver0.32\n'

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# run NAME EXPECTED_RC EXPECTED_STDOUT ARGS... (stdin from /dev/null)
run_exact() {
  local name=$1 rc=$2 want=$3; shift 3
  "$KARV" "$@" </dev/null >out.bin 2>err.txt
  local got_rc=$?
  [ "$got_rc" = "$rc" ] || fail "$name: exit code $got_rc, want $rc"
  printf '%s' "$want" >want.bin
  cmp -s out.bin want.bin || { fail "$name: output differs"; diff <(od -c want.bin) <(od -c out.bin) | head -20; }
}

# run_prefix NAME EXPECTED_RC PREFIX ARGS...: stdout starts with PREFIX
run_prefix() {
  local name=$1 rc=$2 want=$3; shift 3
  "$KARV" "$@" </dev/null >out.bin 2>err.txt
  local got_rc=$?
  [ -z "$rc" ] || [ "$got_rc" = "$rc" ] || fail "$name: exit code $got_rc, want $rc"
  printf '%s' "$want" >want.bin
  head -c "$(stat -c %s want.bin)" out.bin >head.bin
  cmp -s head.bin want.bin || { fail "$name: output does not start as expected"; diff <(od -c want.bin) <(od -c head.bin) | head -20; }
}

# Usage screen for the first-argument forms, exit code 1.
for a in -h -H /? help.txt -vh -?; do
  run_exact "usage $a" 1 "$BANNER$USAGE" "$a"
done

# Version screen for -v/-V, exit code 1; its fixed lines byte for byte.
for a in -v -V; do
  "$KARV" "$a" </dev/null >out.bin; rc=$?
  [ $rc = 1 ] || fail "version $a: exit code $rc"
  printf '%s' "$BANNER$VERSION_HEAD" >want.bin
  head -c "$(stat -c %s want.bin)" out.bin | cmp -s - want.bin || fail "version $a: head of the screen"
  tail -c +"$(($(stat -c %s want.bin) + 1))" out.bin >rest.bin
  rest=$(cat rest.bin; echo x)
  [[ "${rest%x}" == *"$MODULES"* ]] || fail "version $a: the three module lines"
  LC_ALL=C grep -c '=============================================' out.bin | grep -qx 2 || fail "version $a: two separator lines"
  LC_ALL=C grep -qF 'KARV        Version 1.38 beta    Feb 12 1996' out.bin || fail "version $a: third line"
  LC_ALL=C grep -qF '    Include Program Version  : WQ4      [Dir. Browser] Ver1.94 ' out.bin || fail "version $a: module line"
  LC_ALL=C grep -qF '                             : ZEK      [Self Const.R] Ver0.32' out.bin || fail "version $a: ZEK line"
done

# Trace lines, then the screen through the dispatch: exit code 0.
run_exact "a b -?" 0 "$BANNER"$'\n np =\'b/\'\n np2=\'\'\n'"$USAGE" a b -?
run_prefix "a b -V" 0 "$BANNER"$'\n np =\'b/\'\n np2=\'\'\n'"$VERSION_HEAD" a b -V

# a b: divide with the defaults; a b -C: the trace lines, then combine.
run_exact "a b" 1 "$BANNER"$'\nDividing\nNo source file for divide. \'a\'\nUsage is show with \' karv -h \'.\n' a b
run_exact "a b -C" 1 "$BANNER"$'\n np =\'b/\'\n np2=\'\'\n\nCombining\nNo combining source file.  \'a.001\'\t\t\t\t\n' a b -C

# Target and source-directory rules, seen in the trace lines.
while IFS='|' read -r src tgt np np2; do
  run_prefix "target $tgt" 0 "$BANNER"$'\n'" np ='$np'"$'\n'" np2='$np2'"$'\n' "$src" "$tgt" -V
done <<'CASES'
x|b:|b:|
x|c:\tmp|c:\tmp\|
x|c:\|c:\|
x|out|out/|
x|out/|out/|
x|\tmp|\tmp\|
C:\DATA\A.LZH|b:|b:|C:\DATA\
A:X.LZH|b:|b:|A:
dir/sub/x.lzh|b:|b:|dir/sub/
CASES

# In an option string "H" is a size letter (1200 KB), not the help letter.
head -c 1300000 /dev/urandom > data.bin
for opt in -H -h; do
  rm -rf out && mkdir out
  "$KARV" data.bin out "${opt}B" </dev/null >out.bin; rc=$?
  [ $rc = 0 ] || fail "divide $opt: exit code $rc"
  [ "$(stat -c %s out/data.001 2>/dev/null)" = $((1200 * 1024 + 1024)) ] || fail "divide $opt: first piece size"
  [ -f out/data.002 ] && [ ! -f out/data.003 ] || fail "divide $opt: two pieces"
done

# Base names: a leading dot keeps the name whole; otherwise the first dot ends it.
rm -rf out && mkdir out
printf 'x' > .profile; printf 'y' > my.data.lzh
"$KARV" .profile out -B </dev/null >/dev/null || fail "divide .profile"
"$KARV" my.data.lzh out -B </dev/null >/dev/null || fail "divide my.data.lzh"
[ -f out/.profile.001 ] || fail ".profile: no out/.profile.001"
[ -f out/my.001 ] || fail "my.data.lzh: no out/my.001"

# Any other lone argument, or five and more, start menu mode (not usage).
for args in "-x" "a b c d"; do
  # shellcheck disable=SC2086
  "$KARV" $args </dev/null >out.bin; rc=$?
  LC_ALL=C grep -qF 'Usage :' out.bin && fail "menu for '$args': usage shown"
  head -c ${#BANNER} out.bin | cmp -s - <(printf '%s' "$BANNER") || fail "menu for '$args': banner first"
done

# End of input never hangs: a clear line and exit code 1.
timeout 10 "$KARV" </dev/null >out.bin; rc=$?
[ $rc = 1 ] || fail "end of input: exit code $rc"
LC_ALL=C grep -qF 'end of input' out.bin || fail "end of input: no clear line"

# Started with stdin and stderr closed: no file gets descriptor 0 (which
# would read as a failed open), so divide and combine work as ever.
head -c 150000 /dev/urandom >fd.bin
rm -rf fdout fdback && mkdir fdout fdback
"$KARV" fd.bin fdout -1B <&- 2>&- >out.bin; rc=$?
[ $rc = 0 ] || fail "closed descriptors: divide exit code $rc"
"$KARV" fdout/fd.001 fdback -CB <&- 2>&- >out.bin; rc=$?
[ $rc = 0 ] || fail "closed descriptors: combine exit code $rc"
cmp -s fd.bin fdback/fd.bin || fail "closed descriptors: the combined file differs"

# A malformed KARV_DRIVES is refused before anything else, exit code 1.
for setting in "B" "B=relative" "B=/tmp,floppy" "B=/tmp,size=x"; do
  KARV_DRIVES=$setting "$KARV" -h </dev/null >out.bin; rc=$?
  [ $rc = 1 ] || fail "KARV_DRIVES=$setting: exit code $rc"
  LC_ALL=C grep -q '^karv: KARV_DRIVES: ' out.bin || fail "KARV_DRIVES=$setting: no clear line"
  LC_ALL=C grep -qF 'KARV  Version' out.bin && fail "KARV_DRIVES=$setting: banner shown"
done
KARV_DRIVES="B=$WORK,removable;C=$WORK,size=100" "$KARV" a b -V </dev/null >out.bin || fail "good KARV_DRIVES refused"

# Texts longer than 255 characters are refused, never cut.
long=$(printf 'x%.0s' $(seq 1 300))
"$KARV" "$long" b -V </dev/null >out.bin; rc=$?
[ $rc = 1 ] || fail "long source: exit code $rc"
LC_ALL=C grep -qF 'longer than 255 characters' out.bin || fail "long source: no clear line"

# Under a UTF-8 locale the program's Shift JIS texts come out as UTF-8.
LC_ALL=C.UTF-8 "$KARV" -h </dev/null >out.bin
printf '\nKARV  Version 1.38 \xce\xb2    Feb 12 1996\n' | cmp -s - <(head -c 38 out.bin) || fail "utf-8 banner"
LC_ALL=C grep -qF $'            -1\xef\xbd\x9e9:Divide size  100-900kbyte' out.bin || fail "utf-8 tilde"
# ...while values such as file names pass through unchanged.
# A UTF-8 locale the machine lacks (LANG set over ssh, in a container) still
# asks for UTF-8; one that is not UTF-8 keeps the Shift JIS bytes.
env -u LC_ALL -u LC_CTYPE LANG=xx_YY.UTF-8 "$KARV" -h </dev/null >out.bin
printf '\nKARV  Version 1.38 \xce\xb2    Feb 12 1996\n' | cmp -s - <(head -c 38 out.bin) || fail "utf-8 banner, locale not installed"
env -u LC_ALL -u LC_CTYPE LANG=xx_YY.EUC-JP "$KARV" -h </dev/null >out.bin
printf '\nKARV  Version 1.38 \x83\xc0    Feb 12 1996\n' | cmp -s - <(head -c 38 out.bin) || fail "shift jis banner, locale not installed"

# Run from a folder that was removed: a relative target is not taken from
# "/" (the pieces would land in /tmp), the run fails.
mkdir -p gone && head -c 3000 /dev/urandom >"karvgone$$.bin"
SRC="$PWD/karvgone$$.bin"
(cd gone && rmdir ../gone && "$KARV" "$SRC" tmp -1B </dev/null >../out.bin 2>&1; echo $? >../rc.txt)
[ "$(cat rc.txt)" = 1 ] || fail "removed folder: exit code $(cat rc.txt)"
[ ! -e "/tmp/karvgone$$.001" ] || { rm -f "/tmp/karvgone$$.001"; fail "removed folder: the piece went to /tmp"; }

LC_ALL=C.UTF-8 "$KARV" $'\xe3\x83\x87.bin' $'\x83\x41' -V </dev/null >out.bin
LC_ALL=C grep -qF $' np =\'\x83\x41/\'' out.bin || fail "utf-8: value converted"

if [ $FAILS -ne 0 ]; then
  echo "$FAILS failure(s)"
  exit 1
fi
echo "all command-line tests passed"
