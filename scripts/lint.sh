#!/usr/bin/env bash
# Checks, without changing anything, that the whole tree keeps its formatting (clang-format for
# C++; Biome for the web UI, the benchmarks' and fakes' scripts) and passes Biome's lint rules.
# scripts/format.sh writes the formatting.
#   lint.sh        both sides
#   lint.sh cpp    the C++ files only
#   lint.sh ui     the web UI and scripts only
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/source-files.sh
case "${1:-all}" in
  all | cpp | ui) side=${1:-all} ;;
  *) echo "usage: $0 [cpp|ui]" >&2; exit 2 ;;
esac

status=0
if [[ $side != ui ]]; then
  cpp_sources | xargs -0 -r -P "$(nproc)" -n 32 clang-format --dry-run --Werror || status=1
fi
if [[ $side != cpp ]]; then
  source scripts/node-env.sh
  colours=()
  [[ -t 1 ]] || colours=(--colors=off)
  (cd ui && npm run --silent lint -- "${colours[@]}") || status=1
fi
exit $status
