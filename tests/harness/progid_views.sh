#!/bin/sh
# Both bitnesses registered in one win64 prefix share the ProgID keys and the type library's
# Interface keys: unregistering one of them keeps those (and the other bitness working, through
# IDispatch and its type information too) until the last one goes, in either order; then nothing
# of ours remains in either view.
# Arguments: the 64-bit and 32-bit runners of the prefix, the 64-bit and 32-bit DLL, the script
# that proves its host's bitness and creates the classes, the 64-bit and 32-bit identity test.
set -u
run64=$1 run32=$2 script=$5 identity64=$6 identity32=$7
dll64=$(printf 'Z:%s' "$3" | tr / '\\')
dll32=$(printf 'Z:%s' "$4" | tr / '\\')
[ -f "$3" ] && [ -f "$4" ] && [ -f "$7" ] || { echo "the build of each bitness is needed"; exit 77; }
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
libid='{CFDA03D8-EBEF-4AC3-B9D3-8B005BE63C58}'
interfaces='{1E14BDD1-F341-444E-9335-7665FD15C98F} {BB206D1B-29F7-4897-9FCB-2229284C634B}
  {DD5BFF56-FC2E-406D-ACED-956485ED3D3A} {A243DC36-0DE3-449F-A0D0-A53B9C928B99}
  {7B2A1812-7B3E-480F-8B5F-0D813C952D03}'
classes='{F7710AF1-DBFB-4D12-AACC-BF8FA9AC7E32} {784BDAB5-7E97-47E0-8DFC-29D263C78499}
  {9CC6DE62-95C7-45D1-925B-E38D5E5D8F60}'
# present|absent <key> <what>: the key as the reg tool of each bitness (each view) sees it.
expect_key() {
  for run in "$run64" "$run32"; do
    if "$run" reg query "HKCR\\$2" </dev/null >/dev/null 2>&1; then state=present; else state=absent; fi
    [ "$state" = "$1" ] || fail "$3: HKCR\\$2 $state in the view of ${run##*/}"
  done
}
# present|absent: the type library's Interface keys, shared by both bitnesses.
expect_interfaces() {
  for iid in $interfaces; do expect_key "$1" "Interface\\$iid" "$2"; done
}
# present|absent <runner> <platform>: one bitness's type library entry, in its own view.
expect_typelib() {
  if "$2" reg query "HKCR\\TypeLib\\$libid\\1.0\\0\\$3" </dev/null >/dev/null 2>&1; then state=present; else state=absent; fi
  [ "$state" = "$1" ] || fail "$4: TypeLib $3 $state"
}
# Nothing of ours in either view once both bitnesses are unregistered.
expect_nothing_left() {
  expect_progids absent "$1"
  expect_interfaces absent "$1"
  expect_key absent "TypeLib\\$libid" "$1"
  for clsid in $classes; do expect_key absent "CLSID\\$clsid" "$1"; done
}
# works: the classes created by ProgID in a program of one bitness answer through IDispatch with
# their type information from the registered library.
expect_dispatch() {
  "$1" "$2" --gtest_filter=Identity.DispatchIsTheDualInterfaceServedFromTheTypeLibrary </dev/null 2>&1 |
    grep -q '^\[  PASSED  \] 1 test' || fail "$3: IDispatch and type information in ${2##*/}"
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
expect_interfaces present "64-bit unregistered"
expect_typelib present "$run32" win32 "64-bit unregistered"
expect_typelib absent "$run64" win64 "64-bit unregistered"
expect_creation "$run32" x86 works "64-bit unregistered"
expect_dispatch "$run32" "$identity32" "64-bit unregistered"
expect_creation "$run64" AMD64 fails "64-bit unregistered"

register "$run64" "$dll64"
unregister "$run32" "$dll32"
expect_progids present "32-bit unregistered"
expect_interfaces present "32-bit unregistered"
expect_typelib present "$run64" win64 "32-bit unregistered"
expect_typelib absent "$run32" win32 "32-bit unregistered"
expect_creation "$run64" AMD64 works "32-bit unregistered"
expect_dispatch "$run64" "$identity64" "32-bit unregistered"
expect_creation "$run32" x86 fails "32-bit unregistered"

# The last bitness to go takes the shared keys with it, whichever it is.
unregister "$run64" "$dll64"
expect_nothing_left "64-bit unregistered last"
register "$run32" "$dll32"
unregister "$run32" "$dll32"
expect_nothing_left "32-bit unregistered last"

[ "$failures" -eq 0 ] && echo "progid_views: passed"
exit "$failures"
