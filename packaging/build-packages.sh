#!/usr/bin/env bash
# Builds the signed packages from a build folder: signs each variant's DLL, harvests what its
# self-registration writes in a clean prefix, builds the MSI from the signed DLL with wixl and
# signs the MSI.
#   build-packages.sh <build folder> [variant...]     (default: every variant built there)
# Output: <build>/packages/Talvex-<variant>-<arch>.msi, <build>/packages/<variant>-<arch>/ and the
# Group Policy templates in <build>/packages/policy-templates/.
# Settings (environment): TALVEX_SIGN_CERT / TALVEX_SIGN_KEY / TALVEX_TIMESTAMP_URL (see sign.sh),
# TALVEX_MANUFACTURER, TALVEX_HELP_LINK; the test certificate goes to <build>/packages/test-cert.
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
manufacturer=${TALVEX_MANUFACTURER:-$(sed -n 's/^TALVEX_COMPANY:STRING=//p' "$build/CMakeCache.txt")}
help_link=${TALVEX_HELP_LINK:-$(sed -n 's/^TALVEX_HELP_LINK:STRING=//p' "$build/CMakeCache.txt")}
copyright=$(sed -n 's/^TALVEX_COPYRIGHT:STRING=//p' "$build/CMakeCache.txt")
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

# The DLL's architecture, from the machine field of its PE header.
dll_arch() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
machine = struct.unpack_from("<H", data, struct.unpack_from("<I", data, 0x3C)[0] + 4)[0]
print({0x14C: "x86", 0x8664: "x64"}[machine])
PY
}

# The DLL's version, from the fixed part of its version resource (major.minor.release.build).
dll_version() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
ms, ls = struct.unpack_from("<II", data, at + 8)
print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
PY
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
  arch=$(dll_arch "$build/$variant/Talvex.dll")
  work=$out/$variant-$arch
  rm -rf "$work"
  mkdir -p "$work"
  cp "$build/$variant/Talvex.dll" "$work/Talvex.dll"
  bash "$here/sign.sh" "$work/Talvex.dll"
  harvest "$work/Talvex.dll" "$work"
  # The fragments of the package: generated ones, each adding one component group to the feature.
  fragments=(registration.wxs)
  # The browser bridge, where the build has it: the host and its manifest, beside the DLL.
  if [ -f "$build/bridge/TalvexBridge.exe" ]; then
    cp "$build/bridge/TalvexBridge.exe" "$build/bridge/com.brastel.talvex.json" "$build/bridge/com.brastel.talvex.firefox.json" \
       "$here/bridge.wxs" "$work/"
    bash "$here/sign.sh" "$work/TalvexBridge.exe"
    fragments+=(bridge.wxs)
  fi
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Include>'
    for fragment in "${fragments[@]}"; do
      sed -n 's/.*<ComponentGroup Id="\([^"]*\)".*/  <ComponentGroupRef Id="\1" \/>/p' "$work/$fragment"
    done
    echo '</Include>'
  } >"$work/feature-refs.wxi"
  version=$(dll_version "$work/Talvex.dll")
  msi=$out/Talvex-$variant-$arch.msi
  # wixl takes sources and includes by relative name only.
  cp "$here/product.wxs" "$work/product.wxs"
  (cd "$work" && wixl -a "$arch" -o "$msi" \
    -D ProductName=Talvex -D Variant="$variant" -D Arch="$arch" -D Version="$version" \
    -D Manufacturer="$manufacturer" -D Copyright="$copyright" -D HelpLink="$help_link" \
    -D UpgradeCode="${upgrade_code[$arch]}" -D FileComponentGuid="${file_guid[$arch]}" \
    -D ProgramFiles="${program_files[$arch]}" -D Win64="${win64[$arch]}" \
    -D DllSource=Talvex.dll -D FeatureRefs=feature-refs.wxi \
    -D BridgeHostGuid="${bridge_guid[$arch]}" -D SitePolicyGuid="${policy_guid[$arch]}" \
    product.wxs "${fragments[@]}")
  # wixl leaves the file's version empty; the installer compares it when it replaces files.
  msibuild "$msi" -q "UPDATE \`File\` SET \`Version\` = '$version', \`Language\` = '1033' WHERE \`File\` = 'TalvexDll'"
  if [[ " ${fragments[*]} " == *" bridge.wxs "* ]]; then
    # The policy component only with ALLOWEDSITES; true also while removing, or Wine's installer
    # skips a component whose condition is false and leaves the value behind.
    msibuild "$msi" -q "UPDATE \`Component\` SET \`Condition\` = 'ALLOWEDSITES OR REMOVE~=\"ALL\"' WHERE \`Component\` = 'SitePolicy'"
    # A public property given on the command line reaches the elevated install only when secure.
    secure=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^SecureCustomProperties\t//p')
    msibuild "$msi" -q "UPDATE \`Property\` SET \`Value\` = '${secure:+$secure;}ALLOWEDSITES' WHERE \`Property\` = 'SecureCustomProperties'"
  fi
  bash "$here/sign.sh" "$msi"
  echo "build-packages: $msi ($(wc -c <"$msi") bytes, version $version)"
done
