#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zorvek (under a virtual X server when no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/node-env.sh
bash scripts/build.sh --program
if [[ -n ${DISPLAY:-} ]]; then
  exec ./build/src/zorvek "$@"
else
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build/src/zorvek "$@"
fi
