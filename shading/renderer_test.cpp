#include "core/plane_fill.h"
#include "shading/renderer.h"
#include "shading/shading_test_util.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>

namespace pnix {
namespace {

// A device that keeps what was drawn as a 24-bit picture.
class PictureDevice final : public ShadeDevice {
public:
    PictureDevice(int w, int h)
        : width(w)
        , height(h)
        , pixels(size_t(w) * size_t(h) * 3, 7)
    {
    }
    bool isVisible(const Rect& r) const override { return !r.intersected(visible).isEmpty(); }
    void blit24(Point at, int w, int h, const uint8_t* rows, int stride) override
    {
        ++blits;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                pixels[size_t((at.y + y) * width * 3 + at.x * 3 + x)] = rows[y * stride + x];
    }
    const uint8_t* at(int x, int y) const { return &pixels[size_t((y * width + x) * 3)]; }

    int width, height;
    std::vector<uint8_t> pixels;
    Rect visible { 0, 0, 1 << 20, 1 << 20 };
    int blits = 0;
};

// Renders `rect` of the image into memory at its own place in a picture of the image's size.
ChannelImage renderRects(
    const ChannelImage& image, const LightSettings& light, const std::vector<Rect>& rects, bool wrap)
{
    ChannelImage out;
    out.allocate(image.width(), image.height(), MASK_BGRA);
    fill(out.mutableView(), std::nullopt, 1, 2, 3, 4, 0);
    for (const Rect& r : rects) {
        ShadeRequest request;
        image.describe(request.source);
        out.describeMutable(request.output);
        request.toMemory = true;
        request.sourceRect = r;
        request.destination = { r.left, r.top };
        request.wrapEdges = wrap;
        request.light = &light;
        renderShading(request);
    }
    return out;
}

std::vector<uint8_t> pixelsOf(const ChannelImage& image)
{
    return { image.bits(), image.bits() + image.byteCount() };
}

TEST(Renderer, AFlatImageUnderAFrontLightUsesTheFirstEntries)
{
    LightSettings light = test::defaultLight();
    light.directionPreset = 9;
    updateLightDirection(light);
    ChannelImage image;
    ASSERT_TRUE(image.allocate(5, 3, MASK_FULL));
    ASSERT_TRUE(fill(image.mutableView(), std::nullopt, 0, 100, 200, 77, 128));
    ChannelImage out;
    ASSERT_TRUE(renderToImage(image, out, 0, light));
    // v = (c * 255.5 + 25500.5 + 127) / 255: 100.5 -> 100, 200.69 -> 200, 300.89 -> 255.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = out.pixel(x, y);
            ASSERT_EQ(
                (std::vector<int> { p[0], p[1], p[2], p[3] }), (std::vector<int> { 100, 200, 255, 128 }));
        }
}

TEST(Renderer, AnyRectangleRendersWhatTheWholeImageGives)
{
    LightSettings light = test::defaultLight();
    for (int mask : { MASK_FULL, MASK_BGRH, MASK_GREY }) {
        for (bool wrap : { false, true }) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << (wrap ? " wrapped" : ""));
            ChannelImage image = test::randomImage(150, 97, mask, uint32_t(mask));
            ChannelImage whole = renderRects(image, light, { image.bounds() }, wrap);
            ChannelImage pieces = renderRects(image, light,
                { { 0, 0, 70, 1 }, { 0, 1, 1, 97 }, { 1, 1, 70, 40 }, { 70, 0, 150, 40 }, { 0, 40, 149, 97 },
                    { 149, 40, 150, 97 }, { 10, 10, 11, 11 } },
                wrap);
            EXPECT_EQ(pixelsOf(pieces), pixelsOf(whole));
        }
    }
}

TEST(Renderer, LargeRendersSpreadOverCoresGiveTheSameBytes)
{
    // 700 x 400 is 11 x 7 tiles: rendered whole it is shared among threads, rendered one tile
    // row at a time it runs on this thread.
    LightSettings light = test::defaultLight();
    for (int mask : { MASK_FULL, MASK_BGRH, MASK_GREY }) {
        ChannelImage image = test::hillyImage(700, 400, mask, 21);
        std::vector<Rect> strips;
        for (int y = 0; y < 400; y += kShadeTileSize)
            strips.push_back({ 0, y, 700, std::min(y + kShadeTileSize, 400) });
        EXPECT_EQ(pixelsOf(renderRects(image, light, { image.bounds() }, true)),
            pixelsOf(renderRects(image, light, strips, true)))
            << "mask " << mask;
    }
}

