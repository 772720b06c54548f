// Texture colouring and heights in place, tiling and preview reduction into a new image.
#include "core/texture_prep.h"

#include "core/helper_threads.h"
#include "core/plane_ops.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace pnix {
namespace {

// Non-negative remainder, for wrapping coordinates.
inline int64_t wrap(int64_t v, int64_t n)
{
    int64_t m = v % n;
    return m < 0 ? m + n : m;
}

bool sameLayout(ConstPlaneView a, ConstPlaneView b)
{
    return a.width == b.width && a.height == b.height && a.mask == b.mask;
}

// x / 255 for 0 <= x <= 65535, exactly, without a division.
inline int div255(int x)
{
    return int((uint32_t(x) * 0x8081u) >> 23);
}

// One row of tintTexture for one layout: the tint of a component depends only on m = min(B, G, R)
// and comes from a table; the transparent part is blended by the alpha.
template <bool Tint, bool Paint, int Bpp, int AlphaPos>
void tintRow(uint8_t* d, const uint8_t* s, int width, const int16_t (*tintBy)[256], const int* with)
{
    const int c0 = with[0], c1 = with[1], c2 = with[2];
    for (int x = 0; x < width; ++x, s += Bpp, d += Bpp) {
        int v0 = s[0], v1 = s[1], v2 = s[2];
        if constexpr (Tint) {
            const int m = std::min(std::min(v0, v1), v2);
            v0 += tintBy[0][m];
            v1 += tintBy[1][m];
            v2 += tintBy[2][m];
        }
        if constexpr (Paint) {
            const int u = AlphaPos >= 0 ? s[AlphaPos] : 255;
            const int w = 255 - u;
            v0 = div255(v0 * u + c0 * w);
            v1 = div255(v1 * u + c1 * w);
            v2 = div255(v2 * u + c2 * w);
            if constexpr (AlphaPos >= 0)
                d[AlphaPos] = 255;
        }
        d[0] = static_cast<uint8_t>(v0);
        d[1] = static_cast<uint8_t>(v1);
        d[2] = static_cast<uint8_t>(v2);
    }
}

// Rows in bands of kBandRows shared out over the helper threads when the image is large.
constexpr int kBandRows = 64;
constexpr int64_t kSplitPixels = 256 * 256;

template <int Bpp, int AlphaPos>
void tintRows(
    PlaneView target, ConstPlaneView source, bool tint, bool paint, const int16_t (*by)[256], const int* with)
{
    auto rows = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            uint8_t* d = target.row(y);
            const uint8_t* s = source.row(y);
            if (tint && paint)
                tintRow<true, true, Bpp, AlphaPos>(d, s, target.width, by, with);
            else if (tint)
                tintRow<true, false, Bpp, AlphaPos>(d, s, target.width, by, with);
            else
                tintRow<false, true, Bpp, AlphaPos>(d, s, target.width, by, with);
        }
    };
    if (int64_t(target.width) * target.height < kSplitPixels) {
        rows(0, target.height);
        return;
    }
    std::atomic<int> next { 0 };
    const int height = target.height;
    runOnHelpers([&] {
        for (int top; (top = next.fetch_add(kBandRows)) < height;)
            rows(top, std::min(top + kBandRows, height));
    });
}

} // namespace

// Each pixel reads its source bytes before writing its own, so the source may be the target.
bool tintTexture(PlaneView target, ConstPlaneView source, int kind, uint32_t colourA, uint32_t colourB)
{
    if (kind == 0)
        return true;
    if (!source.hasChannels(MASK_BGR) || target.isEmpty() || !sameLayout(target, source))
        return false;
    const bool tint = kind == 1 || kind == 3;
    const bool paintTransparent = kind == 2 || kind == 3;
    const Bgr a = splitColour(colourA);
    const Bgr c = splitColour(tint ? colourB : colourA);
    const int tintWith[3] = { a.b, a.g, a.r };
    // v + m * a / 255 - m for every m.
    int16_t by[3][256];
    for (int k = 0; k < 3; ++k)
        for (int m = 0; m < 256; ++m)
            by[k][m] = int16_t(m * tintWith[k] / 255 - m);
    const int with[3] = { c.b, c.g, c.r };
    switch (source.mask) {
    case MASK_BGR:
        tintRows<3, -1>(target, source, tint, paintTransparent, by, with);
        break;
    case MASK_BGRH:
        tintRows<4, -1>(target, source, tint, paintTransparent, by, with);
        break;
    case MASK_BGRA:
        tintRows<4, 3>(target, source, tint, paintTransparent, by, with);
        break;
    default:
        tintRows<5, 4>(target, source, tint, paintTransparent, by, with);
        break;
    }
    return true;
}

