#!/usr/bin/env bash
# Starts PNix under a virtual X display as a new user would (empty settings, scratch home),
# paints a few strokes with the pointer, each with another height mode, and saves a picture of
# the screen:
#   scripts/screenshot_app.sh [OUTPUT.png]      (default: build/dev/screenshots/pnix.png)
#   PNIX_BUILD_DIR=build/release scripts/screenshot_app.sh   (the program scripts/run.sh built)
#   PNIX_SHOT_ZOOM=fit|0.25|4|... scripts/screenshot_app.sh  (the picture at that zoom)
# Each stroke is one session: its tool options are written to the settings file before PNix
# starts (with the tool windows hidden), the stroke is dragged with xdotool, Ctrl+S saves the
# document in place, and the last session only shows it, with the tool windows.
# Needs xvfb, xdotool, imagemagick and fonts-noto-cjk (scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PNIX_BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-$build/screenshots/pnix.png}")

source scripts/screenshot_lib.sh
start_in_xvfb "$@"

pnix=$build/shell/ui/pnix
doc=$scratch/strokes.pnx
# The document: a 640 x 400 warm white, opaque, flat (height 0).
convert -size 640x400 xc:'#ece4d4' "$scratch/base.png"
"$build/pnixtool/pnixtool" convert "$scratch/base.png" "$doc"

# settings SHAPE HEIGHT_MODE DRAWING_HEIGHT COLOUR(0xBBGGRR) [TOOL_WINDOWS]
# Without TOOL_WINDOWS the tool windows stay hidden, so that no drag lands on one.
settings() {
  local pages=""
  if [[ -z ${5:-} ]]; then
    pages="[PageMan]"
    for i in 0 1 2 3 4 5 6 7 8 9 10; do pages+=$'\n'"Visible$i=dword:0"; done
  fi
  cat >"$XDG_CONFIG_HOME/ZOFIR/pnix.conf" <<EOF
[Settings]
RegVersion="4"
CenterViewMode=dword:1
[MainFrame]
Maximized=dword:0
Left=dword:0
Top=dword:0
Right=dword:1024
Bottom=dword:768
[Option\\Paint]
Shape=dword:$1
BumpCalc=dword:$2
Bump=dword:$3
ForeColor=dword:$(($4))
ForeOrBack=dword:1
$pages
EOF
}

pid=
start() {
  "$pnix" "$doc" >"$scratch/pnix.log" 2>&1 &
  pid=$!
  wid=$(xdotool search --sync --onlyvisible --name 'PNix' | head -1)
  sleep 1
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The image is centred in the canvas: its centre lies near the window's centre (the menu and
  # tool bars above and the status bar below shift it down a little).
  cx=$((X + WIDTH / 2))
  cy=$((Y + HEIGHT / 2 + 20))
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
# drag DX,DY DX,DY ...: a pointer drag through points relative to the image centre, in small
# steps as a hand would move.
drag() {
  local first=1 px py
  for point in "$@"; do
    local x=$((cx + ${point%,*})) y=$((cy + ${point#*,}))
    if [[ $first == 1 ]]; then
      xdotool mousemove "$x" "$y" mousedown 1
      first=0
    else
      for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((px + (x - px) * step / 8)) $((py + (y - py) * step / 8))
        sleep 0.01
      done
    fi
    px=$x
    py=$y
  done
  xdotool mouseup 1
  sleep 0.5
}
stroke() {  # SHAPE HEIGHT_MODE DRAWING_HEIGHT COLOUR POINTS...
  settings "$1" "$2" "$3" "$4"
  shift 4
  start
  drag "$@"
  xdotool key ctrl+s
  sleep 1
  stop
}

# A plateau of height 140 (rectangle fill), then strokes: raised (normal mode, height 255),
# carved into the plateau (normal, height 0), added (mode add) and subtracted (mode subtract).
stroke 7 0 140 0xC8D0D8 -290,10 290,180
stroke 0 0 255 0x2020D0 -280,-120 -200,-170 -100,-90 0,-150 100,-90 200,-160 280,-110
stroke 0 0 0 0x904010 -270,120 -150,60 -40,150 80,70 200,150 270,90
stroke 0 6 90 0x30A040 -250,-40 -120,-60 0,-20 120,-60 250,-30
stroke 0 7 110 0x2080E0 -60,40 -30,170 30,40 60,170

settings 0 0 255 0x2020D0 with-tool-windows
PNIX_ZOOM=${PNIX_SHOT_ZOOM:-} start
sleep 1
mkdir -p "$(dirname "$out")"
import -window root "$out"
stop
echo "picture in $out"
