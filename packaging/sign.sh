#!/usr/bin/env bash
# Authenticode-signs a DLL or an MSI in place with osslsigncode.
#   TALVEX_SIGN_CERT, TALVEX_SIGN_KEY   certificate (PEM, with its chain) and key; without them the
#                                       test certificate of TALVEX_TEST_CERT_DIR is used
#   TALVEX_SIGN_KEY_PASS_FILE           file holding the key's pass phrase, if it has one
#   TALVEX_TIMESTAMP_URL                RFC 3161 time-stamp server; test builds set none
set -euo pipefail
file=${1:?usage: sign.sh <file>}
here=$(cd "$(dirname "$0")" && pwd)
cert=${TALVEX_SIGN_CERT:-}
key=${TALVEX_SIGN_KEY:-}
if [ -z "$cert" ] || [ -z "$key" ]; then
  dir=${TALVEX_TEST_CERT_DIR:?set TALVEX_SIGN_CERT and TALVEX_SIGN_KEY, or TALVEX_TEST_CERT_DIR for a test certificate}
  bash "$here/make-test-cert.sh" "$dir"
  cert=$dir/signer.crt
  key=$dir/signer.key
fi
args=(sign -h sha256 -certs "$cert" -key "$key" -n "Talvex" -in "$file" -out "$file.signed")
[ -n "${TALVEX_SIGN_KEY_PASS_FILE:-}" ] && args+=(-readpass "$TALVEX_SIGN_KEY_PASS_FILE")
[ -n "${TALVEX_TIMESTAMP_URL:-}" ] && args+=(-ts "$TALVEX_TIMESTAMP_URL")
rm -f "$file.signed"
osslsigncode "${args[@]}" >/dev/null
mv -f "$file.signed" "$file"
