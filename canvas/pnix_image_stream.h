#pragma once
// The "PNix Image" clipboard stream: a copied picture, its selection values and where it was
// copied from, as another PNix reads them. All integers are 32-bit little-endian:
//
//   width, height, channel mask, picture byte count, picture rows (as stored, rows padded to 4
//   bytes), mask byte count, mask rows (a MASK_GREY image of the same size), x, y.
//
// The stream may come from another program, so the reader trusts none of it: every size is
// checked in 64 bits against the bytes present before anything is allocated.
#include "core/channel_image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pnix {

// The MIME type under which the stream is offered and looked for.
inline constexpr const char* kPnixImageMime = "application/x-pnix-image";

struct PnixImageData {
    ChannelImage picture;
    ChannelImage mask; // MASK_GREY, the picture's size
    int32_t x = 0; // left and top of the copied rectangle in the source image
    int32_t y = 0;
};

// Picture masks a stream may carry: 7, 8, 15, 23, 24 and 31.
bool pnixImageMaskAccepted(int mask);

// Appends the stream to `out`. False (nothing appended) for an empty picture, a mask of another
// size or layout than MASK_GREY, or a picture mask the reader would refuse.
bool writePnixImage(
    const ChannelImage& picture, const ChannelImage& mask, int32_t x, int32_t y, std::vector<uint8_t>& out);

// Reads a stream. Refused, with `out` untouched: a non-positive or too large size, a mask other
// than the accepted ones, byte counts other than the layouts' or beyond the bytes present, and
// a stream cut short. Bytes after the position are ignored. The position is taken as stored;
// placing it is fitPastePosition's.
bool readPnixImage(std::span<const uint8_t> bytes, PnixImageData& out);

// Where a pasted piece of `extent` pixels goes along one axis of an image of `limit` pixels: at
// `position` when it fits there, else at 0 (negative positions included).
int32_t fitPastePosition(int64_t position, int64_t extent, int64_t limit);

} // namespace pnix
