#pragma once
// ChannelImage: the one raster type. Interleaved one-byte channels in channel-bit order, rows
// top first and padded to a multiple of 4 bytes, pixels in a shared MemoryBlock. The class keeps
// storage, layout and sharing; the plane operations are free functions over its views
// (plane_fill.h, plane_geometry.h, channel_convert.h, plane_difference.h, texture_prep.h), and
// files and chunks are read and written by image_files.h and image_chunk.h.
#include "core/memory_block.h"
#include "core/plane_view.h"
#include "core/rect.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pnix {

// Channel bits.
inline constexpr int CHANNEL_BLUE = 1;
inline constexpr int CHANNEL_GREEN = 2;
inline constexpr int CHANNEL_RED = 4;
inline constexpr int CHANNEL_HEIGHT = 8; // also the one channel of grey, selection and masks
inline constexpr int CHANNEL_ALPHA = 16; // opacity: 0 transparent, 255 opaque

inline constexpr int MASK_BGR = 7;
inline constexpr int MASK_GREY = 8;
inline constexpr int MASK_BGRH = 15;
inline constexpr int MASK_BGRA = 23;
inline constexpr int MASK_GREYA = 24;
inline constexpr int MASK_FULL = 31;

// The grey of the checkerboard of 8 x 8 squares shown under transparent pixels at (x, y).
inline int checkerGrey(int x, int y)
{
    return ((x ^ y) & 8) ? 150 : 180;
}

// Layout of a w x h image of mask m. Sizes are 64-bit so that no product wraps; `fits` is false
// for a non-positive size or more than kMaxBlockBytes bytes.
struct ChannelLayout {
    int32_t channelCount = 0;
    int64_t stride = 0;
    int32_t padding = 0;
    int64_t byteCount = 0;
    int64_t pixelCount = 0;
    int32_t channelTable[5] = {};
    bool fits = false;

    static ChannelLayout compute(int64_t width, int64_t height, int mask);
};

class ChannelImage {
public:
    // --- storage and layout -------------------------------------------------------------------
    // Fresh storage for the layout (contents undefined). Refuses (empty image, user told) a
    // non-positive size or a byte count above kMaxBlockBytes.
    bool allocate(int width, int height, int mask);
    // New layout; new storage only when empty, larger, or smaller with shrinkToo.
    bool reshape(int width, int height, int mask, bool shrinkToo);
    // Shares `block` under the layout; fails (empty) for an empty or too small block, a
    // non-positive size or mask 0.
    bool adoptBlock(const MemoryBlock& block, int width, int height, int mask);
    bool shareFrom(const ChannelImage& other);
    // Drops the storage; the layout fields keep their values.
    void release() { m_storage.release(); }

    bool isEmpty() const { return m_storage.isEmpty(); }
    int width() const { return isEmpty() ? 0 : m_width; }
    int height() const { return isEmpty() ? 0 : m_height; }
    int mask() const { return isEmpty() ? 0 : m_mask; }
    int bytesPerPixel() const { return isEmpty() ? 0 : m_channelCount; }
    int stride() const { return isEmpty() ? 0 : m_stride; }
    int padding() const { return isEmpty() ? 0 : m_padding; }
    int byteCount() const { return isEmpty() ? 0 : m_byteCount; }
    int pixelCount() const { return isEmpty() ? 0 : m_pixelCount; }
    Point size() const { return { width(), height() }; }
    // The channel bit stored at byte position i of a pixel (0 when absent or empty).
    int channelBit(int position) const;
    // The byte position of channel 1 << bitNumber, or -1 when absent.
    int channelIndex(int bitNumber) const;
    bool hasChannels(int m) const { return !isEmpty() && (m_mask & m) == m; }
    bool maskIs(int m) const { return !isEmpty() && m_mask == m; }
    const uint8_t* bits() const { return m_storage.bits(); }
    uint8_t* mutableBits() { return m_storage.mutableBits(); }
    const MemoryBlock& storage() const { return m_storage; }
    Rect bounds(int x = 0, int y = 0) const { return { x, y, x + width(), y + height() }; }
    bool describe(ConstPlaneView& view) const;
    bool describeMutable(PlaneView& view);
    // The same as values for the plane operations: an empty view when the image is empty (or,
    // for the writable one, when the private copy cannot be made).
    ConstPlaneView view() const;
    PlaneView mutableView();
    // Pointer to pixel (x, y); the caller keeps (x, y) inside.
    const uint8_t* pixel(int x, int y) const
    {
        return bits() + int64_t(y) * m_stride + int64_t(x) * m_channelCount;
    }

private:
    void applyLayout(int width, int height, int mask, const ChannelLayout& layout);

    MemoryBlock m_storage;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_channelCount = 0;
    int32_t m_stride = 0;
    int32_t m_padding = 0;
    int32_t m_mask = 0;
    int32_t m_byteCount = 0;
    int32_t m_pixelCount = 0;
    int32_t m_channelTable[5] = {};
};

} // namespace pnix
