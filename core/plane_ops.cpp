// Plane operations on ChannelImage: filling, copying, layout conversions, shifts, history
// differences and the small colour utilities of textures, background removal and previews.
//
// Conventions: byte arithmetic is on unsigned 8-bit values with truncating integer division;
// "over white" is (A * (c - 255) + 65025) / 255 and "over black" is c * A / 255. Colours given as
// one integer are 0x00BBGGRR. Rows are walked with pointers; offsets are 64-bit.
//
// Aliasing: a source may be *this. Every operation with a source first takes a sharing copy of
// it, so that a write through mutableBits() (copy on write) or a fresh allocate() never disturbs
// the bytes being read.
#include "core/plane_ops.h"

#include "core/channel_image.h"
#include "platform/report.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pnix {
namespace {

// The optional rectangle clipped to the image; the whole image when absent.
Rect clipped(const ChannelImage& image, const std::optional<Rect>& rect)
{
    Rect bounds = image.bounds();
    return rect ? bounds.intersected(*rect) : bounds;
}

inline uint8_t overWhite(int c, int alpha)
{
    return static_cast<uint8_t>((alpha * (c - 255) + 65025) / 255);
}

inline uint8_t overBlack(int c, int alpha)
{
    return static_cast<uint8_t>(c * alpha / 255);
}

inline bool sameSize(const ChannelImage& a, const ChannelImage& b)
{
    return a.width() == b.width() && a.height() == b.height();
}

// Non-negative remainder, for wrapping coordinates.
inline int64_t wrap(int64_t v, int64_t n)
{
    int64_t m = v % n;
    return m < 0 ? m + n : m;
}

// d = a - b and d += s / d -= s over one run of bytes, modulo 256.
void subtractBytes(uint8_t* __restrict d, const uint8_t* __restrict a, const uint8_t* __restrict b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(a[i] - b[i]);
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

// One expandToFull row from a source of mask SourceMask into B, G, R, H, A.
template <int SourceMask> void expandRow(uint8_t* __restrict d, const uint8_t* __restrict s, int width)
{
    for (int x = 0; x < width; ++x, d += 5) {
        if constexpr (SourceMask == MASK_BGR || SourceMask == MASK_BGRH || SourceMask == MASK_BGRA) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        } else {
            d[0] = d[1] = d[2] = s[0];
        }
        if constexpr (SourceMask == MASK_BGRH)
            d[3] = s[3];
        else
            d[3] = 0;
        if constexpr (SourceMask == MASK_BGRA)
            d[4] = s[3];
        else if constexpr (SourceMask == MASK_GREYA)
            d[4] = s[1];
        else
            d[4] = 255;
        if constexpr (SourceMask == MASK_BGR)
            s += 3;
        else if constexpr (SourceMask == MASK_GREY)
            s += 1;
        else if constexpr (SourceMask == MASK_GREYA)
            s += 2;
        else
            s += 4;
    }
}

template <int SourceMask>
void expandRows(uint8_t* d, int dStride, const uint8_t* s, int sStride, int width, int height)
{
    for (int y = 0; y < height; ++y, d += dStride, s += sStride)
        expandRow<SourceMask>(d, s, width);
}

} // namespace

// Byte k of every pixel in the clipped rectangle becomes ck, by byte position (not by channel
// bit). The first row is built pixel by pixel; the others are copies of it.
bool ChannelImage::fill(std::optional<Rect> rect, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4)
{
    if (isEmpty() || m_channelCount == 0)
        return false;
    Rect r = clipped(*this, rect);
    if (r.isEmpty())
        return true;
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    const int bpp = m_channelCount;
    const uint8_t value[5] = { c0, c1, c2, c3, c4 };
    const size_t rowBytes = size_t(r.width()) * bpp;
    uint8_t* first = data + int64_t(r.top) * m_stride + int64_t(r.left) * bpp;
    if (bpp == 1) {
        uint8_t* row = first;
        for (int y = r.top; y < r.bottom; ++y, row += m_stride)
            std::memset(row, c0, rowBytes);
        return true;
    }
    uint8_t* p = first;
    for (int x = r.left; x < r.right; ++x, p += bpp) {
        for (int k = 0; k < bpp; ++k)
            p[k] = value[k];
    }
    uint8_t* row = first + m_stride;
    for (int y = r.top + 1; y < r.bottom; ++y, row += m_stride)
        std::memcpy(row, first, rowBytes);
    return true;
}

// Cleared values: B = G = R = 255 with height and alpha 0 (transparent white) when the image has
// colour and alpha, all bytes 0 otherwise.
bool ChannelImage::clear(std::optional<Rect> rect)
{
    const uint8_t c = hasChannels(MASK_BGRA) ? 255 : 0;
    return fill(rect, c, c, c, 0, 0);
}

