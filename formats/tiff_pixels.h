#pragma once
// The byte order of 8-bit chunky TIFF samples against our pixels, shared by the TIFF reader and
// writer. Files hold red, green, blue, then opacity before height; our pixels hold blue, green,
// red, then height before opacity. One exchange turns either order into the other: red and blue
// change places, and with five bytes the last two as well.
#include <cstdint>

namespace pnix {

// Exchanges the order of `count` pixels of `bytesPerPixel` bytes (3, 4 or 5) from src into dst;
// the two do not overlap. Byte i of a target pixel is byte fileOrderSource(i) of the source pixel.
void exchangeFileOrder(const uint8_t* src, uint8_t* dst, int64_t count, int bytesPerPixel);

// Widens `count` pixels of our order with the mask MASK_BGR, MASK_BGRH or MASK_BGRA into the five
// file-order samples of a document's pixel (red, green, blue, opacity, height), opacity 255 and
// height 0 where the source has none: expandToFull followed by exchangeFileOrder, in one pass.
// Another mask writes nothing and gives false.
bool widenToFileOrder(const uint8_t* src, uint8_t* dst, int64_t count, int sourceMask);

// The source byte of target byte i under the exchange (for 3, 4 or 5 bytes a pixel).
constexpr int fileOrderSource(int i, int bytesPerPixel)
{
    return i < 3 ? 2 - i : bytesPerPixel == 5 ? 7 - i : i;
}

} // namespace pnix
