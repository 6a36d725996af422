#!/usr/bin/env python3
"""Writes a ZIP archive of files below a folder, Deflate-compressed, with the
entries in the order named.

usage: make_release.py OUT ROOT NAME...   (NAME relative to ROOT, '/' separated)
"""
import os
import sys
import zipfile

out, root, names = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        archive.write(os.path.join(root, name), name)
