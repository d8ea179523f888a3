#!/bin/sh
# The DLL imports system DLLs only, loads SHELL32, COMDLG32 and VERSION on first use instead of
# importing them, and exports exactly the five entry points by plain name.
set -eu
dll=$1
arch=${2:-x86}
case $arch in
  x64) objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump} format=pei-x86-64 ;;
  *) objdump=${OBJDUMP:-i686-w64-mingw32-objdump} format=pei-i386 ;;
esac
dump=$($objdump -p "$dll")
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
allowed="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shlwapi.dll user32.dll winhttp.dll"
on_first_use="comdlg32.dll shell32.dll version.dll"
status=0
printf '%s\n' "$dump" | grep -q "file format $format\$" || { echo "FAIL: not $format"; status=1; }
for i in $imports; do
  case " $allowed " in *" $i "*) ;; *) echo "FAIL: imports $i"; status=1 ;; esac
done
for d in $on_first_use; do
  case " $(echo $imports) " in *" $d "*) echo "FAIL: imports $d, which is loaded on first use"; status=1 ;; esac
  grep -q -a -i "$d" "$dll" || { echo "FAIL: $d is not named for loading on first use"; status=1; }
done
# An entry reads "[   0] Name" up to binutils 2.40 and "[   0] +base[   1]  0000 Name" (ordinal, hint) later.
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[ 0-9]*\] \(+base\[[ 0-9]*\][[:space:]]*[0-9a-fA-F]* \)\{0,1\}//p' | sort | tr '\n' ' ')
[ "$exports" = "DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer " ] || {
  echo "FAIL: exports are: $exports"; status=1; }
echo "imports: $(echo $imports)"
echo "loaded on first use: $on_first_use"
echo "size: $(wc -c < "$dll") bytes"
exit $status
