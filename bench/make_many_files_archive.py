#!/usr/bin/env python3
"""Builds an archive of many small files for the many-files benchmark,
reproducibly (fixed seed): COUNT text-like files of 100 B to 2 KB in 200
folders under one top folder, deflated by Python's zipfile.

usage: make_many_files_archive.py OUT.zip [--count N]   (N=40000 by default)
"""
import argparse
import random
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--count", type=int, default=40000)
    args = parser.parse_args()
    rng = random.Random(20261216)
    with zipfile.ZipFile(args.out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Many/run.sh", "#!/bin/sh\n")
        for i in range(args.count):
            line = b"entry %d value %d\n" % (i, rng.randrange(1 << 30))
            archive.writestr("Many/d%03d/f%05d.txt" % (i % 200, i), line * rng.randrange(5, 100))


if __name__ == "__main__":
    main()
