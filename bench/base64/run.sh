#!/usr/bin/env bash
# On-demand benchmark of the base64 codec (not run by the test suite): the same program built
# natively and as 32-bit Windows code run under Wine, in a prefix of its own.
#   bash bench/base64/run.sh       (BENCH_DIR overrides build/bench-base64)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${BENCH_DIR:-$root/build/bench-base64}
mkdir -p "$out"
source "$root/scripts/wine-env.sh"
sources=("$root/bench/base64/base64_bench.cpp" "$root"/seal/base64_*.cpp)

g++ -std=c++17 -O2 -DNDEBUG -I"$root" "${sources[@]}" -o "$out/base64_bench"
talvex_bench_cxx -I"$root" "${sources[@]}" -lcrypt32 \
    -o "$out/base64_bench.exe"

echo "== native ($(uname -m))"
"$out/base64_bench"

talvex_wine_env "$out"
export WINEPREFIX="$out/wine"
trap 'wineserver -k 2>/dev/null || true' EXIT
mkdir -p "$WINEPREFIX"
[ -d "$WINEPREFIX/drive_c" ] || { wineboot -i </dev/null >/dev/null 2>&1; wineserver -w; }
wineserver -p </dev/null >/dev/null 2>&1 || true
echo "== i686 under Wine"
wine "$out/base64_bench.exe" </dev/null | tr -d '\r'
