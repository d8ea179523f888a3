#!/usr/bin/env bash
# Two checks of the product code per architecture, in one extra build each: it compiles without a
# warning under -Wconversion -Wno-sign-conversion, and the same tree gives the same bytes twice
# (the DLLs and type libraries of that build against those of the suite's build, made in another
# folder, or of a second fresh build when the suite's is absent). TALVEX_ARCHS picks the
# architectures ("x86 x64" by default). Warning options do not change the code generated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
archs=${TALVEX_ARCHS:-x86 x64}
jobs=${TALVEX_JOBS:-$(nproc)}

product_build() {
  local dir=$1 toolchain=$2 flags=$3
  rm -rf "$dir"
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DTALVEX_VARIANTS="url;sheet" -DTALVEX_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$dir" --target Talvex_url Talvex_sheet -j"$jobs" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; echo "check-build: $dir failed"; return 1; }
}

status=0
for arch in $archs; do
  case $arch in
    x64) toolchain=mingw-x86_64.cmake suite=$build/x64 ;;
    *) toolchain=mingw-i686.cmake suite=$build ;;
  esac
  checked=$build/check-$arch
  product_build "$checked" "$toolchain" "-Wconversion -Wno-sign-conversion -Werror"
  echo "check-build: $arch product code compiles without conversion warnings"
  reference=$suite
  if [ ! -f "$suite/url/Talvex.dll" ] || [ ! -f "$suite/sheet/Talvex.dll" ]; then
    reference=$build/check-$arch-again
    product_build "$reference" "$toolchain" ""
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
