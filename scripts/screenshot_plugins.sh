#!/usr/bin/env bash
# Saves a picture of PNix with the plug-in tool's "実行" menu open on the test plug-ins (a
# Photoshop-interface submenu greyed, the Pixia-style filters by category):
#   scripts/screenshot_plugins.sh [OUTPUT_FOLDER]     (default: build/dev/screenshots/plugins)
# Runs under a virtual X display (xvfb-run). Needs xvfb and fonts-noto-cjk (scripts/deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots/plugins}")

source scripts/screenshot_lib.sh
build_targets plugin_menu_gallery invert12 rows5 option_count proc_zero pipl_cases pnix-probe
command -v xvfb-run >/dev/null || { echo "missing xvfb-run: run scripts/deps.sh test" >&2; exit 1; }
warn_without_japanese_font

scratch_home
unset QT_QPA_PLATFORM
# The test plug-ins without the two whose probes crash and hang.
plugins=$scratch/plugins
mkdir -p "$plugins"
for folder in Effects Tests Photoshop; do
  cp -r "$build/plugins/test_plugins/search/$folder" "$plugins/"
done

mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/shell/ui/plugin_menu_gallery" "$out" "$plugins"
echo "picture in $out/plugin_menu.png"
