#!/usr/bin/env bash
# Configures and builds Zorvek (web UI included) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
