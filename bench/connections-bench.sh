#!/usr/bin/env bash
# Several-connections benchmark: the game-like archive from a server that
# holds each connection to PER_CONNECTION_MBPS (8 by default), as a busy CDN
# node or a long, lossy route does, with no limit on the whole. In one run:
#   `corvelle-cli invoke install_game` (the whole install)
#   `aria2c -x 8 -s 8` (the download alone, eight connections), and then `unzip -q`
#   `curl -o` (the download alone, one connection)
# Prints the median wall time of RUNS runs, MB/s of archive, CPU seconds and
# peak RSS, then the ratios.
#
# usage: bench/connections-bench.sh [BUILD_DIR]   (default: build)
# env:   RUNS (3), SCALE (1: ~230 MB archive), WORK, PER_CONNECTION_MBPS (8)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
for tool in aria2c curl unzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps)" >&2; exit 1; }
done
ensure_game_archive
archive_bytes=$(stat -c %s "$archive")
per_connection=$(( ${PER_CONNECTION_MBPS:-8} * 1000000 ))

read -r server_pid port < <(start_paced_server "$archive" 0 --per-connection "$per_connection")
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$work/out" "$work/xdg" "$work/dl"' EXIT
url="http://127.0.0.1:$port/game.zip"
manifest='{"manifest":{"id":"bench","version":"1.0.0","exe":"StarHarbor/bin/StarHarbor.x86_64","zip":"'$url'"}}'

measure corvelle-install 'rm -rf "$work/xdg"' \
  env XDG_DATA_HOME="$work/xdg" "$cli" invoke install_game "$manifest"
measure aria2c-x8 'rm -rf "$work/dl"' \
  aria2c -q -x 8 -s 8 --allow-overwrite=true --auto-file-renaming=false -d "$work/dl" -o game.zip "$url"
measure aria2c-x8+unzip 'rm -rf "$work/dl" "$work/out"' \
  sh -c "aria2c -q -x 8 -s 8 --allow-overwrite=true --auto-file-renaming=false -d '$work/dl' -o game.zip '$url' &&
         unzip -q '$work/dl/game.zip' -d '$work/out'"
measure curl-download 'rm -rf "$work/dl"; mkdir -p "$work/dl"' curl -s -o "$work/dl/game.zip" "$url"

echo
echo "archive: $archive_bytes bytes, each connection held to $per_connection B/s, $(nproc) cores, median of $runs runs"
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %9s %9s %9s %12s\n' tool "wall s" "MB/s" "CPU s" "peak RSS MiB"
for name in corvelle-install aria2c-x8 aria2c-x8+unzip curl-download; do
  awk -v n="$name" -v s="${wall[$name]}" -v b="$archive_bytes" -v k="${rss[$name]}" -v c="${cpu[$name]}" \
    'BEGIN { printf "%-18s %9.2f %9.1f %9.2f %12.1f\n", n, s, (s > 0 ? b / s / 1e6 : 0), c, k / 1024 }'
done
ratio() { awk -v a="${wall[$1]}" -v b="${wall[$2]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo
echo "install / aria2c -x 8 -s 8 download   = $(ratio corvelle-install aria2c-x8)x"
echo "install / aria2c -x 8 -s 8 + unzip    = $(ratio corvelle-install aria2c-x8+unzip)x"
echo "curl -o / install                     = $(ratio curl-download corvelle-install)x"
