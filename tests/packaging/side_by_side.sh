#!/usr/bin/env bash
# The x86 and the x64 package installed together in one win64 prefix: each bitness's script host
# creates every class; removing one leaves the other working (the shared ProgIDs and type
# library values stay with the other package) until its own removal leaves nothing behind.
#   side_by_side.sh <x86.msi> <x64.msi> <prefix folder> <x86|x64: the one removed first>
set -uo pipefail
x86_msi=$1 x64_msi=$2 prefix=$3 first=$4
export TALVEX_PACKAGE_ARCH=x64
source "$(dirname "$0")/package_prefix.sh"
declare -A msi=([x86]=$x86_msi [x64]=$x64_msi)
second=$([ "$first" = x86 ] && echo x64 || echo x86)
fresh_prefix
classes_created x86
classes_created x64
export_classes clean

run_msiexec /i "Z:${x86_msi//\//\\}" || fail "installing the x86 package gave $?"
run_msiexec /i "Z:${x64_msi//\//\\}" || fail "installing the x64 package beside it gave $?"
[ -f "$prefix/drive_c/Program Files (x86)/Talvex/Talvex.dll" ] || fail "no x86 Talvex.dll in Program Files (x86)"
[ -f "$prefix/drive_c/Program Files/Talvex/Talvex.dll" ] || fail "no x64 Talvex.dll in Program Files"
for bitness in x86 x64; do
  classes_created "$bitness" || fail "the $bitness script host cannot create every class with both installed"
done

run_msiexec /x "Z:${msi[$first]//\//\\}" || fail "removing the $first package gave $?"
classes_created "$second" || fail "the $second script host cannot create every class after the $first removal"
classes_created "$first" && fail "the $first script host still creates the classes after its removal"

run_msiexec /x "Z:${msi[$second]//\//\\}" || fail "removing the $second package gave $?"
for folder in "Program Files (x86)" "Program Files"; do
  [ -e "$prefix/drive_c/$folder/Talvex" ] && fail "left behind: $folder/Talvex"
done
export_classes removed
left=$(added clean removed Installer Wow6432Node\\Installer)
# Wine keeps the ProgIDs that a 32-bit component writes apart from the 64-bit ones (below
# Wow6432Node); Windows shares them. The shared component is removed with the last package, in
# that package's view, so under Wine the first one's copy of the ProgIDs stays. Nothing else may.
first_view=$([ "$first" = x86 ] && echo 'Wow6432Node\\' || echo '')
kept=$(grep -c "^${first_view}Talvex\.Quor" <<<"$left")
left=$(grep -v "^${first_view}Talvex\.Quor" <<<"$left")
[ "$kept" -gt 0 ] && echo "Wine kept $kept ProgID rows of the $first package's view"
[ -z "$left" ] || fail "left in the registry after both removals:"$'\n'"$left"
[ -z "$(talvex_products)" ] || fail "Add/Remove Programs still lists Talvex"

[ $status -eq 0 ] && echo "TALVEX-PACKAGE-PASSED"
exit $status
