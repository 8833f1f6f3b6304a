#!/bin/bash
# The manual page renders without a warning, and its DOSBox example runs in
# a shell as printed.
. "$(dirname "$0")/e2e_lib.sh"
PAGE=$(realpath "${1:?manual page}")
e2e_setup
# Rendered as on a UTF-8 terminal, whatever the locale of the test run.
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$PAGE" >"$OUT" 2>"$ERR"
[ -s "$ERR" ] && { fail "warnings while rendering"; cat "$ERR"; }
expect_has "the page renders" "$OUT" KARV_DRIVES
# A stand-in dosbox lists the arguments it gets.
example=$(MANWIDTH=80 LC_ALL=C man -l "$PAGE" | sed -n '/^ *dosbox -c/,/[^\\]$/p')
[ -n "$example" ] || e2e_fatal "no DOSBox example"
bin=$(e2e_tempdir)
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' > "$bin/dosbox" && chmod +x "$bin/dosbox"
HOME=/home/u PATH="$bin:$PATH" sh -c "$example" </dev/null >"$WORK/got" 2>&1
printf '%s\n' -c 'mount c /home/u/pieces' -c c: -c 'md OUT' \
  -c 'ren BIG.001 BIG.EXE' -c 'BIG OUT\' >"$WORK/want"
expect_same "the DOSBox example runs as printed" "$WORK/got" "$WORK/want"
e2e_finish "manual page"
