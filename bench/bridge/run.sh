#!/usr/bin/env bash
# On-demand benchmark of the bridge host (not run by the test suite): TalvexBridge.exe over its
# pipes against a minimal echo host, both started through the same Wine loader, in a prefix of its
# own with the URL-file build registered and a site policy, under Xvfb.
#   bash bench/bridge/run.sh [rounds] [calls per round]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
out=${BENCH_DIR:-$build/bench-bridge}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  talvex_build "$root" "$build" >/dev/null
  talvex_bench_cxx "$root/bench/bridge/echo_host.cpp" -o "$out/echo_host.exe"
  talvex_bench_cxx -DWITH_BRIDGE_IMPORTS "$root/bench/bridge/echo_host.cpp" -o "$out/echo_imports_host.exe" \
    -lurlmon -lole32 -loleaut32 -luser32
  talvex_bench_cxx -DWITH_URL_PARSER "$root/bench/bridge/echo_host.cpp" -o "$out/echo_url_parser_host.exe"
  talvex_bench_cxx -I"$root" "$root/bench/bridge/in_process_call.cpp" -o "$out/in_process_call.exe" \
    -lole32 -loleaut32 -luuid
  talvex_bench_in_xvfb "$root/bench/bridge/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_bench_prefix "$build" "$out"
trap 'wineserver -k 2>/dev/null || true' EXIT
origin=http://127.0.0.1:8080
wine reg add 'HKLM\Software\Policies\Brastel\Corvina' /v AllowedSites /t REG_MULTI_SZ /d "$origin" /f \
  </dev/null >/dev/null 2>&1
python3 "$root/bench/bridge/pipe_bench.py" "$TALVEX_WINE_LOADER" "$out/echo_host.exe" \
  "$out/echo_imports_host.exe" "$out/echo_url_parser_host.exe" "$out/in_process_call.exe" \
  "$build/bridge/TalvexBridge.exe" \
  "$build/bridge/com.brastel.talvex.json" "$origin" "$@"
