#!/usr/bin/env python3
"""Makes the archive tests' tool-written archives at build time, on the build
machine, with Info-ZIP zip, 7-Zip and Python's zipfile, so that the Windows
build of the tests (run under Wine, where no shell tools run) reads the same
archives as the Linux one.

usage: make_tool_archives.py OUT_DIR
  sources-SIZE/      the files given to the tools (large.bin is SIZE bytes)
  LABEL.zip          one archive per tool case, named as the C++ test names it
  stream/in.bin, InfoZipStream.zip      Info-ZIP reading a pipe (data descriptor)
  InfoZipCp437.zip, InfoZipCp437-names.txt   unmarked byte names; Python's decoding
"""
import os
import random
import shutil
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
if os.path.exists(out):
    shutil.rmtree(out)
os.makedirs(out)


def game_like_data(size):
    # Blocks of 40,000 bytes repeat, so matches reach past Deflate's 32 KiB
    # window (Deflate64 uses them), and the whole is larger than any one
    # buffer of the reader.
    rnd = random.Random(7)
    blocks = [bytes(ord("a") + rnd.randrange(12) for _ in range(40000)) for _ in range(6)]
    data = bytearray()
    while len(data) < size:
        data += blocks[rnd.randrange(len(blocks))]
    return bytes(data[:size])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def sources(size):
    folder = os.path.join(out, "sources-%d" % size)
    if not os.path.exists(folder):
        write(os.path.join(folder, "hello.txt"), b"Hello, player!\n")
        write(os.path.join(folder, "empty.txt"), b"")
        write(os.path.join(folder, "sub", "notes.txt"), b"n" * 1000)
        write(os.path.join(folder, "large.bin"), game_like_data(size))
    return folder


def python_writer(method, zip64):
    def run(folder, target):
        methods = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED,
                   "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}
        with zipfile.ZipFile(target, "w", methods[method]) as z:
            z.writestr(zipfile.ZipInfo("sub/"), b"")
            for name in ["hello.txt", "empty.txt", "sub/notes.txt", "large.bin"]:
                with open(os.path.join(folder, name), "rb") as src, z.open(name, "w", force_zip64=zip64) as dst:
                    dst.write(src.read())
    return run


def tool(*command):
    def run(folder, target):
        subprocess.run([part.replace("OUT", target) for part in command], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
    return run


ALL = ["hello.txt", "empty.txt", "sub", "large.bin"]
SMALL, LARGE = 600000, 5 << 20
CASES = {
    "InfoZipDeflate": (LARGE, tool("zip", "-q", "-r", "OUT", *ALL)),
    "InfoZipStored": (SMALL, tool("zip", "-q", "-0", "-r", "OUT", *ALL)),
    "InfoZipForcedZip64": (SMALL, tool("zip", "-q", "-r", "-fz", "OUT", *ALL)),
    "SevenZipDeflate64": (SMALL, tool("7z", "a", "-tzip", "-mm=Deflate64", "OUT", *ALL)),
    "SevenZipBzip2": (SMALL, tool("7z", "a", "-tzip", "-mm=BZip2", "OUT", *ALL)),
    "SevenZipLzma": (SMALL, tool("7z", "a", "-tzip", "-mm=LZMA", "OUT", *ALL)),
    "PythonStored": (SMALL, python_writer("stored", False)),
    "PythonDeflate": (SMALL, python_writer("deflate", False)),
    "PythonBzip2": (SMALL, python_writer("bzip2", False)),
    "PythonLzma": (SMALL, python_writer("lzma", False)),
    "PythonForcedZip64": (SMALL, python_writer("deflate", True)),
    "ThreadsSevenZipDeflate64": (SMALL, tool("7z", "a", "-tzip", "-mm=Deflate64", "OUT",
                                             "hello.txt", "sub", "large.bin")),
}
for label, (size, make) in CASES.items():
    make(sources(size), os.path.join(out, label + ".zip"))

# Streamed from a pipe, Info-ZIP cannot go back to fill in the sizes.
stream = os.path.join(out, "stream")
write(os.path.join(stream, "in.bin"), game_like_data(300000))
subprocess.run("zip -q '%s' in.bin && cat in.bin | zip -q '%s' -" % ((os.path.join(out, "InfoZipStream.zip"),) * 2),
               shell=True, cwd=stream, check=True)

# Info-ZIP on Linux stores a name's bytes unmarked: every byte 0x80..0xFF.
cp437 = os.path.join(out, "cp437")
os.makedirs(cp437)
names = []
for start in range(0x80, 0x100, 32):
    name = b"n" + bytes(b for b in range(start, start + 32) if b != ord("/"))
    write(os.path.join(cp437.encode(), name), b"x")
    names.append(name)
cp437_zip = os.path.join(out, "InfoZipCp437.zip")
subprocess.run([b"zip", b"-q", cp437_zip.encode()] + sorted(names), cwd=cp437, check=True)
with zipfile.ZipFile(cp437_zip) as z, open(os.path.join(out, "InfoZipCp437-names.txt"), "w", encoding="utf-8") as f:
    f.write("".join(info.filename + "\n" for info in z.infolist()))
