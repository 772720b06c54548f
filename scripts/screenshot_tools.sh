#!/usr/bin/env bash
# Builds tool_windows_gallery and saves pictures of the main window with the tool windows (tool
# grid, tool options, brush editor, brush list, information) and of each frame and options page,
# to check that no Japanese text is cut off:
#   scripts/screenshot_tools.sh [OUTPUT_FOLDER]     (default: build/dev/screenshots/tools)
# Runs under a virtual X display (xvfb-run). Needs xvfb and fonts-noto-cjk (scripts/deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots/tools}")

configure_and_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  ninja -C "$build" -j2 tool_windows_gallery
}
# Other people build on this machine too: take the shared build lock when there is one.
if command -v flock >/dev/null; then
  export -f configure_and_build
  export build
  flock /tmp/pnix-build.lock bash -c configure_and_build
else
  configure_and_build
fi
command -v xvfb-run >/dev/null || { echo "missing xvfb-run: run scripts/deps.sh test" >&2; exit 1; }
if ! fc-list :lang=ja 2>/dev/null | grep -q .; then
  echo "warning: no Japanese font installed (apt-get install fonts-noto-cjk); texts will show as boxes" >&2
fi

# Settings and program folder in a scratch home, never the user's.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$HOME"
unset QT_QPA_PLATFORM

mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/paint/ui/tool_windows_gallery" "$out"
echo "pictures in $out"
