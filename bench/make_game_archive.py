#!/usr/bin/env python3
"""Builds a game-like ZIP archive for the install benchmark, reproducibly
(fixed seed): a few large, moderately compressible data packs, a couple of
thousand small text-like files and some incompressible media, all under one
top folder, compressed by Info-ZIP zip at its default level.

usage: make_game_archive.py OUT.zip [--scale N]   (N=1: about 330 MB unpacked)
"""
import argparse
import os
import random
import shutil
import subprocess
import tempfile

WORDS = (b"sprite mesh texture shader level player enemy bullet vertex normal "
         b"quaternion matrix float int32 uint8 audio sample frame tick delta "
         b"collider trigger spawn waypoint inventory dialogue quest save").split()


def data_pack(rng, size):
    """Half structured records, half noise: deflates to roughly 60 %."""
    out = bytearray()
    while len(out) < size:
        record = b" ".join(rng.choice(WORDS) for _ in range(12))
        out += record + b"\n" + rng.randbytes(len(record))
    return bytes(out[:size])


def small_file(rng, size):
    lines = []
    total = 0
    while total < size:
        line = b"%s = %d" % (rng.choice(WORDS), rng.randrange(1 << 20))
        lines.append(line)
        total += len(line) + 1
    return b"\n".join(lines)[:size]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--scale", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(20240601)
    scale = args.scale
    root = tempfile.mkdtemp(prefix="corvelle-bench-")
    try:
        game = os.path.join(root, "StarHarbor")
        os.makedirs(os.path.join(game, "bin"))
        with open(os.path.join(game, "bin", "StarHarbor.x86_64"), "wb") as f:
            f.write(rng.randbytes(8 << 20))
        os.makedirs(os.path.join(game, "packs"))
        for i in range(4 * scale):
            with open(os.path.join(game, "packs", "pack%02d.dat" % i), "wb") as f:
                f.write(data_pack(rng, 60 << 20))
        for i in range(2000 * scale):
            folder = os.path.join(game, "config", "set%02d" % (i % 40))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "item%04d.cfg" % i), "wb") as f:
                f.write(small_file(rng, rng.randrange(1000, 20000)))
        os.makedirs(os.path.join(game, "media"))
        for i in range(3 * scale):
            with open(os.path.join(game, "media", "movie%02d.webm" % i), "wb") as f:
                f.write(rng.randbytes(20 << 20))
        out = os.path.abspath(args.out)
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["zip", "-q", "-r", "-X", out, "StarHarbor"], cwd=root, check=True)
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
