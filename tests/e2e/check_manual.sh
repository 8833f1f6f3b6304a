#!/bin/sh
# The manual page renders without a warning.
page=${1:?manual page}
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
MANWIDTH=80 man -l "$page" | grep -q 'KARV_DRIVES' || { echo "page does not render"; exit 1; }
