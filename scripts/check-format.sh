#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as clang-format lays it out
# (.clang-format), and names the files that are not; `clang-format -i FILE` mends one.
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${files[@]}" 2>/dev/null; then
  echo "check-format: these files differ from clang-format's layout:" >&2
  for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || echo "  $file" >&2
  done
  exit 1
fi
echo "check-format: ${#files[@]} files as clang-format lays them out"
