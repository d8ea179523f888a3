#!/usr/bin/env bash
# The browser bridge in one package: the host and its manifests beside the DLL, as the build made
# them, the Chrome, Edge and Firefox keys naming them, the site policy only when ALLOWEDSITES is
# given; removal takes all away.
#   bridge.sh <package.msi> <prefix folder> <the build's bridge folder>
set -uo pipefail
msi=$1 prefix=$2 built=$3
source "$(dirname "$0")/package_prefix.sh"
win_msi="Z:${msi//\//\\}"
install_dir_win='C:\Program Files\Talvex'
policy_key='HKLM\Software\Policies\Brastel\Corvina'
# Each browser's key and the manifest it names.
declare -A host_keys=(
  ['HKLM\Software\Google\Chrome\NativeMessagingHosts\com.brastel.talvex']=com.brastel.talvex.json
  ['HKLM\Software\Microsoft\Edge\NativeMessagingHosts\com.brastel.talvex']=com.brastel.talvex.json
  ['HKLM\Software\Mozilla\NativeMessagingHosts\com.brastel.talvex']=com.brastel.talvex.firefox.json)
query() { "$wine" reg query "$@" </dev/null 2>/dev/null | tr -d '\r'; }
fresh_prefix

expect_installed() {
  local key file
  [ -f "$install_dir/TalvexBridge.exe" ] || fail "no TalvexBridge.exe beside the DLL"
  for file in com.brastel.talvex.json com.brastel.talvex.firefox.json; do
    cmp -s "$install_dir/$file" "$built/$file" || fail "$file beside the DLL is not the build's"
  done
  for key in "${!host_keys[@]}"; do
    query "$key" /ve | grep -qF "REG_SZ    $install_dir_win\\${host_keys[$key]}" ||
      fail "$key does not name ${host_keys[$key]}: $(query "$key" /ve)"
  done
}
expect_removed() {
  local key
  [ -e "$install_dir" ] && fail "left behind: $(find "$install_dir")"
  for key in "${!host_keys[@]}" "$policy_key"; do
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