TEST(Renderer, BorderPixelsUseTheEdgeGradientAndWrapTakesTheOppositeEdge)
{
    // A 3 x 1 strip: the middle pixel is 3 x (hLeft - hRight) steep; the ends see themselves.
    LightSettings light = test::defaultLight();
    light.positionX = 0;
    light.positionY = 0;
    normaliseLight(light);
    ChannelImage image;
    ASSERT_TRUE(image.allocate(3, 1, MASK_FULL));
    const uint8_t heights[] = { 0, 0, 255 };
    for (int x = 0; x < 3; ++x) {
        uint8_t* p = image.mutableBits() + x * 5;
        p[0] = p[1] = p[2] = 200;
        p[3] = heights[x];
        p[4] = 255;
    }
    ChannelImage plain = renderRects(image, light, { image.bounds() }, false);
    ChannelImage wrapped = renderRects(image, light, { image.bounds() }, true);
    // Without wrapping, pixel 0 sees (0 - 0): flat and fully lit; wrapped, its left neighbour is 255.
    EXPECT_EQ(plain.pixel(0, 0)[0], 255);
    EXPECT_LT(wrapped.pixel(0, 0)[0], plain.pixel(0, 0)[0]);
    EXPECT_EQ(plain.pixel(1, 0)[0], wrapped.pixel(1, 0)[0]) << "the middle has real neighbours";
}

TEST(Renderer, TransparentPixelsShowTheCheckerboardOnTheDevice)
{
    LightSettings light = test::defaultLight();
    ChannelImage image;
    ASSERT_TRUE(image.allocate(20, 10, MASK_FULL));
    ASSERT_TRUE(fill(image.mutableView(), std::nullopt, 10, 20, 30, 40, 0));
    PictureDevice device(40, 30);
    renderImageToDevice(image, device, { 3, 2 }, 0, light);
    // Device pixel (x, y) is 150 where (x ^ y) & 8, else 180.
    for (auto [x, y] : { std::pair { 3, 2 }, { 8, 2 }, { 10, 3 }, { 22, 11 } }) {
        const int want = ((x ^ y) & 8) ? 150 : 180;
        EXPECT_EQ(device.at(x, y)[0], want) << x << "," << y;
        EXPECT_EQ(device.at(x, y)[2], want);
    }
    ChannelImage memory;
    ASSERT_TRUE(renderToImage(image, memory, 0, light));
    EXPECT_EQ(memory.pixel(0, 0)[3], 0) << "memory output keeps the lit colour and opacity 0";
    EXPECT_NE(memory.pixel(5, 5)[0], 150);
}

TEST(Renderer, MasksChooseHowAnImageIsShown)
{
    LightSettings light = test::defaultLight();
    PictureDevice device(8, 8);

    ChannelImage bgr;
    ASSERT_TRUE(bgr.allocate(2, 2, MASK_BGR));
    ASSERT_TRUE(fill(bgr.mutableView(), std::nullopt, 1, 2, 3, 0, 0));
    renderImageToDevice(bgr, device, { 0, 0 }, 0, light);
    EXPECT_EQ((std::vector<int> { device.at(1, 1)[0], device.at(1, 1)[1], device.at(1, 1)[2] }),
        (std::vector<int> { 1, 2, 3 }));

    ChannelImage grey;
    ASSERT_TRUE(grey.allocate(2, 2, MASK_GREY));
    ASSERT_TRUE(fill(grey.mutableView(), std::nullopt, 255, 0, 0, 0, 0));
    renderImageToDevice(grey, device, { 4, 0 }, 0, light);
    EXPECT_EQ(device.at(4, 0)[1], 255) << "grey ramp";
    renderImageToDevice(grey, device, { 4, 4 }, SHADE_WRAP_EDGES, light, 1.0, std::nullopt, 200);
    EXPECT_EQ(device.at(4, 4)[1], 0) << "button-face ramp ends in black";

    // A height image of zeros is fully transparent: only the checkerboard shows.
    ChannelImage heights;
    ASSERT_TRUE(heights.allocate(2, 2, MASK_BGRH));
    ASSERT_TRUE(fill(heights.mutableView(), std::nullopt, 9, 9, 9, 0, 0));
    renderImageToDevice(heights, device, { 0, 4 }, 0, light);
    EXPECT_EQ(device.at(0, 4)[0], 180);

    ChannelImage out;
    EXPECT_FALSE(renderToImage(bgr, out, 0, light)) << "only masks 31, 15 and 8 render into images";
}

TEST(Renderer, HiddenTilesAreSkipped)
{
    LightSettings light = test::defaultLight();
    ChannelImage image = test::randomImage(200, 130, MASK_FULL, 3);
    PictureDevice device(200, 130);
    device.visible = { 70, 70, 100, 100 };
    renderImageToDevice(image, device, { 0, 0 }, 0, light);
    EXPECT_EQ(device.blits, 1) << "only the tile at (64, 64) is visible";
}