// Copies the requested channels of a source rectangle into a new image of mask `channels`
// (<= 0: the source's mask). When alpha is dropped, bytes at positions 0..2 are written over
// white with the pixel's alpha, (A * (c - 255) + 65025) / 255; other bytes are copied. The source's
// own mask without a rectangle shares the source instead of copying.
bool ChannelImage::extract(const ChannelImage& source, int channels, std::optional<Rect> rect)
{
    BusyStatus busy(str::kConvertingImage);
    ChannelImage src;
    if (!src.shareFrom(source))
        return false;
    if (channels <= 0)
        channels = src.mask();
    if (!src.hasChannels(channels))
        return false;
    if (channels == src.mask() && !rect)
        return shareFrom(src);
    Rect r = clipped(src, rect);
    // Nothing to copy would give a 0 x 0 image, which cannot exist: fail, target untouched.
    if (r.isEmpty())
        return false;
    if (!allocate(r.width(), r.height(), channels))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int sbpp = src.bytesPerPixel();
    const int dbpp = m_channelCount;
    const uint8_t* s = src.pixel(r.left, r.top);
    const int w = r.width();

    if (channels == src.mask()) {
        const size_t rowBytes = size_t(w) * dbpp;
        for (int y = 0; y < r.height(); ++y, s += src.stride(), d += m_stride)
            std::memcpy(d, s, rowBytes);
        return true;
    }

    const bool dropAlpha = !(channels & CHANNEL_ALPHA) && src.hasChannels(CHANNEL_ALPHA);
    const int alphaPos = src.channelIndex(4);
    enum : uint8_t { Skip, Copy, OnWhite };
    uint8_t action[5] = { Skip, Skip, Skip, Skip, Skip };
    for (int p = 0; p < std::min(sbpp, 5); ++p) { // at most five channels
        if (channels & src.channelBit(p))
            action[p] = dropAlpha && p < 3 ? OnWhite : Copy;
    }
    const int dPad = m_padding;
    const int sPad = src.stride() - w * sbpp;
    for (int y = 0; y < r.height(); ++y, s += sPad, d += dPad) {
        for (int x = 0; x < w; ++x, s += sbpp) {
            const int alpha = dropAlpha ? s[alphaPos] : 255;
            for (int p = 0; p < sbpp; ++p) {
                if (action[p] == Copy)
                    *d++ = s[p];
                else if (action[p] == OnWhite)
                    *d++ = overWhite(s[p], alpha);
            }
        }
    }
    return true;
}

// Copies sourceRect (default: the source's bounds) of a same-mask source so that its top-left
// corner, as given, lands at (x, y). The rectangle is clipped to the source and its image to this
// image, without shifting the content. One memcpy per row.
bool ChannelImage::blit(const ChannelImage& source, int x, int y, std::optional<Rect> sourceRect)
{
    ChannelImage src;
    if (!src.shareFrom(source) || isEmpty() || src.mask() != mask())
        return false;
    const Rect given = sourceRect ? *sourceRect : src.bounds();
    const Rect sr = src.bounds().intersected(given);
    if (sr.isEmpty())
        return true;
    // Destination of the clipped rectangle, clipped to this image, in 64 bits.
    const int64_t offX = int64_t(x) - given.left;
    const int64_t offY = int64_t(y) - given.top;
    const int64_t left = std::max<int64_t>(sr.left + offX, 0);
    const int64_t top = std::max<int64_t>(sr.top + offY, 0);
    const int64_t right = std::min<int64_t>(sr.right + offX, m_width);
    const int64_t bottom = std::min<int64_t>(sr.bottom + offY, m_height);
    if (left >= right || top >= bottom)
        return true;
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    const int bpp = m_channelCount;
    const size_t rowBytes = size_t(right - left) * bpp;
    const uint8_t* s = src.pixel(int(left - offX), int(top - offY));
    uint8_t* d = data + top * m_stride + left * bpp;
    for (int64_t row = top; row < bottom; ++row, s += src.stride(), d += m_stride)
        std::memcpy(d, s, rowBytes);
    return true;
}

