#!/usr/bin/env bash
# On-demand benchmark of the seal pictures (not run by the test suite). Builds seal_bench.exe with
# MinGW from the product sources and runs it under Wine and Xvfb, in a prefix of its own: the
# timed rounds in one process, then each contender's memory in a process of its own.
#   bash bench/seal/run.sh [rounds]      (BENCH_DIR overrides build/bench-seal)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${BENCH_DIR:-$root/build/bench-seal}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  source "$root/scripts/seal-objects.sh"
  objects=$(talvex_seal_objects "$out/objects" i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNDEBUG -I"$root" \
            -- "$root"/seal/*.cpp) || exit 1
  # shellcheck disable=SC2086
  talvex_bench_cxx -I"$root" \
    "$root/bench/seal/seal_bench.cpp" $objects "$root/server/log.cpp" "$root/win/ansi_text.cpp" "$root/win/file_range_lock.cpp" \
    -lgdi32 -luser32 -loleaut32 -lcrypt32 -lpsapi -o "$out/seal_bench.exe"
  talvex_bench_in_xvfb "$root/bench/seal/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_wine_env "$out"
export WINEPREFIX="$out/wine"
trap 'wineserver -k 2>/dev/null || true' EXIT
mkdir -p "$WINEPREFIX"
[ -d "$WINEPREFIX/drive_c" ] || { wineboot -i </dev/null >/dev/null 2>&1; wineserver -w; }
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1

results="$out/results.txt"
wine "$out/seal_bench.exe" time "${1:-15}" </dev/null | tr -d '\r' | tee "$results"
for which in product platform best; do
  wine "$out/seal_bench.exe" picture </dev/null
  python3 "$root/bench/common/anon_peak.py" wine "$out/seal_bench.exe" memory "$which" </dev/null \
    | tr -d '\r' | tr '\n' ' ' | tee -a "$results"
  echo | tee -a "$results"
done

python3 - "$results" <<'PY'
import sys
t, m = {}, {}
for line in open(sys.argv[1]):
    f = line.split()
    if f and f[0] == "time":
        t = {f[1]: float(f[2]), f[3]: float(f[4]), f[5]: float(f[6])}
    elif f and f[0] == "memory":
        m[f[1]] = (float(f[3]), float(f[5]), float(f[f.index("anon_peak") + 1]))
print()
print("%-9s %9s %7s %7s | %8s %8s %8s" % ("", "ms", "/plat", "/best", "peak WS", "+WS", "anon pk"))
for k in ("product", "platform", "best"):
    ws, before, anon = m.get(k, (0, 0, 0))
    print("%-9s %9.2f %7.2f %7.2f | %8.1f %8.1f %8.1f" % (k, t[k], t[k] / t["platform"], t[k] / t["best"],
                                                         ws, ws - before, anon))
print("2480 x 3508 24-bit picture; ms = median of alternating rounds, each with the same file I/O as")
print("PrepareSealSign; peak WS = peak working set, +WS = above the process before the run, anon pk =")
print("peak anonymous resident memory of the process (MiB)")
PY
