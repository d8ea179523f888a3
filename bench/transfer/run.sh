#!/usr/bin/env bash
# On-demand benchmark of the file transfers (not run by the test suite): DownloadFile and
# UploadFile of 1 MiB and 32 MiB through the registered URL-file build, side by side with the same
# transfer made straight against the platform's HTTP component, each in its own process under Wine
# and Xvfb, in a prefix of its own, against the loopback fixture server.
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
  i686-w64-mingw32-g++-posix -std=c++17 -O2 -DNDEBUG -I"$root" -static "$root/bench/transfer/transfer_bench.cpp" \
    -lole32 -loleaut32 -luuid -lpsapi -o "$out/transfer_bench.exe"
  export TALVEX_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$root/bench/transfer/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_bench_prefix "$build" "$out"

rm -f "$out/http.port"
python3 "$root/tests/fixtures/http_server.py" --port-file "$out/http.port" </dev/null >"$out/http.log" 2>&1 &
http_pid=$!
trap 'kill $http_pid 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$out/http.port" ] && break; sleep 0.05; done
export TALVEX_HTTP_PORT=$(cat "$out/http.port")
wineserver -p </dev/null >/dev/null 2>&1 || true

results="$out/results.txt"
: >"$results"
for op in download upload; do
  for size in 1048576 33554432; do
    # Rounds of one library and one direct transfer; the 32 MiB download takes about 7 s under Wine.
    runs=21
    [ "$op" = download ] && [ "$size" = 33554432 ] && runs=3
    wine "$out/transfer_bench.exe" time "$op" "$size" "$runs" </dev/null | tr -d '\r' | tee -a "$results"
    for mode in library direct; do
      wine "$out/transfer_bench.exe" memory "$mode" "$op" "$size" </dev/null | tr -d '\r' | tee -a "$results"
    done
  done
done

python3 - "$results" <<'PY'
import sys
times, memory = {}, {}
for line in open(sys.argv[1]):
    f = line.split()
    if f and f[0] == "time":
        times[(f[1], int(f[2]))] = (float(f[4]), float(f[6]))
    elif f and f[0] == "memory":
        memory[(f[1], f[2], int(f[3]))] = (float(f[5]), float(f[7]))
print()
print("%-8s %3s | %8s %8s %6s | %8s %8s | %8s %8s | %6s" % (
    "", "MiB", "lib s", "dir s", "ratio", "lib WS", "dir WS", "lib +WS", "dir +WS", "limit"))
for op in ("download", "upload"):
    for size in (1048576, 33554432):
        t = times.get((op, size))
        lib, direct = memory.get(("library", op, size)), memory.get(("direct", op, size))
        if not t or not lib or not direct:
            print("%-8s %3d | missing" % (op, size >> 20))
            continue
        print("%-8s %3d | %8.4f %8.4f %6.3f | %8.1f %8.1f | %8.1f %8.1f | %6.1f" % (
            op, size >> 20, t[0], t[1], t[0] / t[1], lib[0], direct[0], lib[0] - lib[1], direct[0] - direct[1],
            2 * size / 1048576 + 16))
print("s = median seconds of one transfer; ratio = library / direct; WS = peak working set of a process that made")
print("one transfer after an untimed first exchange, MiB; +WS = that peak above the working set before the")
print("transfer; limit = twice the body plus 16 MiB")
PY