TEST(Renderer, NegativeDestinationsClipTheSource)
{
    LightSettings light = test::defaultLight();
    ChannelImage image = test::randomImage(30, 20, MASK_FULL, 9);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            image.mutableBits()[y * image.stride() + x * 5 + 4] = 255;
    PictureDevice whole(30, 20), clipped(30, 20);
    renderImageToDevice(image, whole, { 0, 0 }, 0, light);
    ShadeRequest request;
    image.describe(request.source);
    request.device = &clipped;
    request.sourceRect = image.bounds();
    request.destination = { -5, -3 };
    request.light = &light;
    renderShading(request);
    // Source pixel (5, 3) lands at (0, 0); the checkerboard phase follows the device.
    const uint8_t* a = whole.at(5, 3);
    const uint8_t* b = clipped.at(0, 0);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
    EXPECT_EQ(clipped.at(25, 17)[0], 7) << "nothing beyond the image";
}

// A device of 32-bit pixels that lets the renderer write tiles inside `direct` into them.
class Picture32Device final : public ShadeDevice {
public:
    Picture32Device(int w, int h, Rect direct)
        : width(w)
        , direct(direct)
        , pixels(size_t(w) * size_t(h), 0x07070707u)
    {
    }
    bool isVisible(const Rect&) const override { return true; }
    void blit24(Point at, int w, int h, const uint8_t* rows, int stride) override
    {
        ++blits;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = rows + y * stride + x * 3;
                pixels[size_t((at.y + y) * width + at.x + x)]
                    = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
    }
    uint8_t* pixels32(const Rect& r, int64_t& stride) override
    {
        if (r.intersected(direct) != r)
            return nullptr;
        stride = int64_t(width) * 4;
        return reinterpret_cast<uint8_t*>(&pixels[size_t(r.top * width + r.left)]);
    }
    void wrote32(const Rect& r) override { written.push_back(r); }

    int width;
    Rect direct;
    std::vector<uint32_t> pixels;
    int blits = 0;
    std::vector<Rect> written;
};

TEST(Renderer, TilesWrittenStraightInto32BitPixelsGetTheBytesOfBlocks)
{
    // Tiles inside the direct area are written in place, the others come as blocks; the bytes
    // are those of blocks everywhere, checkerboard and floating image included.
    LightSettings light = test::defaultLight();
    struct Composer final : FloatComposer {
        void compose(const Rect& region, PlaneView buffer) override
        {
            for (int y = 0; y < region.height(); ++y)
                for (int x = 0; x < region.width(); ++x)
                    if ((region.left + x) % 7 == 0)
                        buffer.pixel(x, y)[3] = 250;
        }
    } composer;
    for (int mask : { MASK_FULL, MASK_BGRH, MASK_GREY, MASK_BGRA }) {
        for (FloatComposer* compose :
            { static_cast<FloatComposer*>(nullptr), static_cast<FloatComposer*>(&composer) }) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << (compose ? " with a floating image" : ""));
            const ChannelImage image = test::hillyImage(300, 210, mask, uint32_t(mask) + 40);
            Picture32Device blocks(320, 240, {}), direct(320, 240, { 0, 0, 250, 240 });
            for (Picture32Device* device : { &blocks, &direct }) {
                ShadeRequest request;
                image.describe(request.source);
                request.device = device;
                request.sourceRect = { 3, 5, 300, 210 };
                request.destination = { 13, 20 };
                request.composeFloat = compose;
                request.light = &light;
                renderShading(request);
            }
            EXPECT_EQ(direct.pixels, blocks.pixels);
            EXPECT_TRUE(blocks.written.empty());
            if (mask == MASK_BGRA) {
                EXPECT_TRUE(direct.written.empty()) << "unshaded images come as blocks";
                continue;
            }
            EXPECT_GT(direct.written.size(), 0u);
            EXPECT_GT(direct.blits, 0) << "tiles reaching past the direct area";
            for (const Rect& r : direct.written)
                EXPECT_EQ(r.intersected(direct.direct), r);
        }
    }
}

// --- Golden values -----------------------------------------------------------------------------
// A light whose tables are straight lines, so that a pixel's bytes follow from its gradient in
// closed form: blue is lit by the diffuse table alone, red by the highlight table alone.
//   diffuse:   blue line(p), green and red 0.5;  highlight: red 255 line(p) + 0.5, others 0.5;
//   line(p) = 255 - 127 p / 512.
// The apparent height 255 makes k = 255 / 1530 = 1/6 per height step. The position (-48, -64)
// lies at r = 80 on the disk.
double line(double p)
{
    return 255 - p * 127 / 512;
}

