#!/usr/bin/env bash
# Builds the fuzz targets natively with clang (libFuzzer, ASan, UBSan) and runs
# each for the given number of seconds (default 30). Findings end the run with
# a non-zero status; crash inputs land in the build folder.
#   fuzz/run.sh [seconds]        FUZZ_BUILD_DIR overrides fuzz/out
set -euo pipefail

seconds=${1:-30}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/fuzz/out}
mkdir -p "$out"

cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -g -O1 -I"$root" -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

source "$root/scripts/seal-objects.sh"
# The codec's objects are shared by the targets and the seed maker, which has a main of its own.
mapfile -t codec < <(talvex_seal_objects "$out/codec" "$cxx" "${flags[@]/fuzzer,/fuzzer-no-link,}" \
                     -- "$root"/seal/base64_*.cpp)
[ "${#codec[@]}" -gt 0 ] || { echo "fuzz: the codec did not build" >&2; exit 1; }
"$cxx" "${flags[@]}" "$root/fuzz/base64_fuzz.cpp" "${codec[@]}" -o "$out/base64_fuzz" &
"$cxx" "${flags[@]}" "$root/fuzz/base64_diff_fuzz.cpp" "${codec[@]}" -o "$out/base64_diff_fuzz" &
"$cxx" "${flags[@]}" "$root/fuzz/picture_fuzz.cpp" "$root/seal/picture_check.cpp" -o "$out/picture_fuzz" &
"$cxx" -std=c++17 -O1 -I"$root" -fsanitize=address,undefined \
    "$root/fuzz/make_seeds.cpp" "${codec[@]}" -o "$out/make_seeds" &
for job in $(jobs -p); do wait "$job"; done

mkdir -p "$out/corpus/picture" "$out/corpus/base64" "$out/corpus/base64_diff" "$out/findings"
"$out/make_seeds" "$out/corpus/picture" "$out/corpus/base64"
cp -n "$out/corpus/base64"/* "$out/corpus/base64_diff"/

# The targets run side by side, each with its own log, and report in a fixed order.
run() {
    local target=$1 corpus=$2 max_len=$3
    (cd "$out/findings" && "$out/$target" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$out/corpus/$corpus") \
        >"$out/$target.log" 2>&1
}
targets=(picture_fuzz:picture:8192 base64_fuzz:base64:16384 base64_diff_fuzz:base64_diff:16384)
pids=()
for t in "${targets[@]}"; do
    IFS=: read -r target corpus max_len <<<"$t"
    run "$target" "$corpus" "$max_len" &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]%%:*}
    wait "${pids[$i]}" || status=1
    echo "== $target for ${seconds}s"
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|ERROR|SUMMARY' "$out/$target.log" || true
done
[ "$status" -eq 0 ] && echo "fuzz: no findings" || echo "fuzz: FINDINGS, see $out/findings and $out/*.log"
exit "$status"
