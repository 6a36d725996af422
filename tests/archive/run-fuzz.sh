#!/bin/sh
# Builds the ZIP reader's libFuzzer target with clang and runs it for a while
# over a seed corpus of archives made by Info-ZIP zip, 7-Zip and Python.
#   run-fuzz.sh WORK_DIR [SECONDS]     (SECONDS 0: build only)
# Crashes land in WORK_DIR/crashes; each one becomes a named test.
set -eu
work=${1:?work directory}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../src" && pwd)
mkdir -p "$work/corpus" "$work/crashes" "$work/seed-files"

# Rebuilt only when a source is newer than the binary: clang takes a while.
binary="$work/fuzz_zip_reader"
if [ ! -x "$binary" ] || [ -n "$(find "$here/fuzz_zip_reader.cpp" "$src/archive" "$src/common" -newer "$binary" 2>/dev/null | head -1)" ]; then
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" "$here/fuzz_zip_reader.cpp" "$src"/archive/*.cpp "$src"/archive/posix/*.cpp \
    -lz -ldeflate -lisal -lbz2 -llzma -lzstd -o "$binary"
fi
[ "$seconds" -eq 0 ] && exit 0

cd "$work/seed-files"
printf 'hello player\n' > a.txt
seq 1 3000 > b.txt
: > empty.txt
mkdir -p dir && printf 'nested' > dir/c.txt
rm -f ./*.zip
zip -q -r "$work/corpus/infozip-deflate.zip" a.txt b.txt empty.txt dir
zip -q -0 "$work/corpus/infozip-stored.zip" a.txt b.txt
for method in Deflate64 BZip2 LZMA; do
  7z a -tzip -mm=$method "$work/corpus/7z-$method.zip" a.txt b.txt dir >/dev/null
done
python3 - "$work/corpus" <<'PY'
import sys, zipfile
out = sys.argv[1]
for name, method in [("py-lzma", zipfile.ZIP_LZMA), ("py-bzip2", zipfile.ZIP_BZIP2)]:
    with zipfile.ZipFile(f"{out}/{name}.zip", "w", method) as z:
        z.write("a.txt"); z.write("b.txt")
with zipfile.ZipFile(f"{out}/py-zip64.zip", "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("big.txt", "w", force_zip64=True) as f:
        f.write(open("b.txt", "rb").read())

# zipfile writes neither Zstandard nor XZ entries: store the compressed bytes,
# then set the method, size and CRC fields of both headers.
import lzma, struct, subprocess, zlib
plain = open("b.txt", "rb").read()
for method, packed in [(93, subprocess.run(["zstd", "-q", "-c", "b.txt"], capture_output=True, check=True).stdout),
                       (95, lzma.compress(plain, format=lzma.FORMAT_XZ))]:
    with zipfile.ZipFile(f"{out}/method-{method}.zip", "w", zipfile.ZIP_STORED) as z:
        z.writestr("b.txt", packed)
    data = bytearray(open(f"{out}/method-{method}.zip", "rb").read())
    crc = zlib.crc32(plain)
    local = data.find(b"PK\x03\x04")
    central = data.find(b"PK\x01\x02")
    struct.pack_into("<H", data, local + 8, method)
    struct.pack_into("<I", data, local + 14, crc)
    struct.pack_into("<I", data, local + 22, len(plain))
    struct.pack_into("<H", data, central + 10, method)
    struct.pack_into("<I", data, central + 16, crc)
    struct.pack_into("<I", data, central + 24, len(plain))
    open(f"{out}/method-{method}.zip", "wb").write(data)
PY

cd "$work"
"$work/fuzz_zip_reader" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 \
  -artifact_prefix="$work/crashes/" -print_final_stats=1 "$work/corpus" 2>"$work/fuzz.log" || {
  tail -40 "$work/fuzz.log"
  exit 1
}
grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/fuzz.log" || true
