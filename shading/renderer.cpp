#include "shading/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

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

// Table positions of a run of pixels from their surface gradients (A, B):
//   P = A^2 + B^2 + 1, d = A Lx + B Ly + Lz,
//   R = 512 - 512 d / sqrt(P)          (diffuse: 0 facing the light, 512 at a right angle)
//   S = 512 - 512 (2d / P - Lz)        (highlight: 512 (1 - z of the mirrored light))
// Written as a plain loop so that the compiler can run several pixels per instruction; the
// packed square roots and divisions round exactly like the scalar ones.
__attribute__((target_clones("avx2", "default"))) void tablePositions(const Lighting& l, const double* A,
                                                                       const double* B, int n, double* R, double* S)
{
    const double lx = l.lx, ly = l.ly, lz = l.lz;
    for (int i = 0; i < n; ++i) {
        const double a = A[i], b = B[i];
        const double P = a * a + b * b + 1.0;
        const double d = a * lx + b * ly + lz;
        R[i] = 512.0 - 512.0 * d / std::sqrt(P);
        S[i] = 512.0 - 512.0 * (2.0 * d / P - lz);
    }
}

// Four doubles: blue, green, red and an unused lane, computed together.
typedef double Lanes __attribute__((vector_size(32)));
typedef int32_t IntLanes __attribute__((vector_size(16)));

