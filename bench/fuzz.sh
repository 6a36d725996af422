#!/usr/bin/env bash
# Runs every fuzz target of the build (build/fuzz-targets.txt) for longer
# than the brief run in scripts/test, with the same limits, niced, one after
# the other, and prints executions, speed, peak RSS and crashes per target.
#   bench/fuzz.sh [BUILD_DIR]     FUZZ_SECONDS=600 per target; FUZZ_TARGETS="a b" picks some
# Corpora grow in bench/.work/fuzz/NAME/corpus from run to run; crashes land
# in bench/.work/fuzz/NAME/crashes.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
list=$build/fuzz-targets.txt
seconds=${FUZZ_SECONDS:-600}
work=${WORK:-$root/bench/.work}/fuzz
[ -s "$list" ] || { echo "no $list: build first (scripts/build)" >&2; exit 1; }

printf '| target | seconds | executions | executions/s | peak RSS (MB) | crashes |\n|---|---|---|---|---|---|\n'
total=0
failed=0
while read -r name binary limits; do
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  # shellcheck disable=SC2086  # the limits are separate flags
  summary=$(nice -n 19 "$root/tests/fuzz/run-fuzz.sh" "$name" "$binary" "$work/$name" "$seconds" $limits | tail -1)
  # "NAME: N executions, peak RSS M MB, K crashes"
  read -r executions peak crashes < <(echo "$summary" | sed -E 's/^[^:]*: ([^ ]*) executions, peak RSS ([^ ]*) MB, ([0-9]*) crashes$/\1 \2 \3/')
  rate=$([ "$executions" -eq "$executions" ] 2>/dev/null && echo $((executions / seconds)) || echo '?')
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$seconds" "$executions" "$rate" "$peak" "$crashes"
  [ "$executions" -eq "$executions" ] 2>/dev/null && total=$((total + executions))
  [ "$crashes" = 0 ] || failed=1
done <"$list"
echo "total executions: $total"
exit $failed