// The largest height is found in a first pass over the source, before anything is written; the
// second pass maps the 256 possible heights through a table.
bool raiseHeights(PlaneView target, ConstPlaneView source, int base)
{
    if (!source.hasChannels(CHANNEL_HEIGHT) || target.isEmpty() || !sameLayout(target, source) || base < 0
        || base > 255)
        return false;
    const int bpp = target.bytesPerPixel;
    const int heightPos = target.channelIndex(3);
    int e = 0;
    for (int y = 0; y < source.height && e < 255; ++y) {
        const uint8_t* s = source.row(y) + heightPos;
        uint8_t rowMax = 0;
        if (bpp == 1) {
            rowMax = *std::max_element(s, s + source.width);
        } else {
            for (int x = 0; x < source.width; ++x, s += bpp)
                rowMax = std::max(rowMax, *s);
        }
        e = std::max<int>(e, rowMax);
    }
    if (base + e <= 255)
        e = 0;
    uint8_t lift[256];
    for (int h = 0; h < 256; ++h)
        lift[h] = static_cast<uint8_t>(
            e > 0 ? std::min(255, base + (255 - base) * h / e) : std::min(255, base + h));
    for (int y = 0; y < target.height; ++y) {
        const uint8_t* s = source.row(y) + heightPos;
        uint8_t* d = target.row(y) + heightPos;
        for (int x = 0; x < target.width; ++x, s += bpp, d += bpp)
            *d = lift[*s];
    }
    return true;
}

// Each output row is a few runs of whole source rows.
bool tile(
    ChannelImage& target, const ChannelImage& source, int width, int height, std::optional<Point> origin)
{
    ChannelImage src;
    if (!src.shareFrom(source) || width <= 0 || height <= 0)
        return false;
    const int64_t sw = src.width(), sh = src.height();
    const int64_t ox = origin ? int64_t(origin->x) : -((int64_t(width) - sw) / 2);
    const int64_t oy = origin ? int64_t(origin->y) : -((int64_t(height) - sh) / 2);
    if (!target.allocate(width, height, src.mask()))
        return false;
    uint8_t* d = target.mutableBits();
    if (!d)
        return false;
    const int bpp = target.bytesPerPixel();
    const int64_t dStride = target.stride();
    const int64_t startX = wrap(ox, sw);
    int64_t sy = wrap(oy, sh);
    for (int y = 0; y < height; ++y, d += dStride) {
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

// Size with keepRatio: (maxW, maxW * sh / sw) when maxW * sh < maxH * sw, else (maxH * sw / sh,
// maxH). 16.16 steps sw * 65536 / w and sh * 65536 / h, accumulated.
bool scaleToFit(ChannelImage& target, const ChannelImage& source, int maxWidth, int maxHeight, bool keepRatio,
    double* scale)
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
        return target.shareFrom(src);
    }
    if (!target.allocate(int(w), int(h), src.mask()))
        return false;
    uint8_t* d = target.mutableBits();
    if (!d)
        return false;
    const int bpp = target.bytesPerPixel();
    const int dPad = target.padding();
    const int64_t stepX = (sw << 16) / w;
    const int64_t stepY = (sh << 16) / h;
    int64_t fy = 0;
    for (int64_t y = 0; y < h; ++y, fy += stepY, d += dPad) {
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

} // namespace pnix
