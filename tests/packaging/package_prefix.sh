# What the package tests share: a fresh prefix of their own (removed at exit), its registry
# classes exported and compared. Source it after setting `prefix`.
status=0
fail() { echo "FAIL: $*"; status=1; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# TALVEX_PACKAGE_ARCH: x86 (a win32 prefix) or x64 (a win64 prefix, its programs through the
# 64-bit loader; the 32-bit ones from syswow64).
arch=${TALVEX_PACKAGE_ARCH:-x86}
if [ "$arch" = x64 ]; then
  export WINEARCH=win64
  wine=/usr/lib/wine/wine64
else
  export WINEARCH=win32
  wine=wine
fi
export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY
install_dir="$prefix/drive_c/Program Files/Talvex"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

fresh_prefix() {
  wineserver -k 2>/dev/null
  rm -rf "$prefix" "$prefix".msiexec-*.log
  mkdir -p "$prefix"
  trap 'wineserver -k 2>/dev/null; rm -rf "$prefix"' EXIT
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  # System processes started with detached handles, or they hold the first piped reader open.
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
}

# export_classes <name>: HKLM\Software\Classes into $prefix/<name>.reg (in a win64 prefix the
# 64-bit view, with the 32-bit one below Wow6432Node)
export_classes() {
  "$wine" reg export 'HKLM\Software\Classes' "C:\\$1.reg" /y </dev/null >/dev/null 2>&1
  mv "$prefix/drive_c/$1.reg" "$prefix/$1.reg"
}

# added <before> <after> [key to skip...]: one line per key or value that after holds beyond before
added() { python3 "$root/packaging/reg_export.py" added "$prefix/$1.reg" "$prefix/$2.reg" "${@:3}"; }

# normalise_registration <file of added lines>: two forms differ by nature between a package and
# regsvr32: the installer's folder reference ends with a backslash, and Wine's loader adds its
# has-disk-image mark (8) to the library flags that a package writes as Windows does.
normalise_registration() { sed -e 's/^\(.*\\HELPDIR|=.*\)\\$/\1/' -e 's/^\(.*\\FLAGS|=\)8$/\10/' "$1"; }

# The signed DLL a package was built from: Talvex-<variant>-<arch>.msi beside <variant>-<arch>/.
packaged_dll() { echo "$(dirname "$1")/$(basename "$1" .msi | sed 's/^Talvex-//')/Talvex.dll"; }

# Each run keeps its verbose log beside the prefix; a failed run shows how the log ends (under load
# the installer was seen to fail without a word).
msiexec_runs=0
run_msiexec() {
  local log status
  msiexec_runs=$((msiexec_runs + 1))
  log=$prefix.msiexec-$msiexec_runs.log
  timeout 180 "$wine" msiexec "$@" /qn /l*v "Z:${log//\//\\}" </dev/null >/dev/null 2>&1
  status=$?
  [ $status -eq 0 ] || { echo "msiexec $* gave $status; its log ends:"; tail -n 20 "$log" 2>/dev/null | tr -d '\r'; }
  return $status
}

# The Add/Remove Programs entries whose DisplayName starts with Talvex, one block of values each.
talvex_products() {
  "$wine" reg query "$uninstall_key" /s </dev/null 2>/dev/null | tr -d '\r' | awk '
    /^HKEY/ { if (block ~ /DisplayName    REG_SZ    Talvex[ \n]/) printf "%s\n", block; block = "" }
    { block = block $0 "\n" }
    END { if (block ~ /DisplayName    REG_SZ    Talvex[ \n]/) printf "%s\n", block }'
}

# Runs the script callers' creation check against what is registered now, in the script host of
# the prefix's own bitness or, with "x86" in a win64 prefix, in the 32-bit one.
classes_created() {
  local host=("$wine" cscript)
  [ "${1:-$arch}" = x86 ] && [ "$arch" = x64 ] && host=(wine 'C:\windows\syswow64\cscript.exe')
  timeout 120 "${host[@]}" //nologo "Z:${root//\//\\}\\tests\\callers\\server\\create_by_progid.js" </dev/null 2>&1 |
    tr -d '\r' | grep -q '^TALVEX-SCRIPT-PASSED$'
}

# remove_and_expect_nothing_left <package.msi>: msiexec /x, then no file, folder, class key or
# Add/Remove Programs entry of ours remains against the "clean" export.
remove_and_expect_nothing_left() {
  run_msiexec /x "Z:${1//\//\\}" || fail "removing $1 gave $?"
  [ -e "$install_dir" ] && fail "left behind: $(find "$install_dir")"
  export_classes removed
  local left
  left=$(added clean removed Installer)
  [ -z "$left" ] || fail "left in the registry after removal:"$'\n'"$left"
  [ -z "$(talvex_products)" ] || fail "Add/Remove Programs still lists Talvex"
}