LightSettings straightLineLight(int preset)
{
    LightSettings light = test::defaultLight();
    light.maxApparentHeight = 255;
    light.positionX = -48;
    light.positionY = -64;
    light.directionPreset = preset;
    updateLightDirection(light);
    auto diffuse = std::make_shared<ShadeTable>();
    auto highlight = std::make_shared<ShadeTable>();
    for (int e = 0; e < kShadeTableSize; ++e) {
        (*diffuse)[size_t(e)] = { line(e), 0.5, 0.5, 0 };
        (*highlight)[size_t(e)] = { 0.5, 0.5, 255 * line(e) + 0.5, 0 };
    }
    light.diffuseTable = diffuse;
    light.highlightTable = highlight;
    return light;
}

// The (x, y) each preset uses for the position (-48, -64), and the light vector from it.
struct PresetCase {
    int preset;
    double x, y;
    std::array<double, 3> vector() const
    {
        const double lx = x / 128, ly = y / 128;
        return { lx, ly, std::sqrt(1 - lx * lx - ly * ly) };
    }
};
const double kF = 80 / std::sqrt(2.0);
const PresetCase kPresets[] = { { 0, -48, -64 }, { 1, -80, 0 }, { 4, kF, kF }, { 9, 0, 0 } };

struct Lit {
    int blue, red;
    friend bool operator==(const Lit&, const Lit&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Lit& l) { return o << l.blue << "/" << l.red; }
};

// Under the straight-line light: the bytes of a pixel of colour (blue cb, red cr) whose surface
// gradient is (A, B), from the formulas
//   P = A^2 + B^2 + 1, d = A Lx + B Ly + Lz, R = 512 - 512 d / sqrt(P), S = 512 - 512 (2d / P - Lz),
//   v = (c D(R) + H(S) + 127) / 255, positions from 1023 on reading the last entry.
Lit litBytes(double A, double B, const std::array<double, 3>& L, int cb, int cr)
{
    const double P = A * A + B * B + 1, d = A * L[0] + B * L[1] + L[2];
    const double R = std::min(512 - 512 * d / std::sqrt(P), 1023.0);
    const double S = std::min(512 - 512 * (2 * d / P - L[2]), 1023.0);
    auto byte = [](double v) { return int(std::clamp(v, 0.0, 255.0)); };
    return { byte((cb * line(R) + 0.5 + 127) / 255), byte((cr * 0.5 + 255 * line(S) + 0.5 + 127) / 255) };
}

// A 129 x 129 corrugated ramp h(x, y) = [y odd] x + [x odd] y (at most 254) as mask 31 or 15
// (blue 255, red 0) or 8. Rows of one parity rise, the others are flat, so a 3 x 3 sum differs
// from 3 x the central difference everywhere, and tile 1,1 (64..128) is the only one off the
// border.
int corrugated(int x, int y)
{
    return (y % 2 ? x : 0) + (x % 2 ? y : 0);
}

ChannelImage corrugatedImage(int mask)
{
    ChannelImage image;
    EXPECT_TRUE(image.allocate(129, 129, mask));
    for (int y = 0; y < 129; ++y)
        for (int x = 0; x < 129; ++x) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride() + x * image.bytesPerPixel();
            const uint8_t h = uint8_t(corrugated(x, y));
            if (mask == MASK_GREY) {
                p[0] = h;
                continue;
            }
            p[0] = 255;
            p[1] = 0;
            p[2] = 0;
            p[3] = h;
            if (mask == MASK_FULL)
                p[4] = 255;
        }
    return image;
}

