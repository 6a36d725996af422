#!/usr/bin/env bash
# Install benchmark: corvelle-cli against the usual tools, in one run on the
# same archive, served from 127.0.0.1.
#   (a) whole install: `corvelle-cli invoke install_game` vs `curl -o` + `unzip -q`,
#       and vs the download alone (`curl -o`)
#   (b) unpack alone:  `corvelle-cli unpack`             vs `unzip -q`, `bsdtar -xf`
# Prints wall time, MB/s of unpacked data and peak RSS (GNU time's %M) for each,
# the median of RUNS runs, and the ratios.
#
# usage: bench/install-bench.sh [BUILD_DIR]   (default: build)
# env:   RUNS (3), SCALE (1: ~330 MB unpacked), WORK (bench work folder),
#        PACE_MBPS (100: the paced server's MB/s for the network-like pair)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
for tool in curl unzip bsdtar python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps)" >&2; exit 1; }
done
ensure_game_archive
unpacked_bytes=$(unzip -Zt "$archive" | awk '{print $3}')
archive_bytes=$(stat -c %s "$archive")

# Unpaced: the same server as the paced pair below, answering ranges as a
# CDN does (Python's http.server has none), at whatever speed loopback gives.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$root/bench/paced_server.py" "$archive" "$port" 0 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$work/out" "$work/xdg" "$work/dl.zip"' EXIT
for _ in $(seq 50); do curl -sfI "http://127.0.0.1:$port/game.zip" >/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port/game.zip"

manifest='{"manifest":{"id":"bench","version":"1.0.0","exe":"StarHarbor/bin/StarHarbor.x86_64","zip":"'$url'"}}'
measure corvelle-install 'rm -rf "$work/xdg"' \
  env XDG_DATA_HOME="$work/xdg" "$cli" invoke install_game "$manifest"
measure curl-download 'rm -f "$work/dl.zip"' curl -s -o "$work/dl.zip" "$url"
measure curl+unzip 'rm -rf "$work/out" "$work/dl.zip"' \
  sh -c "curl -s -o '$work/dl.zip' '$url' && unzip -q '$work/dl.zip' -d '$work/out'"
# The same two at a network-like pace (PACE_MBPS, 100 by default).
paced_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$root/bench/paced_server.py" "$archive" "$paced_port" "$(( ${PACE_MBPS:-100} * 1000000 ))" &
paced_pid=$!
trap 'kill $server_pid $paced_pid 2>/dev/null || true; rm -rf "$work/out" "$work/xdg" "$work/dl.zip"' EXIT
for _ in $(seq 50); do curl -sfI "http://127.0.0.1:$paced_port/game.zip" >/dev/null && break; sleep 0.1; done
paced_url="http://127.0.0.1:$paced_port/game.zip"
paced_manifest='{"manifest":{"id":"bench","version":"1.0.0","exe":"StarHarbor/bin/StarHarbor.x86_64","zip":"'$paced_url'"}}'
measure paced-install 'rm -rf "$work/xdg"' \
  env XDG_DATA_HOME="$work/xdg" "$cli" invoke install_game "$paced_manifest"
measure paced-download 'rm -f "$work/dl.zip"' curl -s -o "$work/dl.zip" "$paced_url"
measure corvelle-unpack 'rm -rf "$work/out"' "$cli" unpack "$archive" "$work/out"
measure unzip 'rm -rf "$work/out"' unzip -q "$archive" -d "$work/out"
measure bsdtar 'rm -rf "$work/out"; mkdir -p "$work/out"' bsdtar -xf "$archive" -C "$work/out"

echo
echo "archive: $archive_bytes bytes, unpacked: $unpacked_bytes bytes, $(nproc) cores, median of $runs runs"
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %9s %9s %9s %12s\n' tool "wall s" "MB/s" "CPU s" "peak RSS MiB"
for name in corvelle-install curl-download curl+unzip paced-install paced-download corvelle-unpack unzip bsdtar; do
  awk -v n="$name" -v s="${wall[$name]}" -v b="$unpacked_bytes" -v k="${rss[$name]}" -v c="${cpu[$name]}" \
    'BEGIN { printf "%-18s %9.2f %9.0f %9.2f %12.1f\n", n, s, (s > 0 ? b / s / 1e6 : 0), c, k / 1024 }'
done
ratio() { awk -v a="${wall[$1]}" -v b="${wall[$2]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo
echo "install: curl+unzip / corvelle = $(ratio curl+unzip corvelle-install)x   (target >= 3.5)"
echo "install: corvelle / curl -o    = $(ratio corvelle-install curl-download)x   (target <= 1.35)"
echo "paced:   install / curl -o    = $(ratio paced-install paced-download)x   (target <= 1.05)"
echo "unpack:  unzip / corvelle      = $(ratio unzip corvelle-unpack)x   (target >= 4)"
echo "unpack:  bsdtar / corvelle     = $(ratio bsdtar corvelle-unpack)x   (target >= 1.8)"
echo "peak RSS corvelle install/unpack: $(( rss[corvelle-install] / 1024 )) / $(( rss[corvelle-unpack] / 1024 )) MiB   (target <= 64)"
