#!/usr/bin/env bash
# Builds both variants and runs the whole test suite under Wine and Xvfb:
# a fresh Wine prefix per variant inside the build tree, one kept wineserver per prefix for the
# run, the loopback fixture web server, then ctest. Extra arguments go to ctest (e.g. -R seal).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
jobs=${TALVEX_JOBS:-$(nproc)}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTALVEX_VARIANTS="url;sheet" -DTALVEX_TESTS=ON >/dev/null
fi
cmake --build "$build" -j"$jobs"

# The fuzz smoke of the seal picture check and the codec runs natively beside the whole suite
# (not beside a subset, unless TALVEX_FUZZ_SECONDS asks for it).
fuzz_seconds=${TALVEX_FUZZ_SECONDS:-$([ $# -eq 0 ] && echo 25 || echo 0)}
if [ -z "${TALVEX_IN_XVFB:-}" ] && [ "$fuzz_seconds" != 0 ]; then
  rm -f "$build/fuzz.status"
  ( FUZZ_BUILD_DIR="$build/fuzz" bash "$root/fuzz/run.sh" "$fuzz_seconds" >"$build/fuzz.log" 2>&1
    echo $? >"$build/fuzz.status" ) </dev/null &
  export TALVEX_FUZZ=1
fi

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  export TALVEX_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_wine_env "$build"

cleanup() {
  [ -n "${TALVEX_HTTP_PID:-}" ] && kill "$TALVEX_HTTP_PID" 2>/dev/null || true
  for v in url sheet reg; do WINEPREFIX="$build/wine/$v" wineserver -k 2>/dev/null || true; done
}
trap cleanup EXIT

start=$(date +%s)
talvex_fresh_prefixes "$build"
echo "run-tests: prefixes ready in $(( $(date +%s) - start ))s"

talvex_start_fixture_server "$build" "$root/tests/fixtures/store"

export WINEPREFIX="$build/wine/url"
cd "$build"
set +e
ctest --output-on-failure -j"$jobs" --timeout 300 "$@"
status=$?
if [ -n "${TALVEX_FUZZ:-}" ]; then
  # Started before the X server wrapper, so it is waited for through its status file.
  while [ ! -s "$build/fuzz.status" ]; do sleep 1; done
  grep -E '^==|stat::number_of_executed_units|fuzz:' "$build/fuzz.log" || true
  [ "$(cat "$build/fuzz.status")" = 0 ] || { echo "run-tests: fuzz smoke failed (see $build/fuzz.log)"; status=1; }
fi
set -e
echo "run-tests: finished in $(( $(date +%s) - start ))s"
exit $status
