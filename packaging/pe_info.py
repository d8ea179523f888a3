#!/usr/bin/env python3
"""What the packages take from a signed PE file: its machine and its version resource.
   pe_info.py machine <file>          x86 or x64
   pe_info.py version <file>          the fixed part's file version, major.minor.release.build
   pe_info.py string <name> <file>    one entry of the string table ("<none>" when absent)"""
import struct
import sys


def machine(data):
    at = struct.unpack_from("<I", data, 0x3C)[0] + 4
    return {0x14C: "x86", 0x8664: "x64"}[struct.unpack_from("<H", data, at)[0]]


def version(data):
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        sys.exit("pe_info: no version resource")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def string(data, key):
    at = data.find(key.encode("utf-16-le") + b"\0\0")
    if at < 0:
        return "<none>"
    at += len(key) * 2 + 2
    at += (-at) % 4
    end = data.find(b"\0\0", at)
    while (end - at) % 2:
        end = data.find(b"\0\0", end + 1)
    return data[at:end].decode("utf-16-le")


if __name__ == "__main__":
    what, path = sys.argv[1], sys.argv[-1]
    data = open(path, "rb").read()
    print(machine(data) if what == "machine" else version(data) if what == "version" else string(data, sys.argv[2]))