// Converts a common layout to B, G, R, H, A: missing colour from the grey byte, missing height 0,
// missing alpha 255. A MASK_FULL source is shared; masks other than 7, 8, 15, 23, 24 fail.
bool ChannelImage::expandToFull(const ChannelImage& source)
{
    BusyStatus busy(str::kConvertingImage);
    ChannelImage src;
    if (!src.shareFrom(source))
        return false;
    const int m = src.mask();
    if (m == MASK_FULL)
        return shareFrom(src);
    if (m != MASK_BGR && m != MASK_GREY && m != MASK_BGRH && m != MASK_BGRA && m != MASK_GREYA)
        return false;
    const int w = src.width(), h = src.height();
    if (!allocate(w, h, MASK_FULL))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const uint8_t* s = src.bits();
    switch (m) {
    case MASK_BGR:
        expandRows<MASK_BGR>(d, m_stride, s, src.stride(), w, h);
        break;
    case MASK_GREY:
        expandRows<MASK_GREY>(d, m_stride, s, src.stride(), w, h);
        break;
    case MASK_BGRH:
        expandRows<MASK_BGRH>(d, m_stride, s, src.stride(), w, h);
        break;
    case MASK_BGRA:
        expandRows<MASK_BGRA>(d, m_stride, s, src.stride(), w, h);
        break;
    case MASK_GREYA:
        expandRows<MASK_GREYA>(d, m_stride, s, src.stride(), w, h);
        break;
    }
    return true;
}

// Grey image of the source. Colour sources: L = (114 B + 587 G + 299 R) / 1000; with alpha, L over
// white with A, or L and A apart when alphaOut is given. Sources without colour: grey g = byte 0,
// alpha a = byte 1; g over black (g * a / 255), or g and a apart. A source without alpha (or with
// a single byte) counts as opaque. A MASK_GREY source is shared.
bool ChannelImage::toGrey(const ChannelImage& source, ChannelImage* alphaOut)
{
    BusyStatus busy(str::kConvertingImage);
    ChannelImage src;
    if (!src.shareFrom(source) || src.bytesPerPixel() == 0)
        return false;
    if (src.mask() == MASK_GREY)
        return shareFrom(src);
    const int w = src.width(), h = src.height();
    const bool colour = src.hasChannels(MASK_BGR);
    const bool hasAlpha = src.hasChannels(CHANNEL_ALPHA);
    const bool split = alphaOut && hasAlpha;
    // Colour: alpha where the layout has it. Grey: byte 1 holds alpha when there is one.
    const int alphaPos = !hasAlpha ? -1 : colour ? src.channelIndex(4) : (src.bytesPerPixel() > 1 ? 1 : -1);

    if (!allocate(w, h, MASK_GREY))
        return false;
    ChannelImage alpha;
    if (split && !alpha.allocate(w, h, MASK_GREY)) {
        release();
        return false;
    }
    uint8_t* d = mutableBits();
    uint8_t* a = split ? alpha.mutableBits() : nullptr;
    if (!d || (split && !a)) {
        release();
        return false;
    }
    const int sbpp = src.bytesPerPixel();
    const int sPad = src.stride() - w * sbpp;
    const int dPad = m_padding;
    const uint8_t* s = src.bits();
    for (int y = 0; y < h; ++y, s += sPad, d += dPad, a += split ? dPad : 0) {
        for (int x = 0; x < w; ++x, s += sbpp, ++d) {
            const int v = colour ? (114 * s[0] + 587 * s[1] + 299 * s[2]) / 1000 : s[0];
            const int av = alphaPos >= 0 ? s[alphaPos] : 255;
            if (split) {
                *d = static_cast<uint8_t>(v);
                *a++ = static_cast<uint8_t>(av);
            } else if (alphaPos < 0) {
                *d = static_cast<uint8_t>(v);
            } else {
                *d = colour ? overWhite(v, av) : overBlack(v, av);
            }
        }
    }
    if (split)
        alphaOut->shareFrom(alpha);
    return true;
}

// MASK_BGR image with B = G = R = the source's height/grey byte.
bool ChannelImage::greyToColour(const ChannelImage& source)
{
    BusyStatus busy(str::kConvertingImage);
    ChannelImage src;
    if (!src.shareFrom(source) || !src.hasChannels(CHANNEL_HEIGHT))
        return false;
    const int w = src.width(), h = src.height();
    if (!allocate(w, h, MASK_BGR))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int sbpp = src.bytesPerPixel();
    const uint8_t* s = src.bits() + src.channelIndex(3);
    const int sPad = src.stride() - w * sbpp;
    for (int y = 0; y < h; ++y, s += sPad, d += m_padding) {
        for (int x = 0; x < w; ++x, s += sbpp, d += 3)
            d[0] = d[1] = d[2] = *s;
    }
    return true;
}

