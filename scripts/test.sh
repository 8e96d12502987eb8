#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (native, web UI, end to end) with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/node-env.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
