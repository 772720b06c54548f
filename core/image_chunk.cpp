/*
 * Writes and reads the raw image chunk. The stored length counts the 12 bytes of width, height and
 * mask plus the rows. Reading checks that length against both the input left and the layout
 * computed from the header before any allocation.
 */
#include "core/image_chunk.h"

#include <algorithm>

namespace pnix {

bool writeImageChunk(ByteWriter& out, const ChannelImage& image)
{
    if (image.isEmpty())
        return false;
    return out.writeU32(0) && out.writeU32(static_cast<uint32_t>(image.byteCount()) + 12)
        && out.writeI32(image.width()) && out.writeI32(image.height()) && out.writeI32(image.mask())
        && out.write(image.bits(), static_cast<uint64_t>(image.byteCount()));
}

bool readImageChunk(ByteReader& in, ChannelImage& image)
{
    image.release();
    uint32_t kind = 0, length = 0;
    if (!in.readU32(kind) || !in.readU32(length))
        return false;
    if (kind != 0) {
        in.skip(length);
        return false;
    }
    int32_t width = 0, height = 0, mask = 0;
    // The right side is what is left after the 12 header bytes, never below zero: with 100 bytes
    // left, a length over 100 fails.
    if (length < 12 || length - 12 > in.remaining() - std::min<uint64_t>(in.remaining(), 12)
        || !in.readI32(width) || !in.readI32(height) || !in.readI32(mask))
        return false;
    ChannelLayout layout = ChannelLayout::compute(width, height, mask);
    if (!layout.fits || uint64_t(length) - 12 != uint64_t(layout.byteCount))
        return false;
    if (!image.allocate(width, height, mask))
        return false;
    if (!in.read(image.mutableBits(), static_cast<uint64_t>(layout.byteCount))) {
        image.release();
        return false;
    }
    return true;
}

} // namespace pnix
