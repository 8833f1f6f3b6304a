#!/bin/sh
# Builds karv (installing what the machine lacks) and runs it with the
# given arguments; without arguments karv starts menu mode.
set -e
HERE=$(pwd)
cd "$(dirname "$0")"
ROOT=$(pwd)
scripts/ensure-packages >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKARV_TESTS=OFF -DKARV_SANITIZE=OFF >/dev/null
cmake --build build -j"$(nproc)" --target karv >/dev/null
cd "$HERE"
exec "$ROOT/build/karv" "$@"
