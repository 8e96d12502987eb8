#!/usr/bin/env bash
# Configures and builds Zorvek (web UI included) into build/.
#   build.sh             the program, its tests and benchmarks
#   build.sh --program   the program only; a build configured without tests stays without them
# Further arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
if [[ ${1:-} == --program ]]; then
  shift
  grep -qs '^BUILD_TESTING:BOOL=ON' build/CMakeCache.txt || set -- -DBUILD_TESTING=OFF "$@"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build build --target zorvek
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build build
fi
