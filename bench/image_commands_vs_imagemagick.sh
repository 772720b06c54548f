#!/usr/bin/env bash
# Times, in one run on this machine, PNix's image commands on a 4096 x 4096 five-channel image
# (image_commands_bench: the menu command's engine function with its history entry) against
# ImageMagick's convert on a 4096 x 4096 RGBA image kept as MPC in memory-backed /dev/shm, written
# to null:. The two sides alternate, five runs each; the median is reported.
#   usage: bench/image_commands_vs_imagemagick.sh [BUILD_DIR]   (a Release build with -DPNIX_BENCH=ON)
set -euo pipefail
build=${1:-build/bench}
tool=$build/bench/image_commands_bench
convert=$(command -v convert-im6.q16 || command -v convert || true)
[[ -n $convert ]] || { echo "ImageMagick's convert is needed (apt-get install imagemagick)"; exit 1; }
[[ -x $tool ]] || { echo "build $tool first"; exit 1; }
work=$(mktemp -d -p "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
"$convert" -size 4096x4096 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel "$work/in.mpc"

seconds() {  # wall time of the command in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
pnix() {  # one timed iteration of a PNix benchmark, in seconds
  # A minimum time of 0 runs the one iteration; the row is "NAME/real_time" with milliseconds.
  "$tool" --benchmark_filter="^$1/" --benchmark_min_time=0 --benchmark_format=csv 2>/dev/null \
    | awk -F, -v name="\"$1/real_time\"" '$1 == name { print $3 / 1000 }'
}
median() { sort -g | sed -n 3p; }

compare() {  # name, PNix benchmark, goal (times as fast, or "≤ N s"), ImageMagick arguments
  local name=$1 bm=$2 goal=$3
  shift 3
  local ours=() theirs=()
  for _ in 1 2 3 4 5; do
    ours+=("$(pnix "$bm")")
    theirs+=("$(seconds "$convert" "$work/in.mpc" "$@" null:)")
  done
  local o t
  o=$(printf '%s\n' "${ours[@]}" | median)
  t=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-24s PNix %7.3f s   ImageMagick %7.3f s   %5.1f x   (goal %s)\n' "$name" "$o" "$t" \
    "$(echo "$t / $o" | bc -l)" "$goal"
}

compare "flip left-right" BM_FlipLeftRight "≥ 5 x" -flop
compare "flip up-down" BM_FlipUpDown "≥ 5 x" -flip
compare "turn 180" BM_Turn180 "≥ 5 x" -rotate 180
compare "half shift across" BM_HalfShiftAcross "≥ 5 x" -roll +2048+0
compare "half shift down" BM_HalfShiftDown "≥ 5 x" -roll +0+2048
compare "extend 100 a side" BM_Extend100 "≤ 0.5 s" -gravity center -background none -extent 4296x4296
compare "crop middle 2048" BM_CropMiddle "≤ 1 s" -crop 2048x2048+1024+1024 +repage
