#!/usr/bin/env python3
"""Makes the corvelle-cli tests' demo archive at build time with Info-ZIP zip,
so that the Windows build of the tests (run under Wine, where no shell tools
run) serves the same file as the Linux one.

usage: make_fixtures.py OUT_DIR   (writes OUT_DIR/demo.zip: Demo/bin/demo.sh, Demo/readme.txt)
"""
import os
import shutil
import subprocess
import sys
import tempfile

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
work = tempfile.mkdtemp(prefix="corvelle-cli-fixtures-")
try:
    os.makedirs(os.path.join(work, "Demo", "bin"))
    with open(os.path.join(work, "Demo", "bin", "demo.sh"), "w") as f:
        f.write("#!/bin/sh\n")
    with open(os.path.join(work, "Demo", "readme.txt"), "w") as f:
        f.write("hello")
    target = os.path.join(out, "demo.zip")
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["zip", "-qr", target, "Demo"], cwd=work, check=True)
finally:
    shutil.rmtree(work)
