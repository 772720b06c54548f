#include "paint/effects.h"

#include "core/plane_geometry.h"
#include "core/plane_ops.h"
#include "paint/composite.h"
#include "paint/kernel_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pnix {

namespace {

constexpr uint32_t K = kColourScale;
constexpr uint32_t Kh = kHeightScale;
constexpr int kScratchSide = kEffectTileSide + 2;

// The per-dab kernels take at most a 64 x 64 dab from the rectangle's top-left.
Rect limitDab(Rect r)
{
    r.right = int(std::min<int64_t>(r.right, int64_t(r.left) + kEffectTileSide));
    r.bottom = int(std::min<int64_t>(r.bottom, int64_t(r.top) + kEffectTileSide));
    return r;
}

uint32_t density(int32_t value)
{
    return uint32_t(std::clamp(value, 0, 128));
}

// The height modes' test of the new height: modes 2 and 4 keep the old pixel unless the new one
// is higher (1), modes 3 and 5 unless it is lower (-1); the others always write it (0).
int heightTestOf(int32_t heightMode)
{
    return heightMode == 2 || heightMode == 4 ? 1 : heightMode == 3 || heightMode == 5 ? -1 : 0;
}

// The clipped area of a stroke-mask kernel: the rectangle inside before, output, the mask and
// (when used) the selection, all in image coordinates. Empty unless before and output are full
// images and there is a mask.
Rect strokeArea(const StrokeContext& ctx)
{
    if (!isFullImage(ctx.before) || !isFullImage(ctx.output) || !ctx.mask.data)
        return {};
    Rect a = ctx.rect.intersected(boundsOf(ctx.before))
                 .intersected(boundsOf(ctx.output))
                 .intersected(boundsOf(ctx.mask));
    if (ctx.useSelection && ctx.selection.data)
        a = a.intersected(boundsOf(ctx.selection));
    return a;
}

// The clipped area of a per-dab kernel on the live image; the tip is addressed from dab's corner.
Rect dabArea(const StrokeContext& ctx, Rect dab)
{
    Rect a
        = dab.intersected(boundsOf(ctx.output)).intersected(boundsOf(ctx.mask).translated(dab.left, dab.top));
    if (ctx.useSelection && ctx.selection.data)
        a = a.intersected(boundsOf(ctx.selection));
    return a;
}

// Selection byte of a pixel, 255 when the selection is not used.
struct SelectionRow {
    const uint8_t* p = nullptr;
    int bpp = 0;
    SelectionRow(const StrokeContext& ctx, int x, int y)
    {
        if (ctx.useSelection && ctx.selection.data) {
            p = ctx.selection.pixel(x, y);
            bpp = ctx.selection.bytesPerPixel;
        }
    }
    uint32_t next()
    {
        if (!p)
            return 255;
        const uint32_t s = *p;
        p += bpp;
        return s;
    }
};

// Copies the live image's pixels for area `a` shifted by (dx, dy), plus `border` pixels on every
// side, into packed five-byte rows; coordinates are clamped to the image (edge pixels repeat).
void copyClamped(const PlaneView& image, Rect a, int dx, int dy, int border, uint8_t* out)
{
    for (int y = a.top - border; y < a.bottom + border; ++y) {
        const int sy = std::clamp<int64_t>(int64_t(y) + dy, 0, image.height - 1);
        for (int x = a.left - border; x < a.right + border; ++x, out += 5) {
            const int sx = std::clamp<int64_t>(int64_t(x) + dx, 0, image.width - 1);
            std::memcpy(out, image.pixel(sx, sy), 5);
        }
    }
}

} // namespace

// --- per-dab blur -------------------------------------------------------------------------------

