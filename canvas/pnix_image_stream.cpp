/*
 * Turns a picture, a grey selection image of the same size and a source position into the
 * clipboard stream's bytes, and parses such bytes back. The writer checks its inputs before
 * appending anything. It then emits the header fields, the picture rows, the mask count, the mask
 * rows and the position, four bytes at a time through storeLE32. The reader recomputes every
 * expected byte count from the header's size with ChannelLayout and checks that the bytes are
 * present. Only then does it allocate, filling a local PnixImageData that is moved into `out` at
 * the end, so any refusal leaves `out` as it was.
 */
#include "canvas/pnix_image_stream.h"

#include "core/byte_io.h"

#include <cstring>

namespace pnix {

namespace {

constexpr uint64_t kHeaderBytes = 16; // width, height, mask, picture byte count
constexpr uint64_t kTrailerBytes = 12; // mask byte count, x, y (after the picture)

// Encodes through a four-byte local buffer so the stored byte order comes from storeLE32 alone.
void appendLE32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    storeLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Copies byteCount bytes straight from the buffer, row padding included, which is why the reader
// can memcpy them back unchanged.
void appendRows(std::vector<uint8_t>& out, const ChannelImage& image)
{
    out.insert(out.end(), image.bits(), image.bits() + image.byteCount());
}

} // namespace

bool pnixImageMaskAccepted(int mask)
{
    return mask == MASK_BGR || mask == MASK_GREY || mask == MASK_BGRH || mask == MASK_BGRA
        || mask == MASK_GREYA || mask == MASK_FULL;
}

bool writePnixImage(
    const ChannelImage& picture, const ChannelImage& mask, int32_t x, int32_t y, std::vector<uint8_t>& out)
{
    // These are the same conditions the reader refuses, and they are checked before any append, so
    // false leaves `out` unchanged.
    if (picture.isEmpty() || !pnixImageMaskAccepted(picture.mask()) || !mask.maskIs(MASK_GREY)
        || mask.width() != picture.width() || mask.height() != picture.height())
        return false;
    // For a 3 x 2 MASK_FULL picture this is 16 + 12 + 32 + 8 = 68 bytes.
    out.reserve(
        out.size() + kHeaderBytes + kTrailerBytes + size_t(picture.byteCount()) + size_t(mask.byteCount()));
    appendLE32(out, uint32_t(picture.width()));
    appendLE32(out, uint32_t(picture.height()));
    appendLE32(out, uint32_t(picture.mask()));
    appendLE32(out, uint32_t(picture.byteCount()));
    appendRows(out, picture);
    appendLE32(out, uint32_t(mask.byteCount()));
    appendRows(out, mask);
    // Negative positions go out as their two's-complement bits, and the reader's int32_t cast
    // restores them, so -7 round-trips.
    appendLE32(out, uint32_t(x));
    appendLE32(out, uint32_t(y));
    return true;
}

bool readPnixImage(std::span<const uint8_t> bytes, PnixImageData& out)
{
    if (bytes.size() < kHeaderBytes)
        return false;
    const uint8_t* p = bytes.data();
    // The size is read as signed and widened, so 0xFFFFFFFE arrives at the layout check as -2
    // rather than as a huge unsigned size.
    const int64_t width = int32_t(loadLE32(p));
    const int64_t height = int32_t(loadLE32(p + 4));
    const int mask = int(int32_t(loadLE32(p + 8)));
    const uint64_t pictureCount = loadLE32(p + 12);
    if (!pnixImageMaskAccepted(mask))
        return false;
    const ChannelLayout pictureLayout = ChannelLayout::compute(width, height, mask);
    const ChannelLayout maskLayout = ChannelLayout::compute(width, height, MASK_GREY);
    // The stored picture count must equal the layout's exactly: for a 32-byte picture, 31 and 33
    // are both refused.
    if (!pictureLayout.fits || !maskLayout.fits || pictureCount != uint64_t(pictureLayout.byteCount))
        return false;
    // Everything up to the position must be there before anything is allocated; all sizes here
    // are below 2^31, so the sum cannot wrap.
    const uint64_t maskCount = uint64_t(maskLayout.byteCount);
    // With the 3 x 2 MASK_FULL example this needs 16 + 32 + 12 + 8 = 68 bytes, and 67 is refused.
    if (bytes.size() < kHeaderBytes + pictureCount + kTrailerBytes + maskCount)
        return false;
    const uint8_t* q = p + kHeaderBytes + pictureCount;
    // The mask count is fully determined by the size, so anything other than the layout's count is
    // refused.
    if (loadLE32(q) != maskCount)
        return false;
    const uint8_t* maskRows = q + 4;
    const uint8_t* position = maskRows + maskCount;

    // Filled locally, so a failed allocate also leaves the caller's `out` untouched.
    PnixImageData read;
    if (!read.picture.allocate(int(width), int(height), mask)
        || !read.mask.allocate(int(width), int(height), MASK_GREY))
        return false;
    std::memcpy(read.picture.mutableBits(), p + kHeaderBytes, size_t(pictureCount));
    std::memcpy(read.mask.mutableBits(), maskRows, size_t(maskCount));
    read.x = int32_t(loadLE32(position));
    read.y = int32_t(loadLE32(position + 4));
    out = std::move(read);
    return true;
}

// The sum is taken in 64 bits, so an int32 position near INT32_MAX cannot wrap. With extent 4 and
// limit 10, position 6 ends at 10 and is kept, while 7 ends at 11 and gives 0.
int32_t fitPastePosition(int64_t position, int64_t extent, int64_t limit)
{
    if (position < 0 || position + extent > limit)
        return 0;
    return int32_t(position);
}

} // namespace pnix
