#!/usr/bin/env bash
# Builds the pending replies, the worker pool and their test with ThreadSanitizer and runs them;
# any report fails.
set -euo pipefail
cxx=$1 src=$2 out=$3
"$cxx" -std=c++20 -O1 -g -fsanitize=thread -I"$src/src" -I"$src/tests" \
  "$src/tests/shell/pending_replies_test.cpp" \
  "$src/src/shell/pending_replies.cpp" "$src/src/shell/main_thread.cpp" "$src/src/shell/worker_pool.cpp" \
  "$src/src/lib/log.cpp" \
  -lgtest -lgtest_main -pthread -o "$out"
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$out"
