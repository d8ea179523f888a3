#!/usr/bin/env bash
# The main job: builds both variants, registers each into a fresh Wine prefix, shows the three
# classes as a page sees them, then runs the document round trip step by step: the project's test
# container as the page, the loopback web server with a sample document and property file, and
# the stand-in word processor that sends the document back and signals that the user finished.
# Then the same round trip from a page in headless Chromium, through the extension and the bridge.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEX_BUILD_DIR:-$root/build}
source "$root/scripts/wine-env.sh"
echo "building both variants in $build ..."
talvex_build "$root" "$build" >/dev/null
talvex_wine_env "$build"
trap 'talvex_stop_all "$build"' EXIT
talvex_start_displays "$build"
talvex_fresh_prefixes "$build"
talvex_start_fixture_server "$build" "$root/demo/sample"
echo "fixture web server on http://127.0.0.1:$TALVEX_HTTP_PORT"

status=0
for variant in url sheet; do
  case $variant in url) title="URL-file build" ;; sheet) title="spreadsheet build" ;; esac
  echo
  echo "== $title: $build/$variant/Talvex.dll, registered in $build/wine/$variant"
  run() { timeout 120 "$build/tests/wine-$variant.sh" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
  run "$build/demo/$variant/describe_classes.exe"
  echo "-- document round trip"
  run "$build/demo/$variant/roundtrip_demo.exe" || status=1
done

echo
echo "== browser bridge: the same round trip from a page in headless Chromium"
if [ -d "$root/tests/browser/node_modules/puppeteer-core" ]; then
  timeout 300 node "$root/demo/bridge_demo.mjs" "$build" "$root" </dev/null || status=1
else
  echo "puppeteer-core is missing: run scripts/install-deps.sh"
  status=1
fi
exit $status
