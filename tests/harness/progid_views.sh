#!/bin/sh
# Both bitnesses registered in one win64 prefix share the ProgID keys: unregistering one of them
# keeps those keys (and the other bitness working) until the last one goes, in either order.
# Arguments: the 64-bit and 32-bit runners of the prefix, the 64-bit and 32-bit DLL, the script
# that proves its host's bitness and creates the classes.
set -u
run64=$1 run32=$2 script=$5
dll64=$(printf 'Z:%s' "$3" | tr / '\\')
dll32=$(printf 'Z:%s' "$4" | tr / '\\')
[ -f "$3" ] && [ -f "$4" ] || { echo "the build of each bitness is needed"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

register() { "$1" regsvr32 /s "$2" </dev/null >/dev/null 2>&1 || fail "regsvr32 $2"; }
unregister() { "$1" regsvr32 /s /u "$2" </dev/null >/dev/null 2>&1 || fail "regsvr32 /u $2"; }
# Puts both registrations back however the test ends, for the tests that run after it.
trap 'register "$run64" "$dll64"; register "$run32" "$dll32"' EXIT

# present|absent: every ProgID key of the three classes, as the 64-bit reg tool sees it.
expect_progids() {
  for name in QuorFileCtrl QuorWordCtrl QuorSetupCtrl; do
    for key in "Talvex.$name" "Talvex.$name.1"; do
      if "$run64" reg query "HKCR\\$key" </dev/null >/dev/null 2>&1; then state=present; else state=absent; fi
      [ "$state" = "$1" ] || fail "$2: HKCR\\$key $state"
    done
  done
}
# works|fails: creation by ProgID from the script host of one bitness.
expect_creation() {
  if "$1" cscript //nologo "$script" "$2" create </dev/null 2>/dev/null | grep -q TALVEX-SCRIPT-PASSED; then
    state=works
  else
    state=fails
  fi
  [ "$state" = "$3" ] || fail "$4: creation from the $2 script host $state"
}

expect_creation "$run64" AMD64 works "both registered"
expect_creation "$run32" x86 works "both registered"

unregister "$run64" "$dll64"
expect_progids present "64-bit unregistered"
expect_creation "$run32" x86 works "64-bit unregistered"
expect_creation "$run64" AMD64 fails "64-bit unregistered"

register "$run64" "$dll64"
unregister "$run32" "$dll32"
expect_progids present "32-bit unregistered"
expect_creation "$run64" AMD64 works "32-bit unregistered"
expect_creation "$run32" x86 fails "32-bit unregistered"

# The last bitness to go takes the shared keys with it, whichever it is.
unregister "$run64" "$dll64"
expect_progids absent "64-bit unregistered last"
register "$run32" "$dll32"
unregister "$run32" "$dll32"
expect_progids absent "32-bit unregistered last"

[ "$failures" -eq 0 ] && echo "progid_views: passed"
exit "$failures"
