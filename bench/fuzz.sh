#!/usr/bin/env bash
# Runs every fuzz target of the build (build/fuzz-targets.txt) for longer
# than the brief run in scripts/test, with the same limits, niced, and prints
# executions, speed, peak RSS and crashes per target.
#   bench/fuzz.sh [BUILD_DIR]
#   FUZZ_SECONDS=600     wall seconds per target
#   FUZZ_JOBS=1          targets run side by side
#   FUZZ_TARGETS="a b"   only these
# Corpora grow in bench/.work/fuzz/NAME/corpus from run to run; crashes land
# in bench/.work/fuzz/NAME/crashes, the whole log in bench/.work/fuzz/NAME/fuzz.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
list=$build/fuzz-targets.txt
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
work=${WORK:-$root/bench/.work}/fuzz
[ -s "$list" ] || { echo "no $list: build first (scripts/build)" >&2; exit 1; }
# Niced, a quick input may wait long for a core: the 2 s limit counts CPU
# seconds (tests/fuzz/cpu_budget.h); only a hang meets this wall-time one.
export FUZZ_WALL_TIMEOUT=${FUZZ_WALL_TIMEOUT:-600}

names=()
while read -r name binary limits; do
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  mkdir -p "$work/$name"
  # shellcheck disable=SC2086  # the limits are separate flags
  nice -n 19 "$root/tests/fuzz/run-fuzz.sh" "$name" "$binary" "$work/$name" "$seconds" $limits \
    >"$work/$name/summary.txt" 2>&1 &
  names+=("$name")
done <"$list"
wait

printf '| target | seconds | executions | executions/s | peak RSS (MB) | crashes |\n|---|---|---|---|---|---|\n'
total=0
failed=0
for name in "${names[@]}"; do
  # "NAME: N executions, peak RSS M MB, K crashes"
  read -r executions peak crashes < <(tail -1 "$work/$name/summary.txt" |
    sed -E 's/^[^:]*: ([^ ]*) executions, peak RSS ([^ ]*) MB, ([0-9]*) crashes$/\1 \2 \3/')
  if [ "$executions" -eq "$executions" ] 2>/dev/null; then
    rate=$((executions / seconds))
    total=$((total + executions))
  else
    rate='?'
  fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$seconds" "$executions" "$rate" "$peak" "$crashes"
  [ "$crashes" = 0 ] || failed=1
done
echo "total executions: $total"
exit $failed