// With c the centre and U, D, L, R its neighbours in the copy, v = m s:
// colour (mode != 1): M = (v cd + 64) >> 7, Σa = a_U + a_D + a_L + a_R, E = Σa M,
//   W = ((K - (E + 2) / 4) a_c + 130 050) / 260 100 (0..16 256);
//   x' = (Σ x_n a_n (16 256 - W) + x_c W Σa) ÷(16 256 Σa) rounded, unchanged when Σa = 0;
//   a' = (E + 4 (65 025 - M) a_c + 130 050) / 260 100.
// height (mode != 1): Mh = (v hd + 64) >> 7, h' = (Mh Σh + 4 (65 025 - Mh) h_c + 130 050) / 260 100;
//   modes 2 and 3 write the pixel only where h' > h_c, or h' < h_c.
// Mask 0 still blurs the colour of pixels that are not fully opaque (W < 16 256 there).
void crossBlur(const StrokeContext& ctx)
{
    if (!isFullImage(ctx.output) || !ctx.mask.data)
        return;
    const Rect dab = limitDab(ctx.rect);
    const Rect a = dabArea(ctx, dab);
    if (a.isEmpty())
        return;
    uint8_t scratch[kScratchSide * kScratchSide * 5];
    copyClamped(ctx.output, a, 0, 0, 1, scratch);
    const int rowBytes = (a.width() + 2) * 5;
    const uint32_t cd = density(ctx.colourDensity), hd = density(ctx.heightDensity);
    const bool colour = ctx.colourMode != 1, height = ctx.heightMode != 1;
    const int heightTest = heightTestOf(ctx.heightMode);
    for (int y = a.top; y < a.bottom; ++y) {
        const uint8_t* c = scratch + (y - a.top + 1) * rowBytes + 5;
        const uint8_t* m = ctx.mask.pixel(a.left - dab.left, y - dab.top);
        SelectionRow sel(ctx, a.left, y);
        uint8_t* o = ctx.output.pixel(a.left, y);
        for (int x = a.left; x < a.right;
             ++x, c += 5, m += ctx.mask.bytesPerPixel, o += ctx.output.bytesPerPixel) {
            const uint8_t *up = c - rowBytes, *down = c + rowBytes, *left = c - 5, *right = c + 5;
            const uint32_t v = uint32_t(*m) * sel.next();
            uint8_t result[5] = { c[0], c[1], c[2], c[3], c[4] };
            if (colour) {
                const uint32_t M = (v * cd + 64) >> 7;
                const uint32_t sumA = uint32_t(up[4]) + down[4] + left[4] + right[4];
                const uint32_t E = sumA * M;
                const uint32_t W = ((K - (E + 2) / 4) * c[4] + 130050) / 260100;
                if (sumA != 0) {
                    const uint32_t den = 16256 * sumA;
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t around = uint32_t(up[k]) * up[4] + uint32_t(down[k]) * down[4]
                            + uint32_t(left[k]) * left[4] + uint32_t(right[k]) * right[4];
                        result[k] = uint8_t((around * (16256 - W) + c[k] * W * sumA + den / 2) / den);
                    }
                }
                result[4] = uint8_t((E + 4 * (65025 - M) * c[4] + 130050) / 260100);
            }
            if (height) {
                const uint32_t Mh = (v * hd + 64) >> 7;
                const uint32_t sumH = uint32_t(up[3]) + down[3] + left[3] + right[3];
                result[3] = uint8_t((Mh * sumH + 4 * (65025 - Mh) * c[3] + 130050) / 260100);
                if ((heightTest > 0 && result[3] <= c[3]) || (heightTest < 0 && result[3] >= c[3]))
                    continue;
            }
            o[0] = result[0];
            o[1] = result[1];
            o[2] = result[2];
            o[3] = result[3];
            if (!ctx.protectTransparency)
                o[4] = result[4];
        }
    }
}

// --- box blur -----------------------------------------------------------------------------------

int edgeIndex(bool seamless, int coordinate, int size)
{
    if (size <= 0)
        return 0;
    if (coordinate >= 0 && coordinate < size)
        return coordinate;
    if (seamless)
        return wrapIndex(coordinate, size); // also when the window is wider than the image
    return coordinate < 0 ? 0 : size - 1;
}

