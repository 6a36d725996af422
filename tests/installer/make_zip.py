#!/usr/bin/env python3
"""Writes a ZIP archive from a JSON description, with the exact entry names
given (Python's zipfile keeps backslashes, "..", drive letters and leading
slashes as they are when handed a ZipInfo).

usage: make_zip.py SPEC.json
SPEC: {"out": PATH, "entries": [{"name": str, "data": str (latin-1),
       "mode": int|null (Unix rwx bits; null = made on Windows),
       "deflate": bool}]}
"""
import json
import sys
import zipfile

spec = json.load(open(sys.argv[1]))
with zipfile.ZipFile(spec["out"], "w") as archive:
    for entry in spec["entries"]:
        info = zipfile.ZipInfo(entry["name"], date_time=(2024, 1, 1, 0, 0, 0))
        mode = entry.get("mode")
        if mode is None:
            info.create_system = 0
            info.external_attr = 0x10 if entry["name"].endswith("/") else 0
        else:
            info.create_system = 3
            kind = 0o040000 if entry["name"].endswith("/") else 0o100000
            info.external_attr = (kind | mode) << 16
        info.compress_type = zipfile.ZIP_DEFLATED if entry.get("deflate") else zipfile.ZIP_STORED
        archive.writestr(info, entry.get("data", "").encode("latin-1"))
