#!/usr/bin/env bash
# On-demand benchmark of the bridge in Firefox ESR against Chromium (not run by the test suite):
# one world per browser (its own prefix, host and headless browser), rounds alternating between
# them, medians of the per-call time and of the document round trip.
#   bash bench/browsers/run.sh [rounds] [calls per round]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
out=${BENCH_DIR:-$build/bench-browsers}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  talvex_build "$root" "$build" >/dev/null
  talvex_bench_in_xvfb "$root/bench/browsers/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_start_fixture_server "$out"
trap 'kill $TALVEX_HTTP_PID 2>/dev/null || true' EXIT
node "$root/bench/browsers/browsers_bench.mjs" "$build" "$root" "$@" </dev/null