TEST(RendererGolden, RampsUnderThePresetsUseTheSumInsideAndTheEdgeGradientOnTheBorder)
{
    // Gradients by hand, with k = 1/6. Inside: A = -2k (y odd) or -4k (y even) from the three
    // rows, B likewise by column. On the border: 3k (hLeft - hRight), 3k (hUp - hDown), an outside
    // neighbour being the pixel itself or, wrapped, the opposite edge's pixel.
    struct PixelCase {
        int x, y;
        double A, B; // without wrapping
        double wrapA, wrapB; // with wrapped edges
        const char* what;
    };
    const PixelCase pixels[] = {
        { 70, 71, -1. / 3, -2. / 3, -1. / 3, -2. / 3, "inside the inner tile" },
        { 71, 70, -2. / 3, -1. / 3, -2. / 3, -1. / 3, "inside the inner tile" },
        { 30, 31, -1. / 3, -2. / 3, -1. / 3, -2. / 3, "inside a tile on the image border" },
        { 100, 127, -1. / 3, -2. / 3, -1. / 3, -2. / 3, "next to the last row" },
        { 128, 41, 20, 0, 84, 0, "last column: hLeft 168, itself 128, wrapped hRight 0" },
        { 0, 31, -16, 0, 48, 0, "first column: hRight 32, wrapped hLeft 128" },
        { 41, 0, 0, -21, 0, 43, "first row: hDown 42, wrapped hUp 128" },
        { 0, 128, -64, 0, -64, 0, "corner: hRight 128, the opposite edges are 0" },
    };
    for (int mask : { MASK_FULL, MASK_BGRH, MASK_GREY }) {
        const ChannelImage image = corrugatedImage(mask);
        const int cb = mask == MASK_GREY ? 220 : 255, cr = mask == MASK_GREY ? 180 : 0;
        for (const PresetCase& preset : kPresets) {
            const LightSettings light = straightLineLight(preset.preset);
            for (bool wrap : { false, true }) {
                ChannelImage out;
                ASSERT_TRUE(renderToImage(image, out, wrap ? SHADE_WRAP_EDGES : 0, light));
                for (const PixelCase& c : pixels) {
                    SCOPED_TRACE(testing::Message() << "mask " << mask << ", preset " << preset.preset
                                                    << (wrap ? ", wrapped, " : ", ") << c.what);
                    const uint8_t* p = out.pixel(c.x, c.y);
                    const Lit want = wrap ? litBytes(c.wrapA, c.wrapB, preset.vector(), cb, cr)
                                          : litBytes(c.A, c.B, preset.vector(), cb, cr);
                    EXPECT_EQ((Lit { p[0], p[2] }), want) << "at " << c.x << "," << c.y;
                    EXPECT_EQ(p[3], mask == MASK_FULL || corrugated(c.x, c.y) ? 255 : 0);
                }
            }
        }
    }
    // The edge gradient over the whole border tile (3 x the central difference: A = -1, B = 0 at
    // (30, 31)) would give other bytes, so the test above tells the two apart.
    ChannelImage out;
    ASSERT_TRUE(renderToImage(corrugatedImage(MASK_FULL), out, 0, straightLineLight(0)));
    EXPECT_NE(
        (Lit { out.pixel(30, 31)[0], out.pixel(30, 31)[2] }), litBytes(-1, 0, kPresets[0].vector(), 255, 0));
}

TEST(RendererGolden, OnePixelWideOrHighImagesSeeThemselvesAcross)
{
    // Heights along the strip; across it both neighbours are the pixel itself (also wrapped:
    // the opposite column is the same column), so that gradient is 0. Along it the ends see
    // themselves, or wrapped the other end: (hBefore - hAfter) / 2.
    const int heights[] = { 0, 10, 40, 40, 100 };
    const double along[] = { -5, -20, -15, -30, -30 };
    const double alongWrapped[] = { 45, -20, -15, -30, 20 };
    for (bool wide : { false, true }) {
        ChannelImage image;
        ASSERT_TRUE(image.allocate(wide ? 5 : 1, wide ? 1 : 5, MASK_FULL));
        for (int i = 0; i < 5; ++i) {
            uint8_t* p = image.mutableBits() + (wide ? i * 5 : i * image.stride());
            p[0] = 255;
            p[1] = p[2] = 0;
            p[3] = uint8_t(heights[i]);
            p[4] = 255;
        }
        for (const PresetCase& preset : { kPresets[0], kPresets[2] }) {
            const LightSettings light = straightLineLight(preset.preset);
            for (bool wrap : { false, true }) {
                ChannelImage out;
                ASSERT_TRUE(renderToImage(image, out, wrap ? SHADE_WRAP_EDGES : 0, light));
                for (int i = 0; i < 5; ++i) {
                    const double g = wrap ? alongWrapped[i] : along[i];
                    const uint8_t* p = wide ? out.pixel(i, 0) : out.pixel(0, i);
                    EXPECT_EQ((Lit { p[0], p[2] }),
                        wide ? litBytes(g, 0, preset.vector(), 255, 0)
                             : litBytes(0, g, preset.vector(), 255, 0))
                        << (wide ? "5 x 1" : "1 x 5") << (wrap ? " wrapped" : "") << ", preset "
                        << preset.preset << ", pixel " << i;
                }
            }
        }
    }
}

