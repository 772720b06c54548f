// Texture colouring and heights in place, tiling and preview reduction into a new image.
#include "core/texture_prep.h"

#include "core/plane_ops.h"

#include <algorithm>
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
    const int tintBy[3] = { a.b, a.g, a.r };
    const int paintWith[3] = { c.b, c.g, c.r };
    uint8_t* d = target.data;
    const int bpp = target.bytesPerPixel;
    const int alphaPos = target.channelIndex(4);
    const int64_t dPad = target.padding(), sPad = source.padding();
    const uint8_t* s = source.data;
    for (int y = 0; y < target.height; ++y, s += sPad, d += dPad) {
        for (int x = 0; x < target.width; ++x, s += bpp, d += bpp) {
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

// The largest height is found in a first pass over the source, before anything is written.
bool raiseHeights(PlaneView target, ConstPlaneView source, int base)
{
    if (!source.hasChannels(CHANNEL_HEIGHT) || target.isEmpty() || !sameLayout(target, source) || base < 0
        || base > 255)
        return false;
    const int bpp = target.bytesPerPixel;
    const int64_t dPad = target.padding(), sPad = source.padding();
    const int heightPos = target.channelIndex(3);
    int e = 0;
    const uint8_t* s = source.data + heightPos;
    for (int y = 0; y < source.height; ++y, s += sPad) {
        for (int x = 0; x < source.width; ++x, s += bpp)
            e = std::max<int>(e, *s);
    }
    if (base + e <= 255)
        e = 0;
    uint8_t* d = target.data + heightPos;
    s = source.data + heightPos;
    for (int y = 0; y < target.height; ++y, s += sPad, d += dPad) {
        for (int x = 0; x < target.width; ++x, s += bpp, d += bpp)
            *d = static_cast<uint8_t>(e > 0 ? base + (255 - base) * *s / e : base + *s);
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
