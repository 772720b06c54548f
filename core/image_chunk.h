#pragma once
// The raw image chunk of native documents, pen files and texture lists: kind 0, length, width,
// height, mask, then the rows as stored (padding included).
#include "core/byte_io.h"
#include "core/channel_image.h"

namespace pnix {

// Fails on an empty image.
bool writeImageChunk(ByteWriter& out, const ChannelImage& image);
// The stored length must equal 12 + the computed byte count and fit in what is left of the
// input; a chunk of another kind is skipped. On failure the image is empty.
bool readImageChunk(ByteReader& in, ChannelImage& image);

} // namespace pnix
