#!/usr/bin/env bash
# Times, in one run on this machine, PNix's shading of a 4096 x 4096 height field against
# ImageMagick's `-shade 135x30` of the same field. Both read the field from a PGM and write the
# result (ImageMagick a grey PGM, PNix a 32-bit BMP, its own pixel layout), in memory-backed
# /dev/shm where there is one so that the disk does not time either; the best of five runs of
# each is reported.
#   usage: bench/shade_vs_imagemagick.sh [BUILD_DIR]   (a Release build with -DPNIX_BENCH=ON)
set -euo pipefail
build=${1:-build/bench}
tool=$build/bench/shade_field
command -v convert >/dev/null || { echo "ImageMagick's convert is needed (apt-get install imagemagick)"; exit 1; }
[[ -x $tool ]] || { echo "build $tool first"; exit 1; }
work=$(mktemp -d -p "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
"$tool" --make-field "$work/field.pgm" 4096

best() {  # best wall time in seconds of five runs of the command, whose last argument is its output
  local best=999
  for _ in 1 2 3 4 5; do
    local start end
    rm -f "${@: -1}"  # every run writes a new file, as the first one does
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    best=$(echo "$end - $start" | bc -l | awk -v b="$best" '{print ($1 < b) ? $1 : b}')
  done
  echo "$best"
}

magick=$(best convert "$work/field.pgm" -shade 135x30 "$work/magick.pgm")
ours=$(best "$tool" "$work/field.pgm" "$work/pnix.bmp")
[[ $(identify -format '%w x %h' "$work/pnix.bmp") == "4096 x 4096" ]] || { echo "PNix's picture is not readable"; exit 1; }
echo "ImageMagick -shade 135x30: ${magick} s"
echo "PNix shading:              ${ours} s"
echo "PNix is $(echo "$magick / $ours" | bc -l | xargs printf '%.1f') times as fast"
