#!/usr/bin/env bash
# Builds both variants for each architecture and runs the whole test suite under Wine: x86 in
# build/ (win32 prefixes), x64 in build/x64 (win64 prefixes, test names "x64.…"). TALVEX_ARCHS picks
# the architectures ("x86 x64" by default). Per architecture: a fresh Wine prefix per variant
# inside the build tree, each with an X server of its own and one kept wineserver for the run, the
# loopback fixture web server, then ctest. Extra arguments go to ctest (e.g. -R 'url\.Seal').
# TALVEX_COMPILER=clang builds with clang and lld instead of GCC (in build-clang/ by default);
# TALVEX_NO_BUILD=1 runs the suite of the trees as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
default_build=$root/build
[ "${TALVEX_COMPILER:-gcc}" = gcc ] || default_build=$root/build-$TALVEX_COMPILER
build=${TALVEX_BUILD_DIR:-$default_build}
archs=${TALVEX_ARCHS:-x86 x64}
jobs=${TALVEX_JOBS:-$(nproc)}
source "$root/scripts/wine-env.sh"
talvex_without_address_randomisation "$root/scripts/run-tests.sh" "$@"

arch_build() { if [ "$1" = x64 ]; then echo "$build/x64"; else echo "$build"; fi; }

# The x64 suite also registers the 32-bit build beside the 64-bit one, when that was built.
export TALVEX_X86_BUILD_DIR=$build
for arch in $archs; do
  [ -z "${TALVEX_NO_BUILD:-}" ] || break
  echo "run-tests: building $arch in $(arch_build "$arch")"
  talvex_build "$root" "$(arch_build "$arch")" "$arch"
done

# The fuzz smoke of the seal picture check and the codec runs natively beside the whole suite
# (not beside a subset, unless TALVEX_FUZZ_SECONDS asks for it).
fuzz_seconds=${TALVEX_FUZZ_SECONDS:-$([ $# -eq 0 ] && echo 25 || echo 0)}
fuzz_pid=
if [ "$fuzz_seconds" != 0 ]; then
  FUZZ_BUILD_DIR="$build/fuzz" bash "$root/fuzz/run.sh" "$fuzz_seconds" </dev/null >"$build/fuzz.log" 2>&1 &
  fuzz_pid=$!
fi

# One architecture's suite, in a subshell so that its Wine settings and servers stay its own.
run_suite() (
  local arch=$1 suite_dir start
  shift
  suite_dir=$(arch_build "$arch")
  talvex_wine_env "$suite_dir" "$arch"
  trap 'talvex_stop_all "$suite_dir"' EXIT
  start=$(date +%s)
  talvex_start_displays "$suite_dir"
  talvex_fresh_prefixes "$suite_dir" || { echo "run-tests: the $arch prefixes could not be set up"; exit 1; }
  echo "run-tests: $arch prefixes ready in $(( $(date +%s) - start ))s"
  talvex_start_fixture_server "$suite_dir" "$root/tests/fixtures/store"
  cd "$suite_dir"
  set +e
  ctest --output-on-failure -j"$jobs" --timeout 300 "$@"
  local status=$? list
  # A test list that ctest could not write in full (a full disk) would leave that program's cases
  # out of every later run without a word: such a list fails this run and is made again next time.
  for list in $(find tests -name '*_tests.cmake'); do
    grep -q '_TESTS' "$list" && continue
    echo "run-tests: the test list $suite_dir/$list was cut short; it is made again at the next run"
    rm -f "$list"
    status=1
  done
  echo "run-tests: $arch suite finished in $(( $(date +%s) - start ))s"
  exit $status
)

status=0
for arch in $archs; do
  run_suite "$arch" "$@" || status=1
done
if [ -n "$fuzz_pid" ]; then
  set +e
  wait "$fuzz_pid"
  fuzz_status=$?
  set -e
  grep -E '^==|stat::number_of_executed_units|fuzz:' "$build/fuzz.log"
  [ "$fuzz_status" -eq 0 ] || { echo "run-tests: fuzz smoke failed (see $build/fuzz.log)"; status=1; }
fi
exit $status
