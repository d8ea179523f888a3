#!/usr/bin/env bash
# Signatures of the shipped files: each signed DLL and package verifies against the test root,
# and one changed byte inside the signed content makes verification fail.
#   signatures.sh <packages folder> <test certificate folder>
set -uo pipefail
packages=$1 certs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# An offset inside what the signature covers: the first section's bytes of a PE file, the
# embedded cabinet of a package.
covered_offset() {
  case $1 in
    *.dll) echo $(( 0x$(x86_64-w64-mingw32-objdump -h "$1" | awk '$2 == ".text" { print $6; exit }') + 64 )) ;;
    *.msi) grep -obUaP 'MSCF' "$1" | head -1 | awk -F: '{ print $1 + 64 }' ;;
  esac
}

files=("$packages"/*/Talvex.dll "$packages"/*.msi)
[ -e "${files[0]}" ] || { echo "FAIL: no signed files in $packages"; exit 1; }
for file in "${files[@]}"; do
  if osslsigncode verify -CAfile "$certs/root.crt" -in "$file" >"$work/out" 2>&1; then
    echo "verified: $file"
  else
    fail "$file does not verify"; cat "$work/out"
  fi
  offset=$(covered_offset "$file")
  [ -n "$offset" ] || { fail "$file: no offset to change"; continue; }
  cp "$file" "$work/changed"
  byte=$(od -An -tu1 -j "$offset" -N1 "$work/changed" | tr -d ' ')
  printf "\\$(printf '%03o' $(( (byte + 1) % 256 )))" | dd of="$work/changed" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$file" "$work/changed" && { fail "$file: byte $offset unchanged"; continue; }
  if osslsigncode verify -CAfile "$certs/root.crt" -in "$work/changed" >/dev/null 2>&1; then
    fail "$file with byte $offset changed still verifies"
  else
    echo "refused with byte $offset changed: $file"
  fi
done
[ $status -eq 0 ] && echo "TALVEX-SIGNATURES-PASSED"
exit $status
