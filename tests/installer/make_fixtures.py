#!/usr/bin/env python3
"""Makes the installer tests' tool-made archives at build time, on the build
machine, so that the Windows build of the tests (run under Wine, where no
shell tools run) reads the same files as the Linux one.

usage: make_fixtures.py OUT_DIR
  encrypted.zip  Info-ZIP zip -P: one encrypted Game.exe
  voyage.zip     Info-ZIP zip -r -X of a Voyage/ tree (contents the tests recompute)
  sum.zip        Python's zipfile, Game.exe = "MZ"; sum.zip.sum: its SHA-256 in upper-case hex
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
work = tempfile.mkdtemp(prefix="corvelle-fixtures-")
try:
    os.makedirs(os.path.join(work, "enc"))
    with open(os.path.join(work, "enc", "Game.exe"), "wb") as f:
        f.write(b"secret\n")
    subprocess.run(["zip", "-q", "-P", "pw", os.path.join(out, "encrypted.zip"), "Game.exe"],
                   cwd=os.path.join(work, "enc"), check=True)

    tree = os.path.join(work, "Voyage")
    os.makedirs(os.path.join(tree, "data", "levels"))
    with open(os.path.join(tree, "Voyage.x86_64"), "wb") as f:
        f.write(b"\x7fELF")
    big = "".join(str(i * 7919 % 104729) + (" " if i % 13 else "\n") for i in range(300000))
    with open(os.path.join(tree, "data", "big.txt"), "wb") as f:
        f.write(big.encode())
    for i in range(40):
        with open(os.path.join(tree, "data", "levels", "level%d" % i), "wb") as f:
            f.write((chr(ord("a") + i % 26) * (i * 37)).encode())
    voyage = os.path.join(out, "voyage.zip")
    if os.path.exists(voyage):
        os.remove(voyage)
    subprocess.run(["zip", "-q", "-r", "-X", voyage, "Voyage"], cwd=work, check=True)

    with zipfile.ZipFile(os.path.join(out, "sum.zip"), "w") as archive:
        archive.writestr(zipfile.ZipInfo("Game.exe", date_time=(2024, 1, 1, 0, 0, 0)), b"MZ")
    with open(os.path.join(out, "sum.zip"), "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest().upper()
    with open(os.path.join(out, "sum.zip.sum"), "w") as f:
        f.write(digest + "\n")
finally:
    shutil.rmtree(work)
