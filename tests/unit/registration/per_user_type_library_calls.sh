#!/bin/sh
# Under Wine the per-user type-library calls register and remove system-wide, which under the
# library's redirected HKEY_CLASSES_ROOT writes the same keys as the machine calls; Wine's trace
# names the call. So the trace is where per-user registration and removal are seen to take the
# per-user calls, and the machine's the machine calls.
# Arguments: the prefix's runner, the DLL.
set -u
run=$1
dll=$(printf 'Z:%s' "$2" | tr / '\\')
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The trace of one regsvr32 call with the given switches.
traced() { WINEDEBUG=-all,fixme+ole "$run" regsvr32 /s "$@" "$dll" </dev/null 2>&1 >/dev/null; }

out=$(traced /n /i:user)
echo "$out" | grep -q 'fixme:ole:RegisterTypeLibForUser' || fail "per-user registration: no RegisterTypeLibForUser: $out"
out=$(traced /u /n /i:user)
echo "$out" | grep -q 'fixme:ole:UnRegisterTypeLibForUser' || fail "per-user removal: no UnRegisterTypeLibForUser: $out"
for switches in "" "/u"; do
  # shellcheck disable=SC2086
  out=$(traced $switches)
  if echo "$out" | grep -q 'TypeLibForUser'; then fail "machine ${switches:-registration}: a per-user call: $out"; fi
done
[ "$failures" -eq 0 ] && echo "TALVEX-PER-USER-CALLS-PASSED"
exit "$failures"
