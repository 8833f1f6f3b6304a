#!/bin/sh
# "cmake --install" puts bin/karv and the manual page under the prefix, and
# the installed karv run from another folder behaves as the built one.
set -u
BUILD=$(realpath "${1:?build folder}")
KARV=$(realpath "${2:?built karv}")
PREFIX=$(mktemp -d)
WORK=$(mktemp -d)
trap 'rm -rf "$PREFIX" "$WORK"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || { echo "install failed"; exit 1; }
[ -x "$PREFIX/bin/karv" ] || { echo "no bin/karv"; exit 1; }
[ -f "$PREFIX/share/man/man1/karv.1" ] || { echo "no share/man/man1/karv.1"; exit 1; }
cd "$WORK"
head -c 5000 /dev/urandom > data.bin
mkdir a b
for args in "-h" "-v" "x y -V"; do
  # shellcheck disable=SC2086
  LC_ALL=C "$PREFIX/bin/karv" $args </dev/null >inst.out; r1=$?
  # shellcheck disable=SC2086
  LC_ALL=C "$KARV" $args </dev/null >built.out; r2=$?
  [ $r1 = $r2 ] || { echo "exit codes differ for '$args'"; exit 1; }
  cmp -s inst.out built.out || { echo "output differs for '$args'"; exit 1; }
done
LC_ALL=C "$PREFIX/bin/karv" data.bin a -1B </dev/null >/dev/null || { echo "installed divide failed"; exit 1; }
LC_ALL=C "$PREFIX/bin/karv" a/data.001 b -CB </dev/null >/dev/null || { echo "installed combine failed"; exit 1; }
cmp -s data.bin b/data.bin || { echo "round trip differs"; exit 1; }
MANWIDTH=80 man -l "$PREFIX/share/man/man1/karv.1" | grep -q KARV_DRIVES || { echo "installed page does not render"; exit 1; }
echo "install test passed"
