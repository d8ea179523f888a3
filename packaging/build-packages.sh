#!/usr/bin/env bash
# Builds the signed packages from a build folder: signs each variant's DLL and the bridge host,
# harvests what the DLL's self-registration writes in a clean prefix, builds the MSI from the signed
# files with wixl and signs the MSI.
#   build-packages.sh <build folder> [variant...]     (default: every variant built there)
# Output: <build>/packages/Talvex-<variant>-<arch>.msi, <build>/packages/<variant>-<arch>/ and the
# Group Policy templates in <build>/packages/policy-templates/.
# Settings (environment): the certificate, TALVEX_SIGN_CERT and TALVEX_SIGN_KEY, or TALVEX_TEST_SIGNING=1
# for a test certificate in <build>/packages/test-cert (see sign.sh); TALVEX_TIMESTAMP_URL;
# TALVEX_HELP_LINK and TALVEX_CONTACT override the build's. Publisher and version come from the DLL.
# Each fragment of a package (product.wxs, the generated registration.wxs, bridge.wxs) may have a
# <name>.sql beside it: msibuild statements for what wixl cannot write, one a line ("secure NAME"
# adds a secure public property, "#" starts a comment).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: build-packages.sh <build folder> [variant...]}" && pwd)
shift
variants=("$@")
if [ ${#variants[@]} -eq 0 ]; then
  for v in url sheet; do [ -f "$build/$v/Talvex.dll" ] && variants+=("$v"); done
fi
out=$build/packages
export TALVEX_TEST_CERT_DIR=${TALVEX_TEST_CERT_DIR:-$out/test-cert}
die() { echo "build-packages: $*" >&2; exit 1; }
pe() { python3 "$here/pe_info.py" "$@"; }
# Everything that can refuse the build does so before anything is made.
bash "$here/sign.sh" --check
[ ${#variants[@]} -gt 0 ] || die "no Talvex.dll in $build/url or $build/sheet: build first"
for v in "${variants[@]}"; do [ -f "$build/$v/Talvex.dll" ] || die "no $build/$v/Talvex.dll"; done
[ -f "$build/bridge/TalvexBridge.exe" ] || die "no $build/bridge/TalvexBridge.exe: every package carries the bridge host"
# The publisher is the files' CompanyName, so both always agree.
for v in "${variants[@]}"; do
  company=$(pe string CompanyName "$build/$v/Talvex.dll")
  [ "$(pe string CompanyName "$build/bridge/TalvexBridge.exe")" = "$company" ] ||
    die "$v/Talvex.dll and bridge/TalvexBridge.exe name different companies: build them again"
  if [ -n "${TALVEX_MANUFACTURER:-}" ] && [ "$TALVEX_MANUFACTURER" != "$company" ]; then
    die "TALVEX_MANUFACTURER is a build setting, and $v/Talvex.dll names \"$company\": configure with -DTALVEX_MANUFACTURER=\"$TALVEX_MANUFACTURER\" and build again"
  fi
done
cached() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
help_link=${TALVEX_HELP_LINK:-$(cached TALVEX_HELP_LINK)}
contact=${TALVEX_CONTACT:-$(cached TALVEX_CONTACT)}
copyright=$(cached TALVEX_COPYRIGHT)
mkdir -p "$out"
# The Group Policy templates of the site policy go out beside the packages.
rm -rf "$out/policy-templates" && cp -r "$here/policy-templates" "$out/policy-templates"

# One upgrade code per architecture: both variants replace each other in place.
declare -A upgrade_code=([x86]=8B3F6C21-5D0E-4A77-9E41-6C2D0B9A7F10 [x64]=3E9A1D47-2C6B-4F08-B5D3-91A7E0C4F262)
declare -A file_guid=([x86]=0F6E2B94-7A13-4C85-8D29-5B1E3A7C9D40 [x64]=6A2D8C15-3B47-4E9F-A061-D7C3B5E18F73)
declare -A program_files=([x86]=ProgramFilesFolder [x64]=ProgramFiles64Folder)
declare -A win64=([x86]=no [x64]=yes)
declare -A bridge_guid=([x86]=C4A1E7D2-58B3-4F6A-9C20-1D7E3B5A8F91 [x64]=7D3B9E60-A2C4-4B18-8F57-E06C1A4D2B35)
declare -A policy_guid=([x86]=2E8F5A31-C6D7-4093-B14E-8A5C7F0D3E62 [x64]=9B6C2D84-1E5F-4A7B-83D0-F4A29E6C1B07)
declare -A record_guid=([x86]=5C0E7A93-2F64-4D18-B3A5-8E1D6F20C947 [x64]=A83D15F6-7B2E-4C09-9E64-21F5C8B0D3A7)
declare -A bitness=([x86]=32-bit [x64]=64-bit)
declare -A variant_title=([url]="URL-file build" [sheet]="spreadsheet build")
# Where each package records itself (the release, the build, the policy it was given): the product's
# own key, in the package's registry view.
package_key='Software\Brastel\Corvina\Package'

# apply_sql <msi> <file.sql>: the statements of one fragment's .sql file, in order.
apply_sql() {
  local msi=$1 line secure
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      ''|'#'*) ;;
      'secure '*)
        secure=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^SecureCustomProperties\t//p')
        msibuild "$msi" -q "UPDATE \`Property\` SET \`Value\` = '${secure:+$secure;}${line#secure }' WHERE \`Property\` = 'SecureCustomProperties'" ;;
      *) msibuild "$msi" -q "$line" ;;
    esac
  done <"$2"
}

# Registers the DLL with its own bitness's regsvr32 in a clean prefix of that architecture and
# exports that registry view's classes before and after.
harvest() {
  local dll=$1 work=$2 prefix=$2/prefix
  rm -rf "$prefix"
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all
    if [ "$arch" = x64 ]; then export WINEARCH=win64; wine=/usr/lib/wine/wine64; else export WINEARCH=win32; wine=wine; fi
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
    unset DISPLAY
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    "$wine" reg export 'HKLM\Software\Classes' 'Z:'"${work//\//\\}"'\before.reg' /y </dev/null >/dev/null 2>&1
    mkdir -p "$prefix/drive_c/Program Files/Talvex"
    cp "$dll" "$prefix/drive_c/Program Files/Talvex/Talvex.dll"
    "$wine" regsvr32 /s 'C:\Program Files\Talvex\Talvex.dll' </dev/null >/dev/null 2>&1
    "$wine" reg export 'HKLM\Software\Classes' 'Z:'"${work//\//\\}"'\after.reg' /y </dev/null >/dev/null 2>&1
    wineserver -k
  )
  rm -rf "$prefix"
  python3 "$here/harvest_registration.py" --before "$work/before.reg" --after "$work/after.reg" \
    --module 'C:\Program Files\Talvex\Talvex.dll' --arch "$arch" --out "$work/registration.wxs"
}

