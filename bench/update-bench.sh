#!/usr/bin/env bash
# Update benchmark: an update that fetches only what changed against the
# same update done whole, in one run, both from bench/paced_server.py at a
# network-like pace. The next release (bench/make_next_release.py) changes
# every twentieth file of the game-like archive, the executable among them.
#   bytes: what the update fetched, against the compressed size of the
#          changed entries (local headers and data) plus the central directory
#   time:  the update against the same update without the installed
#          release's file index (so done whole, as before)
#
# usage: bench/update-bench.sh [BUILD_DIR]   (default: build)
# env:   RUNS (3), SCALE (1), WORK (bench work folder), PACE_MBPS (100),
#        SEVERAL_RANGES (multipart; whole: the server answers a request for
#        several ranges with the whole file, as object stores do; first: with
#        the first range alone)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
ensure_game_archive
next=$work/game-scale${SCALE:-1}-next.zip
if [ ! -f "$next" ]; then
  echo "generating $next ..."
  python3 "$root/bench/make_next_release.py" "$archive" "$next"
fi
pace=$(( ${PACE_MBPS:-100} * 1000000 ))
read -r first_pid first_port < <(start_paced_server "$archive" "$pace")
read -r next_pid next_port < <(start_paced_server "$next" "$pace" --several-ranges "${SEVERAL_RANGES:-multipart}")
installed=$work/update-installed
data=$work/update-data
trap 'kill $first_pid $next_pid 2>/dev/null || true; rm -rf "$installed" "$data"' EXIT

manifest() {
  echo '{"manifest":{"id":"bench","version":"'$1'","exe":"StarHarbor/bin/StarHarbor.x86_64","zip":"http://127.0.0.1:'$2'/game.zip"}}'
}
rm -rf "$installed"
CORVELLE_DATA_DIR="$installed" "$cli" invoke install_game "$(manifest 1.0.0 "$first_port")" >/dev/null
index=$(find "$installed" -path '*/Index/bench.json' | head -1)
[ -n "$index" ] || { echo "the first release left no file index" >&2; exit 1; }

sent() { curl -s "http://127.0.0.1:$next_port/bytes-sent"; }
# Each run starts from the first release as installed (a full copy).
restore='rm -rf "$data"; cp -a "$installed" "$data"'
before=$(sent)
measure delta-update "$restore" \
  env CORVELLE_DATA_DIR="$data" "$cli" invoke install_game "$(manifest 2.0.0 "$next_port")"
delta_bytes=$(( ($(sent) - before) / runs ))
before=$(sent)
measure full-update "$restore"'; rm -f "$data/${index#$installed/}"' \
  env CORVELLE_DATA_DIR="$data" "$cli" invoke install_game "$(manifest 2.0.0 "$next_port")"
full_bytes=$(( ($(sent) - before) / runs ))

# What the update has to fetch at the least: the changed entries as stored,
# and the central directory.
needed=$(python3 - "$archive" "$next" <<'PY'
import sys, zipfile
first = {i.filename: (i.file_size, i.CRC) for i in zipfile.ZipFile(sys.argv[1]).infolist()}
total = 0
with zipfile.ZipFile(sys.argv[2]) as z:
    for i in z.infolist():
        if not i.is_dir() and first.get(i.filename) != (i.file_size, i.CRC):
            total += 30 + len(i.filename.encode()) + len(i.extra) + i.compress_size
        total += 46 + len(i.filename.encode()) + len(i.extra) + len(i.comment)
print(total)
PY
)

echo
echo "archive: $(stat -c %s "$next") bytes, $(nproc) cores, median of $runs runs, paced at ${PACE_MBPS:-100} MB/s," \
  "several ranges answered: ${SEVERAL_RANGES:-multipart}"
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %9s %9s %14s %12s\n' update "wall s" "CPU s" "bytes fetched" "peak RSS MiB"
for name in delta-update full-update; do
  bytes=$delta_bytes; [ "$name" = full-update ] && bytes=$full_bytes
  awk -v n="$name" -v s="${wall[$name]}" -v c="${cpu[$name]}" -v b="$bytes" -v k="${rss[$name]}" \
    'BEGIN { printf "%-14s %9.2f %9.2f %14d %12.1f\n", n, s, c, b, k / 1024 }'
done
echo
awk -v d="$delta_bytes" -v n="$needed" 'BEGIN { printf "bytes: delta / (changed entries + central directory) = %.2fx   (target <= 1.2; needed %d)\n", d / n, n }'
awk -v d="${wall[delta-update]}" -v f="${wall[full-update]}" 'BEGIN { printf "time:  delta / full update = %.2fx   (target <= 0.3)\n", d / f }'
