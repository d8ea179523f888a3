#!/usr/bin/env bash
# The x86 and the x64 package of one variant: a component GUID that both carry is one component,
# the same in both: 32-bit in both, with the same registry rows and key path. Those are the keys of
# the 32-bit view that both write (the type library's shared values, the 32-bit interfaces) and the
# ProgIDs; nothing of the x64 package's own view may carry the GUID of an x86 component.
#   components.sh <x86.msi> <x64.msi>
set -uo pipefail
x86_msi=$1 x64_msi=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
rows() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }
# component_of <msi> <GUID>: its id, attributes and key path
component_of() { rows "$1" Component | awk -F'\t' -v g="$2" '$2 == g { print $1 "\t" $4 "\t" $6 }'; }
# registry_of <msi> <component id>: root, key, name and value of its rows, sorted
registry_of() { rows "$1" Registry | awk -F'\t' -v c="$2" '$6 == c { print $2 "\t" $3 "\t" $4 "\t" $5 }' | sort; }

shared=0
for guid in $(comm -12 <(rows "$x86_msi" Component | cut -f2 | sort) <(rows "$x64_msi" Component | cut -f2 | sort)); do
  a=$(component_of "$x86_msi" "$guid") b=$(component_of "$x64_msi" "$guid")
  id=$(cut -f1 <<<"$a")
  (( $(cut -f2 <<<"$b") & 256 )) && fail "$guid ($id) is 32-bit in the x86 package and 64-bit in the x64 package"
  [ "$a" = "$b" ] || fail "$guid differs: x86 \"$a\", x64 \"$b\""
  differences=$(diff <(registry_of "$x86_msi" "$id") <(registry_of "$x64_msi" "$(cut -f1 <<<"$b")"))
  [ -z "$differences" ] || fail "$guid ($id) writes other rows (< x86, > x64):"$'\n'"$differences"
  echo "one component in both packages: $id $guid, $(registry_of "$x86_msi" "$id" | wc -l) registry rows"
  shared=$((shared + 1))
done
[ "$shared" -ge 2 ] || fail "the packages share $shared components; the type library's and the ProgIDs' are expected"
# Every row the x64 package writes into the 32-bit view belongs to a component of both packages.
for id in $(rows "$x64_msi" Component | awk -F'\t' '$4 % 512 < 256 { print $1 }'); do
  guid=$(rows "$x64_msi" Component | awk -F'\t' -v c="$id" '$1 == c { print $2 }')
  [ -n "$(component_of "$x86_msi" "$guid")" ] || [ -z "$(registry_of "$x64_msi" "$id" | grep -i '^0	\(Interface\|CLSID\|TypeLib\|Talvex\)')" ] ||
    fail "the x64 package writes class keys of the 32-bit view in $id, which the x86 package does not share"
done
rows "$x64_msi" Registry | awk -F'\t' 'toupper($3) ~ /^WOW6432NODE/' | grep -q . && fail "the x64 package names Wow6432Node in a key"
[ $status -eq 0 ] && echo "TALVEX-COMPONENTS-PASSED"
exit $status
