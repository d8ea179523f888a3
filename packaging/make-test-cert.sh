#!/usr/bin/env bash
# Makes a throw-away code-signing root and a certificate issued by it, for test builds only:
# <folder>/root.crt, <folder>/signer.crt and <folder>/signer.key. Nothing of it is kept in the
# repository; release builds take their certificate from TALVEX_SIGN_CERT / TALVEX_SIGN_KEY.
set -euo pipefail
out=${1:?usage: make-test-cert.sh <folder>}
mkdir -p "$out"
[ -s "$out/signer.crt" ] && [ -s "$out/root.crt" ] && exit 0
cd "$out"
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Talvex Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout root.key -out root.crt 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=Talvex Test Signer" -keyout signer.key -out signer.csr 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" >signer.ext
openssl x509 -req -in signer.csr -CA root.crt -CAkey root.key -CAcreateserial -days 3650 -sha256 \
  -extfile signer.ext -out signer.crt 2>/dev/null
rm -f signer.csr signer.ext
