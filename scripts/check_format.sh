#!/usr/bin/env bash
# Fails when a C++ file in the repository differs from what clang-format makes of it with the root
# .clang-format; `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! out=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
  echo "$out" | grep -E '^[^ ].*(warning|error):' | head -40
  echo "Unformatted C++ files: run clang-format -i on them."
  exit 1
fi
echo "${#files[@]} C++ files are formatted"
