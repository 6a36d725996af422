#!/usr/bin/env bash
# Verify benchmark: `corvelle-cli invoke verify_game` against `cat` reading
# the same files, in one run, on the game-like archive installed once.
# Both read from the page cache after a warm-up read, so the figure compares
# the reading and checksum work, not the disk.
# Prints the median wall time, MB/s and CPU seconds of each and the ratio.
#
# usage: bench/verify-bench.sh [BUILD_DIR]   (default: build)
# env:   RUNS (5), SCALE (1: ~330 MB unpacked), WORK (bench work folder)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-5}
for tool in python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps)" >&2; exit 1; }
done
ensure_game_archive

serve_dir=$work/serve
mkdir -p "$serve_dir"
ln -sf "$archive" "$serve_dir/game.zip"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$serve_dir" >/dev/null 2>&1 &
server_pid=$!
data=$work/verify-data
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$data"' EXIT
for _ in $(seq 50); do python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/game.zip', timeout=1).close()" 2>/dev/null && break; sleep 0.1; done

rm -rf "$data"
manifest='{"manifest":{"id":"bench","version":"1.0.0","exe":"StarHarbor/bin/StarHarbor.x86_64","zip":"http://127.0.0.1:'$port'/game.zip"}}'
CORVELLE_DATA_DIR="$data" "$cli" invoke install_game "$manifest" >/dev/null
game=$data/CorvelleStudio/Games/bench
bytes=$(find "$game" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
files=$(find "$game" -type f | wc -l)
cat_files() { find "$game" -type f -print0 | xargs -0 cat >/dev/null; }
cat_files  # warm the page cache

declare -A wall cpu
measure corvelle-verify : env CORVELLE_DATA_DIR="$data" "$cli" invoke verify_game '{"gameId":"bench"}'
measure cat : sh -c "find '$game' -type f -print0 | xargs -0 cat >/dev/null"

echo
echo "$files files, $bytes bytes, $(nproc) cores, page cache warm, median of $runs runs"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %9s %9s %9s\n' tool "wall s" "MB/s" "CPU s"
for name in corvelle-verify cat; do
  awk -v n="$name" -v s="${wall[$name]}" -v b="$bytes" -v c="${cpu[$name]}" \
    'BEGIN { printf "%-16s %9.2f %9.0f %9.2f\n", n, s, (s > 0 ? b / s / 1e6 : 0), c }'
done
speed=$(awk -v a="${wall[cat]}" -v b="${wall[corvelle-verify]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
echo
echo "verify speed / cat speed = ${speed}   (target >= 0.80)"
