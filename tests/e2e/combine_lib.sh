#!/bin/bash
# Shared by the combine end-to-end scripts: a fresh work folder, the C
# locale, failure counting and byte patching of crafted piece sets.
set -u
KARV=$(realpath "${1:?path to karv}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
export LC_ALL=C
unset KARV_DRIVES
FAILS=0

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# patch FILE OFFSET BYTES: overwrite bytes (printf escapes) at a decimal or 0x offset.
patch() {
  printf "$3" | dd of="$1" bs=1 seek=$(($2)) conv=notrunc status=none
}

# expect_rc NAME WANT GOT
expect_rc() { [ "$3" = "$2" ] || fail "$1: exit code $3, want $2"; }

# expect_has NAME FILE TEXT (printf escapes): FILE contains TEXT
expect_has() {
  local content want
  content=$(cat "$2"; echo x)
  want=$(printf "$3"; echo x)
  want=${want%x}
  [[ "${content%x}" == *"$want"* ]] || { fail "$1: output lacks the expected text"; od -c "$2" | tail -8; }
}

# expect_tail NAME FILE TEXT (printf escapes): FILE ends with TEXT exactly
expect_tail() {
  printf "$3" >want.bin
  tail -c "$(stat -c %s want.bin)" "$2" >tail.bin
  cmp -s tail.bin want.bin || { fail "$1: output does not end as expected"; diff <(od -c want.bin) <(od -c tail.bin) | head -20; }
}

finish() {
  if [ "$FAILS" -ne 0 ]; then
    echo "$FAILS failure(s)"
    exit 1
  fi
  echo "all passed"
  exit 0
}
