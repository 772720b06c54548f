#!/usr/bin/env bash
# Installs what is missing, builds PNix in release mode and starts it. Arguments go to PNix.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPNIX_TESTS=OFF >/dev/null
cmake --build build/release --target pnix regsweep 2>/dev/null || cmake --build build/release --target pnix
exec build/release/shell/ui/pnix "$@"
