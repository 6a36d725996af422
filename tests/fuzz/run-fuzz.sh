#!/bin/sh
# Runs one libFuzzer target over its seed corpus for a while.
#   run-fuzz.sh NAME BINARY WORK_DIR SECONDS [LIBFUZZER_FLAGS...]
# make_seeds.py makes the seeds afresh in WORK_DIR/seeds; what the run learns
# stays in WORK_DIR/corpus for the next run. Inputs kept in found/NAME/ (each
# a crash once, now a named test that expects an error) are replayed first.
# A crash, a leak, an input over the memory limit or the time limit fails the
# run and lands in WORK_DIR/crashes. The last line sums the run up.
set -eu
name=${1:?target name}
binary=${2:?fuzz target binary}
work=${3:?work directory}
seconds=${4:?seconds}
shift 4
here=$(cd "$(dirname "$0")" && pwd)

# -timeout=N is each input's budget in CPU seconds (cpu_budget.h); libFuzzer
# keeps a wall-time limit for inputs that never return, far above it, as a
# busy or niced machine stretches wall time (FUZZ_WALL_TIMEOUT to change).
flags=""
for flag in "$@"; do
  case $flag in
    -timeout=*)
      export CORVELLE_FUZZ_CPU_SECONDS="${flag#-timeout=}"
      flag="-timeout=${FUZZ_WALL_TIMEOUT:-$((CORVELLE_FUZZ_CPU_SECONDS * 30))}"
      ;;
  esac
  flags="$flags $flag"
done
# shellcheck disable=SC2086  # no flag holds a space
set -- $flags
# AddressSanitizer holds freed memory back (256 MiB by default) to catch its
# reuse; that alone passes an RSS limit meant for the target's own memory
# once enough large inputs went by. A smaller quarantine keeps both checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32"
mkdir -p "$work/corpus" "$work/crashes"
rm -rf "$work/seeds"
python3 "$here/make_seeds.py" "$name" "$work/seeds"

log="$work/fuzz.log"
if [ -d "$here/found/$name" ]; then
  "$binary" "$@" "$here/found/$name"/* >"$log" 2>&1 || {
    tail -40 "$log"
    exit 1
  }
fi
before=$(find "$work/crashes" -type f | wc -l)
status=0
"$binary" -max_total_time="$seconds" "$@" -artifact_prefix="$work/crashes/" -print_final_stats=1 \
  "$work/corpus" "$work/seeds" >"$log" 2>&1 || status=$?
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
crashes=$(($(find "$work/crashes" -type f | wc -l) - before))
if [ "$status" -ne 0 ]; then
  tail -40 "$log"
  # libFuzzer stops at the first finding and prints no final stats then.
  [ "$crashes" -gt 0 ] || crashes=1
fi
echo "$name: ${executions:-?} executions, peak RSS ${peak:-?} MB, $crashes crashes"
exit "$status"
