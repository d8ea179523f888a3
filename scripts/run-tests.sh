#!/usr/bin/env bash
# Builds both variants and runs the whole test suite under Wine: a fresh Wine prefix per variant
# inside the build tree, each with an X server of its own and one kept wineserver for the run, the
# loopback fixture web server, then ctest. Extra arguments go to ctest (e.g. -R 'url\.Seal').
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
jobs=${TALVEX_JOBS:-$(nproc)}
source "$root/scripts/wine-env.sh"

talvex_build "$root" "$build"

# The fuzz smoke of the seal picture check and the codec runs natively beside the whole suite
# (not beside a subset, unless TALVEX_FUZZ_SECONDS asks for it).
fuzz_seconds=${TALVEX_FUZZ_SECONDS:-$([ $# -eq 0 ] && echo 25 || echo 0)}
fuzz_pid=
if [ "$fuzz_seconds" != 0 ]; then
  FUZZ_BUILD_DIR="$build/fuzz" bash "$root/fuzz/run.sh" "$fuzz_seconds" </dev/null >"$build/fuzz.log" 2>&1 &
  fuzz_pid=$!
fi

talvex_wine_env "$build"
trap 'talvex_stop_all "$build"' EXIT
start=$(date +%s)
talvex_start_displays "$build"
talvex_fresh_prefixes "$build"
echo "run-tests: prefixes ready in $(( $(date +%s) - start ))s"
talvex_start_fixture_server "$build" "$root/tests/fixtures/store"

cd "$build"
set +e
ctest --output-on-failure -j"$jobs" --timeout 300 "$@"
status=$?
if [ -n "$fuzz_pid" ]; then
  wait "$fuzz_pid"
  fuzz_status=$?
  grep -E '^==|stat::number_of_executed_units|fuzz:' "$build/fuzz.log"
  [ "$fuzz_status" -eq 0 ] || { echo "run-tests: fuzz smoke failed (see $build/fuzz.log)"; status=1; }
fi
set -e
echo "run-tests: finished in $(( $(date +%s) - start ))s"
exit $status
