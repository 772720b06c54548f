#include "shading/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/report.h"
#include "resources/string_ids.h"

namespace pnix {
namespace {

constexpr double kInv255 = 0.00392156862745098;
constexpr int kBufferSide = kShadeTileSize + 2;  // a tile with a one-pixel margin
constexpr int kDeviceStride = kShadeTileSize * 3 + 3;

// Lighting constants of one render call.
struct Lighting {
    double lx, ly, lz;
    double k;  // apparent height per height step, / 1530
    const ShadeTable* diffuse;
    const ShadeTable* highlight;
};

// A table position (0..1024) split into entry and fraction: trunc and remainder, with positions
// from 1023 on using the last pair fully. Impossible positions (below -1, or not a number from an
// absurd apparent height) read as entry 0 and a right angle respectively, never out of range.
inline void tablePosition(double p, int& index, double& fraction)
{
    if (p >= 1023) {
        index = 1022;
        fraction = 1.0;
    } else if (p > -1) {
        index = int(p);
        fraction = p - index;
    } else if (p <= -1) {
        index = 0;
        fraction = 0;
    } else {
        index = 512;
        fraction = 0;
    }
}

// Lights one pixel (blue, green, red at px[0..2], opacity a) with surface gradient (A, B).
// checker < 0: memory output (no checkerboard); otherwise composed over the checker grey.
//   R = 512 - 512 d / sqrt(P), S = 512 - 512 (2d / P - Lz), P = A^2 + B^2 + 1, d = A Lx + B Ly + Lz
//   v = (c D + H + 127) / 255, then on a device (a v + (255 - a) checker) / 255; clamp, truncate.
inline void lightPixel(const Lighting& l, double A, double B, const uint8_t* px, int a, int checker, uint8_t* out)
{
    double P = A * A + B * B + 1.0;
    double d = A * l.lx + B * l.ly + l.lz;
    double R = 512.0 - 512.0 * d / std::sqrt(P);
    double S = 512.0 - 512.0 * (2.0 * d / P - l.lz);
    int iR, iS;
    double fR, fS;
    tablePosition(R, iR, fR);
    tablePosition(S, iS, fS);
    const auto& d0 = (*l.diffuse)[size_t(iR)];
    const auto& d1 = (*l.diffuse)[size_t(iR) + 1];
    const auto& h0 = (*l.highlight)[size_t(iS)];
    const auto& h1 = (*l.highlight)[size_t(iS) + 1];
    for (int c = 0; c < 3; ++c) {
        double D = d0[size_t(c)] + (d1[size_t(c)] - d0[size_t(c)]) * fR;
        double H = h0[size_t(c)] + (h1[size_t(c)] - h0[size_t(c)]) * fS;
        double v = (px[c] * D + H + 127) * kInv255;
        if (checker >= 0)
            v = (a * v + double((255 - a) * checker)) * kInv255;
        v = std::min(v, 255.0);
        out[c] = v > 0 ? uint8_t(v) : 0;
    }
}

inline int checkerGrey(int x, int y)
{
    return ((x ^ y) & 8) ? 150 : 180;
}

// Where a tile's output goes: a device tile buffer or the memory image.
struct TileOutput {
    bool toMemory;
    PlaneView memory;      // memory output: the whole output image
    uint8_t* device;       // device output: kShadeTileSize rows of kDeviceStride bytes
    int deviceStride;
    Point destination;     // of the tile's top-left pixel
};

// Source of heights for neighbours beyond the image border when edges wrap.
struct Heights {
    ConstPlaneView plane;
    int offset;  // byte of the height in a pixel
    int at(int x, int y) const { return plane.pixel(x, y)[offset]; }
};

// Shades `tile` (image coordinates) of a W x H image whose five-byte pixels (blue, green, red,
// height, opacity) are read from `view`, whose pixel (0, 0) is image pixel `origin`. The view
// must hold the tile and its neighbours inside the image. Pixels on the image border use the
// edge gradient 3 x (hLeft - hRight), 3 x (hUp - hDown) with outside neighbours replaced by the
// pixel's own height, or with wrapped edges by the opposite edge's pixel; all others use the
// 3 x 3 sums.
void shadeTile(const Lighting& l, ConstPlaneView view, Point origin, const Rect& tile, int W, int H, bool wrap,
               const Heights& heights, const TileOutput& out)
{
    const bool touchesBorder = tile.left == 0 || tile.top == 0 || tile.right == W || tile.bottom == H;
    const int64_t s = view.stride;
    for (int y = tile.top; y < tile.bottom; ++y) {
        const int row = y - tile.top;
        const uint8_t* p = view.pixel(tile.left - origin.x, y - origin.y);
        uint8_t* o = out.toMemory ? out.memory.pixel(out.destination.x, out.destination.y + row)
                                  : out.device + int64_t(row) * out.deviceStride;
        const int outStep = out.toMemory ? 4 : 3;
        const int gy = out.destination.y + row;
        for (int x = tile.left; x < tile.right; ++x, p += 5, o += outStep) {
            double A, B;
            const int h = p[3];
            if (!touchesBorder || (x > 0 && x < W - 1 && y > 0 && y < H - 1)) {
                const int ul = p[-s - 5 + 3], u = p[-s + 3], ur = p[-s + 5 + 3];
                const int lft = p[-5 + 3], rgt = p[5 + 3];
                const int bl = p[s - 5 + 3], dn = p[s + 3], br = p[s + 5 + 3];
                A = l.k * double((ul + lft + bl) - (ur + rgt + br));
                B = l.k * double((ul + u + ur) - (bl + dn + br));
            } else {
                int hl = x > 0 ? p[-5 + 3] : wrap ? heights.at(W - 1, y) : h;
                int hr = x < W - 1 ? p[5 + 3] : wrap ? heights.at(0, y) : h;
                int hu = y > 0 ? p[-s + 3] : wrap ? heights.at(x, H - 1) : h;
                int hd = y < H - 1 ? p[s + 3] : wrap ? heights.at(x, 0) : h;
                A = l.k * 3 * double(hl - hr);
                B = l.k * 3 * double(hu - hd);
            }
            if (out.toMemory) {
                lightPixel(l, A, B, p, p[4], -1, o);
                o[3] = p[4];
            } else {
                const int gx = out.destination.x + (x - tile.left);
                lightPixel(l, A, B, p, p[4], checkerGrey(gx, gy), o);
            }
        }
        if (!out.toMemory)
            std::fill(o, o + ((tile.right - tile.left) & 3), uint8_t(0));
    }
}

// Mask 23: colour over the checkerboard, no light.
void compositeTile(ConstPlaneView source, const Rect& tile, const TileOutput& out)
{
    for (int y = tile.top; y < tile.bottom; ++y) {
        const int row = y - tile.top;
        const uint8_t* p = source.pixel(tile.left, y);
        if (out.toMemory) {
            std::copy(p, p + int64_t(tile.right - tile.left) * 4,
                      out.memory.pixel(out.destination.x, out.destination.y + row));
            continue;
        }
        uint8_t* o = out.device + int64_t(row) * out.deviceStride;
        for (int x = tile.left; x < tile.right; ++x, p += 4, o += 3) {
            const int a = p[3];
            const int checker = checkerGrey(out.destination.x + (x - tile.left), out.destination.y + row);
            for (int c = 0; c < 3; ++c)
                o[c] = uint8_t((checker * (255 - a) + p[c] * a) / 255);
        }
        std::fill(o, o + ((tile.right - tile.left) & 3), uint8_t(0));
    }
}

// Converts a region of a mask 15 or 8 image into five-byte pixels: colour (mask 8: blue 220,
// green 180, red 180), height, and opacity 255 where the height is not 0.
void convertRegion(ConstPlaneView source, const Rect& region, PlaneView buffer)
{
    const bool grey = source.mask == MASK_GREY;
    for (int y = region.top; y < region.bottom; ++y) {
        const uint8_t* p = source.pixel(region.left, y);
        uint8_t* o = buffer.pixel(0, y - region.top);
        for (int x = region.left; x < region.right; ++x, p += source.bytesPerPixel, o += 5) {
            const uint8_t h = grey ? p[0] : p[3];
            if (grey) {
                o[0] = 220;
                o[1] = 180;
                o[2] = 180;
            } else {
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
            }
            o[3] = h;
            o[4] = h ? 255 : 0;
        }
    }
}

Lighting lightingFor(const ShadeRequest& request)
{
    const LightSettings& light = *request.light;
    return {light.direction[0],
            light.direction[1],
            light.direction[2],
            light.maxApparentHeight * request.heightScale / 1530,
            light.diffuseTable.get(),
            light.highlightTable.get()};
}

}  // namespace

void renderShading(const ShadeRequest& request)
{
    const ConstPlaneView& src = request.source;
    if (!src.data || !request.light || (!request.toMemory && !request.device) ||
        (request.toMemory && !request.output.data))
        return;
    const int mask = src.mask;
    if (mask != MASK_FULL && mask != MASK_BGRH && mask != MASK_GREY && mask != MASK_BGRA)
        return;

    // Clip: a negative destination moves the source start; the rectangle ends at the image.
    Rect r = request.sourceRect;
    Point dest = request.destination;
    if (dest.x < 0) {
        r.left -= dest.x;
        dest.x = 0;
    }
    if (dest.y < 0) {
        r.top -= dest.y;
        dest.y = 0;
    }
    if (r.left < 0) {
        dest.x -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        dest.y -= r.top;
        r.top = 0;
    }
    r.right = std::min(r.right, src.width);
    r.bottom = std::min(r.bottom, src.height);
    if (r.isEmpty())
        return;

    const Lighting lighting = lightingFor(request);
    const Heights heights{src, mask == MASK_GREY ? 0 : 3};
    std::array<uint8_t, size_t(kBufferSide) * kBufferSide * 5> buffer;
    std::array<uint8_t, size_t(kShadeTileSize) * kDeviceStride> device;

    for (int ty = r.top; ty < r.bottom; ty += kShadeTileSize) {
        for (int tx = r.left; tx < r.right; tx += kShadeTileSize) {
            const Rect tile{tx, ty, std::min(tx + kShadeTileSize, r.right), std::min(ty + kShadeTileSize, r.bottom)};
            const Point tileDest{dest.x - r.left + tx, dest.y - r.top + ty};
            const int w = tile.width(), h = tile.height();
            if (!request.toMemory && !request.device->isVisible({tileDest.x, tileDest.y, tileDest.x + w, tileDest.y + h}))
                continue;
            TileOutput out{request.toMemory, request.output, device.data(), w * 3 + (w & 3), tileDest};
            if (mask == MASK_BGRA) {
                compositeTile(src, tile, out);
            } else if (mask == MASK_FULL && !request.composeFloat) {
                shadeTile(lighting, src, {0, 0}, tile, src.width, src.height, request.wrapEdges, heights, out);
            } else {
                // The tile and its neighbours inside the image, as five-byte pixels.
                const Rect region = Rect{tile.left - 1, tile.top - 1, tile.right + 1, tile.bottom + 1}.intersected(
                    {0, 0, src.width, src.height});
                PlaneView view{region.width(), region.height(), buffer.data(), region.width() * 5, 5, MASK_FULL};
                if (mask == MASK_FULL) {
                    for (int y = region.top; y < region.bottom; ++y)
                        std::copy(src.pixel(region.left, y), src.pixel(region.right, y), view.row(y - region.top));
                } else {
                    convertRegion(src, region, view);
                }
                if (request.composeFloat)
                    request.composeFloat->compose(region, view);
                shadeTile(lighting, view, {region.left, region.top}, tile, src.width, src.height, request.wrapEdges,
                          heights, out);
            }
            if (!request.toMemory)
                request.device->blit24(tileDest, w, h, device.data(), out.deviceStride);
        }
    }
}

void renderImageToDevice(const ChannelImage& image, ShadeDevice& device, Point topLeft, int flags,
                         const LightSettings& light, double heightScale, std::optional<Rect> rect,
                         uint8_t buttonFaceRed)
{
    ConstPlaneView src;
    if (!image.describe(src))
        return;
    Rect r = rect ? rect->intersected(image.bounds()) : image.bounds();
    if (r.isEmpty())
        return;
    const Point at{topLeft.x + r.left, topLeft.y + r.top};
    if (image.maskIs(MASK_BGR)) {
        device.blit24(at, r.width(), r.height(), src.pixel(r.left, r.top), src.stride);
        return;
    }
    if (image.maskIs(MASK_GREY) && !(flags & SHADE_GREY_AS_RELIEF)) {
        // Grey i, or with the wrap flag the ramp from the button face down to black.
        const unsigned c = buttonFaceRed;
        const int w = r.width();
        const int stride = w * 3 + (w & 3);
        std::vector<uint8_t> rows(size_t(stride) * size_t(r.height()), 0);
        for (int y = r.top; y < r.bottom; ++y) {
            const uint8_t* p = src.pixel(r.left, y);
            uint8_t* o = rows.data() + size_t(y - r.top) * size_t(stride);
            for (int x = 0; x < w; ++x, o += 3) {
                const unsigned v = p[x];
                const uint8_t shown = (flags & SHADE_WRAP_EDGES) ? uint8_t(c - v * c / 255) : uint8_t(v);
                o[0] = o[1] = o[2] = shown;
            }
        }
        device.blit24(at, w, r.height(), rows.data(), stride);
        return;
    }
    ShadeRequest request;
    request.source = src;
    request.device = &device;
    request.sourceRect = r;
    request.destination = at;
    request.wrapEdges = (flags & SHADE_WRAP_EDGES) != 0;
    request.light = &light;
    request.heightScale = heightScale;
    renderShading(request);
}

bool renderToImage(const ChannelImage& image, ChannelImage& out, int flags, const LightSettings& light,
                   double heightScale, std::optional<Rect> rect)
{
    if (!image.maskIs(MASK_FULL) && !image.maskIs(MASK_BGRH) && !image.maskIs(MASK_GREY))
        return false;
    Rect r = rect ? rect->intersected(image.bounds()) : image.bounds();
    if (r.isEmpty())
        return false;
    BusyStatus busy(str::kConvertingImage);
    PlaneView output;
    if (!out.allocate(r.width(), r.height(), MASK_BGRA) || !out.describeMutable(output))
        return false;
    ShadeRequest request;
    image.describe(request.source);
    request.output = output;
    request.toMemory = true;
    request.sourceRect = r;
    request.wrapEdges = (flags & SHADE_WRAP_EDGES) != 0;
    request.light = &light;
    request.heightScale = heightScale;
    renderShading(request);
    return true;
}

}  // namespace pnix
