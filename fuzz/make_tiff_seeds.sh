#!/bin/sh
# Writes small seed files for fuzz_tiff into OUT/fuzz_tiff/ with pnixtool, ImageMagick and
# libtiff's tiffcp, so that no binary seeds live in the repository: our own five-sample files,
# their copies in both byte orders with LZW, Deflate and PackBits, palette, bilevel, grey and
# 16-bit files, and a modified-Huffman file written here.
#   fuzz/make_tiff_seeds.sh OUT [PNIXTOOL]   (PNIXTOOL defaults to build/dev/pnixtool/pnixtool)
set -eu
out=${1:?usage: make_tiff_seeds.sh OUT [PNIXTOOL]}
tool=${2:-build/dev/pnixtool/pnixtool}
t="$out/fuzz_tiff"
mkdir -p "$t"
src="$t/source.png"
convert -size 5x3 gradient:red-blue -alpha set -fill '#10e02080' -draw 'point 2,1' -depth 8 "$src"

"$tool" convert "$src" "$t/ours.tif"
tiffcp -B -c lzw:2 "$t/ours.tif" "$t/lzw_be.tif"
tiffcp -c zip:2 -r 1 "$t/ours.tif" "$t/zip_strips.tif"
tiffcp -c packbits "$t/ours.tif" "$t/packbits.tif"
convert -size 9x5 gradient:red-blue -colors 12 -type Palette -compress None "$t/palette4.tif"
convert -size 20x6 gradient:white-black -colorspace Gray -depth 1 -compress None "$t/bilevel.tif"
convert "$src" -colorspace Gray -alpha off -depth 8 -compress None "$t/grey.tif"
convert "$src" -type TrueColorAlpha -depth 16 -compress None -define tiff:endian=msb "$t/rgba16_be.tif"

# Modified Huffman (compression 2), 10 x 8, white-is-zero: rows of white and black runs, each
# starting at a byte boundary; one row of 64 is clipped to the width.
python3 - "$t/huffman.tif" <<'PY'
import struct, sys
rows = [["1000", "11", "1100"], ["00110101", "0000100"], ["0111", "000101"], ["11011", "00110101"]] * 2
strip = b''
for row in rows:
    bits = ''.join(row)
    bits += '0' * (-len(bits) % 8)
    strip += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
entries = [(256, 4, 10), (257, 4, 8), (258, 3, 1), (259, 3, 2), (262, 3, 0), (273, 4, 0), (277, 3, 1),
           (278, 4, 8), (279, 4, len(strip))]
data_at = 8 + 2 + 12 * len(entries) + 4
out = b'II' + struct.pack('<HIH', 42, 8, len(entries))
for tag, kind, value in entries:
    value = data_at if tag == 273 else value
    out += struct.pack('<HHIHH' if kind == 3 else '<HHII', tag, kind, 1, *((value, 0) if kind == 3 else (value,)))
open(sys.argv[1], 'wb').write(out + struct.pack('<I', 0) + strip)
PY
rm -f "$src"
