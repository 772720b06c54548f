#!/bin/sh
# Writes small seed files for fuzz_bmp, fuzz_png and fuzz_pnx into OUT/<target>/ with ImageMagick
# and pnixtool, so that no binary seeds live in the repository.
#   fuzz/make_format_seeds.sh OUT [PNIXTOOL]   (PNIXTOOL defaults to build/dev/pnixtool/pnixtool)
set -eu
out=${1:?usage: make_format_seeds.sh OUT [PNIXTOOL]}
tool=${2:-build/dev/pnixtool/pnixtool}
mkdir -p "$out/fuzz_bmp" "$out/fuzz_png" "$out/fuzz_pnx"
src="$out/source.png"
convert -size 8x5 gradient:red-blue -fill '#10e020' -draw 'point 2,2' "$src"

b="$out/fuzz_bmp"
convert "$src" BMP3:"$b/rgb24.bmp"
convert "$src" BMP2:"$b/core24.bmp"
convert "$src" BMP:"$b/v5.bmp"
convert "$src" -colors 2 -type palette -compress None BMP3:"$b/pal1.bmp"
convert "$src" -colors 16 -type palette -compress None BMP3:"$b/pal4.bmp"
convert "$src" -colors 40 -type palette -compress None BMP2:"$b/pal8core.bmp"
convert "$src" -colors 40 -type palette -compress RLE BMP3:"$b/rle8.bmp"
convert "$src" -define bmp:subtype=RGB565 BMP:"$b/rgb565.bmp"
convert "$src" -define bmp:subtype=RGB555 BMP:"$b/rgb555.bmp"
convert "$src" -alpha set -channel A -evaluate set 50% BMP:"$b/argb32.bmp"

p="$out/fuzz_png"
for depth in 1 2 4 8 16; do
  convert "$src" -colorspace gray -define png:color-type=0 -define png:bit-depth=$depth "$p/grey$depth.png"
done
convert "$src" -define png:color-type=2 "$p/rgb8.png"
convert "$src" -define png:color-type=2 -define png:bit-depth=16 "$p/rgb16.png"
convert "$src" -colors 4 -define png:color-type=3 -define png:exclude-chunks=bKGD "$p/pal.png"
convert "$src" -alpha set -channel A -evaluate set 50% -define png:color-type=6 "$p/rgba.png"
convert "$src" -colorspace gray -alpha set -channel A -evaluate set 50% -define png:color-type=4 "$p/ga.png"
convert "$src" -transparent '#10e020' PNG8:"$p/trns.png"
convert "$src" -interlace PNG "$p/interlaced.png"

x="$out/fuzz_pnx"
"$tool" convert "$p/rgba.png" "$x/rgba.pnx"
"$tool" convert "$p/grey8.png" "$x/grey.pnx"
# One with paths: the path-record seed put in as a paths chunk after the header.
python3 - "$x/grey.pnx" fuzz/corpus/fuzz_path_block/rectangle.bin "$x/paths.pnx" <<'PY'
import struct, sys
doc, paths = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
open(sys.argv[3], 'wb').write(doc[:8] + struct.pack('<II', 1, len(paths)) + paths + doc[8:])
PY
rm -f "$src"
