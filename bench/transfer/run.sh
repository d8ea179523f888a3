#!/usr/bin/env bash
# On-demand benchmark of the file transfers (not run by the test suite): DownloadFile and
# UploadFile of 1 MiB and 32 MiB through the registered URL-file build, beside the same transfer
# made straight against the platform's HTTP component and beside curl on loopback (the best
# possible here), in rounds that alternate the three, under Wine and Xvfb in a prefix of its own,
# against the loopback fixture server. Memory is taken at 8 and 32 MiB, each side in a process of
# its own, so that the slope gives the copies of the body per transfer.
#   bash bench/transfer/run.sh       (BENCH_DIR overrides build/bench-transfer, TALVEX_BUILD_DIR
#                                     the build tree whose url/Talvex.dll is measured)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
out=${BENCH_DIR:-$build/bench-transfer}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  talvex_build "$root" "$build" >/dev/null
  talvex_bench_cxx -I"$root" "$root/bench/transfer/transfer_bench.cpp" \
    -lole32 -loleaut32 -luuid -lpsapi -o "$out/transfer_bench.exe"
  talvex_bench_in_xvfb "$root/bench/transfer/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_bench_prefix "$build" "$out"

rm -f "$out/http.port"
python3 "$root/tests/fixtures/http_server.py" --port-file "$out/http.port" </dev/null >"$out/http.log" 2>&1 &
http_pid=$!
trap 'kill $http_pid 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$out/http.port" ] && break; sleep 0.05; done
export TALVEX_HTTP_PORT=$(cat "$out/http.port")
base="http://127.0.0.1:$TALVEX_HTTP_PORT"
wineserver -p </dev/null >/dev/null 2>&1 || true

curl_time() {
  local op=$1 size=$2
  if [ "$op" = download ]; then
    curl -s -o "$out/curl.bin" -w '%{time_total}' "$base/bytes/$size"
  else
    [ "$(stat -c %s "$out/upload-$size.bin" 2>/dev/null || echo 0)" = "$size" ] ||
      head -c "$size" /dev/urandom >"$out/upload-$size.bin"
    curl -s -H 'Expect:' --data-binary @"$out/upload-$size.bin" -o "$out/curl.bin" -w '%{time_total}' "$base/_sink"
  fi
}

results="$out/results.txt"
: >"$results"
for op in download upload; do
  for size in 1048576 33554432; do
    # The 32 MiB download takes about 7 s under Wine.
    rounds=15
    [ "$op" = download ] && [ "$size" = 33554432 ] && rounds=3
    for _ in $(seq "$rounds"); do
      wine "$out/transfer_bench.exe" time "$op" "$size" 1 </dev/null | tr -d '\r' >>"$results"
      echo "curl $op $size $(curl_time "$op" "$size")" >>"$results"
    done
  done
  for size in 8388608 33554432; do
    for mode in library direct; do
      python3 "$root/bench/common/anon_peak.py" wine "$out/transfer_bench.exe" memory "$mode" "$op" "$size" \
        </dev/null | tr -d '\r' | tr '\n' ' ' >>"$results"
      echo >>"$results"
    done
  done
done
rm -f "$out"/upload-*.bin "$out/curl.bin"

python3 - "$results" <<'PY'
import statistics, sys
times, memory = {}, {}
for line in open(sys.argv[1]):
    f = line.split()
    if not f:
        continue
    if f[0] == "time":
        times.setdefault((f[1], int(f[2])), {}).setdefault("library", []).append(float(f[4]))
        times[(f[1], int(f[2]))].setdefault("direct", []).append(float(f[6]))
    elif f[0] == "curl":
        times.setdefault((f[1], int(f[2])), {}).setdefault("curl", []).append(float(f[3]))
    elif f[0] == "memory":
        memory[(f[1], f[2], int(f[3]))] = (float(f[5]), float(f[f.index("anon_peak") + 1]))
print()
print("%-8s %3s | %8s %8s %8s | %6s %7s | %7s %7s %7s %7s | %6s %6s %6s %6s" % (
    "", "MiB", "lib s", "dir s", "curl s", "l/d", "l/curl", "lib WS", "dir WS", "lib an", "dir an",
    "lib c", "dir c", "lib ca", "dir ca"))
MiB = 1048576
for op in ("download", "upload"):
    for size in (1048576, 33554432):
        t = times.get((op, size), {})
        if not all(k in t for k in ("library", "direct", "curl")):
            print("%-8s %3d | missing" % (op, size >> 20))
            continue
        lib, dire, cu = (statistics.median(t[k]) for k in ("library", "direct", "curl"))
        row = "%-8s %3d | %8.4f %8.4f %8.4f | %6.2f %7.1f" % (op, size >> 20, lib, dire, cu, lib / dire, lib / cu)
        if size == 33554432:
            def slope(mode, i):
                hi, lo = memory.get((mode, op, 33554432)), memory.get((mode, op, 8388608))
                return (hi[i] - lo[i]) / 24 if hi and lo else float("nan")
            lm, dm = memory.get(("library", op, size), (0, 0)), memory.get(("direct", op, size), (0, 0))
            row += " | %7.1f %7.1f %7.1f %7.1f | %6.2f %6.2f %6.2f %6.2f" % (
                lm[0], dm[0], lm[1], dm[1], slope("library", 0), slope("direct", 0),
                slope("library", 1), slope("direct", 1))
        print(row)
print("s = median seconds of one transfer over rounds alternating library, direct (the platform's HTTP")
print("component straight) and curl on loopback; WS = peak working set and an = peak anonymous memory")
print("(MiB) of a process making one 32 MiB transfer after an untimed first exchange; c / ca = copies of")
print("the body per transfer, the slope of the peak working set / anonymous peak from 8 to 32 MiB")
PY
