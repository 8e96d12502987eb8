#!/usr/bin/env bash
# Writes the formatting of the whole tree: clang-format (.clang-format) for C++, Biome
# (ui/biome.jsonc) for the web UI and the benchmarks' and fakes' scripts. A second run changes
# nothing; scripts/lint.sh checks the result.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/source-files.sh
cpp_sources | xargs -0 -r -P "$(nproc)" -n 32 clang-format -i
source scripts/node-env.sh
(cd ui && npm run --silent format)
