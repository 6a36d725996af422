#!/usr/bin/env python3
"""Builds the next release of a benchmark game archive: every twentieth file
(in name order, the executable among them) gets new content of the same size,
the rest stays byte for byte; about 5 % of the files change. Compressed by
Info-ZIP zip at its default level, like the first release.

usage: make_next_release.py FIRST.zip NEXT.zip
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

CHANGE_EVERY = 20


def main():
    first, out = sys.argv[1], os.path.abspath(sys.argv[2])
    rng = random.Random(20241216)
    root = tempfile.mkdtemp(prefix="corvelle-bench-next-")
    try:
        with zipfile.ZipFile(first) as archive:
            archive.extractall(root)
            files = sorted(info.filename for info in archive.infolist() if not info.is_dir())
        for position, name in enumerate(files):
            if position % CHANGE_EVERY:
                continue
            path = os.path.join(root, name)
            size = os.path.getsize(path)
            with open(path, "r+b") as f:
                # Half new bytes, half the old ones: compresses about as before.
                f.seek(size // 2)
                f.write(rng.randbytes(size - size // 2))
        if os.path.exists(out):
            os.remove(out)
        top = sorted(os.listdir(root))
        subprocess.run(["zip", "-q", "-r", "-X", out] + top, cwd=root, check=True)
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
