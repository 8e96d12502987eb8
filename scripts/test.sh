#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (native, web UI, end to end) with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
source scripts/node-env.sh
bash scripts/build.sh
cd build
# Every test runs once: a test that fails has found a fault (in the program or in the test) to
# mend, never one to hide behind a second try. An end-to-end test reports what it waited for and
# what the desktop held when it gives up.
ctest --output-on-failure -j "$(nproc)" "$@"
