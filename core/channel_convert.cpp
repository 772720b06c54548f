// Layout conversions and colour utilities. Every conversion first takes a sharing copy of its
// source, so that a fresh allocate() of the target (or a copy on write) never disturbs the bytes
// being read when the source is the target itself.
#include "core/channel_convert.h"

#include "core/plane_ops.h"

#include <algorithm>
#include <cstring>

namespace pnix {
namespace {

// One expandToFull row from a source of mask SourceMask into B, G, R, H, A.
template <int SourceMask> void expandRow(uint8_t* __restrict d, const uint8_t* __restrict s, int width)
{
    // The destination always advances 5 bytes per pixel. For example, a grey source byte 200
    // becomes 200, 200, 200, 0, 255.
    for (int x = 0; x < width; ++x, d += 5) {
        if constexpr (SourceMask == MASK_BGR || SourceMask == MASK_BGRH || SourceMask == MASK_BGRA) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        } else {
            // Grey sources copy their one grey byte into all three colour bytes.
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
        // The source step is the layout's bytes per pixel: 3 for BGR, 1 for grey, 2 for grey with
        // alpha, and 4 for both four-byte layouts.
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

bool extract(ChannelImage& target, const ChannelImage& source, int channels, std::optional<Rect> rect)
{
    ChannelImage src;
    if (!src.shareFrom(source))
        return false;
    // A non-positive channel set means every channel the source has.
    if (channels <= 0)
        channels = src.mask();
    // Each requested channel must exist in the source, or nothing is written.
    if (!src.hasChannels(channels))
        return false;
    // Everything requested with no rectangle: share the source's pixels, no copy.
    if (channels == src.mask() && !rect)
        return target.shareFrom(src);
    Rect r = clippedTo(src.bounds(), rect);
    // Nothing to copy would give a 0 x 0 image, which cannot exist: fail, target untouched.
    if (r.isEmpty())
        return false;
    if (!target.allocate(r.width(), r.height(), channels))
        return false;
    // A null pointer here means the pixels could not be made writable; the target is left
    // allocated but unfilled.
    uint8_t* d = target.mutableBits();
    if (!d)
        return false;
    const int sbpp = src.bytesPerPixel();
    const int dbpp = target.bytesPerPixel();
    const int dStride = target.stride();
    const uint8_t* s = src.pixel(r.left, r.top);
    const int w = r.width();

    // Same layout, smaller area: copy each row of w * bytes-per-pixel bytes.
    if (channels == src.mask()) {
        const size_t rowBytes = size_t(w) * dbpp;
        for (int y = 0; y < r.height(); ++y, s += src.stride(), d += dStride)
            std::memcpy(d, s, rowBytes);
        return true;
    }

    // When the source has alpha but the caller leaves it out, colour bytes are composited over
    // white instead of copied, so transparent areas come out white rather than keeping hidden
    // colours.
    const bool dropAlpha = !(channels & CHANNEL_ALPHA) && src.hasChannels(CHANNEL_ALPHA);
    const int alphaPos = src.channelIndex(4);
    enum : uint8_t { Skip, Copy, OnWhite };
    // One action per source byte position; positions whose channel is not requested stay Skip and
    // produce no output byte.
    uint8_t action[5] = { Skip, Skip, Skip, Skip, Skip };
    for (int p = 0; p < std::min(sbpp, 5); ++p) { // at most five channels
        if (channels & src.channelBit(p))
            action[p] = dropAlpha && p < 3 ? OnWhite : Copy;
    }
    const int dPad = target.padding();
    // s moves by sbpp per pixel inside a row, so only the row's trailing bytes are added at each
    // row's end.
    const int sPad = src.stride() - w * sbpp;
    for (int y = 0; y < r.height(); ++y, s += sPad, d += dPad) {
        for (int x = 0; x < w; ++x, s += sbpp) {
            // Read only when dropAlpha; otherwise OnWhite never occurs.
            const int alpha = dropAlpha ? s[alphaPos] : 255;
            // Output bytes follow the source byte order, with skipped positions left out.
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

bool expandRowToFull(uint8_t* dst, const uint8_t* src, int width, int sourceMask)
{
    // Runtime dispatch to the compiled row loops; an unlisted mask returns false without writing
    // dst.
    switch (sourceMask) {
    case MASK_BGR:
        expandRow<MASK_BGR>(dst, src, width);
        return true;
    case MASK_GREY:
        expandRow<MASK_GREY>(dst, src, width);
        return true;
    case MASK_BGRH:
        expandRow<MASK_BGRH>(dst, src, width);
        return true;
    case MASK_BGRA:
        expandRow<MASK_BGRA>(dst, src, width);
        return true;
    case MASK_GREYA:
        expandRow<MASK_GREYA>(dst, src, width);
        return true;
    default:
        return false;
    }
}

bool expandToFull(ChannelImage& target, const ChannelImage& source)
{
    ChannelImage src;
    if (!src.shareFrom(source))
        return false;
    const int m = src.mask();
    // Already full: share instead of converting.
    if (m == MASK_FULL)
        return target.shareFrom(src);
    // Only the five layouts expandRow knows are accepted.
    if (m != MASK_BGR && m != MASK_GREY && m != MASK_BGRH && m != MASK_BGRA && m != MASK_GREYA)
        return false;
    const int w = src.width(), h = src.height();
    if (!target.allocate(w, h, MASK_FULL))
        return false;
    uint8_t* d = target.mutableBits();
    if (!d)
        return false;
    const int dStride = target.stride();
    const uint8_t* s = src.bits();
    switch (m) {
    case MASK_BGR:
        expandRows<MASK_BGR>(d, dStride, s, src.stride(), w, h);
        break;
    case MASK_GREY:
        expandRows<MASK_GREY>(d, dStride, s, src.stride(), w, h);
        break;
    case MASK_BGRH:
        expandRows<MASK_BGRH>(d, dStride, s, src.stride(), w, h);
        break;
    case MASK_BGRA:
        expandRows<MASK_BGRA>(d, dStride, s, src.stride(), w, h);
        break;
    case MASK_GREYA:
        expandRows<MASK_GREYA>(d, dStride, s, src.stride(), w, h);
        break;
    }
    return true;
}

// Sources without colour: grey g = byte 0, alpha a = byte 1. A source without alpha (or with a
// single byte) counts as opaque.
bool toGrey(ChannelImage& target, const ChannelImage& source, ChannelImage* alphaOut)
{
    ChannelImage src;
    // A source with no bytes per pixel has nothing to read.
    if (!src.shareFrom(source) || src.bytesPerPixel() == 0)
        return false;
    if (src.mask() == MASK_GREY)
        return target.shareFrom(src);
    const int w = src.width(), h = src.height();
    const bool colour = src.hasChannels(MASK_BGR);
    const bool hasAlpha = src.hasChannels(CHANNEL_ALPHA);
    const bool split = alphaOut && hasAlpha;
    // Colour: alpha where the layout has it. Grey: byte 1 holds alpha when there is one.
    const int alphaPos = !hasAlpha ? -1 : colour ? src.channelIndex(4) : (src.bytesPerPixel() > 1 ? 1 : -1);

    if (!target.allocate(w, h, MASK_GREY))
        return false;
    ChannelImage alpha;
    if (split && !alpha.allocate(w, h, MASK_GREY)) {
        target.release();
        return false;
    }
    uint8_t* d = target.mutableBits();
    // The alpha image has the same size and grey layout as the target, so the target's padding is
    // used for both pointers below.
    uint8_t* a = split ? alpha.mutableBits() : nullptr;
    if (!d || (split && !a)) {
        // On failure the target, already allocated, is released rather than left holding stale
        // pixels.
        target.release();
        return false;
    }
    const int sbpp = src.bytesPerPixel();
    const int sPad = src.stride() - w * sbpp;
    const int dPad = target.padding();
    const uint8_t* s = src.bits();
    for (int y = 0; y < h; ++y, s += sPad, d += dPad, a += split ? dPad : 0) {
        for (int x = 0; x < w; ++x, s += sbpp, ++d) {
            // Weighted sum of bytes 0, 1 and 2 with weights 114, 587 and 299 per mille. For
            // example, bytes 0, 255, 0 give 587 * 255 / 1000 = 149.
            const int v = colour ? (114 * s[0] + 587 * s[1] + 299 * s[2]) / 1000 : s[0];
            const int av = alphaPos >= 0 ? s[alphaPos] : 255;
            // When splitting, the grey value is stored without compositing and alpha goes to its
            // own image. Without a split, colour is flattened over white and grey over black.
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

bool greyToColour(ChannelImage& target, const ChannelImage& source)
{
    ChannelImage src;
    // The source must carry the height channel; that byte, not a grey one, feeds the output.
    if (!src.shareFrom(source) || !src.hasChannels(CHANNEL_HEIGHT))
        return false;
    const int w = src.width(), h = src.height();
    if (!target.allocate(w, h, MASK_BGR))
        return false;
    uint8_t* d = target.mutableBits();
    if (!d)
        return false;
    const int dPad = target.padding();
    const int sbpp = src.bytesPerPixel();
    // s starts at the height byte of the first pixel and keeps that offset as it steps.
    const uint8_t* s = src.bits() + src.channelIndex(3);
    const int sPad = src.stride() - w * sbpp;
    for (int y = 0; y < h; ++y, s += sPad, d += dPad) {
        for (int x = 0; x < w; ++x, s += sbpp, d += 3)
            d[0] = d[1] = d[2] = *s;
    }
    return true;
}

bool addAlpha(ChannelImage& target, const ChannelImage& source)
{
    ChannelImage src;
    // Only colour sources without alpha qualify, so the output gains exactly one byte per pixel.
    if (!src.shareFrom(source) || !src.hasChannels(MASK_BGR) || src.hasChannels(CHANNEL_ALPHA))
        return false;
    const int w = src.width(), h = src.height();
    if (!target.allocate(w, h, src.mask() | CHANNEL_ALPHA))
        return false;
    uint8_t* d = target.mutableBits();
    if (!d)
        return false;
    const int dPad = target.padding();
    const int sbpp = src.bytesPerPixel();
    const uint8_t* s = src.bits();
    const int sPad = src.stride() - w * sbpp;
    for (int y = 0; y < h; ++y, s += sPad, d += dPad) {
        for (int x = 0; x < w; ++x, s += sbpp) {
            for (int k = 0; k < sbpp; ++k)
                *d++ = s[k];
            *d++ = 255;
        }
    }
    return true;
}

bool compositeOnBackground(ChannelImage& target, const ChannelImage& source, int32_t background)
{
    ChannelImage src;
    // The exact four-byte layout is required because the loop below reads alpha at byte 3 and
    // steps 4 bytes.
    if (!src.shareFrom(source) || !src.maskIs(MASK_BGRA))
        return false;
    const int w = src.width(), h = src.height();
    if (!target.allocate(w, h, MASK_BGR))
        return false;
    uint8_t* d = target.mutableBits();
    if (!d)
        return false;
    const int dPad = target.padding();
    // A negative background selects a per-pixel checkerboard of greys; otherwise the value is
    // split into its three colour bytes.
    const bool checker = background < 0;
    const Bgr plain = splitColour(uint32_t(background));
    const uint8_t* s = src.bits();
    for (int y = 0; y < h; ++y, d += dPad) {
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

// Alpha is not changed, so bled pixels never act as sources and one raster-order pass is the
// whole operation.
bool bleedColour(PlaneView plane)
{
    // Needs the full five-byte layout with alpha at byte 4.
    if (!plane.maskIs(MASK_FULL))
        return false;
    const int64_t stride = plane.stride;
    const int width = plane.width, height = plane.height;
    uint8_t* row = plane.data;
    for (int y = 0; y < height; ++y, row += stride) {
        uint8_t* p = row;
        for (int x = 0; x < width; ++x, p += 5) {
            // Only fully transparent pixels take colour; partly visible ones keep their own.
            if (p[4] != 0)
                continue;
            const uint8_t* from = nullptr;
            // Neighbours are tried in this order: above, left, below, right; the first with
            // nonzero alpha gives its three colour bytes. Offsets 4 ± stride and 4 ± 5 address a
            // neighbour's alpha byte.
            if (y > 0 && p[4 - stride] != 0)
                from = p - stride;
            else if (x > 0 && p[4 - 5] != 0)
                from = p - 5;
            else if (y + 1 < height && p[4 + stride] != 0)
                from = p + stride;
            else if (x + 1 < width && p[4 + 5] != 0)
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

bool clearColour(PlaneView plane, uint32_t colour)
{
    if (!plane.hasChannels(MASK_BGRA))
        return false;
    uint8_t* d = plane.data;
    const int bpp = plane.bytesPerPixel;
    const int64_t pad = plane.padding();
    const int alphaPos = plane.channelIndex(4);
    for (int y = 0; y < plane.height; ++y, d += pad) {
        for (int x = 0; x < plane.width; ++x, d += bpp) {
            // Bytes 0, 1 and 2 are packed high to low and compared with colour. For example, bytes
            // 1, 2, 3 give 0x010203; a match makes the pixel fully transparent.
            if ((uint32_t(d[0]) << 16) + (uint32_t(d[1]) << 8) + d[2] == colour)
                d[alphaPos] = 0;
        }
    }
    return true;
}

// The division truncates toward zero; pixels with A = 0 and alpha itself are unchanged.
bool unblend(PlaneView plane, uint32_t colour)
{
    if (!plane.hasChannels(MASK_BGRA))
        return false;
    uint8_t* d = plane.data;
    const Bgr bg = splitColour(colour);
    const int bgs[3] = { bg.b, bg.g, bg.r };
    const int bpp = plane.bytesPerPixel;
    const int64_t pad = plane.padding();
    const int alphaPos = plane.channelIndex(4);
    for (int y = 0; y < plane.height; ++y, d += pad) {
        for (int x = 0; x < plane.width; ++x, d += bpp) {
            const int a = d[alphaPos];
            if (a == 0)
                continue;
            for (int k = 0; k < 3; ++k) {
                // Undoes a blend over bg: v = bg + (c - bg) * 255 / a. For example, a = 128, bg =
                // 255 and c = 127 give 255 - 255 = 0. Results outside 0..255 are clamped.
                const int v = bgs[k] + (d[k] - bgs[k]) * 255 / a;
                d[k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return true;
}

} // namespace pnix
