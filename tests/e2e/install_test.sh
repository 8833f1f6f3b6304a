#!/bin/bash
# "cmake --install" puts bin/karv and the manual page under the prefix, and
# the installed karv run from another folder behaves as the built one.
. "$(dirname "$0")/e2e_lib.sh"
BUILD=$(realpath "${1:?build folder}")
e2e_setup "${2:-}"
PREFIX=$(e2e_tempdir)
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || e2e_fatal "install failed"
[ -x "$PREFIX/bin/karv" ] || e2e_fatal "no bin/karv"
expect_file "installed page" "$PREFIX/share/man/man1/karv.1"
head -c 5000 /dev/urandom > data.bin
mkdir a b
BUILT=$KARV
for args in "-h" "-v" "x y -V"; do
  KARV="$PREFIX/bin/karv"
  # shellcheck disable=SC2086
  run_karv $args
  r1=$RC; mv "$OUT" inst.out
  KARV=$BUILT
  # shellcheck disable=SC2086
  run_karv $args
  expect_rc "exit code for '$args' as the built karv's" "$RC" "$r1"
  expect_same "output for '$args' as the built karv's" "$OUT" inst.out
done
KARV="$PREFIX/bin/karv"
run_karv data.bin a -1B
expect_rc "installed divide" 0
run_karv a/data.001 b -CB
expect_rc "installed combine" 0
expect_same "round trip" data.bin b/data.bin
MANWIDTH=80 man -l "$PREFIX/share/man/man1/karv.1" >"$OUT"
expect_has "installed page renders" "$OUT" KARV_DRIVES
e2e_finish "install"