namespace {

inline void addPixel(BoxWindow& w, const uint8_t* p)
{
    const uint32_t a = p[4];
    w.sumB += p[0] * a;
    w.sumG += p[1] * a;
    w.sumR += p[2] * a;
    w.sumH += p[3];
    w.sumA += a;
    ++w.count;
}

inline void removePixel(BoxWindow& w, const uint8_t* p)
{
    const uint32_t a = p[4];
    w.sumB -= p[0] * a;
    w.sumG -= p[1] * a;
    w.sumR -= p[2] * a;
    w.sumH -= p[3];
    w.sumA -= a;
    --w.count;
}

// Dilate and erode: a pixel beyond the running extreme restarts the sums with itself.
inline void addExtreme(BoxWindow& w, WindowKind kind, const uint8_t* p)
{
    const int h = p[3];
    if (kind == WindowKind::Highest ? h > w.extreme : h < w.extreme) {
        w = BoxWindow {};
        w.extreme = h;
    }
    if (h == w.extreme)
        addPixel(w, p);
}

// The rows of the window around one image row, mapped once per row.
struct WindowRows {
    const uint8_t* row[2 * 5 + 1];
    int count = 0;
    int width = 0;
    int bpp = 0;
    bool seamless = false;

    WindowRows(const ConstPlaneView& before, int y, int radius, bool wrap)
        : count(2 * radius + 1)
        , width(before.width)
        , bpp(before.bytesPerPixel)
        , seamless(wrap)
    {
        for (int i = 0; i < count; ++i)
            row[i] = before.row(edgeIndex(wrap, y - radius + i, before.height));
    }
    const uint8_t* at(int i, int column) const { return row[i] + int64_t(column) * bpp; }
};

// The window centred on column x.
BoxWindow sumWindow(const WindowRows& rows, WindowKind kind, int x)
{
    const int radius = rows.count / 2;
    BoxWindow w;
    w.extreme = rows.at(radius, edgeIndex(rows.seamless, x, rows.width))[3];
    for (int i = 0; i < rows.count; ++i)
        for (int dx = -radius; dx <= radius; ++dx) {
            const uint8_t* p = rows.at(i, edgeIndex(rows.seamless, x + dx, rows.width));
            if (kind == WindowKind::All)
                addPixel(w, p);
            else
                addExtreme(w, kind, p);
        }
    return w;
}

// The window centred on column x becomes the one centred on x + 1.
void slideWindow(const WindowRows& rows, WindowKind kind, BoxWindow& w, int x)
{
    const int radius = rows.count / 2;
    const int leaving = edgeIndex(rows.seamless, x - radius, rows.width);
    const int entering = edgeIndex(rows.seamless, x + radius + 1, rows.width);
    if (kind == WindowKind::All) {
        for (int i = 0; i < rows.count; ++i) {
            removePixel(w, rows.at(i, leaving));
            addPixel(w, rows.at(i, entering));
        }
        return;
    }
    // Entering pixels first (a new extreme restarts the sums; the leaving ones were all below it),
    // then the leaving pixels at the extreme; when none at the extreme is left, sum afresh.
    for (int i = 0; i < rows.count; ++i)
        addExtreme(w, kind, rows.at(i, entering));
    for (int i = 0; i < rows.count; ++i) {
        const uint8_t* p = rows.at(i, leaving);
        if (p[3] == w.extreme)
            removePixel(w, p);
    }
    if (w.count == 0)
        w = sumWindow(rows, kind, x + 1);
}

} // namespace

BoxWindow windowSum(ConstPlaneView before, WindowKind kind, int x, int y, int radius, bool seamless)
{
    return sumWindow(WindowRows(before, y, std::clamp(radius, 0, 5), seamless), kind, x);
}

void windowSlide(
    ConstPlaneView before, WindowKind kind, BoxWindow& w, int x, int y, int radius, bool seamless)
{
    slideWindow(WindowRows(before, y, std::clamp(radius, 0, 5), seamless), kind, w, x);
}

