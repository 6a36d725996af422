#!/usr/bin/env python3
"""Makes the updater tests' keys, signatures and archives at build time with
Debian's minisign and Python's zipfile, so that the Windows build of the tests
(run under Wine, where neither runs) reads the same files as the Linux one.

usage: make_updater_fixtures.py OUT_DIR
  release.key/.pub, other.key/.pub       two key pairs (minisign -G -W)
  CorvelleLauncher                       the release
  CorvelleLauncher.minisig               signed prehashed (minisign -S)
  CorvelleLauncher.legacy.minisig        signed the legacy way (minisign -S -l)
  NAME.zip                               release archives, entries as in ZIPS below
"""
import os
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
if os.path.exists(out):
    shutil.rmtree(out)
os.makedirs(out)


def minisign(*args):
    subprocess.run(["minisign", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


for name in ("release", "other"):
    minisign("-G", "-W", "-f", "-p", os.path.join(out, name + ".pub"), "-s", os.path.join(out, name + ".key"))
release = os.path.join(out, "CorvelleLauncher")
with open(release, "wb") as f:
    f.write(b"\x7fELF pretend launcher 2.0.1\n")
key = os.path.join(out, "release.key")
minisign("-S", "-s", key, "-x", release + ".minisig", "-m", release)
minisign("-S", "-l", "-s", key, "-x", release + ".legacy.minisig", "-m", release)

# Python's zipfile writes any entry name given, "../evil.exe" too.
ZIPS = {
    "with-msi": [("readme.txt", "hi"), ("Setup.MSI", "msi bytes"), ("docs/x.exe", "deep")],
    "without-installer": [("readme.txt", "hi"), ("setup.exe.txt", "no")],
    "empty": [],
    "escaping": [("../evil.exe", "x")],
}
for name, entries in ZIPS.items():
    with zipfile.ZipFile(os.path.join(out, name + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            z.writestr(entry, data)
