#!/usr/bin/env bash
# What an administrator reads: the DLL's version resource names product, company, copyright and
# version; the package's File table carries the file's version; publisher and help link are set.
#   fields.sh <package.msi> <its DLL>
set -uo pipefail
msi=$1 dll=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
strings=$(python3 - "$dll" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
for key in ("CompanyName", "LegalCopyright", "ProductName", "ProductVersion", "FileVersion"):
    at = data.find(key.encode("utf-16-le") + b"\0\0")
    if at < 0:
        print(key + "=<none>")
        continue
    at += len(key) * 2 + 2
    at += (-at) % 4
    end = data.find(b"\0\0", at)
    while (end - at) % 2:
        end = data.find(b"\0\0", end + 1)
    print(key + "=" + data[at:end].decode("utf-16-le"))
PY
)
echo "$strings"
for key in CompanyName LegalCopyright ProductName ProductVersion; do
  value=$(sed -n "s/^$key=//p" <<<"$strings")
  [ -n "$value" ] && [ "$value" != "<none>" ] || fail "version resource lacks $key"
done
file_version=$(sed -n 's/^FileVersion=//p' <<<"$strings" | tr -d ' ' | tr ',' '.')
table=$(msiinfo export "$msi" File | tr -d '\r' | grep "^TalvexDll	")
[ "$(cut -f5 <<<"$table")" = "$file_version" ] || fail "File table version \"$(cut -f5 <<<"$table")\", file $file_version"
properties=$(msiinfo export "$msi" Property | tr -d '\r')
for property in Manufacturer ARPHELPLINK ProductVersion UpgradeCode; do
  grep -q "^$property	." <<<"$properties" || fail "package property $property missing"
done
[ "$(sed -n 's/^ProductVersion\t//p' <<<"$properties")" = "$file_version" ] || fail "product and file versions differ"
[ $status -eq 0 ] && echo "TALVEX-FIELDS-PASSED"
exit $status
