#!/usr/bin/env bash
# On-demand benchmark of the seal pictures (not run by the test suite). Builds seal_bench.exe with
# MinGW from the product sources and runs each mode in its own process under Wine and Xvfb, in a
# prefix of its own.   bash bench/seal/run.sh       (BENCH_DIR overrides build/bench-seal)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${BENCH_DIR:-$root/build/bench-seal}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNDEBUG -I"$root" -static \
    "$root/bench/seal/seal_bench.cpp" "$root"/seal/*.cpp "$root/server/log.cpp" "$root/win/ansi_text.cpp" "$root/win/file_range_lock.cpp" \
    -lgdi32 -luser32 -loleaut32 -lcrypt32 -lpsapi -o "$out/seal_bench.exe"
  export TALVEX_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_wine_env "$out"
export WINEPREFIX="$out/wine"
trap 'wineserver -k 2>/dev/null || true' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
[ -d "$WINEPREFIX/drive_c" ] || wineboot -i </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
for mode in decode seal roundtrip; do
  wine "$out/seal_bench.exe" "$mode" </dev/null
done
