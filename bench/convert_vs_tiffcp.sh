#!/usr/bin/env bash
# Times, in one run on this machine, whole-process file conversions by `pnixtool convert` against
# the usual tools doing the same job: a 4096 x 4096 RGBA TIFF, uncompressed, against `tiffcp`; the
# same picture LZW-compressed, written uncompressed, against `tiffcp -c none`; and a PNG read and
# written back against ImageMagick's convert. PNix writes its document's five channels (the TIFF
# gains a height sample), as opening and saving the file in the program does. Files live in
# memory-backed /dev/shm where there is one, so that the disk times neither side. The two sides
# alternate, five runs each, and the median is reported.
#   usage: bench/convert_vs_tiffcp.sh [BUILD_DIR]   (a Release build; BUILD_DIR/pnixtool/pnixtool)
set -euo pipefail
build=${1:-build/bench}
tool=$build/pnixtool/pnixtool
magick=convert-im6.q16 # `convert` may be a wrapper that adds its own start-up
for needed in tiffcp tiffinfo "$magick"; do
    command -v "$needed" >/dev/null || { echo "$needed is needed (scripts/deps.sh installs it)"; exit 1; }
done
[[ -x $tool ]] || { echo "build $tool first"; exit 1; }
work=$(mktemp -d -p "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT

# A picture with detail everywhere (compressors get no free ride) and an opacity ramp.
"$magick" -size 4096x4096 -seed 26 plasma:fractal -blur 0x2 \
    \( -size 4096x4096 gradient: \) -alpha off -compose CopyOpacity -composite \
    -depth 8 -define tiff:alpha=unassociated -compress none "$work/plain.tif"
tiffcp -c lzw "$work/plain.tif" "$work/lzw.tif"
"$magick" "$work/plain.tif" "$work/in.png"

seconds() {  # wall time of the command in seconds; its last argument is the file it writes
    local start end
    rm -f "${@: -1}" # every run writes a new file
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { sort -g | sed -n 3p; }

compare() {  # name, goal (times as fast), input, output extension, the other tool's command without its files
    local name=$1 goal=$2 in=$3 ext=$4
    shift 4
    local ours=() theirs=()
    for _ in 1 2 3 4 5; do
        ours+=("$(seconds "$tool" convert "$in" "$work/ours.$ext")")
        theirs+=("$(seconds "$@" "$in" "$work/theirs.$ext")")
    done
    local o t
    o=$(printf '%s\n' "${ours[@]}" | median)
    t=$(printf '%s\n' "${theirs[@]}" | median)
    printf '%-28s PNix %6.3f s   %-16s %6.3f s   %5.2f x   (goal ≥ %s x)\n' "$name" "$o" "$1" "$t" \
        "$(echo "$t / $o" | bc -l)" "$goal"
}

echo "inputs: $(du -k "$work/plain.tif" | cut -f1) KB TIFF, $(du -k "$work/lzw.tif" | cut -f1) KB LZW TIFF, $(du -k "$work/in.png" | cut -f1) KB PNG"
compare "TIFF uncompressed" 1.0 "$work/plain.tif" tif tiffcp
compare "TIFF LZW to uncompressed" 1.0 "$work/lzw.tif" tif tiffcp -c none
compare "PNG read and write" 2.0 "$work/in.png" png "$magick"

# What PNix wrote must be what the other tools read.
tiffinfo "$work/ours.tif" 2>&1 | grep -q "Image Width: 4096 Image Length: 4096" \
    || { echo "PNix's TIFF is not readable"; exit 1; }
[[ $("$magick" "$work/ours.png" -format '%w x %h' info:) == "4096 x 4096" ]] \
    || { echo "PNix's PNG is not readable"; exit 1; }