TEST(RendererGolden, HalfTransparentPixelsMixTheUnclampedValueWithTheCheckerboard)
{
    // Flat, front light, default tables: v = (c 255.5 + 25500.5 + 127) / 255 is 100.5, 200.70 and
    // 300.89 for blue 0, green 100, red 200; on the device (128 v + 127 checker) / 255.
    LightSettings light = test::defaultLight();
    light.directionPreset = 9;
    updateLightDirection(light);
    ChannelImage image;
    ASSERT_TRUE(image.allocate(16, 9, MASK_FULL));
    ASSERT_TRUE(fill(image.mutableView(), std::nullopt, 0, 100, 200, 60, 128));
    PictureDevice device(16, 9);
    renderImageToDevice(image, device, { 0, 0 }, 0, light);
    // Red clamped before mixing would give 217 and 202.
    EXPECT_EQ(std::vector<int>(device.at(0, 0), device.at(0, 0) + 3), (std::vector<int> { 140, 190, 240 }))
        << "on 180";
    EXPECT_EQ(std::vector<int>(device.at(8, 0), device.at(8, 0) + 3), (std::vector<int> { 125, 175, 225 }))
        << "on 150";
    EXPECT_EQ(std::vector<int>(device.at(15, 8), device.at(15, 8) + 3), (std::vector<int> { 140, 190, 240 }));
    ChannelImage memory;
    ASSERT_TRUE(renderToImage(image, memory, 0, light));
    EXPECT_EQ(std::vector<int>(memory.pixel(3, 3), memory.pixel(3, 3) + 4),
        (std::vector<int> { 100, 200, 255, 128 }));
}

// --- Partial renders ---------------------------------------------------------------------------

// Renders `source` of the image into `output` at `destination`, in memory.
void renderInto(const ChannelImage& image, ChannelImage& output, const Rect& source, Point destination,
    const LightSettings& light, bool wrap, FloatComposer* composer = nullptr)
{
    ShadeRequest request;
    image.describe(request.source);
    output.describeMutable(request.output);
    request.toMemory = true;
    request.sourceRect = source;
    request.destination = destination;
    request.wrapEdges = wrap;
    request.light = &light;
    request.composeFloat = composer;
    renderShading(request);
}

void renderOnDevice(const ChannelImage& image, ShadeDevice& device, const Rect& source, Point destination,
    const LightSettings& light, bool wrap)
{
    ShadeRequest request;
    image.describe(request.source);
    request.device = &device;
    request.sourceRect = source;
    request.destination = destination;
    request.wrapEdges = wrap;
    request.light = &light;
    renderShading(request);
}

TEST(Renderer, RandomRectanglesRenderWhatTheWholeImageGivesAnywhere)
{
    // Seeded random images, lights (positions also beyond the disk), rectangles and destinations,
    // in memory and on a device: every rectangle gives the pixels of the whole render, at its
    // destination, and touches nothing else.
    std::mt19937 random(20261212);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const Point sizes[]
        = { { 1, 1 }, { 1, 70 }, { 70, 1 }, { 2, 2 }, { 67, 130 }, { 150, 97 }, { 200, 140 } };
    const int masks[] = { MASK_FULL, MASK_BGRH, MASK_GREY };
    for (const Point size : sizes) {
        const int mask = masks[uniform(0, 2)];
        const bool wrap = uniform(0, 1) == 1;
        const ChannelImage image = uniform(0, 1) ? test::hillyImage(size.x, size.y, mask, random())
                                                 : test::randomImage(size.x, size.y, mask, random());
        LightSettings light = test::defaultLight();
        light.positionX = uniform(-200, 200);
        light.positionY = uniform(-200, 200);
        light.directionPreset = uniform(0, 9);
        light.maxApparentHeight = uniform(1, 64);
        normaliseLight(light);
        SCOPED_TRACE(testing::Message()
            << size.x << " x " << size.y << ", mask " << mask << (wrap ? ", wrapped" : "") << ", position "
            << light.positionX << "," << light.positionY << ", preset " << light.directionPreset);

        ChannelImage whole;
        ASSERT_TRUE(renderToImage(image, whole, wrap ? SHADE_WRAP_EDGES : 0, light));
        const Point deviceOrigin { uniform(0, 40), uniform(0, 40) };
        PictureDevice wholeDevice(size.x + 40, size.y + 40);
        renderOnDevice(image, wholeDevice, image.bounds(), deviceOrigin, light, wrap);

        for (int i = 0; i < 12; ++i) {
            const int left = uniform(0, size.x - 1), top = uniform(0, size.y - 1);
            const Rect r { left, top, uniform(left + 1, size.x), uniform(top + 1, size.y) };
            SCOPED_TRACE(testing::Message()
                << "rectangle " << r.left << "," << r.top << " " << r.width() << " x " << r.height());
            // Memory: into a picture of its own with a margin, at an offset.
            const Point at { uniform(0, 5), uniform(0, 5) };
            ChannelImage part;
            ASSERT_TRUE(part.allocate(r.width() + 10, r.height() + 10, MASK_BGRA));
            ASSERT_TRUE(fill(part.mutableView(), std::nullopt, 1, 2, 3, 4, 0));
            renderInto(image, part, r, at, light, wrap);
            int wrong = 0;
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x) {
                    const uint8_t* got = part.pixel(x, y);
                    const Rect placed = r.translated(at.x - r.left, at.y - r.top);
                    const uint8_t untouched[] = { 1, 2, 3, 4 };
                    const uint8_t* want = placed.contains(x, y)
                        ? whole.pixel(x - at.x + r.left, y - at.y + r.top)
                        : untouched;
                    wrong += !std::equal(got, got + 4, want);
                }
            EXPECT_EQ(wrong, 0) << "memory at " << at.x << "," << at.y;

            // Device: where the whole render put the same pixels, on the same checkerboard.
            PictureDevice device(size.x + 40, size.y + 40);
            renderOnDevice(
                image, device, r, { deviceOrigin.x + r.left, deviceOrigin.y + r.top }, light, wrap);
            wrong = 0;
            for (int y = 0; y < device.height; ++y)
                for (int x = 0; x < device.width; ++x) {
                    const bool inside = r.translated(deviceOrigin.x, deviceOrigin.y).contains(x, y);
                    const uint8_t untouched[] = { 7, 7, 7 };
                    const uint8_t* want = inside ? wholeDevice.at(x, y) : untouched;
                    wrong += !std::equal(device.at(x, y), device.at(x, y) + 3, want);
                }
            EXPECT_EQ(wrong, 0) << "device";
        }
    }
}

