#!/bin/bash
# The Debian package: dpkg-buildpackage builds it twice, each from a copy of
# the tree in a folder of its own (it writes ../*.deb), with one
# SOURCE_DATE_EPOCH; the two give the same bytes. The package holds the
# program, its manual page and the completions, hardened; lintian finds no
# error; unpacked into a scratch root (dpkg -x) its karv shows the version
# screen as the built one does and divides and combines a file.
. "$(dirname "$0")/e2e_lib.sh"
SRC=$(realpath "${1:?source folder}")
e2e_setup "${2:-}"
e2e_need dpkg-buildpackage dh dpkg-deb lintian readelf
VERSION=$(sed -n 's/.*kVersionText\[\] = "Version \([0-9][0-9.]*\) ".*/\1/p' "$SRC/base/build_info.h")
ARCH=$(dpkg --print-architecture)
DEB=karv_${VERSION}_${ARCH}.deb
EPOCH=$(dpkg-parsechangelog -l "$SRC/debian/changelog" -STimestamp)
JOBS=$(( $(nproc) > 3 ? $(nproc) / 2 : 1 ))

# copy_tree DIR: the tree's files (those git knows, or all but build
# folders) into DIR.
copy_tree() {
  mkdir -p "$1"
  if git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$SRC" && git ls-files -co --exclude-standard -z | tar -c --null -T -) | tar -x -C "$1"
  else
    tar -c -C "$SRC" --exclude='./build*' . | tar -x -C "$1"
  fi
}

# build_in DIR: dpkg-buildpackage in DIR/karv, its log in DIR/build.log.
build_in() {
  (cd "$1/karv" && SOURCE_DATE_EPOCH=$EPOCH DEB_BUILD_OPTIONS="parallel=$JOBS" \
    dpkg-buildpackage -b -us -uc) >"$1/build.log" 2>&1
}

ONE=$(e2e_tempdir)
TWO=$(e2e_tempdir)
copy_tree "$ONE/karv"
copy_tree "$TWO/karv"
build_in "$ONE" & pid_one=$!
build_in "$TWO" & pid_two=$!
wait $pid_one || { tail -30 "$ONE/build.log"; fail "first build failed"; }
wait $pid_two || { tail -30 "$TWO/build.log"; fail "second build failed"; }
[ -f "$ONE/$DEB" ] || { ls "$ONE"; e2e_fatal "no $DEB"; }
[ -f "$TWO/$DEB" ] || e2e_fatal "no $DEB from the second build"

# What it holds.
dpkg-deb -c "$ONE/$DEB" | awk '{print $6}' >"$WORK/contents"
for f in ./usr/bin/karv ./usr/share/man/man1/karv.1.gz \
  ./usr/share/bash-completion/completions/karv ./usr/share/zsh/vendor-completions/_karv \
  ./usr/share/fish/vendor_completions.d/karv.fish ./usr/share/doc/karv/copyright; do
  grep -qxF "$f" "$WORK/contents" || fail "$DEB lacks $f"
done
[ "$(dpkg-deb -f "$ONE/$DEB" Version)" = "$VERSION" ] || fail "package version is not $VERSION"

ROOT=$(e2e_tempdir)
dpkg -x "$ONE/$DEB" "$ROOT"
INSTALLED=$ROOT/usr/bin/karv
[ -x "$INSTALLED" ] || e2e_fatal "no usr/bin/karv in the scratch root"

# Hardened: a position-independent program, bound at start, read-only
# relocations, fortified calls.
readelf -h "$INSTALLED" | grep -q 'Type:[[:space:]]*DYN' || fail "not position independent"
readelf -d "$INSTALLED" | grep -q 'BIND_NOW' || fail "not bound now"
readelf -lW "$INSTALLED" | grep -q 'GNU_RELRO' || fail "no read-only relocations"
readelf -sW --dyn-syms "$INSTALLED" | grep -q '_chk@' || fail "no fortified calls"

# Reproducible: the same package, and so the same program, from both copies.
mkdir "$WORK/two"
dpkg -x "$TWO/$DEB" "$WORK/two"
expect_same "the program of both builds" "$INSTALLED" "$WORK/two/usr/bin/karv"
expect_same "the package of both builds" "$ONE/$DEB" "$TWO/$DEB"

lintian --fail-on error "$ONE"/karv_"${VERSION}"_"${ARCH}".changes >"$WORK/lintian" 2>&1 ||
  { cat "$WORK/lintian"; fail "lintian reports an error"; }

# The unpacked karv runs as the built one.
BUILT=${KARV:-}
KARV=$INSTALLED
run_karv --version
expect_rc "packaged --version" 0
expect_has "packaged --version" "$OUT" "Version $VERSION"
mv "$OUT" packaged.out
if [ -n "$BUILT" ]; then
  KARV=$BUILT
  run_karv --version
  expect_same "--version as the built karv's" "$OUT" packaged.out
  KARV=$INSTALLED
fi
head -c 300000 /dev/urandom >data.bin
mkdir a b
run_karv data.bin a -1B
expect_rc "packaged divide" 0
run_karv a/data.001 b -CB
expect_rc "packaged combine" 0
expect_same "round trip" data.bin b/data.bin
e2e_finish "package"
