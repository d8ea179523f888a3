#!/usr/bin/env bash
# Authenticode-signs a DLL, an EXE or an MSI in place with osslsigncode and says with what.
#   sign.sh <file>        sign it
#   sign.sh --check       only tell whether the settings name a certificate (exit 1 and why if not)
# Settings (environment), one of:
#   TALVEX_SIGN_CERT, TALVEX_SIGN_KEY   the release certificate (PEM, with its chain) and its key
#   TALVEX_TEST_SIGNING=1               a throw-away test certificate in TALVEX_TEST_CERT_DIR
#                                       (made there on first use); never for a release
# and, for the release certificate:
#   TALVEX_SIGN_KEY_PASS_FILE           file holding the key's pass phrase, if it has one
#   TALVEX_TIMESTAMP_URL                RFC 3161 time-stamp server; test builds set none
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cert=${TALVEX_SIGN_CERT:-}
key=${TALVEX_SIGN_KEY:-}
test_signing=${TALVEX_TEST_SIGNING:-}

refuse() { echo "sign: $*" >&2; exit 1; }
if [ -n "$test_signing" ] && [ "$test_signing" != 1 ]; then
  refuse "TALVEX_TEST_SIGNING is \"$test_signing\"; set it to 1 for test signing, or unset it"
fi
if [ -n "$cert" ] || [ -n "$key" ]; then
  [ -n "$test_signing" ] && refuse "both a release certificate (TALVEX_SIGN_CERT/TALVEX_SIGN_KEY) and TALVEX_TEST_SIGNING=1 are set; choose one"
  [ -n "$cert" ] && [ -n "$key" ] || refuse "set both TALVEX_SIGN_CERT and TALVEX_SIGN_KEY"
  [ -r "$cert" ] || refuse "TALVEX_SIGN_CERT $cert cannot be read"
  [ -r "$key" ] || refuse "TALVEX_SIGN_KEY $key cannot be read"
  kind="release certificate"
elif [ -n "$test_signing" ]; then
  dir=${TALVEX_TEST_CERT_DIR:-}
  [ -n "$dir" ] || refuse "TALVEX_TEST_SIGNING=1 needs TALVEX_TEST_CERT_DIR, the folder of the test certificate"
  cert=$dir/signer.crt
  key=$dir/signer.key
  kind="TEST certificate, not for release"
else
  refuse "no signing certificate: set TALVEX_SIGN_CERT and TALVEX_SIGN_KEY to the release certificate and key, or TALVEX_TEST_SIGNING=1 for a throw-away test certificate (test builds only)"
fi
[ "${1:?usage: sign.sh <file> | --check}" = --check ] && exit 0

file=$1
[ -n "$test_signing" ] && bash "$here/make-test-cert.sh" "$dir"
args=(sign -h sha256 -certs "$cert" -key "$key" -n "Talvex" -in "$file" -out "$file.signed")
[ -n "${TALVEX_SIGN_KEY_PASS_FILE:-}" ] && args+=(-readpass "$TALVEX_SIGN_KEY_PASS_FILE")
[ -n "${TALVEX_TIMESTAMP_URL:-}" ] && args+=(-ts "$TALVEX_TIMESTAMP_URL")
rm -f "$file.signed"
osslsigncode "${args[@]}" >/dev/null
mv -f "$file.signed" "$file"
# The signer is the first certificate of the file.
subject=$(openssl x509 -in "$cert" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
fingerprint=$(openssl x509 -in "$cert" -noout -fingerprint -sha256 | sed 's/^.*=//')
echo "sign: $file signed by \"$subject\" (SHA-256 $fingerprint, $kind)${TALVEX_TIMESTAMP_URL:+, time-stamped by $TALVEX_TIMESTAMP_URL}"
