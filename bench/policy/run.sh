#!/usr/bin/env bash
# On-demand benchmark of the site policy's cost (not run by the test suite): the registered
# URL-file build made and called with and without a policy, in a prefix of its own under Xvfb.
#   bash bench/policy/run.sh [rounds] [calls per round]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
out=${BENCH_DIR:-$build/bench-policy}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  talvex_build "$root" "$build" >/dev/null
  talvex_bench_cxx -I"$root" "$root/bench/policy/policy_bench.cpp" \
    -lole32 -loleaut32 -luuid -ladvapi32 -o "$out/policy_bench.exe"
  talvex_bench_in_xvfb "$root/bench/policy/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_bench_prefix "$build" "$out"
talvex_start_fixture_server "$out"
trap 'kill $TALVEX_HTTP_PID 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
wine "$out/policy_bench.exe" "$@" </dev/null | tr -d '\r'
