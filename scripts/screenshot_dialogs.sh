#!/usr/bin/env bash
# Builds dialog_gallery and saves a picture of every shell dialog, the canvas's image dialogs (and
# a page of the custom controls) as PNG, to check that no Japanese text is cut off or overlapped.
#   scripts/screenshot_dialogs.sh [OUTPUT_FOLDER]     (default: build/dev/screenshots)
# Runs under a virtual X display (xvfb-run) when there is one, else on Qt's offscreen platform.
# Japanese needs a CJK font: fonts-noto-cjk (scripts/deps.sh test installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots}")

source scripts/screenshot_lib.sh
build_targets dialog_gallery

warn_without_japanese_font

scratch_home
mkdir -p "$XDG_DATA_HOME/pnix/Pen" "$XDG_DATA_HOME/pnix/Plugins"
touch "$XDG_DATA_HOME/pnix/default.pnx" "$XDG_DATA_HOME/pnix/絵.tif" "$XDG_DATA_HOME/pnix/Pen/default.pen"

mkdir -p "$out"
gallery=$build/shell/ui/dialog_gallery
if command -v xvfb-run >/dev/null; then
  unset QT_QPA_PLATFORM
  xvfb-run -a -s "-screen 0 1280x1024x24" "$gallery" "$out"
else
  QT_QPA_PLATFORM=offscreen "$gallery" "$out"
fi
echo "pictures in $out"
