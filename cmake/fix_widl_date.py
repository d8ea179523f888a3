#!/usr/bin/env python3
"""Replaces the build time that widl writes into a type library by the time of SOURCE_DATE_EPOCH
(0 when unset), so the same tree gives the same bytes. widl stores it twice as custom data, one
after the other: the text "Created by WIDL version N at <ctime>" and the same time as a VT_UI4
number. Both keep their length, so no offset inside the library moves."""
import os
import re
import struct
import sys
import time

VT_UI4 = 0x13

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
pattern = re.compile(rb"Created by WIDL version [^\x00\n]* at ([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})\n?")
found = list(pattern.finditer(data))
if len(found) > 1:
    sys.exit(f"{path}: {len(found)} creation texts, expected at most one")
for match in found:
    written = match.group(1).decode("ascii")
    data[match.start(1):match.end(1)] = time.asctime(time.gmtime(epoch)).encode("ascii")
    # The number follows, after the padding ('W') that aligns custom data to four bytes.
    at = match.end()
    while data[at:at + 1] == b"W":
        at += 1
    vt, stamp = struct.unpack_from("<HI", data, at)
    if vt != VT_UI4 or time.asctime(time.localtime(stamp)) != written:
        sys.exit(f"{path}: no creation time beside the creation text")
    struct.pack_into("<I", data, at + 2, epoch)
open(path, "wb").write(data)
