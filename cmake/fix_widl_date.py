#!/usr/bin/env python3
"""Replaces the build time that widl writes into a type library ("Created by WIDL version N at
<ctime>") by the time of SOURCE_DATE_EPOCH (0 when unset), so the same tree gives the same bytes.
The text keeps its length, so no offset inside the library moves."""
import os
import re
import sys
import time

path = sys.argv[1]
data = open(path, "rb").read()
stamp = time.asctime(time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", "0")))).encode("ascii")
pattern = re.compile(rb"(Created by WIDL version [^\x00\n]* at )([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})")
found = pattern.findall(data)
if len(found) > 1:
    sys.exit(f"{path}: {len(found)} creation texts, expected at most one")
data = pattern.sub(lambda m: m.group(1) + stamp, data)
open(path, "wb").write(data)
