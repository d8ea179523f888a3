#!/usr/bin/env bash
# One package in a fresh prefix: `msiexec /i /qn` installs the file and exactly the keys that
# regsvr32 of the same file writes, the script callers create every class, Add/Remove Programs
# shows the product by name with its publisher, contact, folder and icon, and `msiexec /x /qn`
# leaves no file, folder or key of ours behind.
#   install_remove.sh <package.msi> <prefix folder>
set -uo pipefail
msi=$1 prefix=$2
source "$(dirname "$0")/package_prefix.sh"
win_msi="Z:${msi//\//\\}"
fresh_prefix
# The script host registers its own type library on first use; that belongs to the clean state.
classes_created && fail "the classes can be created before install"
export_classes clean

run_msiexec /i "$win_msi" || fail "msiexec /i gave $?"
[ -f "$install_dir/Talvex.dll" ] || fail "no Talvex.dll in Program Files"
export_classes installed
# The installer's own records (Installer\..., emptied but kept by removal) are not ours.
added clean installed Installer >"$prefix/by-package.txt"
[ -s "$prefix/by-package.txt" ] || fail "the package wrote no class keys"
classes_created || fail "the script callers cannot create every class after install"
products=$(talvex_products)
name=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductName\t//p')
for field in "DisplayName    REG_SZ    $name" "Publisher    REG_SZ    " "HelpLink    REG_SZ    http" \
             "DisplayVersion    REG_SZ    1.0." "Contact    REG_SZ    " 'InstallLocation    REG_SZ    C:\Program Files\Talvex\'; do
  grep -qF "$field" <<<"$products" || fail "Add/Remove Programs entry lacks \"$field\": $products"
done
# The entry's icon, which the installer keeps with its record of the product.
icon=$("$wine" reg query 'HKLM\Software\Classes\Installer\Products' /s </dev/null 2>/dev/null | tr -d '\r' |
       sed -n 's/^ *ProductIcon *REG_SZ *C:\\//p' | tr '\\' /)
file "$prefix/drive_c/$icon" | grep -q 'MS Windows icon' || fail "no product icon: \"$icon\""

remove_and_expect_nothing_left "$msi"

# The same file registered by regsvr32 from the same folder writes the same keys.
mkdir -p "$install_dir"
cp "$(packaged_dll "$msi")" "$install_dir/Talvex.dll"
"$wine" regsvr32 /s 'C:\Program Files\Talvex\Talvex.dll' </dev/null >/dev/null 2>&1 || fail "regsvr32 failed"
export_classes regsvr32
added clean regsvr32 Installer >"$prefix/by-regsvr32.txt"
differences=$(diff <(normalise_registration "$prefix/by-package.txt") <(normalise_registration "$prefix/by-regsvr32.txt"))
[ -z "$differences" ] || fail "package and regsvr32 differ (< package, > regsvr32):"$'\n'"$differences"
echo "$(wc -l <"$prefix/by-package.txt") keys and values compared"
"$wine" regsvr32 /u /s 'C:\Program Files\Talvex\Talvex.dll' </dev/null >/dev/null 2>&1

[ $status -eq 0 ] && echo "TALVEX-PACKAGE-PASSED"
exit $status
