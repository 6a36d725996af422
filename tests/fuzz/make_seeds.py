#!/usr/bin/env python3
"""Makes one fuzz target's seed corpus: the inputs it reads in everyday use
and a few awkward but valid ones. Archives come from Info-ZIP zip, 7-Zip and
Python's zipfile, keys and signatures from minisign; the rest is written out
here the way the launcher's peers write it.

usage: make_seeds.py TARGET OUT_DIR
"""
import json
import lzma
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

target, out = sys.argv[1], os.path.abspath(sys.argv[2])
os.makedirs(out, exist_ok=True)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def run(*args, cwd=None):
    subprocess.run(args, check=True, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


MANIFEST = {"id": "aurora", "version": "1.4.2", "exe": "bin/Aurora.exe",
            "zip": "http://127.0.0.1:8741/games/aurora/aurora-1.4.2.zip",
            "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}


def call_text():
    lines = [
        {"id": 1, "cmd": "get_installed_games"},
        {"id": 2, "cmd": "install_game", "args": {"manifest": MANIFEST}},
        {"id": "three", "cmd": "launch_game", "args": {"gameId": "aurora"}},
        {"id": 4, "cmd": "install_game", "args": {"manifest": ["aurora", "1.4.2", "bin/Aurora.exe", MANIFEST["zip"]]}},
        {"name": "delete_game", "args": {"gameId": "Étoile ✨ 🚀"}},
        {"name": "opener:open_url", "args": {"url": "https://corvelle.example/shop", "with": None}},
        {"id": 7, "call": {"name": "install_game", "args": {"manifest": {**MANIFEST, "version": None}}}},
        {"id": 8, "cmd": "verify_game", "args": {"gameId": "aurora", "numbers": [0, -1, 1.5e308, 18446744073709551615]}},
    ]
    for i, line in enumerate(lines):
        write(f"line-{i}.json", json.dumps(line, ensure_ascii=i % 2 == 0))
    # What json.dumps will not write: repeated names, escapes, odd spacing.
    write("repeated.json", '{"id":9,"cmd":"install_game","args":{"manifest":{"id":"a","zip":"x","zip":"y"}}}')
    write("escapes.json", '{"id":10,"cmd":"launch_game","args":{"gameId":"\\u00e9\\ud83d\\ude80\\n\\"\\/"}}')
    write("spacing.json", ' {\t"id" : 11 ,\n"cmd":"open_game_resources" , "args" : { "gameId" : "a" } }\r')
    # Arguments nest a few levels at most; a page may still post any depth.
    write("nested.json", '{"id":12,"cmd":"launch_game","args":{"gameId":' + "[" * 300 + "]" * 300 + "}}")


def registry():
    games = {
        "aurora": {"version": "1.4.2", "exe_relative_path": "bin/Aurora.exe",
                   "install_dir": "/home/player/.local/share/CorvelleStudio/Games/aurora"},
        "Étoile": {"version": "0.9.0-beta", "exe_relative_path": "Étoile.x86_64",
                   "install_dir": "C:\\Users\\Joueur\\AppData\\Local\\CorvelleStudio\\Games\\Étoile"},
    }
    write("installed.json", json.dumps(games, indent=2, ensure_ascii=False))
    write("installed-ascii.json", json.dumps(games, ensure_ascii=True))
    write("installed-empty.json", "{}")
    write("installed-crlf.json", json.dumps(games, indent="\t").replace("\n", "\r\n") + "\r\n")
    write("installed-repeated.json", '{"a":{"version":"1","version":"2","exe_relative_path":"x","install_dir":"/y"}}')
    write("installed-array.json", '{"a":["1","x","/y"]}')
    index = {"top_folder": "Aurora", "files": [
        {"path": "bin/Aurora.exe", "size": 8388608, "crc32": 3735928559},
        {"path": "data/pack0.bin", "size": 0, "crc32": 0},
        {"path": "ressources/Lisez-moi é.txt", "size": 12, "crc32": 1}]}
    write("index.json", json.dumps(index, separators=(",", ":"), ensure_ascii=False))
    write("index-no-top.json", json.dumps({"top_folder": None, "files": []}))


def byteranges():
    def part(boundary, first, last, total, data, extra=""):
        return (f"--{boundary}\r\nContent-Type: application/zip\r\n{extra}"
                f"Content-Range: bytes {first}-{last}/{total}\r\n\r\n").encode() + data + b"\r\n"

    data = bytes(range(256)) * 4
    cases = {
        "two-parts": ("multipart/byteranges; boundary=3d6b6a416f9b5", "3d6b6a416f9b5",
                      [(0, 99), (600, 1023)], "", "1024"),
        "quoted": ('multipart/byteranges; boundary="simple boundary"', "simple boundary",
                   [(10, 10), (20, 29)], "This is the preamble.\r\n", "*"),
        "upper-case": ("Multipart/ByteRanges;BOUNDARY=XyZ; charset=binary", "XyZ", [(1000, 1023)], "", "1024"),
        "one-part": ("multipart/byteranges; boundary=b", "b", [(0, 1023)], "", "1024"),
    }
    for i, (name, (content_type, boundary, ranges, preamble, total)) in enumerate(cases.items()):
        body = preamble.encode()
        for first, last in ranges:
            body += part(boundary, first, last, total, data[first:last + 1], "X-Pad: 1\r\n" if i % 2 else "")
        body += f"--{boundary}--\r\nepilogue".encode()
        # The first byte: pieces of 1 + N bytes.
        write(f"{name}.bin", bytes([(17 * i) % 256]) + content_type.encode() + b"\n" + body)
    # Transport padding after a delimiter, and single-range Content-Range values.
    write("padding.bin", b"\xff" + b"multipart/byteranges; boundary=p\n--p \t\r\n"
          b"Content-Range: bytes 5-6/7\r\n\r\nxy\r\n--p--")
    write("content-range.bin", b"\x00text/plain\nbytes 0-0/1\nbytes 100-199/*\nBYTES 7-7/8\nbytes */1024\n")


def update_document():
    sig = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkK"
    documents = [
        {"version": "2.0.1", "notes": "Corrections et nouveautés", "pub_date": "2026-12-01T10:00:00Z",
         "platforms": {"linux-x86_64": {"url": "http://127.0.0.1:8741/launcher/corvelle_2.0.1_amd64.deb",
                                        "signature": sig},
                       "windows-x86_64-nsis": {"url": "http://127.0.0.1:8741/launcher/Corvelle_2.0.1_setup.exe",
                                               "signature": sig}}},
        {"version": "v2.1.0-beta.2+build.7", "url": "http://127.0.0.1:8741/launcher/CorvelleLauncher",
         "signature": sig, "pub_date": "2026-12-01T10:00:00.123+01:00"},
        {"name": "2.0.0", "notes": None, "url": "https://cdn.example/l.zip", "signature": sig},
        {"version": "3.0.0", "platforms": {"linux-x86_64-deb": {"url": "http://x/y", "signature": ""}}},
    ]
    for i, document in enumerate(documents):
        write(f"latest-{i}.json", json.dumps(document, indent=2 if i % 2 else None, ensure_ascii=i % 2 == 1))


def minisign():
    with tempfile.TemporaryDirectory() as work:
        for name in ("release", "other"):
            run("minisign", "-G", "-W", "-f", "-p", f"{work}/{name}.pub", "-s", f"{work}/{name}.key")
        release = f"{work}/release.bin"
        with open(release, "wb") as f:
            f.write(b"\x7fELF launcher 2.0.1\n")
        run("minisign", "-S", "-s", f"{work}/release.key", "-x", f"{work}/prehashed.minisig", "-m", release,
            "-t", "timestamp:1765000000\tfile:CorvelleLauncher")
        run("minisign", "-S", "-l", "-s", f"{work}/release.key", "-x", f"{work}/legacy.minisig", "-m", release)

        def read(name):
            with open(f"{work}/{name}", "rb") as f:
                return f.read()

        data = read("release.bin")
        for key in ("release", "other"):
            for signature in ("prehashed", "legacy"):
                write(f"{key}-{signature}.bin", read(f"{key}.pub") + b"\0" + read(f"{signature}.minisig") + b"\0" + data)
        write("crlf.bin", read("release.pub").replace(b"\n", b"\r\n") + b"\0" +
              read("prehashed.minisig").replace(b"\n", b"\r\n") + b"\0" + data)


def tool_archives(folder):
    """Archives made by Info-ZIP zip, 7-Zip and Python's zipfile: every
    method the reader knows, ZIP64 records and an archive behind a prefix."""
    files = os.path.join(folder, "files")
    os.makedirs(os.path.join(files, "dir"))
    with open(os.path.join(files, "a.txt"), "w") as f:
        f.write("hello player\n")
    with open(os.path.join(files, "b.txt"), "w") as f:
        f.write("".join(f"{i}\n" for i in range(1, 3001)))
    open(os.path.join(files, "empty.txt"), "w").close()
    with open(os.path.join(files, "dir", "c.txt"), "w") as f:
        f.write("nested")
    made = os.path.join(folder, "made")
    os.makedirs(made)
    run("zip", "-q", "-r", f"{made}/infozip-deflate.zip", "a.txt", "b.txt", "empty.txt", "dir", cwd=files)
    run("zip", "-q", "-0", f"{made}/infozip-stored.zip", "a.txt", "b.txt", cwd=files)
    for method in ("Deflate64", "BZip2", "LZMA"):
        run("7z", "a", "-tzip", f"-mm={method}", f"{made}/7z-{method}.zip", "a.txt", "b.txt", "dir", cwd=files)
    for name, method in [("py-lzma", zipfile.ZIP_LZMA), ("py-bzip2", zipfile.ZIP_BZIP2)]:
        with zipfile.ZipFile(f"{made}/{name}.zip", "w", method) as z:
            z.write(os.path.join(files, "a.txt"), "a.txt")
            z.write(os.path.join(files, "b.txt"), "b.txt")
    plain = open(os.path.join(files, "b.txt"), "rb").read()
    with zipfile.ZipFile(f"{made}/py-zip64.zip", "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("big.txt", "w", force_zip64=True) as f:
            f.write(plain)
    with zipfile.ZipFile(f"{made}/py-comment.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.txt", "hello")
        z.comment = b"release 1.4.2 " * 50
    # A self-extracting archive: a program with the archive appended.
    with open(f"{made}/prefixed.zip", "wb") as f:
        f.write(b"MZ stub program\0" * 8 + open(f"{made}/infozip-deflate.zip", "rb").read())
    # zipfile writes neither Zstandard nor XZ entries: store the compressed
    # bytes, then set the method, size and CRC fields of both headers.
    zstd = subprocess.run(["zstd", "-q", "-c", os.path.join(files, "b.txt")], capture_output=True, check=True).stdout
    for method, packed in [(93, zstd), (95, lzma.compress(plain, format=lzma.FORMAT_XZ))]:
        path = f"{made}/method-{method}.zip"
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
            z.writestr("b.txt", packed)
        data = bytearray(open(path, "rb").read())
        local, central = data.find(b"PK\x03\x04"), data.find(b"PK\x01\x02")
        for at, field in [(local, 8), (central, 10)]:
            struct.pack_into("<H", data, at + field, method)
        for at, field in [(local, 14), (central, 16)]:
            struct.pack_into("<I", data, at + field, zlib.crc32(plain))
        for at, field in [(local, 22), (central, 24)]:
            struct.pack_into("<I", data, at + field, len(plain))
        open(path, "wb").write(data)
    return {name: open(os.path.join(made, name), "rb").read() for name in sorted(os.listdir(made))}


def zip_reader():
    with tempfile.TemporaryDirectory() as work:
        for name, data in tool_archives(work).items():
            write(name, data)


def zip_tail():
    with tempfile.TemporaryDirectory() as work:
        for i, (name, data) in enumerate(tool_archives(work).items()):
            # FIRST, then PREFIX_LENGTH: zero bytes before the archive.
            prefix = [0, 0, 1 << 20, 1 << 40][i % 4]
            write(name, bytes([i % 4]) + struct.pack("<Q", prefix) + data)


{
    "fuzz_call_text": call_text,
    "fuzz_registry": registry,
    "fuzz_byteranges": byteranges,
    "fuzz_update_document": update_document,
    "fuzz_minisign": minisign,
    "fuzz_zip_reader": zip_reader,
    "fuzz_zip_tail": zip_tail,
}[target]()