// Copy of a colour image without alpha, with alpha 255 appended (alpha is the last channel).
bool ChannelImage::addAlpha(const ChannelImage& source)
{
    ChannelImage src;
    if (!src.shareFrom(source) || !src.hasChannels(MASK_BGR) || src.hasChannels(CHANNEL_ALPHA))
        return false;
    const int w = src.width(), h = src.height();
    if (!allocate(w, h, src.mask() | CHANNEL_ALPHA))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int sbpp = src.bytesPerPixel();
    const uint8_t* s = src.bits();
    const int sPad = src.stride() - w * sbpp;
    for (int y = 0; y < h; ++y, s += sPad, d += m_padding) {
        for (int x = 0; x < w; ++x, s += sbpp) {
            for (int k = 0; k < sbpp; ++k)
                *d++ = s[k];
            *d++ = 255;
        }
    }
    return true;
}

// this[targetPos] = source[sourcePos] for every pixel of two images of equal size.
bool ChannelImage::copyByte(int targetPos, const ChannelImage& source, int sourcePos)
{
    ChannelImage src;
    if (!src.shareFrom(source) || isEmpty() || !sameSize(*this, src))
        return false;
    if (targetPos < 0 || targetPos >= m_channelCount || sourcePos < 0 || sourcePos >= src.bytesPerPixel())
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int w = m_width, dbpp = m_channelCount, sbpp = src.bytesPerPixel();
    const int dPad = m_padding, sPad = src.stride() - w * sbpp;
    const uint8_t* s = src.bits() + sourcePos;
    d += targetPos;
    for (int y = 0; y < m_height; ++y, s += sPad, d += dPad) {
        for (int x = 0; x < w; ++x, s += sbpp, d += dbpp)
            *d = *s;
    }
    return true;
}

