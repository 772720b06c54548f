// History differences: one byte loop per row over the rectangle, modulo 256.
#include "core/plane_difference.h"

#include "core/plane_ops.h"

#include <cstddef>
#include <cstdint>

namespace pnix {
namespace {

// d = a - b and d += s / d -= s over one run of bytes, modulo 256.
void subtractBytes(uint8_t* __restrict d, const uint8_t* __restrict a, const uint8_t* __restrict b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(a[i] - b[i]);
}

// d = a - b, then b = a. In blocks of a fixed 32 bytes first, which the compiler vectorises
// even where it will not vectorise a loop of unknown count (-O2).
void subtractAndCopyBytes(uint8_t* __restrict d, const uint8_t* __restrict a, uint8_t* __restrict b, size_t n)
{
    constexpr size_t kBlock = 32;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        for (size_t k = 0; k < kBlock; ++k) {
            d[i + k] = static_cast<uint8_t>(a[i + k] - b[i + k]);
            b[i + k] = a[i + k];
        }
    }
    for (; i < n; ++i) {
        d[i] = static_cast<uint8_t>(a[i] - b[i]);
        b[i] = a[i];
    }
}

void addBytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(d[i] + s[i]);
}

void subtractBytesInPlace(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(d[i] - s[i]);
}

// The bytes the clipped rectangles take in a block, or UINT64_MAX past any block.
uint64_t blockBytes(Rect bounds, int bytesPerPixel, std::span<const Rect> rects)
{
    uint64_t total = 0;
    for (const Rect& rect : rects) {
        total += uint64_t(bounds.intersected(rect).area()) * uint64_t(bytesPerPixel);
        if (total > UINT32_MAX)
            return UINT64_MAX;
    }
    return total;
}

} // namespace

bool difference(MemoryBlock& block, ConstPlaneView plane, ConstPlaneView other, std::optional<Rect> rect)
{
    if (plane.isEmpty() || other.isEmpty() || plane.width != other.width || plane.height != other.height
        || plane.mask != other.mask)
        return false;
    const Rect r = clippedTo(plane.bounds(), rect);
    block.release();
    const size_t rowBytes = size_t(r.width()) * plane.bytesPerPixel;
    if (r.isEmpty() || rowBytes == 0)
        return true;
    if (!block.allocate(uint64_t(rowBytes) * uint64_t(r.height())))
        return false;
    uint8_t* out = block.mutableBits();
    if (!out)
        return false;
    const uint8_t* a = plane.pixel(r.left, r.top);
    const uint8_t* b = other.pixel(r.left, r.top);
    for (int y = r.top; y < r.bottom; ++y, a += plane.stride, b += other.stride, out += rowBytes)
        subtractBytes(out, a, b, rowBytes);
    return true;
}

bool applyDifference(PlaneView plane, bool subtract, const MemoryBlock& block, Rect rect)
{
    if (plane.isEmpty() || block.isEmpty())
        return false;
    const Rect r = plane.bounds().intersected(rect);
    const size_t rowBytes = size_t(r.width()) * plane.bytesPerPixel;
    if (r.isEmpty() || rowBytes == 0)
        return true;
    if (uint64_t(block.size()) < uint64_t(rowBytes) * uint64_t(r.height()))
        return false;
    // A block over the plane's own bytes is read from a private copy made before any write.
    MemoryBlock diff(block);
    const uint8_t* planeEnd = plane.data + int64_t(plane.height) * plane.stride;
    if (diff.bits() < planeEnd && plane.data < diff.bits() + diff.size() && !diff.mutableBits())
        return false;
    const uint8_t* s = diff.bits();
    uint8_t* d = plane.pixel(r.left, r.top);
    for (int y = r.top; y < r.bottom; ++y, d += plane.stride, s += rowBytes) {
        if (subtract)
            subtractBytesInPlace(d, s, rowBytes);
        else
            addBytes(d, s, rowBytes);
    }
    return true;
}

namespace {

// Sizes the block for the rectangles (clipped to the plane) and fills it row by row with
// rowOp(out, planeRow, otherRow, rowBytes), rectangle after rectangle.
template <typename OtherView, typename RowOp>
bool differenceRows(
    MemoryBlock& block, ConstPlaneView plane, OtherView other, std::span<const Rect> rects, RowOp rowOp)
{
    if (plane.isEmpty() || other.isEmpty() || plane.width != other.width || plane.height != other.height
        || plane.mask != other.mask)
        return false;
    block.release();
    const uint64_t total = blockBytes(plane.bounds(), plane.bytesPerPixel, rects);
    if (total == 0)
        return true;
    if (!block.allocate(total))
        return false;
    uint8_t* out = block.mutableBits();
    if (!out)
        return false;
    for (const Rect& rect : rects) {
        const Rect r = plane.bounds().intersected(rect);
        const size_t rowBytes = size_t(r.width()) * plane.bytesPerPixel;
        const uint8_t* a = plane.pixel(r.left, r.top);
        auto* b = other.pixel(r.left, r.top);
        for (int y = r.top; y < r.bottom; ++y, a += plane.stride, b += other.stride, out += rowBytes)
            rowOp(out, a, b, rowBytes);
    }
    return true;
}

} // namespace

bool difference(MemoryBlock& block, ConstPlaneView plane, ConstPlaneView other, std::span<const Rect> rects)
{
    return differenceRows(block, plane, other, rects, subtractBytes);
}

bool differenceAndCopy(MemoryBlock& block, ConstPlaneView plane, PlaneView other, std::span<const Rect> rects)
{
    return plane.data != other.data && differenceRows(block, plane, other, rects, subtractAndCopyBytes);
}

bool applyDifference(PlaneView plane, bool subtract, const MemoryBlock& block, std::span<const Rect> rects)
{
    if (plane.isEmpty() || block.isEmpty())
        return false;
    const uint64_t total = blockBytes(plane.bounds(), plane.bytesPerPixel, rects);
    if (total > block.size())
        return false;
    // A block over the plane's own bytes is read from a private copy made before any write.
    MemoryBlock diff(block);
    const uint8_t* planeEnd = plane.data + int64_t(plane.height) * plane.stride;
    if (diff.bits() < planeEnd && plane.data < diff.bits() + diff.size() && !diff.mutableBits())
        return false;
    const uint8_t* s = diff.bits();
    for (const Rect& rect : rects) {
        const Rect r = plane.bounds().intersected(rect);
        const size_t rowBytes = size_t(r.width()) * plane.bytesPerPixel;
        uint8_t* d = plane.pixel(r.left, r.top);
        for (int y = r.top; y < r.bottom; ++y, d += plane.stride, s += rowBytes) {
            if (subtract)
                subtractBytesInPlace(d, s, rowBytes);
            else
                addBytes(d, s, rowBytes);
        }
    }
    return true;
}

} // namespace pnix
