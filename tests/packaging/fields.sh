#!/usr/bin/env bash
# What an administrator reads: the DLL's and the host's version resources name product, company,
# copyright and version; the package's File table carries both files' versions; the package is
# named by variant and bitness, its publisher is the files' company, and its help link, contact,
# icon and install location are set.
#   fields.sh <package.msi> <its folder of signed files>
set -uo pipefail
msi=$1 files=$2
here=$(cd "$(dirname "$0")" && pwd)
pe() { python3 "$here/../../packaging/pe_info.py" "$@"; }
status=0
fail() { echo "FAIL: $*"; status=1; }
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
property() { table Property | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }

declare -A file_ids=([Talvex.dll]=TalvexDll [TalvexBridge.exe]=TalvexBridgeExe)
for file in Talvex.dll TalvexBridge.exe; do
  for key in CompanyName LegalCopyright ProductName ProductVersion FileVersion; do
    value=$(pe string "$key" "$files/$file")
    echo "$file $key=$value"
    [ -n "$value" ] && [ "$value" != "<none>" ] || fail "the version resource of $file lacks $key"
  done
  version=$(pe version "$files/$file")
  [ "$(pe string FileVersion "$files/$file" | tr -d ' ' | tr ',' '.')" = "$version" ] ||
    fail "$file: FileVersion text and fixed version $version differ"
  row=$(table File | awk -F'\t' -v id="${file_ids[$file]}" '$1 == id')
  [ "$(cut -f5 <<<"$row")" = "$version" ] || fail "File table version of $file \"$(cut -f5 <<<"$row")\", the file's $version"
  [ "$(pe string CompanyName "$files/$file")" = "$(property Manufacturer)" ] ||
    fail "$file names \"$(pe string CompanyName "$files/$file")\", the package's publisher is \"$(property Manufacturer)\""
done
[ "$(property ProductVersion)" = "$(pe version "$files/Talvex.dll")" ] || fail "product and DLL versions differ"

# Talvex-<variant>-<arch>.msi
name=$(basename "$msi" .msi)
declare -A titles=([url]="URL-file build" [sheet]="spreadsheet build") bitness=([x86]=32-bit [x64]=64-bit)
variant=$(cut -d- -f2 <<<"$name") arch=$(cut -d- -f3 <<<"$name")
[ "$(property ProductName)" = "Talvex ${titles[$variant]} (${bitness[$arch]})" ] ||
  fail "the package is named \"$(property ProductName)\""
for prop in Manufacturer ARPHELPLINK ARPCONTACT ARPPRODUCTICON UpgradeCode; do
  [ -n "$(property $prop)" ] || fail "package property $prop missing"
done
msiinfo streams "$msi" | grep -qx "Icon.$(property ARPPRODUCTICON)" || fail "no icon $(property ARPPRODUCTICON) in the Icon table"
table CustomAction | grep -qP '^\w+\t51\tARPINSTALLLOCATION\t\[INSTALLDIR\]' || fail "nothing sets ARPINSTALLLOCATION"
echo "package: $(property ProductName) $(property ProductVersion), publisher $(property Manufacturer), contact $(property ARPCONTACT)"
[ $status -eq 0 ] && echo "TALVEX-FIELDS-PASSED"
exit $status
