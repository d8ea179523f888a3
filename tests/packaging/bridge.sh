#!/usr/bin/env bash
# The browser bridge in one package: the host and its manifest beside the DLL, the Chrome and Edge
# keys naming the manifest, the site policy only when ALLOWEDSITES is given; removal takes all away.
#   bridge.sh <package.msi> <prefix folder>
set -uo pipefail
msi=$1 prefix=$2
source "$(dirname "$0")/package_prefix.sh"
win_msi="Z:${msi//\//\\}"
manifest='C:\Program Files\Talvex\com.brastel.talvex.json'
policy_key='HKLM\Software\Policies\Brastel\Corvina'
host_keys=('HKLM\Software\Google\Chrome\NativeMessagingHosts\com.brastel.talvex'
           'HKLM\Software\Microsoft\Edge\NativeMessagingHosts\com.brastel.talvex')
query() { "$wine" reg query "$@" </dev/null 2>/dev/null | tr -d '\r'; }
fresh_prefix

expect_installed() {
  local key
  [ -f "$install_dir/TalvexBridge.exe" ] || fail "no TalvexBridge.exe beside the DLL"
  grep -q '"allowed_origins": \["chrome-extension://bjbmingofdmbmmndkgffmknckhncmmod/"\]' "$install_dir/com.brastel.talvex.json" ||
    fail "the manifest beside the DLL does not allow the extension only"
  for key in "${host_keys[@]}"; do
    query "$key" /ve | grep -qF "REG_SZ    $manifest" || fail "$key does not name the manifest: $(query "$key" /ve)"
  done
}
expect_removed() {
  local key
  [ -e "$install_dir" ] && fail "left behind: $(find "$install_dir")"
  for key in "${host_keys[@]}" "$policy_key"; do
    query "$key" >/dev/null && fail "left in the registry: $key"
  done
}

run_msiexec /i "$win_msi" 'ALLOWEDSITES=https://oa.example.com;http://intranet:8080' || fail "msiexec /i gave $?"
expect_installed
query "$policy_key" /v AllowedSites | grep -qF 'AllowedSites    REG_SZ    https://oa.example.com;http://intranet:8080' ||
  fail "the policy was not written from ALLOWEDSITES: $(query "$policy_key" /v AllowedSites)"
run_msiexec /x "$win_msi" || fail "removing gave $?"
expect_removed

# Without the property no policy value is written (an empty one would refuse every page).
run_msiexec /i "$win_msi" || fail "msiexec /i without ALLOWEDSITES gave $?"
expect_installed
query "$policy_key" /v AllowedSites >/dev/null && fail "a policy was written without ALLOWEDSITES"
run_msiexec /x "$win_msi" || fail "removing gave $?"
expect_removed

[ $status -eq 0 ] && echo "TALVEX-PACKAGE-PASSED"
exit $status
