#!/usr/bin/env bash
# Many-files benchmark: a game of tens of thousands of small files, where the
# per-entry work (picking the next entry, creating each file) shows rather
# than the inflating. `corvelle-cli invoke install_game` from 127.0.0.1
# against `curl -o` followed by `unzip -q`, in one run.
# Prints the median wall time and CPU seconds of each and the ratio.
#
# usage: bench/many-files-bench.sh [BUILD_DIR]   (default: build)
# env:   RUNS (3), COUNT (40000 files), WORK (bench work folder)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
count=${COUNT:-40000}
for tool in curl unzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps)" >&2; exit 1; }
done
many=$work/many-$count.zip
[ -f "$many" ] || python3 "$root/bench/make_many_files_archive.py" "$many" --count "$count"

read -r server_pid port < <(start_paced_server "$many" 0)
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$work/out" "$work/xdg" "$work/dl.zip"' EXIT
url="http://127.0.0.1:$port/game.zip"
manifest='{"manifest":{"id":"many","version":"1","exe":"Many/run.sh","zip":"'$url'"}}'

measure corvelle-install 'rm -rf "$work/xdg"' \
  env XDG_DATA_HOME="$work/xdg" "$cli" invoke install_game "$manifest"
measure curl+unzip 'rm -rf "$work/out" "$work/dl.zip"' \
  sh -c "curl -s -o '$work/dl.zip' '$url' && unzip -q '$work/dl.zip' -d '$work/out'"

echo
echo "archive: $(stat -c %s "$many") bytes, $count files, $(nproc) cores, median of $runs runs"
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %9s %9s %12s\n' tool "wall s" "CPU s" "peak RSS MiB"
for name in corvelle-install curl+unzip; do
  awk -v n="$name" -v s="${wall[$name]}" -v c="${cpu[$name]}" -v k="${rss[$name]}" \
    'BEGIN { printf "%-18s %9.2f %9.2f %12.1f\n", n, s, c, k / 1024 }'
done
awk -v a="${wall[curl+unzip]}" -v b="${wall[corvelle-install]}" \
  'BEGIN { printf "\ninstall: curl+unzip / corvelle = %.2fx\n", (b > 0 ? a / b : 0) }'
