#!/usr/bin/env bash
# The two variants of one architecture share an upgrade code: installing the newer release
# replaces the older in place, an older one is refused over a newer, and removing the survivor
# leaves nothing behind.
#   upgrade.sh <older.msi> <newer.msi> <prefix folder>
set -uo pipefail
older=$1 newer=$2 prefix=$3
source "$(dirname "$0")/package_prefix.sh"
versions() { talvex_products | sed -n 's/^ *DisplayVersion    REG_SZ    //p' | tr '\n' ' '; }
fresh_prefix
classes_created
export_classes clean

run_msiexec /i "Z:${older//\//\\}" || fail "installing $older gave $?"
cmp -s "$(packaged_dll "$older")" "$install_dir/Talvex.dll" || fail "the older file is not installed"
old_versions=$(versions)
run_msiexec /i "Z:${newer//\//\\}" || fail "installing $newer over it gave $?"
cmp -s "$(packaged_dll "$newer")" "$install_dir/Talvex.dll" || fail "the newer file did not replace the older"
new_versions=$(versions)
echo "installed: $old_versions-> $new_versions"
[ "$(wc -w <<<"$new_versions")" -eq 1 ] && [ "$new_versions" != "$old_versions" ] ||
  fail "after the upgrade Add/Remove Programs lists: $new_versions"

run_msiexec /i "Z:${older//\//\\}" && fail "the older package installed over the newer"
cmp -s "$(packaged_dll "$newer")" "$install_dir/Talvex.dll" || fail "the refused older package changed the file"
[ "$(versions)" = "$new_versions" ] || fail "the refused older package changed the products: $(versions)"
classes_created || fail "the script callers cannot create every class after the upgrade"

remove_and_expect_nothing_left "$newer"

[ $status -eq 0 ] && echo "TALVEX-PACKAGE-PASSED"
exit $status
