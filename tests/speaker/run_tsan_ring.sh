#!/usr/bin/env bash
# Builds the capture channel and its tests with ThreadSanitizer and runs them; any report fails.
set -euo pipefail
cxx=$1 src=$2 out=$3
"$cxx" -std=c++20 -O1 -g -fsanitize=thread -I"$src/src" -I"$src/tests" \
  "$src/tests/speaker/capture_channel_test.cpp" \
  "$src/src/speaker/native/sample_ring.cpp" "$src/src/speaker/native/capture_channel.cpp" \
  -lgtest -lgtest_main -pthread -o "$out"
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$out"