// Per pixel x (alpha a, height h) with the window sums S_k (colour times alpha), S_h, S_a and
// count N, v = m s:
//   M = (v cd + 64) >> 7; A256 = (256 S_a + N / 2) / N; H256 = (256 S_h + N / 2) / N;
//   X256_k = (256 S_k + S_a / 2) / S_a; X = (A256 M + 127) / 255;
//   W = ((16 646 400 - X) a + 32 512) / 65 025 (0..65 280);
//   colour (S_a != 0, mode != 1): x' = (256 x W + X256 (65 280 - W) + 8 355 840) / 16 711 680;
//   alpha (mode != 1): a' = (256 (65 025 - M) a + A256 M + 8 323 200) / 16 646 400;
//   height (mode != 1): Mh = (v hd + 64) >> 7, h' = (256 (65 025 - Mh) h + H256 Mh + 8 323 200) / 16 646 400.
// Height modes 2 and 4 keep the before pixel unless h' > h, 3 and 5 unless h' < h. Every pixel
// of the rectangle is written from before and the mask only, so passes may repeat.
void boxBlur(const StrokeContext& ctx)
{
    const Rect a = strokeArea(ctx);
    if (a.isEmpty())
        return;
    const int radius = std::clamp(ctx.blurRadius, 1, 5); // keeps 256 S_k below 2^32
    const WindowKind kind = ctx.heightMode == 4 ? WindowKind::Highest
        : ctx.heightMode == 5                   ? WindowKind::Lowest
                                                : WindowKind::All;
    const int heightTest = heightTestOf(ctx.heightMode);
    const uint32_t cd = density(ctx.colourDensity), hd = density(ctx.heightDensity);
    const bool colour = ctx.colourMode != 1, height = ctx.heightMode != 1;
    for (int y = a.top; y < a.bottom; ++y) {
        const WindowRows rows(ctx.before, y, radius, ctx.seamless);
        BoxWindow w = sumWindow(rows, kind, a.left);
        const uint8_t* b = ctx.before.pixel(a.left, y);
        const uint8_t* m = ctx.mask.pixel(a.left, y);
        uint8_t* o = ctx.output.pixel(a.left, y);
        SelectionRow sel(ctx, a.left, y);
        for (int x = a.left; x < a.right;
             ++x, b += ctx.before.bytesPerPixel, m += ctx.mask.bytesPerPixel, o += ctx.output.bytesPerPixel) {
            if (x > a.left)
                slideWindow(rows, kind, w, x - 1);
            const uint32_t v = uint32_t(*m) * sel.next();
            const uint32_t M = (v * cd + 64) >> 7;
            const uint32_t n = w.count;
            const uint32_t a256 = (256 * w.sumA + n / 2) / n;
            const uint32_t alpha = b[4];
            uint8_t result[5] = { b[0], b[1], b[2], b[3], b[4] };
            if (colour) {
                if (w.sumA != 0) {
                    const uint32_t X = (a256 * M + 127) / 255;
                    const uint32_t W = ((16646400 - X) * alpha + 32512) / 65025;
                    const uint32_t sums[3] = { w.sumB, w.sumG, w.sumR };
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t x256 = (256 * sums[k] + w.sumA / 2) / w.sumA;
                        result[k] = uint8_t((256 * b[k] * W + x256 * (65280 - W) + 8355840) / 16711680);
                    }
                }
                result[4] = uint8_t((256 * (65025 - M) * alpha + a256 * M + 8323200) / 16646400);
            }
            if (height) {
                const uint32_t h256 = (256 * w.sumH + n / 2) / n;
                const uint32_t Mh = (v * hd + 64) >> 7;
                result[3] = uint8_t((256 * (65025 - Mh) * b[3] + h256 * Mh + 8323200) / 16646400);
                if ((heightTest > 0 && result[3] <= b[3]) || (heightTest < 0 && result[3] >= b[3]))
                    std::memcpy(result, b, 5);
            }
            if (ctx.protectTransparency)
                result[4] = b[4];
            std::memcpy(o, result, 5);
        }
    }
}

// --- eraser -------------------------------------------------------------------------------------

// w = 8 323 200 - cd m s; a' = (a w + 4 161 600) / 8 323 200; height mode 0 also
// h' = (h w + 4 161 600) / 8 323 200. Colour is never touched.
void eraseStroke(const StrokeContext& ctx)
{
    const Rect a = strokeArea(ctx);
    if (a.isEmpty())
        return;
    const uint32_t cd = density(ctx.colourDensity);
    const bool lowerHeight = ctx.heightMode == 0;
    for (int y = a.top; y < a.bottom; ++y) {
        const uint8_t* b = ctx.before.pixel(a.left, y);
        const uint8_t* m = ctx.mask.pixel(a.left, y);
        uint8_t* o = ctx.output.pixel(a.left, y);
        SelectionRow sel(ctx, a.left, y);
        for (int x = a.left; x < a.right;
             ++x, b += ctx.before.bytesPerPixel, m += ctx.mask.bytesPerPixel, o += ctx.output.bytesPerPixel) {
            const uint32_t w = Kh - cd * *m * sel.next();
            o[4] = uint8_t((b[4] * w + Kh / 2) / Kh);
            o[3] = lowerHeight ? uint8_t((b[3] * w + Kh / 2) / Kh) : b[3];
        }
    }
}

