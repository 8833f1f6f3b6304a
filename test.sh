#!/bin/sh
# Builds karv with the sanitizers and runs every test (unit, end-to-end,
# DOSBox), installing what the machine lacks first.
set -e
cd "$(dirname "$0")"
scripts/ensure-packages
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKARV_SANITIZE=ON -DKARV_TESTS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j"$(nproc)" --timeout 600
