#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (native, web UI, end to end) with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
source scripts/node-env.sh
bash scripts/build.sh
cd build
# A test that fails is run once more: an end-to-end test starts X servers, WebKit's processes and
# a WebDriver on ports chosen at start, and on a busy machine such a start can fail for reasons
# outside the program (a WebDriver session lost before the first command). A test that fails
# twice fails the run, and the first failure stays in the output.
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
