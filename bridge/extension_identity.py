#!/usr/bin/env python3
"""The identity an extension packed with a key has in Chromium and Edge: the ID (the first 128 bits
of the SHA-256 of the public key's DER bytes, each hex digit written as a letter a-p) and the public
key as the manifest's "key" field, which gives an unpacked copy the same ID.
  extension_identity.py <private key PEM>   prints the ID, then the key, one a line"""
import base64
import hashlib
import os
import subprocess
import sys


def public_key_der(pem_path):
    return subprocess.run([os.environ.get("TALVEX_OPENSSL", "openssl"), "pkey", "-in", pem_path, "-pubout", "-outform", "DER"],
                          check=True, capture_output=True).stdout


def extension_id(der):
    return "".join(chr(ord("a") + int(d, 16)) for d in hashlib.sha256(der).hexdigest()[:32])


if __name__ == "__main__":
    der = public_key_der(sys.argv[1])
    print(extension_id(der))
    print(base64.b64encode(der).decode("ascii"))
