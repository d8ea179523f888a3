#!/usr/bin/env bash
# The main job: builds both variants, registers each into a fresh Wine prefix and shows, as a
# page or macro would see them, the three classes of each build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTALVEX_VARIANTS="url;sheet" -DTALVEX_TESTS=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  export TALVEX_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
source "$root/scripts/wine-env.sh"
talvex_wine_env "$build"
trap 'for v in url sheet reg; do WINEPREFIX="$build/wine/$v" wineserver -k 2>/dev/null || true; done' EXIT
talvex_fresh_prefixes "$build"

for variant in url sheet; do
  case $variant in url) title="URL-file build" ;; sheet) title="spreadsheet build" ;; esac
  echo "== $title: $build/$variant/Talvex.dll, registered in $build/wine/$variant"
  WINEPREFIX="$build/wine/$variant" wine "$build/demo/$variant/describe_classes.exe" </dev/null 2>/dev/null | tr -d '\r'
done
