#!/usr/bin/env python3
"""Writes the 16x16, 4-bit toolbox picture of the controls: a small document with a seal."""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# Rows top to bottom; one hex digit a pixel, the palette index.
PICTURE = [
    "7777777777777777",
    "7700000000007777",
    "770FFFFFFFF00777",
    "770F8888F8F0F077",
    "770FFFFFFFF00007",
    "770F888888FFFF07",
    "770FFFFFFFFFFF07",
    "770F88888888FF07",
    "770FFFFFFF99FF07",
    "770F8888F9999F07",
    "770FFFFF999999F7",
    "770F888F999999F7",
    "770FFFFFF9999F07",
    "770FFFFFFF99FF07",
    "7700000000000007",
    "7777777777777777",
]


def main(path):
    rows = b""
    for line in reversed(PICTURE):  # bottom-up
        rows += bytes(int(line[i], 16) << 4 | int(line[i + 1], 16) for i in range(0, 16, 2))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 4, 0, len(rows), 0, 0, 16, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + palette + rows)


if __name__ == "__main__":
    main(sys.argv[1])
