#!/usr/bin/env bash
# On-demand benchmark of first use (not run by the test suite): a fresh process creating and
# first-calling each class of the registered URL-file build, against a built-in scripting object,
# under Wine and Xvfb in a prefix of its own.
#   bash bench/first_use/run.sh [rounds]   (BENCH_DIR overrides build/bench-first-use,
#                                           TALVEX_BUILD_DIR the build tree whose DLL is measured)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
out=${BENCH_DIR:-$build/bench-first-use}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  talvex_build "$root" "$build" >/dev/null
  talvex_bench_cxx -I"$root" \
    "$root/bench/first_use/first_use_bench.cpp" -lole32 -loleaut32 -luuid -o "$out/first_use_bench.exe"
  talvex_bench_in_xvfb "$root/bench/first_use/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_bench_prefix "$build" "$out"
trap 'wineserver -k 2>/dev/null || true' EXIT
wine "$out/first_use_bench.exe" rounds "${1:-21}" Talvex.QuorFileCtrl Talvex.QuorWordCtrl \
    Talvex.QuorSetupCtrl Scripting.Dictionary </dev/null | tr -d '\r'
