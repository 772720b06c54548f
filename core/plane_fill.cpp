// Fills, copies and queries on one plane. The target view is already private (describeMutable
// made the copy on write), so nothing here allocates.
#include "core/plane_fill.h"

#include "core/channel_image.h"
#include "core/plane_ops.h"

#include <algorithm>
#include <cstring>

namespace pnix {

// The first row is built pixel by pixel; the others are copies of it.
bool fill(
    PlaneView plane, std::optional<Rect> rect, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4)
{
    if (plane.isEmpty() || plane.bytesPerPixel == 0)
        return false;
    const Rect r = clippedTo(plane.bounds(), rect);
    if (r.isEmpty())
        return true;
    const int bpp = plane.bytesPerPixel;
    const int64_t stride = plane.stride;
    // Only the first bytesPerPixel values are used, so a 3-byte plane ignores c3 and c4.
    const uint8_t value[5] = { c0, c1, c2, c3, c4 };
    const size_t rowBytes = size_t(r.width()) * bpp;
    uint8_t* first = plane.pixel(r.left, r.top);
    // One-byte pixels take c0 alone, and each row becomes a single memset.
    if (bpp == 1) {
        uint8_t* row = first;
        for (int y = r.top; y < r.bottom; ++y, row += stride)
            std::memset(row, c0, rowBytes);
        return true;
    }
    // For 4 pixels of a 3-byte plane filled with 10, 20, 30, the first row gets those three bytes
    // four times over, 12 bytes in all.
    uint8_t* p = first;
    for (int x = r.left; x < r.right; ++x, p += bpp) {
        for (int k = 0; k < bpp; ++k)
            p[k] = value[k];
    }
    // Every later row is copied from the finished first row, one stride further down each time.
    uint8_t* row = first + stride;
    for (int y = r.top + 1; y < r.bottom; ++y, row += stride)
        std::memcpy(row, first, rowBytes);
    return true;
}

bool clear(PlaneView plane, std::optional<Rect> rect)
{
    // A plane for which hasChannels(MASK_BGRA) holds clears to 255 in its first three bytes and 0
    // after them; every other plane clears to 0.
    const uint8_t c = plane.hasChannels(MASK_BGRA) ? 255 : 0;
    return fill(plane, rect, c, c, c, 0, 0);
}

// One memmove per row; rows are walked bottom up when the target lies below the source in the
// same pixels, so that each row is read before it is overwritten.
bool blit(PlaneView target, ConstPlaneView source, int x, int y, std::optional<Rect> sourceRect)
{
    if (source.isEmpty() || target.isEmpty() || source.mask != target.mask)
        return false;
    const Rect given = sourceRect ? *sourceRect : source.bounds();
    const Rect sr = source.bounds().intersected(given);
    if (sr.isEmpty())
        return true;
    // Destination of the clipped rectangle, clipped to the target, in 64 bits.
    const int64_t offX = int64_t(x) - given.left;
    // Both offsets come from the unclipped rectangle, so a source clipped on the left moves the
    // destination with it: given.left -5 and x 0 put source column 0 at target column 5.
    const int64_t offY = int64_t(y) - given.top;
    const int64_t left = std::max<int64_t>(sr.left + offX, 0);
    const int64_t top = std::max<int64_t>(sr.top + offY, 0);
    const int64_t right = std::min<int64_t>(sr.right + offX, target.width);
    const int64_t bottom = std::min<int64_t>(sr.bottom + offY, target.height);
    if (left >= right || top >= bottom)
        return true;
    const int bpp = target.bytesPerPixel;
    const size_t rowBytes = size_t(right - left) * bpp;
    // Clipping to the target moves the source start by the same amount, since left - offX and top
    // - offY map back into the source.
    const uint8_t* s = source.pixel(int(left - offX), int(top - offY));
    uint8_t* d = target.data + top * target.stride + left * bpp;
    const int64_t rows = bottom - top;
    // The test on d only chooses the row order; memmove still covers overlap inside one row, such
    // as a shift right by a few pixels.
    if (d > s && d < s + rows * int64_t(source.stride)) {
        s += (rows - 1) * int64_t(source.stride);
        d += (rows - 1) * int64_t(target.stride);
        for (int64_t i = 0; i < rows; ++i, s -= source.stride, d -= target.stride)
            std::memmove(d, s, rowBytes);
    } else {
        for (int64_t i = 0; i < rows; ++i, s += source.stride, d += target.stride)
            std::memmove(d, s, rowBytes);
    }
    return true;
}

bool invert(PlaneView plane)
{
    if (plane.isEmpty())
        return false;
    uint8_t* d = plane.data;
    // Only the pixel bytes of each row are inverted; any padding after them is left alone.
    const size_t rowBytes = size_t(plane.width) * plane.bytesPerPixel;
    for (int y = 0; y < plane.height; ++y, d += plane.stride) {
        for (size_t i = 0; i < rowBytes; ++i)
            d[i] = static_cast<uint8_t>(255 - d[i]);
    }
    return true;
}

bool invertRect(PlaneView plane, Rect rect)
{
    // The loop below treats each pixel as one byte, so only planes whose mask is MASK_GREY are
    // accepted.
    if (!plane.maskIs(MASK_GREY))
        return false;
    const Rect r = plane.bounds().intersected(rect);
    if (r.isEmpty())
        return true;
    uint8_t* d = plane.pixel(r.left, r.top);
    const int w = r.width();
    for (int y = r.top; y < r.bottom; ++y, d += plane.stride) {
        for (int x = 0; x < w; ++x)
            d[x] = static_cast<uint8_t>(255 - d[x]);
    }
    return true;
}

// Each pixel reads only its own mask byte, so the mask may be the plane itself.
bool applyMask(PlaneView plane, ConstPlaneView mask)
{
    if (!plane.maskIs(MASK_BGR) && !plane.maskIs(MASK_GREY))
        return false;
    if (mask.isEmpty())
        return true;
    if (!mask.maskIs(MASK_GREY) || mask.width != plane.width || mask.height != plane.height)
        return false;
    const bool colour = plane.mask == MASK_BGR;
    const int w = plane.width;
    uint8_t* d = plane.data;
    const uint8_t* s = mask.data;
    // The pointers step over pixels inside a row and then over each plane's padding() bytes, which
    // may differ between the two planes.
    const int64_t sPad = mask.padding();
    const int64_t dPad = plane.padding();
    for (int y = 0; y < plane.height; ++y, s += sPad, d += dPad) {
        if (colour) {
            for (int x = 0; x < w; ++x, ++s, d += 3) {
                d[0] = overWhite(d[0], *s);
                d[1] = overWhite(d[1], *s);
                d[2] = overWhite(d[2], *s);
            }
        } else {
            for (int x = 0; x < w; ++x, ++s, ++d)
                *d = overBlack(*d, *s);
        }
    }
    return true;
}

// Each pixel reads only its own source byte, so the source may be the target itself.
bool copyByte(PlaneView target, int targetPos, ConstPlaneView source, int sourcePos)
{
    if (source.isEmpty() || target.isEmpty() || source.width != target.width
        || source.height != target.height)
        return false;
    // Byte positions outside either pixel fail, so targetPos 3 on a 3-byte plane is refused.
    if (targetPos < 0 || targetPos >= target.bytesPerPixel || sourcePos < 0
        || sourcePos >= source.bytesPerPixel)
        return false;
    // Each pointer starts at its chosen byte and steps by its own pixel size, so byte 3 of a
    // 4-byte source can go into byte 0 of a one-byte target.
    uint8_t* d = target.data + targetPos;
    const uint8_t* s = source.data + sourcePos;
    const int dbpp = target.bytesPerPixel, sbpp = source.bytesPerPixel;
    const int64_t dPad = target.padding(), sPad = source.padding();
    for (int y = 0; y < target.height; ++y, d += dPad, s += sPad) {
        for (int x = 0; x < target.width; ++x, d += dbpp, s += sbpp)
            *d = *s;
    }
    return true;
}

int32_t pixelColour(ConstPlaneView plane, int x, int y)
{
    if (!plane.hasChannels(MASK_BGR) || !plane.bounds().contains(x, y))
        return -1;
    const uint8_t* p = plane.pixel(x, y);
    // The first byte lands in bits 16 to 23, the second in 8 to 15 and the third in 0 to 7: bytes
    // 1, 2, 3 give 66051.
    return (int32_t(p[0]) << 16) + (int32_t(p[1]) << 8) + p[2];
}

Rect centreIn(ConstPlaneView plane, Rect rect)
{
    if (plane.isEmpty())
        return Rect {};
    // Centres are summed in 64 bits so left plus right cannot overflow; a rectangle from 0 to 100
    // and a plane 30 wide give left 50 - 15 = 35 and right 65.
    const int left = int((int64_t(rect.left) + rect.right) / 2 - plane.width / 2);
    const int top = int((int64_t(rect.top) + rect.bottom) / 2 - plane.height / 2);
    return { left, top, left + plane.width, top + plane.height };
}

} // namespace pnix