// The colour bytes of a run of pixels (five-byte pixels: blue, green, red, height, opacity) at
// table positions R, S, into `colour` (four ints per pixel: blue, green, red, unused):
//   a position splits into entry trunc(p) and fraction p - entry; from 1023 on the last pair is
//   used fully; impossible positions (below -1, or not a number from an absurd apparent height)
//   read as entry 0 and as a right angle (512);
//   D, H interpolate linearly between two entries; v = (c D + H + 127) / 255, on a device then
//   (a v + (255 - a) checker) / 255 with the unclamped v; clamped to 255 and truncated.
// The three channels run in the lanes of one vector; every lane does the scalar formula's
// operations in the scalar order, so the result is the same to the last bit.
template <bool device>
__attribute__((target_clones("avx2", "default"))) void colourRun(const Lighting& l, const double* R,
                                                                  const double* S, const uint8_t* px, int n,
                                                                  int checkerX, int checkerY, int32_t* colour)
{
    const auto* dt = l.diffuse->data();
    const auto* ht = l.highlight->data();
    for (int i = 0; i < n; ++i, px += 5) {
        double r = R[i], s = S[i];
        r = r != r ? 512.0 : (r <= -1 ? 0.0 : std::min(r, 1023.0));
        s = s != s ? 512.0 : (s <= -1 ? 0.0 : std::min(s, 1023.0));
        const int ir = std::min(int(r), 1022), is = std::min(int(s), 1022);
        const double fr = r - ir, fs = s - is;
        Lanes d0, d1, h0, h1;
        std::memcpy(&d0, dt[ir].data(), sizeof d0);
        std::memcpy(&d1, dt[ir + 1].data(), sizeof d1);
        std::memcpy(&h0, ht[is].data(), sizeof h0);
        std::memcpy(&h1, ht[is + 1].data(), sizeof h1);
        const Lanes D = d0 + (d1 - d0) * fr;
        const Lanes H = h0 + (h1 - h0) * fs;
        const Lanes c = {double(px[0]), double(px[1]), double(px[2]), 0.0};
        Lanes v = (c * D + H + 127.0) * kInv255;
        if constexpr (device) {
            const int a = px[4];
            const int checker = (((checkerX + i) ^ checkerY) & 8) ? 150 : 180;
            v = (double(a) * v + double((255 - a) * checker)) * kInv255;
        }
        v = v < 255.0 ? v : 255.0;
        v = v > 0.0 ? v : 0.0;
        const IntLanes bytes = __builtin_convertvector(v, IntLanes);
        std::memcpy(colour + 4 * i, &bytes, sizeof bytes);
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

// Gradients of a run of n interior pixels from their 3 x 3 neighbourhoods:
//   A = k ((UL + L + BL) - (UR + R + BR)), B = k ((UL + U + UR) - (BL + D + BR)).
// `height` points at the height byte of the pixel left of the run, in five-byte pixels with row
// stride `stride`. The three rows' heights are gathered once, so each pixel costs a few adds.
void interiorGradients(double k, const uint8_t* height, int64_t stride, int n, double* A, double* B)
{
    int up[kShadeTileSize + 2], mid[kShadeTileSize + 2], down[kShadeTileSize + 2];
    for (int j = 0; j < n + 2; ++j) {
        up[j] = height[5 * j - stride];
        mid[j] = height[5 * j];
        down[j] = height[5 * j + stride];
    }
    for (int i = 0; i < n; ++i) {
        const int left = up[i] + mid[i] + down[i], right = up[i + 2] + mid[i + 2] + down[i + 2];
        const int above = up[i] + up[i + 1] + up[i + 2], below = down[i] + down[i + 1] + down[i + 2];
        A[i] = k * double(left - right);
        B[i] = k * double(above - below);
    }
}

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
    const int n = tile.width();
    double A[kShadeTileSize], B[kShadeTileSize], R[kShadeTileSize], S[kShadeTileSize];
    for (int y = tile.top; y < tile.bottom; ++y) {
        const int row = y - tile.top;
        const uint8_t* const first = view.pixel(tile.left - origin.x, y - origin.y);

        // Gradients: 3 x 3 sums inside, 3 x central differences on the image border.
        const uint8_t* p = first + 3;  // the height byte
        if (!touchesBorder || (y > 0 && y < H - 1 && tile.left > 0 && tile.right < W)) {
            interiorGradients(l.k, p - 5, s, n, A, B);
        } else {
            for (int i = 0, x = tile.left; i < n; ++i, ++x, p += 5) {
                if (x > 0 && x < W - 1 && y > 0 && y < H - 1) {
                    const int left = p[-s - 5] + p[-5] + p[s - 5], right = p[-s + 5] + p[5] + p[s + 5];
                    const int up = p[-s - 5] + p[-s] + p[-s + 5], down = p[s - 5] + p[s] + p[s + 5];
                    A[i] = l.k * double(left - right);
                    B[i] = l.k * double(up - down);
                    continue;
                }
                const int h = p[0];
                const int hl = x > 0 ? p[-5] : wrap ? heights.at(W - 1, y) : h;
                const int hr = x < W - 1 ? p[5] : wrap ? heights.at(0, y) : h;
                const int hu = y > 0 ? p[-s] : wrap ? heights.at(x, H - 1) : h;
                const int hd = y < H - 1 ? p[s] : wrap ? heights.at(x, 0) : h;
                A[i] = l.k * 3 * double(hl - hr);
                B[i] = l.k * 3 * double(hu - hd);
            }
        }

        tablePositions(l, A, B, n, R, S);

        int32_t colour[kShadeTileSize * 4];
        const uint8_t* const alpha = first + 4;
        if (out.toMemory) {
            colourRun<false>(l, R, S, first, n, 0, 0, colour);
            uint8_t* o = out.memory.pixel(out.destination.x, out.destination.y + row);
            for (int i = 0; i < n; ++i, o += 4) {
                o[0] = uint8_t(colour[4 * i]);
                o[1] = uint8_t(colour[4 * i + 1]);
                o[2] = uint8_t(colour[4 * i + 2]);
                o[3] = alpha[5 * i];
            }
        } else {
            colourRun<true>(l, R, S, first, n, out.destination.x, out.destination.y + row, colour);
            uint8_t* o = out.device + int64_t(row) * out.deviceStride;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    o[3 * i + c] = uint8_t(colour[4 * i + c]);
            std::fill(o + 3 * n, o + 3 * n + (n & 3), uint8_t(0));
        }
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

// Renders tile rows first, first + step, ... of the clipped rectangle `r` placed at `dest`.
void renderTileRows(const ShadeRequest& request, const Rect& r, Point dest, int first, int step)
{
    const ConstPlaneView& src = request.source;
    const int mask = src.mask;
    const Lighting lighting = lightingFor(request);
    const Heights heights{src, mask == MASK_GREY ? 0 : 3};
    std::array<uint8_t, size_t(kBufferSide) * kBufferSide * 5> buffer;
    std::array<uint8_t, size_t(kShadeTileSize) * kDeviceStride> device;

    for (int ty = r.top + first * kShadeTileSize; ty < r.bottom; ty += step * kShadeTileSize) {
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

    const int tileRows = (r.height() + kShadeTileSize - 1) / kShadeTileSize;
    const int tileColumns = (r.width() + kShadeTileSize - 1) / kShadeTileSize;
    // Memory output of a large rectangle spreads its tile rows over the cores. Every tile reads
    // only the source and writes only its own pixels, so the result is the same byte for byte.
    // Device output stays on the calling thread, which owns the device.
    const int threads = request.toMemory && !request.composeFloat && tileRows * tileColumns >= 16
                            ? int(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), unsigned(tileRows)))
                            : 1;
    if (threads <= 1) {
        renderTileRows(request, r, dest, 0, 1);
        return;
    }
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([&, t] { renderTileRows(request, r, dest, t, threads); });
    renderTileRows(request, r, dest, 0, threads);
    for (std::thread& worker : workers)
        worker.join();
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