// A floating image as large as the source, composed over it: the whole source is replaced.
class ReplacingComposer final : public FloatComposer {
public:
    explicit ReplacingComposer(const ChannelImage& floating)
        : floating(floating)
    {
    }
    void compose(const Rect& region, PlaneView buffer) override
    {
        regions.push_back(region);
        EXPECT_EQ(buffer.bytesPerPixel, 5);
        EXPECT_EQ(buffer.width, region.width());
        EXPECT_EQ(buffer.height, region.height());
        for (int y = 0; y < region.height(); ++y)
            std::copy_n(floating.pixel(region.left, region.top + y), region.width() * 5, buffer.row(y));
    }
    const ChannelImage& floating;
    std::vector<Rect> regions;
};

TEST(Renderer, ComposedFloatingImagesAreShadedWithTheirNeighbours)
{
    // The composer sees each tile widened by one pixel where the image goes on, and the shading
    // of what it composed equals shading the floating image itself, also near tile edges.
    const LightSettings light = test::defaultLight();
    const ChannelImage floating = test::randomImage(150, 97, MASK_FULL, 31);
    ChannelImage wanted;
    ASSERT_TRUE(renderToImage(floating, wanted, 0, light));
    for (int mask : { MASK_FULL, MASK_BGRH }) {
        SCOPED_TRACE(testing::Message() << "mask " << mask);
        const ChannelImage source = test::randomImage(150, 97, mask, 32);
        ReplacingComposer composer(floating);
        ChannelImage out;
        ASSERT_TRUE(out.allocate(150, 97, MASK_BGRA));
        renderInto(source, out, source.bounds(), { 0, 0 }, light, false, &composer);
        EXPECT_TRUE(std::equal(out.bits(), out.bits() + out.byteCount(), wanted.bits()));
        EXPECT_EQ(composer.regions,
            (std::vector<Rect> { { 0, 0, 65, 65 }, { 63, 0, 129, 65 }, { 127, 0, 150, 65 }, { 0, 63, 65, 97 },
                { 63, 63, 129, 97 }, { 127, 63, 150, 97 } }));
        // A part of the picture.
        composer.regions.clear();
        const Rect r { 30, 20, 100, 90 };
        ChannelImage part;
        ASSERT_TRUE(part.allocate(r.width(), r.height(), MASK_BGRA));
        renderInto(source, part, r, { 0, 0 }, light, false, &composer);
        EXPECT_EQ(composer.regions,
            (std::vector<Rect> {
                { 29, 19, 95, 85 }, { 93, 19, 101, 85 }, { 29, 83, 95, 91 }, { 93, 83, 101, 91 } }));
        int wrong = 0;
        for (int y = 0; y < r.height(); ++y)
            wrong += !std::equal(
                part.pixel(0, y), part.pixel(0, y) + r.width() * 4, wanted.pixel(r.left, r.top + y));
        EXPECT_EQ(wrong, 0) << "rows differing";
    }
}