// Fades a MASK_BGR or MASK_GREY image by a same-size MASK_GREY mask m: colour bytes over white
// with alpha m, grey v * m / 255. An empty mask leaves the image as it is and succeeds.
bool ChannelImage::applyMask(const ChannelImage& mask)
{
    BusyStatus busy(str::kConvertingImage);
    if (!maskIs(MASK_BGR) && !maskIs(MASK_GREY))
        return false;
    if (mask.isEmpty())
        return true;
    ChannelImage m;
    m.shareFrom(mask);
    if (!m.maskIs(MASK_GREY) || !sameSize(*this, m))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const bool colour = m_mask == MASK_BGR;
    const int w = m_width;
    const uint8_t* s = m.bits();
    const int sPad = m.padding();
    for (int y = 0; y < m_height; ++y, s += sPad, d += m_padding) {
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

// 255 - v for every byte of every pixel; row padding is left alone.
bool ChannelImage::invert()
{
    BusyStatus busy(str::kConvertingImage);
    if (isEmpty())
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const size_t rowBytes = size_t(m_width) * m_channelCount;
    for (int y = 0; y < m_height; ++y, d += m_stride) {
        for (size_t i = 0; i < rowBytes; ++i)
            d[i] = static_cast<uint8_t>(255 - d[i]);
    }
    return true;
}

// 255 - v inside the clipped rectangle of a MASK_GREY image.
bool ChannelImage::invertRect(Rect rect)
{
    if (!maskIs(MASK_GREY))
        return false;
    Rect r = clipped(*this, rect);
    if (r.isEmpty())
        return true;
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    uint8_t* d = data + int64_t(r.top) * m_stride + r.left;
    const int w = r.width();
    for (int y = r.top; y < r.bottom; ++y, d += m_stride) {
        for (int x = 0; x < w; ++x)
            d[x] = static_cast<uint8_t>(255 - d[x]);
    }
    return true;
}

// Swaps pixel (left + j, y) with (right - 1 - j, y) for j < width / 2 inside the clipped
// rectangle; an odd middle column stays.
bool ChannelImage::mirrorHorizontal(std::optional<Rect> rect)
{
    if (isEmpty())
        return false;
    Rect r = clipped(*this, rect);
    if (r.isEmpty())
        return true;
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    const int bpp = m_channelCount;
    const int half = r.width() / 2;
    uint8_t* row = data + int64_t(r.top) * m_stride;
    for (int y = r.top; y < r.bottom; ++y, row += m_stride) {
        uint8_t* a = row + int64_t(r.left) * bpp;
        uint8_t* b = row + int64_t(r.right - 1) * bpp;
        for (int j = 0; j < half; ++j, a += bpp, b -= bpp)
            std::swap_ranges(a, a + bpp, b);
    }
    return true;
}

// Swaps row top + i of the clipped rectangle with row bottom - 1 - i for i < height / 2; an odd
// middle row stays.
bool ChannelImage::mirrorVertical(std::optional<Rect> rect)
{
    if (isEmpty())
        return false;
    Rect r = clipped(*this, rect);
    if (r.isEmpty())
        return true;
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    const size_t rowBytes = size_t(r.width()) * m_channelCount;
    uint8_t* a = data + int64_t(r.top) * m_stride + int64_t(r.left) * m_channelCount;
    uint8_t* b = a + int64_t(r.height() - 1) * m_stride;
    for (int i = 0; i < r.height() / 2; ++i, a += m_stride, b -= m_stride)
        std::swap_ranges(a, a + rowBytes, b);
    return true;
}

// Moves every pixel (x, y) to (x + dx, y + dy) and clears the uncovered strips. A shift of the
// whole width or height clears everything. Rows are moved with memmove, in the order that
// reads each row before it is overwritten.
bool ChannelImage::scroll(int dx, int dy)
{
    if (isEmpty())
        return false;
    if (dx == 0 && dy == 0)
        return true;
    const int64_t adx = std::abs(int64_t(dx)), ady = std::abs(int64_t(dy));
    if (adx >= m_width || ady >= m_height)
        return clear();
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    const int bpp = m_channelCount;
    const size_t moveBytes = size_t(m_width - adx) * bpp;
    const int64_t fromX = (dx < 0 ? adx : 0) * bpp;
    const int64_t toX = (dx > 0 ? adx : 0) * bpp;
    const int rows = m_height - int(ady);
    if (dy > 0) {
        // Bottom up: row y lands on y + dy, which has already been read.
        uint8_t* s = data + int64_t(rows - 1) * m_stride;
        uint8_t* d = s + int64_t(dy) * m_stride;
        for (int i = 0; i < rows; ++i, s -= m_stride, d -= m_stride)
            std::memmove(d + toX, s + fromX, moveBytes);
    } else {
        uint8_t* s = data + ady * m_stride;
        uint8_t* d = data;
        for (int i = 0; i < rows; ++i, s += m_stride, d += m_stride)
            std::memmove(d + toX, s + fromX, moveBytes);
    }
    if (dy < 0)
        clear(Rect { 0, m_height + dy, m_width, m_height });
    else if (dy > 0)
        clear(Rect { 0, 0, m_width, dy });
    if (dx < 0)
        clear(Rect { m_width + dx, 0, m_width, m_height });
    else if (dx > 0)
        clear(Rect { 0, 0, dx, m_height });
    return true;
}

// Cyclic shift: new(x, y) = old((x + dx) mod width, (y + dy) mod height), i.e. the content moves
// left by dx and up by dy. A shift of the whole width or height (or more) clears the image. Each
// row is rotated with three copies through a temporary of the shorter part; the rows are rotated
// as whole rows the same way. Both temporaries are obtained before anything is written, so a
// failure leaves the image unchanged.
bool ChannelImage::rotateWrap(int dx, int dy)
{
    if (isEmpty())
        return false;
    if (dx == 0 && dy == 0)
        return true;
    if (std::abs(int64_t(dx)) >= m_width || std::abs(int64_t(dy)) >= m_height)
        return clear();
    if (dx < 0)
        dx += m_width;
    if (dy < 0)
        dy += m_height;
    const int bpp = m_channelCount;
    // Horizontal: keep the shorter of the leading dx pixels and the trailing width - dx pixels.
    const bool keepLeading = dx <= m_width - dx;
    const size_t leadBytes = size_t(dx) * bpp;
    const size_t tailBytes = size_t(m_width - dx) * bpp;
    const size_t hTemp = dx == 0 ? 0 : keepLeading ? leadBytes : tailBytes;
    // Vertical: the same with rows.
    const bool keepTop = dy <= m_height - dy;
    const size_t topBytes = size_t(dy) * m_stride;
    const size_t bottomBytes = size_t(m_height - dy) * m_stride;
    const size_t vTemp = dy == 0 ? 0 : keepTop ? topBytes : bottomBytes;

    MemoryBlock temp;
    const size_t tempBytes = std::max(hTemp, vTemp);
    if (tempBytes > 0 && !temp.allocate(tempBytes))
        return false;
    uint8_t* t = temp.mutableBits();
    uint8_t* data = mutableBits();
    if (!data || (tempBytes > 0 && !t))
        return false;

    if (dx > 0) {
        uint8_t* row = data;
        for (int y = 0; y < m_height; ++y, row += m_stride) {
            if (keepLeading) {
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

// block = (this - other) mod 256 for the bytes of the clipped rectangle's pixels, row after row,
// without row padding. An empty rectangle leaves the block empty and succeeds. On a size or mask
// mismatch the block is left as it was.
bool ChannelImage::difference(MemoryBlock& block, const ChannelImage& other, std::optional<Rect> rect) const
{
    if (isEmpty() || other.isEmpty() || !sameSize(*this, other) || mask() != other.mask())
        return false;
    Rect r = clipped(*this, rect);
    block.release();
    const size_t rowBytes = size_t(r.width()) * m_channelCount;
    if (r.isEmpty() || rowBytes == 0)
        return true;
    if (!block.allocate(uint64_t(rowBytes) * uint64_t(r.height())))
        return false;
    uint8_t* out = block.mutableBits();
    if (!out)
        return false;
    const int64_t offset = int64_t(r.top) * m_stride + int64_t(r.left) * m_channelCount;
    const uint8_t* a = bits() + offset;
    const uint8_t* b = other.bits() + offset;
    for (int y = r.top; y < r.bottom; ++y, a += m_stride, b += m_stride, out += rowBytes)
        subtractBytes(out, a, b, rowBytes);
    return true;
}

// Adds (or subtracts) a stored difference to the bytes of the clipped rectangle's pixels, in the
// order difference() wrote them, modulo 256: subtracting undoes adding exactly. A block shorter
// than the clipped rectangle fails before anything is written.
bool ChannelImage::applyDifference(bool subtract, const MemoryBlock& block, Rect rect)
{
    if (isEmpty() || block.isEmpty())
        return false;
    Rect r = clipped(*this, rect);
    const size_t rowBytes = size_t(r.width()) * m_channelCount;
    if (r.isEmpty() || rowBytes == 0)
        return true;
    if (uint64_t(block.size()) < uint64_t(rowBytes) * uint64_t(r.height()))
        return false;
    // The block may be this image's own storage: hold it so that copy on write separates them.
    MemoryBlock diff(block);
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    const uint8_t* s = diff.bits();
    uint8_t* d = data + int64_t(r.top) * m_stride + int64_t(r.left) * m_channelCount;
    for (int y = r.top; y < r.bottom; ++y, d += m_stride, s += rowBytes) {
        if (subtract)
            subtractBytesInPlace(d, s, rowBytes);
        else
            addBytes(d, s, rowBytes);
    }
    return true;
}

// MASK_FULL only. A pixel with alpha 0 takes B, G, R from its first neighbour - up, left, down,
// right - inside the image with alpha above 0. Alpha is not changed, so bled pixels never act as
// sources and one raster-order pass is the whole operation.
bool ChannelImage::bleedColour()
{
    if (!maskIs(MASK_FULL))
        return false;
    uint8_t* data = mutableBits();
    if (!data)
        return false;
    const int64_t stride = m_stride;
    uint8_t* row = data;
    for (int y = 0; y < m_height; ++y, row += stride) {
        uint8_t* p = row;
        for (int x = 0; x < m_width; ++x, p += 5) {
            if (p[4] != 0)
                continue;
            const uint8_t* from = nullptr;
            if (y > 0 && p[4 - stride] != 0)
                from = p - stride;
            else if (x > 0 && p[4 - 5] != 0)
                from = p - 5;
            else if (y + 1 < m_height && p[4 + stride] != 0)
                from = p + stride;
            else if (x + 1 < m_width && p[4 + 5] != 0)
                from = p + 5;
            if (from) {
                p[0] = from[0];
                p[1] = from[1];
                p[2] = from[2];
            }
        }
    }
    return true;
}

// Alpha 0 for every pixel whose (B << 16) + (G << 8) + R equals the colour.
bool ChannelImage::clearColour(uint32_t colour)
{
    if (!hasChannels(MASK_BGRA))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int bpp = m_channelCount;
    const int alphaPos = channelIndex(4);
    for (int y = 0; y < m_height; ++y, d += m_padding) {
        for (int x = 0; x < m_width; ++x, d += bpp) {
            if ((uint32_t(d[0]) << 16) + (uint32_t(d[1]) << 8) + d[2] == colour)
                d[alphaPos] = 0;
        }
    }
    return true;
}

// Reverses a blend toward the background colour bg with opacity A: for A > 0 each of B, G, R
// becomes bg + (v - bg) * 255 / A (truncated toward zero), clamped to 0..255. Pixels with A = 0
// and alpha itself are unchanged.
bool ChannelImage::unblend(uint32_t colour)
{
    if (!hasChannels(MASK_BGRA))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const Bgr bg = splitColour(colour);
    const int bgs[3] = { bg.b, bg.g, bg.r };
    const int bpp = m_channelCount;
    const int alphaPos = channelIndex(4);
    for (int y = 0; y < m_height; ++y, d += m_padding) {
        for (int x = 0; x < m_width; ++x, d += bpp) {
            const int a = d[alphaPos];
            if (a == 0)
                continue;
            for (int k = 0; k < 3; ++k) {
                const int v = bgs[k] + (d[k] - bgs[k]) * 255 / a;
                d[k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return true;
}

// Colours a texture from its source (same size and mask as this image). kind 0: nothing; 1: tint;
// 2: paint the transparent parts; 3: both.
//   tint: m = min(B, G, R); v = v + m * a / 255 - m with a the matching component of colourA
//         (the white part takes colourA).
//   paint: u = source alpha; c = colourB when also tinting, else colourA;
//          v = (v * u + c * (255 - u)) / 255, and this image's alpha becomes 255.
// B, G, R are read from the source and written here; the height stays. A source without alpha
// counts as opaque.
bool ChannelImage::tintTexture(const ChannelImage& source, int kind, uint32_t colourA, uint32_t colourB)
{
    if (kind == 0)
        return true;
    ChannelImage src;
    if (!src.shareFrom(source) || !src.hasChannels(MASK_BGR) || isEmpty() || !sameSize(*this, src)
        || src.mask() != mask())
        return false;
    const bool tint = kind == 1 || kind == 3;
    const bool paintTransparent = kind == 2 || kind == 3;
    const Bgr a = splitColour(colourA);
    const Bgr c = splitColour(tint ? colourB : colourA);
    const int tintBy[3] = { a.b, a.g, a.r };
    const int paintWith[3] = { c.b, c.g, c.r };
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int bpp = m_channelCount;
    const int alphaPos = channelIndex(4);
    const uint8_t* s = src.bits();
    for (int y = 0; y < m_height; ++y, s += m_padding, d += m_padding) {
        for (int x = 0; x < m_width; ++x, s += bpp, d += bpp) {
            int v[3] = { s[0], s[1], s[2] };
            if (tint) {
                const int m = std::min({ v[0], v[1], v[2] });
                for (int k = 0; k < 3; ++k)
                    v[k] = v[k] + m * tintBy[k] / 255 - m;
            }
            if (paintTransparent) {
                const int u = alphaPos >= 0 ? s[alphaPos] : 255;
                for (int k = 0; k < 3; ++k)
                    v[k] = (v[k] * u + paintWith[k] * (255 - u)) / 255;
                if (alphaPos >= 0)
                    d[alphaPos] = 255;
            }
            d[0] = static_cast<uint8_t>(v[0]);
            d[1] = static_cast<uint8_t>(v[1]);
            d[2] = static_cast<uint8_t>(v[2]);
        }
    }
    return true;
}

// Heights of a texture raised by base (0..255) from a source of the same size and mask:
// e = the largest source height, taken as 0 when base + e <= 255;
// height = base + (255 - base) * h / e when e > 0, else base + h. Never above 255.
bool ChannelImage::raiseHeights(const ChannelImage& source, int base)
{
    ChannelImage src;
    if (!src.shareFrom(source) || !src.hasChannels(CHANNEL_HEIGHT) || isEmpty() || !sameSize(*this, src)
        || src.mask() != mask() || base < 0 || base > 255)
        return false;
    const int bpp = m_channelCount;
    const int pad = m_padding;
    const int heightPos = channelIndex(3);
    int e = 0;
    const uint8_t* s = src.bits() + heightPos;
    for (int y = 0; y < m_height; ++y, s += pad) {
        for (int x = 0; x < m_width; ++x, s += bpp)
            e = std::max<int>(e, *s);
    }
    if (base + e <= 255)
        e = 0;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    d += heightPos;
    s = src.bits() + heightPos;
    for (int y = 0; y < m_height; ++y, s += pad, d += pad) {
        for (int x = 0; x < m_width; ++x, s += bpp, d += bpp)
            *d = static_cast<uint8_t>(e > 0 ? base + (255 - base) * *s / e : base + *s);
    }
    return true;
}

// A new width x height image of the source's mask with the source repeated: output (x, y) =
// source((x + ox) mod sw, (y + oy) mod sh) with an origin, else centred: source((x - qx) mod sw,
// (y - qy) mod sh) with qx = (width - sw) / 2, qy = (height - sh) / 2 truncated toward zero; mod
// is non-negative. Each output row is a few runs of whole source rows.
bool ChannelImage::tile(const ChannelImage& source, int width, int height, std::optional<Point> origin)
{
    ChannelImage src;
    if (!src.shareFrom(source) || width <= 0 || height <= 0)
        return false;
    const int64_t sw = src.width(), sh = src.height();
    const int64_t ox = origin ? int64_t(origin->x) : -((int64_t(width) - sw) / 2);
    const int64_t oy = origin ? int64_t(origin->y) : -((int64_t(height) - sh) / 2);
    if (!allocate(width, height, src.mask()))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int bpp = m_channelCount;
    const int64_t startX = wrap(ox, sw);
    int64_t sy = wrap(oy, sh);
    for (int y = 0; y < height; ++y, d += m_stride) {
        const uint8_t* srow = src.bits() + sy * src.stride();
        uint8_t* p = d;
        int64_t sx = startX;
        for (int64_t left = width; left > 0;) {
            const int64_t n = std::min(sw - sx, left);
            std::memcpy(p, srow + sx * bpp, size_t(n) * bpp);
            p += n * bpp;
            left -= n;
            sx = 0;
        }
        if (++sy == sh)
            sy = 0;
    }
    return true;
}

// Nearest-neighbour preview. Size with keepRatio: (maxW, maxW * sh / sw) when maxW * sh < maxH * sw,
// else (maxH * sw / sh, maxH); without: (maxW, maxH). A side that rounds to 0 becomes 1. When both
// sides are at least the source's, this image shares the source and the scale is 1.0. Otherwise
// 16.16 steps sw * 65536 / w and sh * 65536 / h, accumulated; the scale is w / sw.
bool ChannelImage::scaleToFit(
    const ChannelImage& source, int maxWidth, int maxHeight, bool keepRatio, double* scale)
{
    ChannelImage src;
    if (!src.shareFrom(source) || maxWidth <= 0 || maxHeight <= 0)
        return false;
    const int64_t sw = src.width(), sh = src.height();
    int64_t w = maxWidth, h = maxHeight;
    if (keepRatio) {
        if (int64_t(maxWidth) * sh < int64_t(maxHeight) * sw)
            h = int64_t(maxWidth) * sh / sw;
        else
            w = int64_t(maxHeight) * sw / sh;
    }
    w = std::max<int64_t>(w, 1);
    h = std::max<int64_t>(h, 1);
    if (w >= sw && h >= sh) {
        if (scale)
            *scale = 1.0;
        return shareFrom(src);
    }
    if (!allocate(int(w), int(h), src.mask()))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const int bpp = m_channelCount;
    const int64_t stepX = (sw << 16) / w;
    const int64_t stepY = (sh << 16) / h;
    int64_t fy = 0;
    for (int64_t y = 0; y < h; ++y, fy += stepY, d += m_padding) {
        const uint8_t* srow = src.bits() + (fy >> 16) * src.stride();
        int64_t fx = 0;
        for (int64_t x = 0; x < w; ++x, fx += stepX) {
            const uint8_t* s = srow + (fx >> 16) * bpp;
            for (int k = 0; k < bpp; ++k)
                *d++ = s[k];
        }
    }
    if (scale)
        *scale = double(w) / double(sw);
    return true;
}

// A MASK_BGRA source onto a background, giving MASK_BGR: each component =
// (bg * (255 - A) + v * A) / 255. background < 0: a checkerboard of 8 x 8 squares, grey 150 where
// ((x XOR y) AND 8) != 0 and 180 elsewhere; otherwise the colour value's B, G, R.
bool ChannelImage::compositeOnBackground(const ChannelImage& source, int32_t background)
{
    ChannelImage src;
    if (!src.shareFrom(source) || !src.maskIs(MASK_BGRA))
        return false;
    const int w = src.width(), h = src.height();
    if (!allocate(w, h, MASK_BGR))
        return false;
    uint8_t* d = mutableBits();
    if (!d)
        return false;
    const bool checker = background < 0;
    const Bgr plain = splitColour(uint32_t(background));
    const uint8_t* s = src.bits();
    for (int y = 0; y < h; ++y, d += m_padding) {
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            const int a = s[3];
            int bg[3] = { plain.b, plain.g, plain.r };
            if (checker)
                bg[0] = bg[1] = bg[2] = checkerGrey(x, y);
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>((bg[k] * (255 - a) + s[k] * a) / 255);
        }
    }
    return true;
}

// (B << 16) + (G << 8) + R at (x, y), or -1 outside the image or without colour.
int32_t ChannelImage::pixelColour(int x, int y) const
{
    if (!hasChannels(MASK_BGR) || !bounds().contains(x, y))
        return -1;
    const uint8_t* p = pixel(x, y);
    return (int32_t(p[0]) << 16) + (int32_t(p[1]) << 8) + p[2];
}

// This image's bounds centred in rect: left = (rect.left + rect.right) / 2 - width / 2, top
// likewise, truncating. An empty image gives an empty rectangle.
Rect ChannelImage::centreIn(Rect rect) const
{
    if (isEmpty())
        return Rect {};
    const int left = int((int64_t(rect.left) + rect.right) / 2 - m_width / 2);
    const int top = int((int64_t(rect.top) + rect.bottom) / 2 - m_height / 2);
    return { left, top, left + m_width, top + m_height };
}

} // namespace pnix
