#!/bin/bash
# The Debian package's version is the program's: debian/changelog's newest
# entry against kVersionText in base/build_info.h.
. "$(dirname "$0")/e2e_lib.sh"
SRC=$(realpath "${1:?source folder}")
e2e_setup
want=$(sed -n 's/.*kVersionText\[\] = "Version \([0-9][0-9.]*\) ".*/\1/p' "$SRC/base/build_info.h")
[ -n "$want" ] || e2e_fatal "no version in base/build_info.h"
got=$(sed -n '1s/^karv (\([^)]*\)) .*/\1/p' "$SRC/debian/changelog")
[ "$got" = "$want" ] || fail "debian/changelog says $got, base/build_info.h $want"
if command -v dpkg-parsechangelog >/dev/null; then
  got=$(dpkg-parsechangelog -l "$SRC/debian/changelog" -SVersion)
  [ "$got" = "$want" ] || fail "dpkg-parsechangelog reads $got, base/build_info.h says $want"
fi
e2e_finish "package version"
