#!/usr/bin/env bash
# The x86 and the x64 package installed together in one win64 prefix: each bitness's script host
# creates every class; removing one leaves the other working, with exactly the keys it writes when
# installed alone, until its own removal leaves nothing behind.
#   side_by_side.sh <x86.msi> <x64.msi> <prefix folder> <x86|x64: the one removed first>
set -uo pipefail
x86_msi=$1 x64_msi=$2 prefix=$3 first=$4
export TALVEX_PACKAGE_ARCH=x64
source "$(dirname "$0")/package_prefix.sh"
declare -A msi=([x86]=$x86_msi [x64]=$x64_msi)
second=$([ "$first" = x86 ] && echo x64 || echo x86)
installer_keys=(Installer Wow6432Node\\Installer)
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
export_classes one_left
added clean one_left "${installer_keys[@]}" >"$prefix/by-package.txt"

run_msiexec /x "Z:${msi[$second]//\//\\}" || fail "removing the $second package gave $?"
for place in "Program Files (x86)" "Program Files"; do
  [ -e "$prefix/drive_c/$place/Talvex" ] && fail "left behind: $place/Talvex"
done
export_classes removed
left=$(added clean removed "${installer_keys[@]}")
[ -z "$left" ] || fail "left in the registry after both removals:"$'\n'"$left"
[ -z "$(talvex_products)" ] || fail "Add/Remove Programs still lists Talvex"

# What the package that stayed had written, against the same package installed alone in this
# prefix. The library's HELPDIR is one value of both bitnesses: it names the folder of the package
# installed last (as regsvr32 leaves it when it registers both). Wine counts the x64 package as a
# client of the 32-bit ProgID component that its condition kept out, so after the x86 removal
# that component's ProgIDs (below Wow6432Node) stay until the x64 package goes; nothing else may
# differ.
run_msiexec /i "Z:${msi[$second]//\//\\}" || fail "installing the $second package alone gave $?"
export_classes alone
added clean alone "${installer_keys[@]}" >"$prefix/by-package-alone.txt"
remove_and_expect_nothing_left "${msi[$second]}"
any_folder() { sed 's/^\(.*\\HELPDIR|=\).*$/\1<a Talvex folder>/' "$1"; }
differences=$(diff <(any_folder "$prefix/by-package.txt") <(any_folder "$prefix/by-package-alone.txt"))
if [ "$first" = x86 ]; then
  kept=$(grep -c '^< Wow6432Node\\Talvex\.Quor' <<<"$differences")
  differences=$(grep -v '^< Wow6432Node\\Talvex\.Quor' <<<"$differences" | grep '^[<>]')
  echo "Wine kept $kept rows of the x86 package's 32-bit ProgIDs while the x64 package stays"
fi
[ -z "$differences" ] ||
  fail "after the $first removal the $second package's keys differ from its own (< after the removal, > alone):"$'\n'"$differences"
echo "$(wc -l <"$prefix/by-package.txt") keys and values of the $second package compared after the $first removal"

[ $status -eq 0 ] && echo "TALVEX-PACKAGE-PASSED"
exit $status
