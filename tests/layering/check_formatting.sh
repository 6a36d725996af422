#!/usr/bin/env bash
# Every C++ file of the tree is as clang-format (.clang-format) writes it.
# Prints the files that are not and exits 1; run `clang-format -i FILE` on them.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
  'bench/*.cpp' 'bench/*.h' | grep -v '^tests/layering/fixture/')
existing=()
for file in "${files[@]}"; do
  [ -f "$file" ] && existing+=("$file")  # a file deleted in the work tree is skipped
done
if ! found=$(printf '%s\0' "${existing[@]}" | xargs -0 clang-format --dry-run --Werror 2>&1); then
  printf '%s\n' "$found" | grep -o '^[^:]*:[0-9]*:[0-9]*: error' | cut -d: -f1 | sort -u
  exit 1
fi
