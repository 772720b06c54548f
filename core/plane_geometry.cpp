// Mirrors and shifts of one plane: whole rows move with memmove, pixels with swap_ranges.
#include "core/plane_geometry.h"

#include "core/memory_block.h"
#include "core/plane_fill.h"
#include "core/plane_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pnix {

bool mirrorHorizontal(PlaneView plane, std::optional<Rect> rect)
{
    if (plane.isEmpty())
        return false;
    const Rect r = clippedTo(plane.bounds(), rect);
    if (r.isEmpty())
        return true;
    const int bpp = plane.bytesPerPixel;
    // Truncating halves leave the odd middle pixel alone: width 5 gives two swaps, and column left
    // + 2 stays.
    const int half = r.width() / 2;
    uint8_t* row = plane.row(r.top);
    for (int y = r.top; y < r.bottom; ++y, row += plane.stride) {
        uint8_t* a = row + int64_t(r.left) * bpp;
        // b starts on the rectangle's last pixel and walks left while a walks right; stopping at
        // half keeps them from crossing.
        uint8_t* b = row + int64_t(r.right - 1) * bpp;
        for (int j = 0; j < half; ++j, a += bpp, b -= bpp)
            std::swap_ranges(a, a + bpp, b);
    }
    return true;
}

bool mirrorVertical(PlaneView plane, std::optional<Rect> rect)
{
    if (plane.isEmpty())
        return false;
    const Rect r = clippedTo(plane.bounds(), rect);
    if (r.isEmpty())
        return true;
    // Only the rectangle's columns are swapped, so pixels outside it in the same rows keep their
    // place.
    const size_t rowBytes = size_t(r.width()) * plane.bytesPerPixel;
    uint8_t* a = plane.pixel(r.left, r.top);
    uint8_t* b = a + int64_t(r.height() - 1) * plane.stride;
    for (int i = 0; i < r.height() / 2; ++i, a += plane.stride, b -= plane.stride)
        std::swap_ranges(a, a + rowBytes, b);
    return true;
}

// Rows are moved in the order that reads each row before it is overwritten.
bool scroll(PlaneView plane, int dx, int dy)
{
    if (plane.isEmpty())
        return false;
    if (dx == 0 && dy == 0)
        return true;
    const int width = plane.width, height = plane.height;
    const int64_t stride = plane.stride;
    // The magnitudes are taken in 64 bits so that the most negative int does not overflow
    // std::abs.
    const int64_t adx = std::abs(int64_t(dx)), ady = std::abs(int64_t(dy));
    // When nothing of the old content stays visible, the whole plane is cleared and clear's result
    // is returned.
    if (adx >= width || ady >= height)
        return clear(plane);
    uint8_t* data = plane.data;
    const int bpp = plane.bytesPerPixel;
    // Example with width 10, dx = -3, bpp 3: moveBytes 21, fromX 9, toX 0, so pixels 3..9 of a row
    // land on 0..6.
    const size_t moveBytes = size_t(width - adx) * bpp;
    const int64_t fromX = (dx < 0 ? adx : 0) * bpp;
    const int64_t toX = (dx > 0 ? adx : 0) * bpp;
    const int rows = height - int(ady);
    // Moving up (dy < 0) or not at all runs top down, since row y + |dy| lands on y, which has
    // already been read; memmove handles the overlap within one row.
    if (dy > 0) {
        // Bottom up: row y lands on y + dy, which has already been read.
        uint8_t* s = data + int64_t(rows - 1) * stride;
        uint8_t* d = s + int64_t(dy) * stride;
        for (int i = 0; i < rows; ++i, s -= stride, d -= stride)
            std::memmove(d + toX, s + fromX, moveBytes);
    } else {
        uint8_t* s = data + ady * stride;
        uint8_t* d = data;
        for (int i = 0; i < rows; ++i, s += stride, d += stride)
            std::memmove(d + toX, s + fromX, moveBytes);
    }
    // The strips are cleared only after every move. The vertical and horizontal strips share a
    // corner, which is cleared twice.
    if (dy < 0)
        clear(plane, Rect { 0, height + dy, width, height });
    else if (dy > 0)
        clear(plane, Rect { 0, 0, width, dy });
    if (dx < 0)
        clear(plane, Rect { width + dx, 0, width, height });
    else if (dx > 0)
        clear(plane, Rect { 0, 0, dx, height });
    return true;
}

// Each row is rotated with three copies through a temporary of the shorter part; the rows are
// rotated as whole rows the same way. The temporary is obtained before anything is written.
bool rotateWrap(PlaneView plane, int dx, int dy)
{
    if (plane.isEmpty())
        return false;
    if (dx == 0 && dy == 0)
        return true;
    const int width = plane.width, height = plane.height;
    const int64_t stride = plane.stride;
    if (std::abs(int64_t(dx)) >= width || std::abs(int64_t(dy)) >= height)
        return clear(plane);
    // A negative shift becomes the same cyclic shift forwards: width 10, dx = -3 gives dx = 7.
    if (dx < 0)
        dx += width;
    if (dy < 0)
        dy += height;
    const int bpp = plane.bytesPerPixel;
    // Horizontal: keep the shorter of the leading dx pixels and the trailing width - dx pixels.
    const bool keepLeading = dx <= width - dx;
    const size_t leadBytes = size_t(dx) * bpp;
    const size_t tailBytes = size_t(width - dx) * bpp;
    const size_t hTemp = dx == 0 ? 0 : keepLeading ? leadBytes : tailBytes;
    // Vertical: the same with rows.
    const bool keepTop = dy <= height - dy;
    // The vertical sizes use the stride, so row padding travels with its rows and the plane is
    // moved as one contiguous block.
    const size_t topBytes = size_t(dy) * stride;
    const size_t bottomBytes = size_t(height - dy) * stride;
    const size_t vTemp = dy == 0 ? 0 : keepTop ? topBytes : bottomBytes;

    MemoryBlock temp;
    // One temporary, sized for the larger of the two passes, serves both of them.
    const size_t tempBytes = std::max(hTemp, vTemp);
    if (tempBytes > 0 && !temp.allocate(tempBytes))
        return false;
    uint8_t* t = temp.mutableBits();
    uint8_t* data = plane.data;
    if (tempBytes > 0 && !t)
        return false;

    // Rows are rotated one at a time first; the block rotation of rows afterwards gives the same
    // result in either order.
    if (dx > 0) {
        uint8_t* row = data;
        for (int y = 0; y < height; ++y, row += stride) {
            if (keepLeading) {
                // The leading part is saved, the tail slides to the front and the saved part is
                // appended, so new x = old (x + dx) mod width.
                std::memcpy(t, row, leadBytes);
                std::memmove(row, row + leadBytes, tailBytes);
                std::memcpy(row + tailBytes, t, leadBytes);
            } else {
                std::memcpy(t, row + leadBytes, tailBytes);
                std::memmove(row + tailBytes, row, leadBytes);
                std::memcpy(row, t, tailBytes);
            }
        }
    }
    // dy is the normalised, non-negative shift here, so rows dy..height-1 become the new top.
    if (dy > 0) {
        if (keepTop) {
            std::memcpy(t, data, topBytes);
            std::memmove(data, data + topBytes, bottomBytes);
            std::memcpy(data + bottomBytes, t, topBytes);
        } else {
            std::memcpy(t, data + topBytes, bottomBytes);
            std::memmove(data + bottomBytes, data, topBytes);
            std::memcpy(data, t, bottomBytes);
        }
    }
    return true;
}

} // namespace pnix
