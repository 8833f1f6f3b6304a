#!/bin/bash
# The manual page renders without a warning.
. "$(dirname "$0")/e2e_lib.sh"
PAGE=$(realpath "${1:?manual page}")
e2e_setup
# Rendered as on a UTF-8 terminal, whatever the locale of the test run.
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$PAGE" >"$OUT" 2>"$ERR"
[ -s "$ERR" ] && { fail "warnings while rendering"; cat "$ERR"; }
expect_has "the page renders" "$OUT" KARV_DRIVES
e2e_finish "manual page"
