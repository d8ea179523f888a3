#!/usr/bin/env python3
"""The bridge extension as a build gives it out:
  <out>/extension/            the unpacked extension with the key's public half in its manifest,
                              so that loaded unpacked it has the packed one's ID
  <out>/talvex-bridge.crx     packed and signed with the key by Chromium itself (with --chromium)
  <out>/talvex-bridge-update.xml  the update manifest an administrator's server answers with
  <out>/talvex-bridge.xpi     the same files for Firefox, unsigned (Mozilla signs add-ons)
  pack_extension.py --source DIR --key PEM --out DIR --codebase URL [--chromium PROGRAM]"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import zipfile
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from extension_identity import extension_id, public_key_der  # noqa: E402

CRX = "talvex-bridge.crx"
UPDATE_MANIFEST = "talvex-bridge-update.xml"
XPI = "talvex-bridge.xpi"


def update_manifest(app_id, version, codebase):
    return ("<?xml version='1.0' encoding='UTF-8'?>\n"
            "<gupdate xmlns='http://www.google.com/update2/response' protocol='2.0'>\n"
            "  <app appid=%s>\n"
            "    <updatecheck codebase=%s version=%s />\n"
            "  </app>\n"
            "</gupdate>\n") % (quoteattr(app_id), quoteattr(codebase), quoteattr(version))


def write_xpi(source, path):
    # Fixed times and order: the same sources give the same bytes.
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as xpi:
        for name in sorted(os.listdir(source)):
            entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(source, name), "rb") as f:
                xpi.writestr(entry, f.read())
    os.replace(path + ".part", path)


def pack_crx(chromium, unpacked, key, path):
    # Chromium's helpers may still write to its profile after it exits: the work folder stays in
    # the output folder until the next packing.
    work = os.path.join(os.path.dirname(path), "pack-work")
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, "extension")
    shutil.copytree(unpacked, folder)
    subprocess.run([chromium, "--headless", "--no-sandbox", "--user-data-dir=" + os.path.join(work, "profile"),
                    "--pack-extension=" + folder, "--pack-extension-key=" + key],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    packed = folder + ".crx"
    if not os.path.isfile(packed) or not open(packed, "rb").read(4) == b"Cr24":
        sys.exit("pack_extension: Chromium made no CRX of " + unpacked)
    shutil.move(packed, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--codebase", required=True)
    parser.add_argument("--chromium")
    args = parser.parse_args()

    der = public_key_der(args.key)
    with open(os.path.join(args.source, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    unpacked = os.path.join(args.out, "extension")
    shutil.rmtree(unpacked, ignore_errors=True)
    shutil.copytree(args.source, unpacked)
    manifest["key"] = base64.b64encode(der).decode("ascii")
    with open(os.path.join(unpacked, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    with open(os.path.join(args.out, UPDATE_MANIFEST), "w", encoding="utf-8") as f:
        f.write(update_manifest(extension_id(der), manifest["version"], args.codebase))
    write_xpi(args.source, os.path.join(args.out, XPI))
    if args.chromium:
        pack_crx(args.chromium, unpacked, args.key, os.path.join(args.out, CRX))


if __name__ == "__main__":
    main()