// --- finger -------------------------------------------------------------------------------------

// p = the pixel picked up at the previous dab's place, x = the live pixel, v = m s:
// colour (mode != 1): M = (v cd + 64) >> 7, P = M a_p + (65 025 - M) a_x;
//   each channel (M a_p x_p + (65 025 - M) a_x x_x + P / 2) / P when P != 0 (alpha before this dab);
//   unless protect transparency a' = (P + 32 512) / 65 025, not written in mode 2 when a' <= a_x.
// height (mode != 1): J = v hd, h' = ((Kh - J) h_x + J h_p + Kh / 2) / Kh; mode 2 keeps h_x when h' < h_x.
void fingerSmudge(const StrokeContext& ctx, FingerState& state)
{
    const Rect dab = limitDab(ctx.rect);
    const Point previous = state.previous;
    state.previous = { dab.left, dab.top };
    if (ctx.firstDab || !isFullImage(ctx.output) || !ctx.mask.data)
        return;
    const Rect a = dabArea(ctx, dab);
    if (a.isEmpty())
        return;
    uint8_t picked[kEffectTileSide * kEffectTileSide * 5];
    copyClamped(ctx.output, a, previous.x - dab.left, previous.y - dab.top, 0, picked);
    const uint32_t cd = density(ctx.colourDensity), hd = density(ctx.heightDensity);
    const int colourMode = ctx.colourMode, heightMode = ctx.heightMode;
    const uint8_t* p = picked;
    for (int y = a.top; y < a.bottom; ++y) {
        const uint8_t* m = ctx.mask.pixel(a.left - dab.left, y - dab.top);
        SelectionRow sel(ctx, a.left, y);
        uint8_t* o = ctx.output.pixel(a.left, y);
        for (int x = a.left; x < a.right;
             ++x, p += 5, m += ctx.mask.bytesPerPixel, o += ctx.output.bytesPerPixel) {
            const uint32_t v = uint32_t(*m) * sel.next();
            if (colourMode != 1) {
                const uint32_t M = (v * cd + 64) >> 7;
                const uint32_t ax = o[4];
                const uint32_t P = M * p[4] + (65025 - M) * ax;
                if (P != 0) {
                    for (int k = 0; k < 3; ++k)
                        o[k] = uint8_t((M * p[4] * p[k] + (65025 - M) * ax * o[k] + P / 2) / P);
                }
                if (!ctx.protectTransparency) {
                    const uint32_t an = (P + 32512) / 65025;
                    if (!(colourMode == 2 && an <= ax))
                        o[4] = uint8_t(an);
                }
            }
            if (heightMode != 1) {
                const uint32_t J = v * hd;
                const uint32_t h = ((Kh - J) * o[3] + J * p[3] + Kh / 2) / Kh;
                if (!(heightMode == 2 && h < o[3]))
                    o[3] = uint8_t(h);
            }
        }
    }
}

// --- warp ---------------------------------------------------------------------------------------

// The clipped rectangle in tiles of at most 64 x 64, rows of tiles from the top, each by warpTile,
// so that the warped pixels fit a fixed buffer on the stack.
void warpStroke(const StrokeContext& ctx)
{
    const Rect a = strokeArea(ctx);
    for (int top = a.top; top < a.bottom; top += kEffectTileSide)
        for (int left = a.left; left < a.right; left += kEffectTileSide)
            warpTile(ctx,
                { left, top, std::min(left + kEffectTileSide, a.right),
                    std::min(top + kEffectTileSide, a.bottom) });
}

