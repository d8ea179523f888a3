#!/usr/bin/env bash
# Signing is chosen, never fallen into: without a certificate and without TALVEX_TEST_SIGNING=1,
# sign.sh and build-packages.sh refuse with a message that names both, and nothing is signed or
# built; with either one, sign.sh says which certificate signed the file. build-packages.sh also
# refuses a publisher that differs from the one built into the files.
#   signing.sh <build folder with packages>
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
unset TALVEX_SIGN_CERT TALVEX_SIGN_KEY TALVEX_TEST_SIGNING TALVEX_TIMESTAMP_URL TALVEX_MANUFACTURER
export TALVEX_TEST_CERT_DIR=$work/test-cert
cp "$(ls "$build"/url/Talvex.dll "$build"/sheet/Talvex.dll 2>/dev/null | head -1)" "$work/unsigned.dll"
cp "$work/unsigned.dll" "$work/probe.dll"

# expect_refusal <what> <message part> <command...>: fails, says why, changes no package.
expect_refusal() {
  local what=$1 message=$2 before
  shift 2
  before=$(ls -l --time-style=+%s.%N "$build"/packages/*.msi)
  if "$@" >"$work/out" 2>&1; then
    fail "$what: succeeded"
  else
    grep -qF "$message" "$work/out" || fail "$what: the message lacks \"$message\": $(cat "$work/out")"
    echo "refused, $what: $(tail -1 "$work/out")"
  fi
  [ "$(ls -l --time-style=+%s.%N "$build"/packages/*.msi)" = "$before" ] || fail "$what: a package changed"
}
settings="set TALVEX_SIGN_CERT and TALVEX_SIGN_KEY to the release certificate and key, or TALVEX_TEST_SIGNING=1"
expect_refusal "sign.sh without settings" "$settings" bash "$root/packaging/sign.sh" "$work/probe.dll"
cmp -s "$work/probe.dll" "$work/unsigned.dll" || fail "sign.sh without settings changed the file"
[ -e "$work/test-cert" ] && fail "sign.sh without settings made a test certificate"
expect_refusal "build-packages.sh without settings" "$settings" bash "$root/packaging/build-packages.sh" "$build"
expect_refusal "TALVEX_TEST_SIGNING=yes" "set it to 1" env TALVEX_TEST_SIGNING=yes bash "$root/packaging/sign.sh" "$work/probe.dll"

# A stand-in for the release certificate: a root and a signer of its own.
bash "$root/packaging/make-test-cert.sh" "$work/release" || fail "making the stand-in release certificate"
expect_refusal "both a certificate and test signing" "choose one" \
  env TALVEX_TEST_SIGNING=1 TALVEX_SIGN_CERT="$work/release/signer.crt" TALVEX_SIGN_KEY="$work/release/signer.key" \
  bash "$root/packaging/sign.sh" "$work/probe.dll"
expect_refusal "a publisher other than the files'" "TALVEX_MANUFACTURER is a build setting" \
  env TALVEX_TEST_SIGNING=1 TALVEX_MANUFACTURER="Another Publisher" bash "$root/packaging/build-packages.sh" "$build"

said=$(TALVEX_TEST_SIGNING=1 bash "$root/packaging/sign.sh" "$work/probe.dll") || fail "test signing failed"
echo "$said"
grep -qF "$work/probe.dll signed by \"CN=Talvex Test Signer\"" <<<"$said" && grep -qF "TEST certificate, not for release" <<<"$said" ||
  fail "test signing does not say that the test certificate signed the file"
osslsigncode verify -CAfile "$work/test-cert/root.crt" -in "$work/probe.dll" >/dev/null 2>&1 || fail "the test-signed file does not verify"

cp "$work/unsigned.dll" "$work/probe.dll"
said=$(TALVEX_SIGN_CERT="$work/release/signer.crt" TALVEX_SIGN_KEY="$work/release/signer.key" \
       bash "$root/packaging/sign.sh" "$work/probe.dll") || fail "signing with the certificate failed"
echo "$said"
fingerprint=$(openssl x509 -in "$work/release/signer.crt" -noout -fingerprint -sha256 | sed 's/^.*=//')
grep -qF "signed by \"CN=Talvex Test Signer\" (SHA-256 $fingerprint, release certificate)" <<<"$said" ||
  fail "signing with the certificate does not name it"
osslsigncode verify -CAfile "$work/release/root.crt" -in "$work/probe.dll" >/dev/null 2>&1 || fail "the signed file does not verify"

[ $status -eq 0 ] && echo "TALVEX-SIGNING-PASSED"
exit $status
