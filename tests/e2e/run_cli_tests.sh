#!/bin/bash
# Process-level tests of the command line: run karv as a user would and
# compare stdout bytes and exit codes.
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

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

# Usage screen for the first-argument forms, exit code 1.
for a in -h -H /? help.txt -vh -?; do
  run_karv "$a"
  expect_rc "usage $a" 1
  expect_bytes "usage $a" "$OUT" "$BANNER$USAGE"
done

# Version screen for -v/-V, exit code 1; its fixed lines byte for byte.
for a in -v -V; do
  run_karv "$a"
  expect_rc "version $a" 1
  expect_head "version $a: head of the screen" "$OUT" "$BANNER$VERSION_HEAD"
  tail -c +"$(($(printf '%s' "$BANNER$VERSION_HEAD" | wc -c) + 1))" "$OUT" >rest.bin
  expect_has "version $a: the three module lines" rest.bin "$MODULES"
  LC_ALL=C grep -c '=============================================' "$OUT" | grep -qx 2 || fail "version $a: two separator lines"
  expect_has "version $a: third line" "$OUT" 'KARV        Version 1.38 beta    Feb 12 1996'
  expect_has "version $a: module line" "$OUT" '    Include Program Version  : WQ4      [Dir. Browser] Ver1.94 '
  expect_has "version $a: ZEK line" "$OUT" '                             : ZEK      [Self Const.R] Ver0.32'
done

# Trace lines, then the screen through the dispatch: exit code 0.
run_karv a b -?
expect_rc "a b -?" 0
expect_bytes "a b -?" "$OUT" "$BANNER"$'\n np =\'b/\'\n np2=\'\'\n'"$USAGE"
run_karv a b -V
expect_rc "a b -V" 0
expect_head "a b -V" "$OUT" "$BANNER"$'\n np =\'b/\'\n np2=\'\'\n'"$VERSION_HEAD"

# a b: divide with the defaults; a b -C: the trace lines, then combine.
run_karv a b
expect_rc "a b" 1
expect_bytes "a b" "$OUT" "$BANNER"$'\nDividing\nNo source file for divide. \'a\'\nUsage is show with \' karv -h \'.\n'
run_karv a b -C
expect_rc "a b -C" 1
expect_bytes "a b -C" "$OUT" "$BANNER"$'\n np =\'b/\'\n np2=\'\'\n\nCombining\nNo combining source file.  \'a.001\'\t\t\t\t\n'

# Target and source-directory rules, seen in the trace lines.
while IFS='|' read -r src tgt np np2; do
  run_karv "$src" "$tgt" -V
  expect_rc "target $tgt" 0
  expect_head "target $tgt" "$OUT" "$BANNER"$'\n'" np ='$np'"$'\n'" np2='$np2'"$'\n'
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
  run_karv data.bin out "${opt}B"
  expect_rc "divide $opt" 0
  expect_size "divide $opt: first piece" out/data.001 $((1200 * 1024 + 1024))
  expect_file "divide $opt: second piece" out/data.002
  expect_no_file "divide $opt: a third piece" out/data.003
done

# Base names: a leading dot keeps the name whole; otherwise the first dot ends it.
rm -rf out && mkdir out
printf 'x' > .profile; printf 'y' > my.data.lzh
run_karv .profile out -B
expect_rc "divide .profile" 0
run_karv my.data.lzh out -B
expect_rc "divide my.data.lzh" 0
expect_file ".profile" out/.profile.001
expect_file "my.data.lzh" out/my.001

# Any other lone argument, or five and more, start menu mode (not usage).
for args in "-x" "a b c d"; do
  # shellcheck disable=SC2086
  run_karv $args
  expect_lacks "menu for '$args': usage shown" "$OUT" 'Usage :'
  expect_head "menu for '$args': banner first" "$OUT" "$BANNER"
done

# End of input never hangs: a clear line and exit code 1.
timeout 10 "$KARV" </dev/null >"$OUT"
expect_rc "end of input" 1 $?
expect_has "end of input: a clear line" "$OUT" 'end of input'

# Started with stdin and stderr closed: no file gets descriptor 0 (which
# would read as a failed open), so divide and combine work as ever.
head -c 150000 /dev/urandom >fd.bin
rm -rf fdout fdback && mkdir fdout fdback
"$KARV" fd.bin fdout -1B <&- 2>&- >"$OUT"
expect_rc "closed descriptors: divide" 0 $?
"$KARV" fdout/fd.001 fdback -CB <&- 2>&- >"$OUT"
expect_rc "closed descriptors: combine" 0 $?
expect_same "closed descriptors: the combined file" fd.bin fdback/fd.bin

# A malformed KARV_DRIVES is refused before anything else, exit code 1.
for setting in "B" "B=relative" "B=/tmp,floppy" "B=/tmp,size=x"; do
  KARV_DRIVES=$setting run_karv -h
  expect_rc "KARV_DRIVES=$setting" 1
  LC_ALL=C grep -q '^karv: KARV_DRIVES: ' "$OUT" || fail "KARV_DRIVES=$setting: no clear line"
  expect_lacks "KARV_DRIVES=$setting: banner shown" "$OUT" 'KARV  Version'
done
KARV_DRIVES="B=$WORK,removable;C=$WORK,size=100" run_karv a b -V
expect_rc "good KARV_DRIVES" 0

# Texts longer than 255 characters are refused, never cut.
long=$(printf 'x%.0s' $(seq 1 300))
run_karv "$long" b -V
expect_rc "long source" 1
expect_has "long source: a clear line" "$OUT" 'longer than 255 characters'

# Under a UTF-8 locale the program's Shift JIS texts come out as UTF-8.
LC_ALL=C.UTF-8 run_karv -h
expect_head "utf-8 banner" "$OUT" $'\nKARV  Version 1.38 \xce\xb2    Feb 12 1996\n'
expect_has "utf-8 tilde" "$OUT" $'            -1\xef\xbd\x9e9:Divide size  100-900kbyte'
# ...while values such as file names pass through unchanged.
# A UTF-8 locale the machine lacks (LANG set over ssh, in a container) still
# asks for UTF-8; one that is not UTF-8 keeps the Shift JIS bytes.
env -u LC_ALL -u LC_CTYPE LANG=xx_YY.UTF-8 "$KARV" -h </dev/null >"$OUT"
expect_head "utf-8 banner, locale not installed" "$OUT" $'\nKARV  Version 1.38 \xce\xb2    Feb 12 1996\n'
env -u LC_ALL -u LC_CTYPE LANG=xx_YY.EUC-JP "$KARV" -h </dev/null >"$OUT"
expect_head "shift jis banner, locale not installed" "$OUT" $'\nKARV  Version 1.38 \x83\xc0    Feb 12 1996\n'

# Run from a folder that was removed: a relative target is not taken from
# "/" (the pieces would land in /tmp), the run fails.
mkdir -p gone && head -c 3000 /dev/urandom >"karvgone$$.bin"
SRC="$PWD/karvgone$$.bin"
(cd gone && rmdir ../gone && run_karv -m "$SRC" tmp -1B; echo "$RC" >../rc.txt)
expect_rc "removed folder" 1 "$(cat rc.txt)"
[ ! -e "/tmp/karvgone$$.001" ] || { rm -f "/tmp/karvgone$$.001"; fail "removed folder: the piece went to /tmp"; }

LC_ALL=C.UTF-8 run_karv $'\xe3\x83\x87.bin' $'\x83\x41' -V
expect_has "utf-8: value unchanged" "$OUT" $' np =\'\x83\x41/\''

e2e_finish "command line"