for variant in "${variants[@]}"; do
  arch=$(pe machine "$build/$variant/Talvex.dll")
  work=$out/$variant-$arch
  rm -rf "$work"
  mkdir -p "$work"
  cp "$build/$variant/Talvex.dll" "$build/bridge/TalvexBridge.exe" "$build/bridge/com.brastel.talvex.json" \
     "$build/bridge/com.brastel.talvex.firefox.json" "$work/"
  bash "$here/sign.sh" "$work/Talvex.dll"
  bash "$here/sign.sh" "$work/TalvexBridge.exe"
  harvest "$work/Talvex.dll" "$work"
  python3 "$here/make_icon.py" "$work/talvex.ico"
  # The fragments of the package, each adding one component group to the feature.
  fragments=(registration.wxs bridge.wxs)
  cp "$here/product.wxs" "$here/product.sql" "$here/bridge.wxs" "$here/bridge.sql" "$work/"
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Include>'
    for fragment in "${fragments[@]}"; do
      sed -n 's/.*<ComponentGroup Id="\([^"]*\)".*/  <ComponentGroupRef Id="\1" \/>/p' "$work/$fragment"
    done
    echo '</Include>'
  } >"$work/feature-refs.wxi"
  version=$(pe version "$work/Talvex.dll")
  host_version=$(pe version "$work/TalvexBridge.exe")
  manufacturer=$(pe string CompanyName "$work/Talvex.dll")
  name="Talvex ${variant_title[$variant]} (${bitness[$arch]})"
  msi=$out/Talvex-$variant-$arch.msi
  # wixl takes sources and includes by relative name only.
  (cd "$work" && wixl -a "$arch" -o "$msi" \
    -D ProductName="$name" -D Version="$version" -D Release="${version%.*}" -D Build="${version##*.}" \
    -D Manufacturer="$manufacturer" -D Copyright="$copyright" -D HelpLink="$help_link" -D Contact="$contact" \
    -D UpgradeCode="${upgrade_code[$arch]}" -D FileComponentGuid="${file_guid[$arch]}" \
    -D PackageRecordGuid="${record_guid[$arch]}" -D PackageKey="$package_key" \
    -D ProgramFiles="${program_files[$arch]}" -D Win64="${win64[$arch]}" \
    -D DllSource=Talvex.dll -D FeatureRefs=feature-refs.wxi \
    -D BridgeHostGuid="${bridge_guid[$arch]}" -D SitePolicyGuid="${policy_guid[$arch]}" \
    product.wxs "${fragments[@]}")
  # wixl leaves the files' versions empty; the installer compares them when it replaces files.
  for file in TalvexDll:$version TalvexBridgeExe:$host_version; do
    msibuild "$msi" -q "UPDATE \`File\` SET \`Version\` = '${file#*:}', \`Language\` = '1033' WHERE \`File\` = '${file%%:*}'"
  done
  # A build of the same release replaces the installed one too (the installer compares three fields
  # only); product.wxs's launch condition refuses an older build of the same release.
  msibuild "$msi" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
  msibuild "$msi" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('{${upgrade_code[$arch]}}', '$version', 513, 'WIX_UPGRADE_DETECTED')"
  for fragment in product.wxs "${fragments[@]}"; do
    [ -f "$work/${fragment%.wxs}.sql" ] && apply_sql "$msi" "$work/${fragment%.wxs}.sql"
  done
  bash "$here/sign.sh" "$msi"
  echo "build-packages: $msi ($(wc -c <"$msi") bytes, \"$name\" $version, host $host_version, publisher \"$manufacturer\")"
done
