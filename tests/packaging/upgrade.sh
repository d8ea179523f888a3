#!/usr/bin/env bash
# Upgrades, reinstalls, repairs and downgrades of one architecture's packages, with and without
# ALLOWEDSITES, in one fresh prefix: after each step Add/Remove Programs lists the one expected
# product, the installed DLL is that product's, and the site policy holds the expected value.
# Both variants share an upgrade code; the URL-file release (1.0.6) comes before the spreadsheet
# release (1.0.7), and the next build of the spreadsheet release (the same three fields) after it.
#   upgrade.sh <url.msi> <sheet.msi> <next build of sheet.msi> <prefix folder>
set -uo pipefail
older=$1 newer=$2 next=$3 prefix=$4
source "$(dirname "$0")/package_prefix.sh"
policy_key='HKLM\Software\Policies\Brastel\Corvina'
record_key='HKLM\Software\Brastel\Corvina\Package'
fresh_prefix
classes_created
export_classes clean

# A rebuild of the older package: the same files and version under another product code, as two
# builds of one commit differ.
rebuilt=$prefix/rebuilt.msi
cp "$older" "$rebuilt"
msibuild "$rebuilt" -q "UPDATE \`Property\` SET \`Value\` = '{$(python3 -c 'import uuid; print(str(uuid.uuid4()).upper())')}' WHERE \`Property\` = 'ProductCode'"
mkdir -p "$(dirname "$(packaged_dll "$rebuilt")")"
cp "$(packaged_dll "$older")" "$(packaged_dll "$rebuilt")"

products() {
  talvex_products | awk '/DisplayName/ { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
                         /DisplayVersion/ { sub(/^ *DisplayVersion +REG_SZ +/, ""); printf "%s%s %s", sep, name, $0; sep = "; " }'
}
policy() {
  "$wine" reg query "$policy_key" /v AllowedSites </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *AllowedSites *REG_SZ *//p' | grep . || echo "(none)"
}
product_of() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductName" { n = $2 } $1 == "ProductVersion" { v = $2 } END { print n " " v }'; }

# step <what> <expect: ok|refused> <package or "none"> <policy> <msiexec arguments...>
echo "| step | exit | Add/Remove Programs | AllowedSites |"
step() {
  local what=$1 expect=$2 product=$3 want_policy=$4 rc shown
  shift 4
  timeout 180 "$wine" msiexec "$@" /qn </dev/null >/dev/null 2>&1
  rc=$?
  shown=$(products)
  echo "| $what | $rc | ${shown:-(none)} | $(policy) |"
  case $expect in
    ok) [ $rc -eq 0 ] || fail "$what: msiexec gave $rc" ;;
    refused) [ $rc -ne 0 ] || fail "$what: msiexec did not refuse" ;;
  esac
  if [ "$product" = none ]; then
    [ -z "$shown" ] || fail "$what: Add/Remove Programs lists $shown"
    [ -e "$install_dir" ] && fail "$what: left behind: $(find "$install_dir")"
  else
    [ "$shown" = "$(product_of "$product")" ] || fail "$what: Add/Remove Programs lists \"$shown\", not \"$(product_of "$product")\""
    cmp -s "$(packaged_dll "$product")" "$install_dir/Talvex.dll" || fail "$what: the installed DLL is not that of $(basename "$product")"
  fi
  [ "$(policy)" = "$want_policy" ] || fail "$what: AllowedSites is \"$(policy)\", not \"$want_policy\""
}
win() { echo "Z:${1//\//\\}"; }
a='https://a.example' b='https://b.example;http://intranet:8080' c='https://c.example'
repair=(REINSTALL=ALL REINSTALLMODE=amus)

step "install the 1.0.6 release with ALLOWEDSITES=a" ok "$older" "$a" /i "$(win "$older")" "ALLOWEDSITES=$a"
step "the same package again, without" ok "$older" "$a" /i "$(win "$older")"
step "a rebuild of it (same version, another product code), without" ok "$rebuilt" "$a" /i "$(win "$rebuilt")"
step "repair with REINSTALL=ALL REINSTALLMODE=amus, without" ok "$rebuilt" "$a" /i "$(win "$rebuilt")" "${repair[@]}"
step "repair with /fa (fails under Wine)" refused "$rebuilt" "$a" /fa "$(win "$rebuilt")"
step "older to newer release (1.0.7), without" ok "$newer" "$a" /i "$(win "$newer")"
step "newer to older release (1.0.6)" refused "$newer" "$a" /i "$(win "$older")"
step "older to newer build of 1.0.7, without" ok "$next" "$a" /i "$(win "$next")"
step "newer to older build of 1.0.7" refused "$next" "$a" /i "$(win "$newer")"
step "repair with ALLOWEDSITES=b" ok "$next" "$b" /i "$(win "$next")" "ALLOWEDSITES=$b" "${repair[@]}"
step "remove" ok none "(none)" /x "$(win "$next")"
"$wine" reg query "$record_key" </dev/null >/dev/null 2>&1 && fail "the package's record stays after removal"
step "install the 1.0.6 release without ALLOWEDSITES" ok "$older" "(none)" /i "$(win "$older")"
step "older to newer release with ALLOWEDSITES=b" ok "$newer" "$b" /i "$(win "$newer")" "ALLOWEDSITES=$b"
step "older to newer build with ALLOWEDSITES=c" ok "$next" "$c" /i "$(win "$next")" "ALLOWEDSITES=$c"
classes_created || fail "the script callers cannot create every class after the upgrades"
step "remove" ok none "(none)" /x "$(win "$next")"

export_classes removed
left=$(added clean removed Installer)
[ -z "$left" ] || fail "left in the registry after removal:"$'\n'"$left"

[ $status -eq 0 ] && echo "TALVEX-PACKAGE-PASSED"
exit $status
