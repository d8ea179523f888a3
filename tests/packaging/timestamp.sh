#!/usr/bin/env bash
# Test builds carry no time stamp; the release step's signing with TALVEX_TIMESTAMP_URL adds an
# RFC 3161 one, here from a loopback `openssl ts` server with a time-stamping root of its own.
#   timestamp.sh <signed DLL of a test build> <test certificate folder> <work folder>
set -uo pipefail
dll=$1 certs=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$work"
mkdir -p "$work/tsa"
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

osslsigncode verify -CAfile "$certs/root.crt" -in "$dll" 2>&1 | grep -q '^Timestamp is not available' ||
  fail "a test build's signature has a time stamp"

cd "$work/tsa"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=Talvex Test TSA Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout root.key -out root.crt 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=Talvex Test TSA" -keyout tsa.key -out tsa.csr 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=critical,timeStamping" >tsa.ext
openssl x509 -req -in tsa.csr -CA root.crt -CAkey root.key -CAcreateserial -days 30 -sha256 \
  -extfile tsa.ext -out tsa.crt 2>/dev/null
cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = $work/tsa
serial = \$dir/serial
signer_cert = \$dir/tsa.crt
signer_key = \$dir/tsa.key
certs = \$dir/tsa.crt
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 >serial
python3 "$here/timestamp_server.py" --config tsa.cnf --port-file port </dev/null >server.log 2>&1 &
server_pid=$!
for _ in $(seq 200); do [ -s port ] && break; sleep 0.05; done
[ -s port ] || { fail "the time-stamp server did not start"; exit 1; }

osslsigncode remove-signature -in "$dll" -out "$work/unsigned.dll" >/dev/null
TALVEX_TIMESTAMP_URL="http://127.0.0.1:$(cat port)" TALVEX_TEST_SIGNING=1 TALVEX_TEST_CERT_DIR=$certs \
  bash "$root/packaging/sign.sh" "$work/unsigned.dll" || fail "signing with a time stamp failed"
out=$(osslsigncode verify -CAfile "$certs/root.crt" -TSA-CAfile "$work/tsa/root.crt" -in "$work/unsigned.dll" 2>&1)
grep -q '^Signature verification: ok' <<<"$out" || fail "the time-stamped file does not verify: $out"
grep -q 'Timestamp time:' <<<"$out" || fail "no time stamp in the signature: $out"
grep -q 'Talvex Test TSA' <<<"$out" || fail "the time stamp is not the loopback server's: $out"
grep 'Timestamp time:' <<<"$out"

[ $status -eq 0 ] && echo "TALVEX-TIMESTAMP-PASSED"
exit $status
