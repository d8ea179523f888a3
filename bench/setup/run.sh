#!/usr/bin/env bash
# On-demand benchmark of the template setup (not run by the test suite): SetupQuorClient over lists
# of 2,500, 5,000 and 10,000 entries of 1 KB templates, a copy pass and a presence pass, beside the
# same copies made with the platform alone, in a prefix of its own under Wine and Xvfb. With a git
# revision as argument, that revision's URL-file build is measured too, in alternating rounds in
# the same process, as the baseline.
#   bash bench/setup/run.sh [baseline-revision]   (BENCH_DIR overrides build/bench-setup,
#                                                  TALVEX_BUILD_DIR the build tree measured,
#                                                  BENCH_ROUNDS the rounds per size, default 3,
#                                                  BENCH_SIZES the list lengths)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
out=${BENCH_DIR:-$build/bench-setup}
baseline=${1:-}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  talvex_build "$root" "$build" >/dev/null
  talvex_bench_cxx -I"$root" -I"$build/generated/url" \
    "$root/bench/setup/setup_bench.cpp" "$build/generated/url/talvex_i.c" \
    -lole32 -loleaut32 -luuid -lshlwapi -o "$out/setup_bench.exe"
  if [ -n "$baseline" ]; then
    # The baseline's sources as they stood at that revision, built alone (no tests).
    rm -rf "$out/baseline-src" && mkdir -p "$out/baseline-src"
    git -C "$root" archive "$baseline" | tar -x -C "$out/baseline-src"
    cmake -S "$out/baseline-src" -B "$out/baseline-build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DTALVEX_VARIANTS=url -DTALVEX_TESTS=OFF >/dev/null
    cmake --build "$out/baseline-build" -j"${TALVEX_JOBS:-4}" >/dev/null
  fi
  talvex_bench_in_xvfb "$root/bench/setup/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_bench_prefix "$build" "$out"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true

libraries="platform current=$(winepath -w "$out/url/Talvex.dll")"
if [ -n "$baseline" ]; then
  cp "$out/baseline-build/url/Talvex.dll" "$out/baseline.dll"
  libraries="baseline=$(winepath -w "$out/baseline.dll") $libraries"
fi
for entries in ${BENCH_SIZES:-2500 5000 10000}; do
  # shellcheck disable=SC2086
  wine "$out/setup_bench.exe" "$entries" "${BENCH_ROUNDS:-3}" $libraries </dev/null | tr -d '\r'
done
echo "seconds, median of the rounds: copy = SetupQuorClient with no recorded version (every entry"
echo "copied into a fresh folder); presence = the call after it (version recorded, every target present);"
echo "platform = the same copies and presence tests made with CopyFileA and FindFirstFileA alone"
