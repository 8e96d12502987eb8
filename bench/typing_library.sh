#!/usr/bin/env bash
# The typing scenarios with a library of 20,000 stored prompts (tests/e2e/test_typing_library.py),
# each beside a bare field typed the same way, and prints the load and each scenario's line.
#   bench/typing_library.sh [--busy] [--cores LIST] [program]
# --busy keeps every core (of LIST, if given) busy with one plain shell loop each while it runs;
# --cores runs the test, the program and the loops on those cores only (taskset -c LIST).
# A run takes minutes: the dashboard draws the library anew for each scenario, and its web process
# (the bar's too) takes no key while it does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
busy=0 cores=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --busy) busy=1 ;;
    --cores) cores=$2; shift ;;
    *) break ;;
  esac
  shift
done
program=$(realpath "${1:-$here/../build/src/zorvek}")
pin=()
[[ -n $cores ]] && pin=(taskset -c "$cores")
loops=()
stop_loops() { [[ ${#loops[@]} -eq 0 ]] || kill "${loops[@]}" 2>/dev/null || true; }
trap stop_loops EXIT
if [[ $busy == 1 ]]; then
  count=$(nproc)
  [[ -n $cores ]] && count=$("${pin[@]}" nproc)
  for _ in $(seq "$count"); do
    "${pin[@]}" bash -c 'while :; do :; done' &
    loops+=($!)
  done
fi
echo "start: $(uptime)"
log=$(mktemp)
status=0
(cd "$here/../tests/e2e" && ZORVEK_BINARY=$program ZORVEK_E2E_SCRIPT_LIMIT=3600 PYTHONDONTWRITEBYTECODE=1 \
  "${pin[@]}" python3 test_typing_library.py) >"$log" 2>&1 || status=$?
echo "end: $(uptime)"
grep -E '^\[library|^    .*goes ahead of|^(OK|FAILED)|skipped|^(FAIL|ERROR):' "$log" || true
[[ $status == 0 ]] || echo "the test ended with status $status; its whole output: $log"
[[ $status != 0 ]] || rm -f "$log"
exit "$status"
