#!/usr/bin/env bash
# A spreadsheet preset built as README tells an administrator, with the next build number and
# another publisher, then packaged: the build has the bridge host, and its package carries the same
# bridge, policy and record parts as the suite's URL-file package.
#   preset.sh <preset> <build folder> <the suite's URL-file package> <build number> <publisher>
set -uo pipefail
preset=$1 dir=$2 reference=$3 build_number=$4 publisher=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
fail() { echo "FAIL: $*"; status=1; }

rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
(cd "$root" && cmake --preset "$preset" -B "$dir" -DTALVEX_BUILD_NUMBER="$build_number" \
                     -DTALVEX_MANUFACTURER="$publisher" >"$dir.log" 2>&1) || { cat "$dir.log"; fail "configuring $preset"; exit 1; }
cmake --build "$dir" -j"${TALVEX_JOBS:-2}" >>"$dir.log" 2>&1 || { tail -30 "$dir.log"; fail "building $preset"; exit 1; }
[ -f "$dir/bridge/TalvexBridge.exe" ] || fail "the $preset preset built no TalvexBridge.exe"
TALVEX_TEST_SIGNING=1 bash "$root/packaging/build-packages.sh" "$dir" || { fail "packaging $preset"; exit 1; }
msi=$(ls "$dir"/packages/Talvex-sheet-*.msi)

# The rows of the parts every package carries, with the installed files' names but not their
# sizes or versions, and the package's record without the version it records.
parts() {
  local table
  msiinfo export "$1" Component | tr -d '\r' | awk -F'\t' '$1 ~ /^(BridgeHost|SitePolicy|PackageRecord)$/'
  for table in Registry File; do
    msiinfo export "$1" "$table" | tr -d '\r' |
      awk -F'\t' -v OFS='\t' -v t="$table" '{ c = t == "File" ? $2 : $6 }
                               c == "PackageRecord" && t == "Registry" { $5 = "<the version>" }
                               c ~ /^(BridgeHost|SitePolicy|PackageRecord)$/ { print t == "File" ? $1 "\t" $2 "\t" $3 : $0 }'
  done
  for table in CustomAction AppSearch RegLocator; do msiinfo export "$1" "$table" | tr -d '\r' | tail -n +4; done
  msiinfo export "$1" Property | tr -d '\r' | grep '^SecureCustomProperties'
}
differences=$(diff <(parts "$reference") <(parts "$msi"))
[ -z "$differences" ] || fail "the $preset package's bridge and policy parts differ (< URL-file package, > $preset):"$'\n'"$differences"
echo "$(parts "$msi" | wc -l) rows of the bridge, policy and record parts compared"

[ $status -eq 0 ] && echo "TALVEX-PRESET-PASSED"
exit $status
