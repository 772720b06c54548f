#!/usr/bin/env bash
# Fails when engine code (anything outside a ui/ folder, widgets/, bench/ or fuzz/) includes Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
hits=$(grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/)' \
         --include='*.h' --include='*.cpp' \
         core paint shading document canvas paths formats plugins shell pnixtool colour regsweep resources \
         platform 2>/dev/null |
       grep -vE '^[^:]*/ui/' || true)
if [[ -n "$hits" ]]; then
  echo "Engine code includes Qt:"
  echo "$hits"
  exit 1
fi
echo "engine layers are free of Qt"
