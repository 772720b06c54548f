#!/usr/bin/env bash
# Starts PNix under a virtual X display with a shaded relief, reads a selection from a grey
# picture through 読み込み → 選択範囲 (a feathered ellipse and a hard rectangle, black on white as
# PasteSelectMode reads it) and saves a picture of the screen with both marching outlines; then
# copies the selected part, pastes it back as a floating picture, mirrors that left to right
# (浮き画像 → 反転 → 左右反転) and saves a second picture, OUTPUT_floating.png, of it in its stencil:
#   scripts/screenshot_selection.sh [OUTPUT.png]   (default: build/dev/screenshots/selection.png)
#   PNIX_BUILD_DIR=build/release scripts/screenshot_selection.sh
# Needs xvfb, xdotool, imagemagick and fonts-noto-cjk (scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots/selection.png}")

source scripts/screenshot_lib.sh
start_in_xvfb "$@"
warn_without_japanese_font

# The document: a warm white 640 x 400 with a raised plateau and two raised strokes.
doc=$scratch/relief.pnx
convert -size 640x400 xc:'#ece4d4' "$scratch/base.png"
cat >"$scratch/relief.txt" <<EOF
tool Paint
colour #C8D0D8
height 140
shape 7
drag 40,60 600,340
colour #2020D0
height 255
shape 0
drag 60,40 160,110 260,60 360,130 460,70 580,120
colour #904010
height 0
drag 80,300 200,230 320,320 440,240 560,310
EOF
"$build/pnixtool/pnixtool" paint "$scratch/base.png" "$doc" "$scratch/relief.txt"

# The selection as PasteSelectMode reads it: black is selected.
selection=$scratch/selection.png
convert -size 640x400 xc:white -fill black -draw "ellipse 200,200 130,110 0,360" -blur 0x14 \
  -draw "rectangle 400,90 570,300" "$selection"

canvas_only_settings

"$build/shell/ui/pnix" "$doc" >"$scratch/pnix.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$scratch"' EXIT
wid=$(xdotool search --sync --onlyvisible --name 'PNix' | head -1)
sleep 1
xdotool windowfocus --sync "$wid" 2>/dev/null || true
# ﾌｧｲﾙ → 読み込み → 選択範囲..., then the file's name in the dialog.
xdotool key --window "$wid" alt+f
sleep 0.5
xdotool key r
sleep 0.5
xdotool key s
sleep 1.5
xdotool type --delay 20 "$selection"
xdotool key Return
sleep 1.5
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window root "$out"
echo "picture in $out"

# Copy, paste (it floats where it was copied from) and mirror the floating picture.
xdotool key --window "$wid" ctrl+c
sleep 0.5
xdotool key --window "$wid" ctrl+v
sleep 1
# The menu opens by a click on its title (Alt+U does not reach the menu bar here); then 反転 → 左右反転.
xdotool mousemove 203 11 click 1
sleep 0.5
xdotool key e
sleep 0.5
xdotool key h
sleep 1.5
floating=${out%.png}_floating.png
import -window root "$floating"
echo "picture in $floating"
