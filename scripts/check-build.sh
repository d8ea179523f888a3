#!/usr/bin/env bash
# Three checks of the product code per architecture, in two extra builds each: it compiles without
# a warning under -Wconversion -Wno-sign-conversion, the same tree gives the same bytes twice (the
# DLLs and type libraries of that build against those of the suite's build, made in another
# folder, or of a second fresh build when the suite's is absent), and clang with lld builds and
# links it (the DLLs and the bridge host) without a warning. TALVEX_ARCHS picks the architectures
# ("x86 x64" by default). Warning options do not change the code generated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
archs=${TALVEX_ARCHS:-x86 x64}
jobs=${TALVEX_JOBS:-$(nproc)}
source "$root/scripts/wine-env.sh"

# product_build <dir> <arch> <compiler> <flags> <targets...>
product_build() {
  local dir=$1 arch=$2 toolchain flags=$4
  toolchain=$(TALVEX_COMPILER=$3 talvex_toolchain "$arch")
  shift 4
  rm -rf "$dir"
  cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DTALVEX_VARIANTS="url;sheet" -DTALVEX_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$dir" --target "$@" -j"$jobs" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; echo "check-build: $dir failed"; return 1; }
}

status=0
for arch in $archs; do
  suite=$build; [ "$arch" = x64 ] && suite=$build/x64
  checked=$build/check-$arch
  product_build "$checked" "$arch" gcc "-Wconversion -Wno-sign-conversion -Werror" Talvex_url Talvex_sheet
  echo "check-build: $arch product code compiles without conversion warnings"
  product_build "$build/check-$arch-clang" "$arch" clang "-Werror" Talvex_url Talvex_sheet TalvexBridge
  echo "check-build: $arch product code builds and links with clang and lld without warnings"
  reference=$suite
  if [ ! -f "$suite/url/Talvex.dll" ] || [ ! -f "$suite/sheet/Talvex.dll" ]; then
    reference=$build/check-$arch-again
    product_build "$reference" "$arch" gcc "" Talvex_url Talvex_sheet
  fi
  for variant in url sheet; do
    for file in "$variant/Talvex.dll" "generated/$variant/talvex.tlb"; do
      if cmp -s "$checked/$file" "$reference/$file"; then
        echo "check-build: $arch $file the same in $checked and $reference ($(wc -c <"$checked/$file") bytes)"
      else
        echo "check-build: FAIL: $arch $file differs between $checked and $reference"
        status=1
      fi
    done
  done
done
exit $status
