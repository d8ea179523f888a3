#!/usr/bin/env bash
# On-demand benchmark of the base64 codec (not run by the test suite): the same program built
# natively and as 32- and 64-bit Windows code, run under Wine, each in a prefix of its own.
#   bash bench/base64/run.sh       (BENCH_DIR overrides build/bench-base64)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${BENCH_DIR:-$root/build/bench-base64}
mkdir -p "$out"
source "$root/scripts/wine-env.sh"
source "$root/scripts/seal-objects.sh"
codec=("$root"/seal/base64_*.cpp)

build() {  # <name> <compiler and flags...>
  local name=$1 objects
  shift
  objects=$(talvex_seal_objects "$out/$name" "$@" -I"$root" -- "${codec[@]}") || return 1
  # shellcheck disable=SC2086
  "$@" -I"$root" "$root/bench/base64/base64_bench.cpp" $objects -lpsapi -o "$out/$name.exe"
}
objects=$(talvex_seal_objects "$out/native" g++ -std=c++17 -O2 -DNDEBUG -I"$root" -- "${codec[@]}")
# shellcheck disable=SC2086
g++ -std=c++17 -O2 -DNDEBUG -I"$root" "$root/bench/base64/base64_bench.cpp" $objects -o "$out/base64_bench"
build i686 i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNDEBUG -static
build x86_64 x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -DNDEBUG -static

echo "== native ($(uname -m))"
"$out/base64_bench"

trap 'for a in x86 x64; do WINEPREFIX="$out/wine-$a" wineserver -k 2>/dev/null || true; done' EXIT
for arch in x86 x64; do
  talvex_wine_env "$out" "$arch"
  export WINEPREFIX="$out/wine-$arch"
  mkdir -p "$WINEPREFIX"
  [ -d "$WINEPREFIX/drive_c" ] || { wineboot -i </dev/null >/dev/null 2>&1; wineserver -w; }
  wineserver -p </dev/null >/dev/null 2>&1 || true
  if [ "$arch" = x86 ]; then name=i686; else name=x86_64; fi
  echo "== $name under Wine"
  "$TALVEX_WINE_LOADER" "$out/$name.exe" </dev/null | tr -d '\r'
done
