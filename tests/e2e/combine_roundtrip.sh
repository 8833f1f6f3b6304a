#!/bin/bash
# Divide then combine with build/karv: the rebuilt file equals the source byte
# for byte and gets its last-write time and read-only bit back.
. "$(dirname "$0")/e2e_lib.sh"
e2e_setup "$@"

# roundtrip NAME SIZE DIVIDE_OPTS COMBINE_OPTS [readonly]
roundtrip() {
  local name=$1 size=$2 dopts=$3 copts=$4 ro=${5:-}
  local dir="rt_$name"
  mkdir -p "$dir/src" "$dir/pieces" "$dir/out"
  head -c "$size" /dev/urandom >"$dir/src/file.bin"
  touch -d '2019-05-17 10:20:30' "$dir/src/file.bin"
  [ -n "$ro" ] && chmod a-w "$dir/src/file.bin"
  run_karv -m "$dir/src/file.bin" "$dir/pieces" "$dopts"
  expect_rc "$name divide" 0
  run_karv -m "$dir/pieces/file.001" "$dir/out" "$copts"
  expect_rc "$name combine" 0
  expect_tail "$name" "$OUT" "File[$dir/out/file.bin] is complited on combining."$'\t\t\t\t\t\n'
  expect_same "$name: rebuilt file" "$dir/src/file.bin" "$dir/out/file.bin"
  [ "$(stat -c %Y "$dir/out/file.bin")" = "$(stat -c %Y "$dir/src/file.bin")" ] ||
    fail "$name: last-write time not restored"
  local mode
  mode=$(stat -c %A "$dir/out/file.bin")
  if [ -n "$ro" ]; then
    [ "${mode:2:1}" = "-" ] || fail "$name: read-only not restored ($mode)"
  else
    [ "${mode:2:1}" = "w" ] || fail "$name: output not writable ($mode)"
  fi
}

roundtrip empty 0 -D1 -C
roundtrip one 1 -D1 -C
roundtrip k1023 1023 -D1 -C
roundtrip k1024 1024 -D1 -C
roundtrip k1025 1025 -D1 -CG readonly
roundtrip mb3 3000000 -D1 -C
roundtrip mb3_g 3000000 -D1 -CG
roundtrip mb3_b 3000000 -D5 -CB readonly
roundtrip mb3_gb 3000000 -D1 -CGB
# An empty file is one piece of header only.
expect_size "empty: piece is header only" rt_empty/pieces/file.001 1024

e2e_finish "combine round trip"
