#include "shading/renderer.h"

#include "core/helper_threads.h"
#include "platform/report.h"
#include "resources/string_ids.h"
#include "shading/shade_row.h"
#include "shading/surface_gradients.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace pnix {
namespace {

constexpr int kBufferSide = TileHeights::kSide; // a tile with a one-pixel margin
constexpr int kDeviceStride = kShadeTileSize * 3 + 3;
static_assert(kShadeTileSize <= kShadeRunMax);

// Tiles needed to cover `length` pixels.
inline int tilesAlong(int length)
{
    return (length + kShadeTileSize - 1) / kShadeTileSize;
}

// The colour of every pixel of a grey height field.
constexpr uint8_t kGreyFieldColour[4] = { 220, 180, 180, 0 };

// Lighting constants of one render call.
struct Lighting {
    ShadeConstants constants; // k: apparent height per height step, / 1530
    const ShadeKernels* kernels;
};

// Where a tile's output goes: a device tile buffer, the device's own 32-bit pixels or the
// memory image.
struct TileOutput {
    bool toMemory;
    PlaneView memory; // memory output: the whole output image
    uint8_t* device; // device output: the tile's rows, deviceStride bytes apart
    int64_t deviceStride;
    Point destination; // of the tile's top-left pixel
    bool device32 = false; // the device's pixels: four bytes per pixel, no row padding
};

// Shades `tile` (image coordinates) of a W x H image whose pixels are read from `view` (mask 31:
// blue, green, red, height, opacity; mask 15: blue, green, red, height; mask 8: height), whose
// pixel (0, 0) is image pixel `origin`. The view must hold the tile and its neighbours inside the
// image. Masks 15 and 8 are opaque where the height is not 0, and mask 8 has one colour. Pixels
// on the image border use the edge gradient 3 x (hLeft - hRight), 3 x (hUp - hDown) with outside
// neighbours replaced by the pixel's own height, or with wrapped edges by the opposite edge's
// pixel; all others use the 3 x 3 sums.
void shadeTile(const Lighting& l, ConstPlaneView view, Point origin, const Rect& tile, int W, int H,
    bool wrap, const EdgeHeights& edges, const TileOutput& out)
{
    const int n = tile.width();
    const int step = view.bytesPerPixel;
    const bool full = view.mask == MASK_FULL;
    TileHeights heights;
    loadTileHeights(view, origin, view.mask == MASK_GREY ? 0 : 3, tile, W, H, heights);

    const double k = l.constants.k;
    // Room past the run: the kernels may read up to four entries beyond a part of it.
    alignas(32) double A[kShadeRunMax + 4] = {}, B[kShadeRunMax + 4] = {};
    int32_t gx[kShadeRunMax + 4] = {}, gy[kShadeRunMax + 4] = {};
    uint8_t opacity[kShadeTileSize];
    for (int y = tile.top; y < tile.bottom; ++y) {
        const int row = y - tile.top;
        const int32_t* mid = heights.at[row + 1];
        // Pixels inside the image are shaded from their integer sums (so that smooth surfaces find
        // them in the lit table), those on the border from their surface gradients.
        const GradientSplit split = tileRowGradients(heights, tile, y, W, H, wrap, edges, k, gx, gy, A, B);
        const int inner = split.inner, innerEnd = split.innerEnd;

        const uint8_t* const first = view.pixel(tile.left - origin.x, y - origin.y);
        ShadeRun whole { gx, gy, A, B, first, step, first + 4, 5, n };
        if (!full) {
            for (int i = 0; i < n; ++i)
                opacity[i] = mid[i + 1] ? 255 : 0;
            whole.alpha = opacity;
            whole.alphaStep = 1;
            if (view.mask == MASK_GREY) {
                whole.colour = kGreyFieldColour;
                whole.colourStep = 0;
            }
        }
        uint8_t* const o = out.toMemory ? out.memory.pixel(out.destination.x, out.destination.y + row)
                                        : out.device + int64_t(row) * out.deviceStride;
        const int outStep = out.toMemory || out.device32 ? 4 : 3;
        // Pixels [from, to) as one run: from integer sums or from surface gradients.
        const auto shadePart = [&](int from, int to, bool sums) {
            if (to <= from)
                return;
            ShadeRun run = whole;
            run.gx = sums ? gx + from : nullptr;
            run.gy = sums ? gy + from : nullptr;
            run.A = A + from;
            run.B = B + from;
            run.colour += int64_t(from) * run.colourStep;
            run.alpha += int64_t(from) * run.alphaStep;
            run.n = to - from;
            uint8_t* at = o + int64_t(from) * outStep;
            const int checkerX = out.destination.x + from, checkerY = out.destination.y + row;
            if (out.toMemory)
                l.kernels->toMemory(l.constants, run, at);
            else if (out.device32)
                l.kernels->toDevice32(l.constants, run, checkerX, checkerY, at);
            else
                l.kernels->toDevice(l.constants, run, checkerX, checkerY, at);
        };
        shadePart(0, std::min(inner, n), false);
        shadePart(inner, innerEnd, true);
        shadePart(std::max(innerEnd, inner), n, false);
        if (!out.toMemory && !out.device32)
            std::fill(o + 3 * n, o + 3 * n + (n & 3), uint8_t(0));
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

// Converts a region of a mask 15 or 8 image into five-byte pixels: colour (mask 8: the grey
// field's colour), height, and opacity 255 where the height is not 0.
void convertRegion(ConstPlaneView source, const Rect& region, PlaneView buffer)
{
    const bool grey = source.mask == MASK_GREY;
    for (int y = region.top; y < region.bottom; ++y) {
        const uint8_t* p = source.pixel(region.left, y);
        uint8_t* o = buffer.pixel(0, y - region.top);
        for (int x = region.left; x < region.right; ++x, p += source.bytesPerPixel, o += 5) {
            const uint8_t h = grey ? p[0] : p[3];
            std::copy_n(grey ? kGreyFieldColour : p, 3, o);
            o[3] = h;
            o[4] = h ? 255 : 0;
        }
    }
}

// Building a lit table costs about as much as shading one tile without it. Renders smaller than
// this use one only when it is already built for their light and k, so that small previews, each
// with its own height scale, do not pay for tables they would hardly use.
constexpr int64_t kPixelsWorthALitTable = 4 * kShadeTileSize * kShadeTileSize;

// The render constants of a request's light and k for `pixels` pixels. The light's tables as
// entries with slopes and the lit table are kept per thread for the last ones used; tables are
// never changed in place, so holding them keeps what was built from them valid.
Lighting lightingFor(const ShadeRequest& request, int64_t pixels)
{
    thread_local struct {
        std::shared_ptr<const ShadeTable> diffuse, highlight;
        std::unique_ptr<ShadeEntries> entries;
        std::unique_ptr<LitTable> table;
        double key[4]; // light vector and k of the table
        bool tableValid = false;
    } cache;
    const LightSettings& light = *request.light;
    const ShadeKernels& kernels = fastestShadeKernels();
    const double* v = light.direction;
    const double k = light.maxApparentHeight * request.heightScale / 1530;

    if (!cache.entries || cache.diffuse != light.diffuseTable || cache.highlight != light.highlightTable) {
        if (!cache.entries)
            cache.entries = std::make_unique<ShadeEntries>();
        buildShadeEntries(*light.diffuseTable, *light.highlightTable, *cache.entries);
        cache.diffuse = light.diffuseTable;
        cache.highlight = light.highlightTable;
        cache.tableValid = false;
    }
    const ShadeConstants constants { v[0], v[1], v[2], k, cache.entries.get(), nullptr };
    // Compared bit for bit: a k that is not a number must match itself.
    const double key[4] = { v[0], v[1], v[2], k };
    bool useTable = cache.tableValid && std::memcmp(key, cache.key, sizeof key) == 0;
    if (!useTable && pixels >= kPixelsWorthALitTable) {
        if (!cache.table)
            cache.table = std::make_unique<LitTable>();
        buildLitTable(kernels, constants, *cache.table);
        std::memcpy(cache.key, key, sizeof key);
        cache.tableValid = useTable = true;
    }
    Lighting lighting { constants, &kernels };
    if (useTable)
        lighting.constants.table = cache.table.get();
    return lighting;
}

// Tiles are taken in stretches of up to this many along a row of tiles: cores writing neighbouring
// stretches of the output share a cache line only where the stretches meet.
constexpr int kTilesPerStretch = 8;

// Renders the tiles of the clipped rectangle `r` placed at `dest`, taking the next stretch of
// tiles not yet taken from `nextStretch` until none is left.
void renderTiles(const ShadeRequest& request, const Lighting& lighting, const Rect& r, Point dest,
    std::atomic<int>& nextStretch)
{
    const Rect floatArea = request.composeFloat ? request.composeFloat->changedArea() : Rect {};
    const ConstPlaneView& src = request.source;
    const int mask = src.mask;
    const EdgeHeights edges { src, mask == MASK_GREY ? 0 : 3 };
    std::array<uint8_t, size_t(kBufferSide) * kBufferSide * 5> buffer;
    std::array<uint8_t, size_t(kShadeTileSize) * kDeviceStride> device;

    const int columns = tilesAlong(r.width());
    const int stretchesPerRow = (columns + kTilesPerStretch - 1) / kTilesPerStretch;
    const int stretches = stretchesPerRow * tilesAlong(r.height());
    for (int stretch; (stretch = nextStretch.fetch_add(1, std::memory_order_relaxed)) < stretches;) {
        const int ty = r.top + stretch / stretchesPerRow * kShadeTileSize;
        const int firstColumn = stretch % stretchesPerRow * kTilesPerStretch;
        for (int column = firstColumn; column < std::min(columns, firstColumn + kTilesPerStretch); ++column) {
            const int tx = r.left + column * kShadeTileSize;
            const Rect tile { tx, ty, std::min(tx + kShadeTileSize, r.right),
                std::min(ty + kShadeTileSize, r.bottom) };
            const Point tileDest { dest.x - r.left + tx, dest.y - r.top + ty };
            const int w = tile.width(), h = tile.height();
            if (!request.toMemory
                && !request.device->isVisible({ tileDest.x, tileDest.y, tileDest.x + w, tileDest.y + h }))
                continue; // hidden on the device
            TileOutput out { request.toMemory, request.output, device.data(), w * 3 + (w & 3), tileDest };
            const Rect destRect { tileDest.x, tileDest.y, tileDest.x + w, tileDest.y + h };
            if (!request.toMemory && mask != MASK_BGRA) {
                int64_t stride = 0;
                if (uint8_t* direct = request.device->pixels32(destRect, stride)) {
                    out.device = direct;
                    out.deviceStride = stride;
                    out.device32 = true;
                }
            }
            if (mask == MASK_BGRA) {
                compositeTile(src, tile, out);
            } else if (!request.composeFloat || tile.grown(1).intersected(floatArea).isEmpty()) {
                shadeTile(
                    lighting, src, { 0, 0 }, tile, src.width, src.height, request.wrapEdges, edges, out);
            } else {
                // The tile and its neighbours inside the image as five-byte pixels, with the
                // floating image composed on top.
                const Rect region = tile.grown(1).intersected({ 0, 0, src.width, src.height });
                PlaneView view { region.width(), region.height(), buffer.data(), region.width() * 5, 5,
                    MASK_FULL };
                if (mask == MASK_FULL) {
                    for (int y = region.top; y < region.bottom; ++y)
                        std::copy(
                            src.pixel(region.left, y), src.pixel(region.right, y), view.row(y - region.top));
                } else {
                    convertRegion(src, region, view);
                }
                request.composeFloat->compose(region, view);
                shadeTile(lighting, view, { region.left, region.top }, tile, src.width, src.height,
                    request.wrapEdges, edges, out);
            }
            if (out.device32)
                request.device->wrote32(destRect);
            else if (!request.toMemory)
                request.device->blit24(tileDest, w, h, device.data(), int(out.deviceStride));
        }
    }
}

} // namespace

void renderShading(const ShadeRequest& request)
{
    const ConstPlaneView& src = request.source;
    if (!src.data || !request.light || (!request.toMemory && !request.device)
        || (request.toMemory && !request.output.data))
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

    // Memory output of a large rectangle spreads its tiles over the cores, each core taking the
    // next stretch of tiles when it is done, so that a core busy with other work delays nobody.
    // Every tile reads only the source and writes only its own pixels, so the result is the same
    // byte for byte. Device output stays on the calling thread, which owns the device, unless the
    // device takes tiles from several threads.
    const int64_t tiles = int64_t(tilesAlong(r.height())) * tilesAlong(r.width());
    const Lighting lighting = lightingFor(request, r.area());
    std::atomic<int> nextStretch { 0 };
    const bool spread = request.toMemory || request.device->takesTilesFromHelpers();
    if (spread && (!request.composeFloat || request.composeFloat->composesOnHelpers()) && tiles >= 16)
        runOnHelpers([&] { renderTiles(request, lighting, r, dest, nextStretch); });
    else
        renderTiles(request, lighting, r, dest, nextStretch);
}

void renderImageToDevice(const ChannelImage& image, ShadeDevice& device, Point topLeft, int flags,
    const LightSettings& light, double heightScale, std::optional<Rect> rect, uint8_t buttonFaceRed)
{
    ConstPlaneView src;
    if (!image.describe(src))
        return;
    Rect r = rect ? rect->intersected(image.bounds()) : image.bounds();
    if (r.isEmpty())
        return;
    const Point at { topLeft.x + r.left, topLeft.y + r.top };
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

} // namespace pnix
