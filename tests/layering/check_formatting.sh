#!/usr/bin/env bash
# Every C++ file of the tree is as clang-format (.clang-format) writes it.
# Prints the files that are not and exits 1; run `clang-format -i FILE` on them.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The tracked files where git can read the tree; a copy that is not a git
# work tree (an exported source, a tree owned by another user) is walked.
if listed=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
  'bench/*.cpp' 'bench/*.h' 2>/dev/null) && [ -n "$listed" ]; then
  mapfile -t files < <(printf '%s\n' "$listed" | grep -v '^tests/layering/fixture/')
else
  mapfile -t files < <(find src tests tools bench -path tests/layering/fixture -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
existing=()
for file in "${files[@]}"; do
  [ -f "$file" ] && existing+=("$file")  # a file deleted in the work tree is skipped
done
if ! found=$(printf '%s\0' "${existing[@]}" | xargs -0 clang-format --dry-run --Werror 2>&1); then
  printf '%s\n' "$found" | grep -o '^[^:]*:[0-9]*:[0-9]*: error' | cut -d: -f1 | sort -u
  exit 1
fi
