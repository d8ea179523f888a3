#!/usr/bin/env bash
# On-demand soak (not run by the test suite): 10,000 transfer cycles through the file control and
# the same cycle straight against the platform's HTTP component, 2,000 seal conversions, and 1,000
# lifetimes with in-place activation (windowed) of each control in the project's own container.
# Each kind runs in its own process under Wine and Xvfb, in a prefix of its own, against the
# loopback fixture server, and prints its handle, GDI, window and heap counts at the start, at 10%
# and at the end, with the growth per cycle after 10%.
#   bash bench/soak/run.sh     (BENCH_DIR overrides build/bench-soak, TALVEX_BUILD_DIR the build
#                               tree measured; SOAK_TRANSFERS, SOAK_SEALS, SOAK_LIFETIMES the counts;
#                               SOAK_KINDS a subset of "library direct seal controls")
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
out=${BENCH_DIR:-$build/bench-soak}
mkdir -p "$out"

if [ -z "${TALVEX_IN_XVFB:-}" ]; then
  source "$root/scripts/wine-env.sh"
  talvex_build "$root" "$build" >/dev/null
  talvex_bench_cxx -I"$root" -I"$build/generated/url" \
    "$root/bench/soak/soak.cpp" "$root/tests/containers/controls/test_site.cpp" \
    "$root/tests/containers/controls/control_helpers.cpp" "$root/tests/support/com_scope.cpp" \
    "$root/tests/support/test_env.cpp" "$root/tests/support/files.cpp" "$root/tests/support/http_client.cpp" \
    "$build/generated/url/talvex_i.c" -lole32 -loleaut32 -luuid -lws2_32 -ladvapi32 -lgdi32 -luser32 \
    -o "$out/soak.exe"
  talvex_bench_in_xvfb "$root/bench/soak/run.sh" "$@"
fi

source "$root/scripts/wine-env.sh"
talvex_bench_prefix "$build" "$out"
talvex_start_fixture_server "$out"
trap 'kill $TALVEX_HTTP_PID 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true

for kind in ${SOAK_KINDS:-library direct seal controls}; do
  case $kind in
    library|direct) run="transfer $kind ${SOAK_TRANSFERS:-10000}" ;;
    seal) run="seal ${SOAK_SEALS:-2000}" ;;
    controls) run="controls ${SOAK_LIFETIMES:-1000}" ;;
  esac
  # shellcheck disable=SC2086
  wine "$out/soak.exe" $run </dev/null | tr -d '\r'
done
