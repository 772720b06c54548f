#!/usr/bin/env bash
# Paints strokes whose pen pressure swells from light to full (size, density, both) with pnixtool,
# then shows the document and its normal map in PNix under a virtual X display and saves a
# picture of each screen:
#   scripts/screenshot_pressure.sh [OUTPUT.png]   (default: build/dev/screenshots/pressure.png;
#                                                  the normal map goes to OUTPUT_normal.png)
#   PNIX_BUILD_DIR=build/release scripts/screenshot_pressure.sh
# Needs xvfb, xdotool, imagemagick and fonts-noto-cjk (scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots/pressure.png}")

source scripts/screenshot_lib.sh
start_in_xvfb "$@"
warn_without_japanese_font

# Three raised strokes on a warm white 640 x 400, each from pressure 0.1 to 1: by size, by
# density, by both.
doc=$scratch/pressure.pnx
convert -size 640x400 xc:'#ece4d4' "$scratch/base.png"
cat >"$scratch/strokes.txt" <<EOF
tool Paint
pen size 40
height 255
colour #2030C0
pen pressure size
drag 40,80,0.1 200,60,0.4 400,100,0.7 600,80,1
colour #C05020
pen pressure density
drag 40,200,0.1 200,180,0.4 400,220,0.7 600,200,1
colour #208040
pen pressure both
drag 40,320,0.1 200,300,0.4 400,340,0.7 600,320,1
EOF
"$build/pnixtool/pnixtool" paint "$scratch/base.png" "$doc" "$scratch/strokes.txt"
normal=$scratch/pressure_normal.png
"$build/pnixtool/pnixtool" export "$doc" "$normal" --channel normal

canvas_only_settings

mkdir -p "$(dirname "$out")"
shoot() {  # shoot FILE PICTURE
  "$build/shell/ui/pnix" "$1" >"$scratch/pnix.log" 2>&1 &
  local pid=$!
  xdotool search --sync --onlyvisible --name 'PNix' >/dev/null
  sleep 2
  import -window root "$2"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "picture in $2"
}
shoot "$doc" "$out"
shoot "$normal" "${out%.png}_normal.png"