// A floating image that changes only `area`, thread-safe: each pixel's bytes follow from its
// position. Every region it is asked for is noted (under a lock).
class AreaComposer final : public FloatComposer {
public:
    AreaComposer(Rect area, bool helpers)
        : m_area(area)
        , m_helpers(helpers)
    {
    }
    void compose(const Rect& region, PlaneView buffer) override
    {
        {
            std::lock_guard lock(m_lock);
            regions.push_back(region);
        }
        const Rect r = region.intersected(m_area);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint8_t* p = buffer.pixel(x - region.left, y - region.top);
                p[0] = uint8_t(x * 3);
                p[1] = uint8_t(y * 5);
                p[3] = uint8_t((x * 7 + y * 11) & 255);
            }
    }
    Rect changedArea() const override { return m_area; }
    bool composesOnHelpers() const override { return m_helpers; }
    std::vector<Rect> regions;

private:
    Rect m_area;
    bool m_helpers;
    std::mutex m_lock;
};

TEST(Renderer, AComposerOfPartOfTheImageIsAskedOnlyNearItsAreaAndMaySpreadOverTheCores)
{
    // The area's left edge lies on a tile edge, so the tile before it sees the composed heights
    // only through its one-pixel neighbourhood. Composed on the calling thread alone for every
    // tile, or on the cores for the tiles near the area: the same bytes.
    const LightSettings light = test::defaultLight();
    const ChannelImage source = test::hillyImage(600, 400, MASK_FULL, 51);
    const Rect area { 128, 70, 301, 250 };
    AreaComposer everywhere(area, false), near(area, true);
    struct : FloatComposer {
        AreaComposer* inner = nullptr;
        void compose(const Rect& region, PlaneView buffer) override { inner->compose(region, buffer); }
    } everyTile; // without the area: asked for every tile
    everyTile.inner = &everywhere;
    ChannelImage wanted, got;
    ASSERT_TRUE(wanted.allocate(600, 400, MASK_BGRA));
    ASSERT_TRUE(got.allocate(600, 400, MASK_BGRA));
    renderInto(source, wanted, source.bounds(), { 0, 0 }, light, false, &everyTile);
    renderInto(source, got, source.bounds(), { 0, 0 }, light, false, &near);
    EXPECT_EQ(everywhere.regions.size(), size_t(10 * 7));
    EXPECT_TRUE(std::equal(got.bits(), got.bits() + got.byteCount(), wanted.bits()));
    // Tiles 64..128 (their neighbourhood reaches 128) to 256..320 across, 64..128 to 192..256 down.
    EXPECT_EQ(near.regions.size(), size_t(4 * 3));
    for (const Rect& r : near.regions)
        EXPECT_FALSE(r.intersected(area).isEmpty()) << r.left << "," << r.top;
}

TEST(Renderer, LightsFromBeyondTheDiskRenderAsFromTheRim)
{
    // Positions beyond the disk, directly or through a preset, light the picture exactly as the
    // point of the rim in their direction: a light in the picture plane (Lz = 0), no undefined
    // table position.
    struct Case {
        int32_t x, y, preset;
        int32_t rimX, rimY;
    };
    const Case cases[] = {
        { 256, 0, 0, 128, 0 },
        { INT32_MIN, 0, 0, -128, 0 },
        { 200, 200, 5, 128, 0 },
        { 0, 30000, 7, 0, -128 },
        { -3000, 4000, 3, 0, 128 },
    };
    ChannelImage image = test::randomImage(90, 70, MASK_FULL, 41);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; x += 2)
            image.mutableBits()[y * image.stride() + x * 5 + 4] = 255;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.x << "," << c.y << ", preset " << c.preset);
        LightSettings far = test::defaultLight(), rim = test::defaultLight();
        far.positionX = c.x;
        far.positionY = c.y;
        far.directionPreset = c.preset;
        updateLightDirection(far);
        rim.positionX = c.rimX;
        rim.positionY = c.rimY;
        updateLightDirection(rim);
        EXPECT_EQ(far.direction[2], 0.0);
        ChannelImage a, b, again;
        ASSERT_TRUE(renderToImage(image, a, 0, far));
        ASSERT_TRUE(renderToImage(image, b, 0, rim));
        ASSERT_TRUE(renderToImage(image, again, 0, far));
        EXPECT_TRUE(std::equal(a.bits(), a.bits() + a.byteCount(), b.bits()));
        EXPECT_TRUE(std::equal(a.bits(), a.bits() + a.byteCount(), again.bits()));
        PictureDevice farDevice(90, 70), rimDevice(90, 70);
        renderImageToDevice(image, farDevice, { 0, 0 }, 0, far);
        renderImageToDevice(image, rimDevice, { 0, 0 }, 0, rim);
        EXPECT_EQ(farDevice.pixels, rimDevice.pixels);
        // Lit from the side, the picture is not one flat value.
        EXPECT_NE(std::count(a.bits(), a.bits() + a.byteCount(), a.bits()[0]), a.byteCount());
    }
}

} // namespace
} // namespace pnix