namespace {

// A texture axis walked along the image: `own` is the texel of the current image coordinate;
// samples a few pixels away are wrapped without a division unless the texture is that small.
struct TexelAxis {
    int size = 1;
    int own = 0;

    void start(const Texture& t, int64_t c, bool horizontal)
    {
        if (!t.data)
            return;
        size = horizontal ? t.view.width : t.view.height;
        own = wrapIndex(c - (horizontal ? t.origin.x : t.origin.y), size);
    }
    void next() { own = own + 1 == size ? 0 : own + 1; }
    // Texels of the image coordinates (current + d) and (current + d + 1).
    void pair(int d, int out[2]) const
    {
        int v = own + d;
        if (v < 0 || v >= size)
            v = wrapIndex(v, size);
        out[0] = v;
        out[1] = v + 1 == size ? 0 : v + 1;
    }
};

} // namespace

// Gradient of the source G (height of before, or the stroke mask) at (x, y) with value P:
//   t = (UL + U + UR) - (DL + D + DR), o = (UL + L + DL) - (UR + R + DR); on the image's outer
//   rows and columns t = 3 (above - below), o = 3 (left - right), a missing neighbour being P.
// n = sqrt(t^2 + o^2 + 2304); dy = t / n (L P) / 1020, dx = o / n (L P) / 1020 in double, with
// L = warp level, negated for types 0 and 2 (at most 25 pixels). The four texture samples at
// floor(dx) + {0, 1}, floor(dy) + {0, 1} are mixed bilinearly with weights of 256ths: colour
// Σ w a x / Σ w a rounded (0 when Σ w a = 0), height and alpha (Σ w v + 32 768) >> 16. The tile of
// mixed pixels is then composed by compositeStroke as a mask-31 colour texture at the tile.
void warpTile(const StrokeContext& ctx, Rect tile)
{
    tile = tile.intersected(strokeArea(ctx));
    if (tile.isEmpty() || tile.width() > kEffectTileSide || tile.height() > kEffectTileSide)
        return;
    const int type = ctx.warpType >= 0 && ctx.warpType <= 3 ? ctx.warpType : 0;
    const ConstPlaneView g = type <= 1 ? ConstPlaneView { ctx.before.width, ctx.before.height,
        ctx.before.data + 3, ctx.before.stride, ctx.before.bytesPerPixel, MASK_GREY }
                                       : ctx.mask;
    const int level = std::clamp(ctx.warpLevel, 0, 100) * (type == 0 || type == 2 ? -1 : 1);
    const int width = g.width, height = g.height;

    // The samples' sources, as compositeStroke reads them.
    const ConstPlaneView& ct = ctx.colourTexture;
    const bool colourTexture = ctx.colourSource == 1 && isTexture(ct) && (ct.mask & MASK_BGR) == MASK_BGR;
    const int alphaAt = colourTexture && (ct.mask & CHANNEL_ALPHA) ? ct.bytesPerPixel - 1 : -1;
    const bool textureHasHeight = isTexture(ct) && (ct.mask & MASK_BGRH) == MASK_BGRH;
    const Texture colour(colourTexture ? ct : ConstPlaneView {}, ctx.colourTextureOrigin);
    Texture heightTexture;
    int heightAt = 0;
    if (ctx.heightSource == 1 && isTexture(ctx.heightTexture)) {
        heightTexture = Texture(ctx.heightTexture, ctx.heightTextureOrigin);
    } else if (ctx.heightSource == 2 && textureHasHeight) {
        heightTexture = Texture(ct, ctx.colourTextureOrigin);
        heightAt = 3;
    }
    const Bgr bgr = splitColour(ctx.drawingColour);
    const uint8_t drawing[3] = { bgr.b, bgr.g, bgr.r };
    const auto drawingHeight = uint8_t(std::clamp(ctx.drawingHeight, 0, 255));

    uint8_t warped[kEffectTileSide * kEffectTileSide * 5];
    uint8_t* out = warped;
    for (int y = tile.top; y < tile.bottom; ++y) {
        TexelAxis colourX, colourY, heightX, heightY;
        colourX.start(colour, tile.left, true);
        colourY.start(colour, y, false);
        heightX.start(heightTexture, tile.left, true);
        heightY.start(heightTexture, y, false);
        for (int x = tile.left; x < tile.right; ++x, out += 5, colourX.next(), heightX.next()) {
            auto at = [&](int xx, int yy) { return int(*g.pixel(xx, yy)); };
            const int P = at(x, y);
            int t, o;
            if (x > 0 && y > 0 && x < width - 1 && y < height - 1) {
                t = (at(x - 1, y - 1) + at(x, y - 1) + at(x + 1, y - 1))
                    - (at(x - 1, y + 1) + at(x, y + 1) + at(x + 1, y + 1));
                o = (at(x - 1, y - 1) + at(x - 1, y) + at(x - 1, y + 1))
                    - (at(x + 1, y - 1) + at(x + 1, y) + at(x + 1, y + 1));
            } else {
                const int above = y > 0 ? at(x, y - 1) : P, below = y < height - 1 ? at(x, y + 1) : P;
                const int left = x > 0 ? at(x - 1, y) : P, right = x < width - 1 ? at(x + 1, y) : P;
                t = 3 * (above - below);
                o = 3 * (left - right);
            }
            const double n = std::sqrt(double(t) * t + double(o) * o + 2304);
            const double dy = t / n * (level * P) / 1020, dx = o / n * (level * P) / 1020;
            const double fdx = std::floor(dx), fdy = std::floor(dy);
            const int ix = int(fdx), iy = int(fdy);
            // (d - floor d) * 256 can round up to 256 for a tiny negative d.
            const uint32_t fx = std::min(255u, uint32_t((dx - fdx) * 256)),
                           fy = std::min(255u, uint32_t((dy - fdy) * 256));
            const uint32_t weight[4] = { (256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy };
            uint32_t sumWA = 0, sumH = 0, sumC[3] = {};
            // Texel columns and rows of the four samples.
            int cx[2], cy[2], hx[2], hy[2];
            colourX.pair(ix, cx);
            colourY.pair(iy, cy);
            heightX.pair(ix, hx);
            heightY.pair(iy, hy);
            for (int i = 0; i < 4; ++i) {
                const uint8_t* c = drawing;
                uint32_t alpha = 255;
                if (colour.data) {
                    c = colour.view.pixel(cx[i & 1], cy[i >> 1]);
                    if (alphaAt >= 0)
                        alpha = c[alphaAt];
                }
                const uint32_t h = heightTexture.data
                    ? heightTexture.view.pixel(hx[i & 1], hy[i >> 1])[heightAt]
                    : drawingHeight;
                const uint32_t wa = weight[i] * alpha;
                sumWA += wa;
                sumH += weight[i] * h;
                for (int k = 0; k < 3; ++k)
                    sumC[k] += wa * c[k];
            }
            for (int k = 0; k < 3; ++k)
                out[k] = uint8_t(sumWA == 0 ? 0 : (sumC[k] + sumWA / 2) / sumWA);
            out[3] = uint8_t((sumH + 32768) >> 16);
            out[4] = uint8_t((sumWA + 32768) >> 16);
        }
    }

    StrokeContext c = ctx;
    c.colourTexture = { tile.width(), tile.height(), warped, tile.width() * 5, 5, MASK_FULL };
    c.colourTextureOrigin = { tile.left, tile.top };
    c.colourSource = 1;
    c.heightSource = 2;
    c.rect = tile;
    c.separateOutput = false;
    compositeStroke(c);
}

// --- slide --------------------------------------------------------------------------------------

bool slideImage(ChannelImage& image, ChannelImage* selection, int dx, int dy)
{
    if (image.isEmpty())
        return false;
    const int w = image.width(), h = image.height();
    if (selection && (selection->width() != w || selection->height() != h))
        return false;
    // rotateWrap moves the content left and up: moving it by (dx, dy) is a rotation by the rest.
    const int rx = (w - wrapIndex(dx, w)) % w, ry = (h - wrapIndex(dy, h)) % h;
    if (!rotateWrap(image.mutableView(), rx, ry))
        return false;
    if (selection && !rotateWrap(selection->mutableView(), rx, ry)) {
        rotateWrap(image.mutableView(), (w - rx) % w, (h - ry) % h);
        return false;
    }
    return true;
}

} // namespace pnix
