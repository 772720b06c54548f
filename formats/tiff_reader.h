#pragma once
// TIFF import: the first image of a file read whole into memory. Both byte orders; strips that
// are uncompressed, PackBits, modified Huffman (CCITT 1D), LZW or Deflate (with the horizontal
// predictor); 1, 4, 8 or 16 bits per sample; white-is-zero, black-is-zero, RGB and palette.
// Grey, bilevel and palette pictures become three equal or mapped colour channels; extra
// samples become height and opacity, so files of encodeTiff come back with all their channels.
#include "core/channel_image.h"
#include "core/image_files.h"
#include "formats/row_bands.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace pnix {

// Decodes `file` into an image of mask 7, 15, 23 or 31. On failure shows the reader's message
// (with `name` in place of its "%s") and leaves `out` as it was. Strips that could not hold the
// picture's rows even at their compression's best ratio make the file damaged (kTiffCorrupt)
// before the picture is allocated. A damaged compressed strip is reported once (kTiffCorrupt);
// its rows stay 0 and the other strips are still read, but a file where no strip gives a row is
// refused. Pixels that no strip supplies are 0, never undefined.
bool decodeTiff(std::span<const uint8_t> file, ChannelImage& out, std::string_view name = {});

// The picture decodeTiff would give, handed to `sink` in bands of a few megabytes without the
// picture or the strips being held whole; strips are decoded on the helper threads and the sink is
// called on a thread of its own, one band at a time. Shows no message: a file that decodeTiff
// would refuse or warn about (a damaged strip), or whose strips are too large to stream, gives
// NotStreamed, possibly after some bands.
StreamResult streamTiff(std::span<const uint8_t> file, RowBandSink& sink);

// Width and height from the first directory alone, without decoding or messages; false when the
// header, the directory or either entry cannot be read. Lets callers bound work before decoding.
bool readTiffSize(std::span<const uint8_t> file, int64_t& width, int64_t& height);

// The codec for ".tif" and ".tiff": decodeTiff and encodeTiff (tiff_writer.h).
ImageCodec tiffCodec();

} // namespace pnix
