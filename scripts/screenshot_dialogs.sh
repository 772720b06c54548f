#!/usr/bin/env bash
# Builds dialog_gallery and saves a picture of every shell dialog (and a page of the custom
# controls) as PNG, to check that no Japanese text is cut off or overlapped.
#   scripts/screenshot_dialogs.sh [OUTPUT_FOLDER]     (default: build/dev/screenshots)
# Runs under a virtual X display (xvfb-run) when there is one, else on Qt's offscreen platform.
# Japanese needs a CJK font: fonts-noto-cjk (scripts/deps.sh test installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots}")

configure_and_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  ninja -C "$build" -j2 dialog_gallery
}
# Other people build on this machine too: take the shared build lock when there is one.
if command -v flock >/dev/null; then
  export -f configure_and_build
  export build
  flock /tmp/pnix-build.lock bash -c configure_and_build
else
  configure_and_build
fi

if ! fc-list :lang=ja 2>/dev/null | grep -q .; then
  echo "warning: no Japanese font installed (apt-get install fonts-noto-cjk); texts will show as boxes" >&2
fi

# Settings and program folder in a scratch home, never the user's.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$HOME" "$XDG_DATA_HOME/pnix/Pen" "$XDG_DATA_HOME/pnix/Plugins"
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
