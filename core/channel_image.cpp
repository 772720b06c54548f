/*
 * Builds, reshapes and shares ChannelImage storage using a layout from ChannelLayout::compute,
 * which allocate, reshape and adoptBlock each check before changing any field. A refused layout
 * leaves the image empty, so the accessors answer 0. applyLayout is reached only with a layout
 * whose fits is true, and that is what lets it narrow the 64-bit sizes to 32-bit fields. Sharing
 * copies the block handle and the layout. The writable views go through mutableBits, which gives a
 * shared image its own private copy.
 */
#include "core/channel_image.h"

#include "core/allocator.h"
#include "platform/report.h"

#include <algorithm>
#include <cstring>

namespace pnix {

ChannelLayout ChannelLayout::compute(int64_t width, int64_t height, int mask)
{
    ChannelLayout layout;
    // The table lists the present channels in bit order, so a channel's byte position is its rank
    // among the set bits. Mask 0x25 gives blue, then red, and bits above 4 are never looked at.
    for (int bit = 0; bit < 5; ++bit) {
        if (mask & (1 << bit))
            layout.channelTable[layout.channelCount++] = 1 << bit;
    }
    // Sizes outside 1..INT32_MAX never fit and get no sizes: for two such values (from a hostile
    // file) the products below would pass 64 bits.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return layout;
    int64_t rowBytes = width * layout.channelCount;
    // Pads each row to a multiple of 4. For 1 x 1 MASK_FULL, rowBytes is 5 and (-5 % 4 + 4) % 4 =
    // 3, so the stride is 8. The second modulo is needed because % of a negative number is
    // negative in C++.
    layout.padding = static_cast<int32_t>(((-rowBytes) % 4 + 4) % 4);
    layout.stride = rowBytes + layout.padding;
    // stride < 2^34 and height < 2^31: the product alone can still pass 64 bits.
    layout.byteCount = layout.stride > INT64_MAX / height ? INT64_MAX : height * layout.stride;
    layout.pixelCount = width * height;
    // The division keeps stride x height from overflowing inside the check. The stride is 0 only
    // for a mask with no channel bits, and the test on it avoids a division by zero.
    layout.fits = layout.stride <= int64_t(kMaxBlockBytes)
        && (layout.stride == 0 || height <= int64_t(kMaxBlockBytes) / layout.stride)
        && layout.pixelCount <= INT32_MAX;
    return layout;
}

void ChannelImage::applyLayout(int width, int height, int mask, const ChannelLayout& layout)
{
    m_width = width;
    m_height = height;
    m_mask = mask;
    m_channelCount = layout.channelCount;
    m_stride = static_cast<int32_t>(layout.stride);
    m_padding = layout.padding;
    m_byteCount = static_cast<int32_t>(layout.byteCount);
    m_pixelCount = static_cast<int32_t>(layout.pixelCount);
    for (int i = 0; i < 5; ++i)
        m_channelTable[i] = layout.channelTable[i];
}

bool ChannelImage::allocate(int width, int height, int mask)
{
    // Released before any check, so every refusal leaves the image empty. The old layout fields
    // keep their values, but the accessors hide them.
    m_storage.release();
    ChannelLayout layout = ChannelLayout::compute(width, height, mask);
    if (!layout.fits) {
        // Too large for one block: the allocator's refusal tells the user.
        reportBlockTooLarge();
        return false;
    }
    if (!m_storage.allocate(static_cast<uint64_t>(layout.byteCount)))
        return false;
    applyLayout(width, height, mask, layout);
    // Pixels start undefined, but row padding is zeroed: it is written to files and compared.
    if (m_padding > 0) {
        // Points at the first padding byte of row 0, just after width x channelCount pixel bytes.
        // Each step of one stride reaches the same spot in the next row.
        uint8_t* row = m_storage.mutableBits() + (m_stride - m_padding);
        for (int y = 0; y < m_height; ++y, row += m_stride)
            std::memset(row, 0, size_t(m_padding));
    }
    return true;
}

bool ChannelImage::reshape(int width, int height, int mask, bool shrinkToo)
{
    ChannelLayout layout = ChannelLayout::compute(width, height, mask);
    if (!layout.fits) {
        // Released even though the old block could have been kept, so a refused reshape never
        // leaves a block shorter than the size the caller asked for.
        m_storage.release();
        reportBlockTooLarge();
        return false;
    }
    int64_t oldBytes = m_storage.size();
    // Keeps the block whenever it is at least as large as the new layout, unless shrinkToo asks to
    // give back the excess. 4 x 4 MASK_FULL (80 bytes) reshaped to 4 x 4 MASK_BGRA (64 bytes)
    // keeps its pointer.
    if (isEmpty() || layout.byteCount > oldBytes || (layout.byteCount < oldBytes && shrinkToo))
        return allocate(width, height, mask);
    applyLayout(width, height, mask, layout);
    return true;
}

bool ChannelImage::adoptBlock(const MemoryBlock& block, int width, int height, int mask)
{
    MemoryBlock kept(block); // block may be our own storage
    m_storage.release();
    if (kept.isEmpty() || width <= 0 || height <= 0 || mask == 0)
        return false;
    ChannelLayout layout = ChannelLayout::compute(width, height, mask);
    if (!layout.fits) {
        reportBlockTooLarge();
        return false;
    }
    // A block shorter than the layout would let readers run past its end.
    if (layout.byteCount > kept.size())
        return false;
    m_storage = std::move(kept);
    applyLayout(width, height, mask, layout);
    return true;
}

bool ChannelImage::shareFrom(const ChannelImage& other)
{
    // Sharing with itself changes nothing and only reports whether there is storage.
    if (&other == this)
        return !isEmpty();
    m_storage.release();
    if (other.isEmpty())
        return false;
    m_storage.shareFrom(other.m_storage);
    m_width = other.m_width;
    m_height = other.m_height;
    m_channelCount = other.m_channelCount;
    m_stride = other.m_stride;
    m_padding = other.m_padding;
    m_mask = other.m_mask;
    m_byteCount = other.m_byteCount;
    m_pixelCount = other.m_pixelCount;
    for (int i = 0; i < 5; ++i)
        m_channelTable[i] = other.m_channelTable[i];
    return true;
}

int ChannelImage::channelBit(int position) const
{
    if (isEmpty() || position < 0 || position >= 5)
        return 0;
    return m_channelTable[position];
}

int ChannelImage::channelIndex(int bitNumber) const
{
    if (isEmpty() || bitNumber < 0 || bitNumber >= 5)
        return -1;
    // A linear search over at most 5 entries. full.channelIndex(4) is 4, but for MASK_BGRA alpha
    // sits at position 3.
    for (int i = 0; i < m_channelCount; ++i) {
        if (m_channelTable[i] == (1 << bitNumber))
            return i;
    }
    return -1;
}

bool ChannelImage::describe(ConstPlaneView& view) const
{
    if (isEmpty())
        return false;
    view = { m_width, m_height, bits(), m_stride, m_channelCount, m_mask };
    return true;
}

bool ChannelImage::describeMutable(PlaneView& view)
{
    // mutableBits may have to separate a shared block, and a null result (no private copy) fails
    // the view.
    uint8_t* data = isEmpty() ? nullptr : mutableBits();
    if (!data)
        return false;
    view = { m_width, m_height, data, m_stride, m_channelCount, m_mask };
    return true;
}

ConstPlaneView ChannelImage::view() const
{
    // A failed describe leaves the default view, which is the empty one that callers test with
    // isEmpty.
    ConstPlaneView v;
    describe(v);
    return v;
}

PlaneView ChannelImage::mutableView()
{
    PlaneView v;
    describeMutable(v);
    return v;
}

} // namespace pnix
