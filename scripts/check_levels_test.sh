#!/usr/bin/env bash
# The include-level check fails on an include its README does not allow and on folders that may
# include each other, and passes on a tree that keeps its levels.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_levels.py"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

make_tree() {
  rm -rf "$tree"/*
  mkdir -p "$tree/low" "$tree/high"
  echo 'May include: no other folder.' >"$tree/low/README.md"
  echo 'May include: `low/` (and the standard library).' >"$tree/high/README.md"
  echo '#include "low/a.h"' >"$tree/high/b.cpp"
  echo '#pragma once' >"$tree/low/a.h"
}

expect() {  # expect pass|fail DESCRIPTION
  if python3 "$check" "$tree" >"$tree.out" 2>&1; then result=pass; else result=fail; fi
  if [[ $result != "$1" ]]; then
    echo "check_levels: expected $1 for $2, got:"; cat "$tree.out"; exit 1
  fi
}

make_tree
expect pass "a downward include"
echo '#include "high/b.h"' >>"$tree/low/a.h"
expect fail "a planted upward include"
make_tree
echo 'May include: `high/`.' >"$tree/low/README.md"
expect fail "two folders that may include each other"
make_tree
rm "$tree/high/README.md"
expect fail "a folder without its README"
rm -f "$tree.out"
echo "the include-level check catches upward includes, cycles and missing READMEs"
