#!/usr/bin/env bash
# Builds tool_windows_gallery and saves pictures of the main window with the tool windows (tool
# grid, tool options, brush editor, brush list, texture list, information) and of each frame, options
# page and colour page (全色 in each type, 中間色, 色調整), of the shading settings page with and
# without an image and of the texture settings dialog, to check that no Japanese text is cut off:
#   scripts/screenshot_tools.sh [OUTPUT_FOLDER]     (default: build/dev/screenshots/tools)
# Runs under a virtual X display (xvfb-run). Needs xvfb and fonts-noto-cjk (scripts/deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots/tools}")

source scripts/screenshot_lib.sh
build_targets tool_windows_gallery
command -v xvfb-run >/dev/null || { echo "missing xvfb-run: run scripts/deps.sh test" >&2; exit 1; }
warn_without_japanese_font

scratch_home
unset QT_QPA_PLATFORM

mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/shell/ui/tool_windows_gallery" "$out"
echo "pictures in $out"
