#!/usr/bin/env python3
"""Writes the packages' Add/Remove Programs icon: the controls' toolbox picture at 16x16 and
32x32, 32 bits a pixel, with the grey background transparent.
   make_icon.py <out.ico>"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from make_toolbox_bitmap import PALETTE, PICTURE  # noqa: E402

BACKGROUND = 7


def image(scale):
    size = 16 * scale
    pixels, mask = b"", b""
    for line in reversed(PICTURE):  # bottom-up
        colours = [int(c, 16) for c in line for _ in range(scale)]
        row = b"".join(struct.pack("<BBBB", b, g, r, 0 if c == BACKGROUND else 255)
                       for c in colours for (r, g, b) in [PALETTE[c]])
        bits = "".join("1" if c == BACKGROUND else "0" for c in colours)
        mask_row = int(bits, 2).to_bytes(size // 8, "big").ljust(4 * ((size + 31) // 32), b"\0")
        pixels += row * scale
        mask += mask_row * scale
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return size, info + pixels + mask


def main(path):
    images = [image(1), image(2)]
    offset = 6 + 16 * len(images)
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, data = b"", b""
    for size, body in images:
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(body), offset + len(data))
        data += body
    with open(path, "wb") as out:
        out.write(header + entries + data)


if __name__ == "__main__":
    main(sys.argv[1])
