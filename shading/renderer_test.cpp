#include "shading/renderer.h"

#include <gtest/gtest.h>

#include <map>

#include "shading/shading_test_util.h"

namespace pnix {
namespace {

// A device that keeps what was drawn as a 24-bit picture.
class PictureDevice final : public ShadeDevice {
public:
    PictureDevice(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 3, 7) {}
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
    Rect visible{0, 0, 1 << 20, 1 << 20};
    int blits = 0;
};

// Renders `rect` of the image into memory at its own place in a picture of the image's size.
ChannelImage renderRects(const ChannelImage& image, const LightSettings& light, const std::vector<Rect>& rects,
                         bool wrap)
{
    ChannelImage out;
    out.allocate(image.width(), image.height(), MASK_BGRA);
    out.fill(std::nullopt, 1, 2, 3, 4, 0);
    for (const Rect& r : rects) {
        ShadeRequest request;
        image.describe(request.source);
        out.describeMutable(request.output);
        request.toMemory = true;
        request.sourceRect = r;
        request.destination = {r.left, r.top};
        request.wrapEdges = wrap;
        request.light = &light;
        renderShading(request);
    }
    return out;
}

std::vector<uint8_t> pixelsOf(const ChannelImage& image)
{
    return {image.bits(), image.bits() + image.byteCount()};
}

TEST(Renderer, AFlatImageUnderAFrontLightUsesTheFirstEntries)
{
    LightSettings light = test::defaultLight();
    light.directionPreset = 9;
    updateLightDirection(light);
    ChannelImage image;
    ASSERT_TRUE(image.allocate(5, 3, MASK_FULL));
    ASSERT_TRUE(image.fill(std::nullopt, 0, 100, 200, 77, 128));
    ChannelImage out;
    ASSERT_TRUE(renderToImage(image, out, 0, light));
    // v = (c * 255.5 + 25500.5 + 127) / 255: 100.5 -> 100, 200.69 -> 200, 300.89 -> 255.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = out.pixel(x, y);
            ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{100, 200, 255, 128}));
        }
}

TEST(Renderer, AnyRectangleRendersWhatTheWholeImageGives)
{
    LightSettings light = test::defaultLight();
    for (int mask : {MASK_FULL, MASK_BGRH, MASK_GREY}) {
        for (bool wrap : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << (wrap ? " wrapped" : ""));
            ChannelImage image = test::randomImage(150, 97, mask, uint32_t(mask));
            ChannelImage whole = renderRects(image, light, {image.bounds()}, wrap);
            ChannelImage pieces = renderRects(
                image, light, {{0, 0, 70, 1}, {0, 1, 1, 97}, {1, 1, 70, 40}, {70, 0, 150, 40}, {0, 40, 149, 97},
                               {149, 40, 150, 97}, {10, 10, 11, 11}},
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
    for (int mask : {MASK_FULL, MASK_GREY}) {
        ChannelImage image = test::randomImage(700, 400, mask, 21);
        std::vector<Rect> strips;
        for (int y = 0; y < 400; y += kShadeTileSize)
            strips.push_back({0, y, 700, std::min(y + kShadeTileSize, 400)});
        EXPECT_EQ(pixelsOf(renderRects(image, light, {image.bounds()}, true)),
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
    const uint8_t heights[] = {0, 0, 255};
    for (int x = 0; x < 3; ++x) {
        uint8_t* p = image.mutableBits() + x * 5;
        p[0] = p[1] = p[2] = 200;
        p[3] = heights[x];
        p[4] = 255;
    }
    ChannelImage plain = renderRects(image, light, {image.bounds()}, false);
    ChannelImage wrapped = renderRects(image, light, {image.bounds()}, true);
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
    ASSERT_TRUE(image.fill(std::nullopt, 10, 20, 30, 40, 0));
    PictureDevice device(40, 30);
    renderImageToDevice(image, device, {3, 2}, 0, light);
    // Device pixel (x, y) is 150 where (x ^ y) & 8, else 180.
    for (auto [x, y] : {std::pair{3, 2}, {8, 2}, {10, 3}, {22, 11}}) {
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
    ASSERT_TRUE(bgr.fill(std::nullopt, 1, 2, 3, 0, 0));
    renderImageToDevice(bgr, device, {0, 0}, 0, light);
    EXPECT_EQ((std::vector<int>{device.at(1, 1)[0], device.at(1, 1)[1], device.at(1, 1)[2]}),
              (std::vector<int>{1, 2, 3}));

    ChannelImage grey;
    ASSERT_TRUE(grey.allocate(2, 2, MASK_GREY));
    ASSERT_TRUE(grey.fill(std::nullopt, 255, 0, 0, 0, 0));
    renderImageToDevice(grey, device, {4, 0}, 0, light);
    EXPECT_EQ(device.at(4, 0)[1], 255) << "grey ramp";
    renderImageToDevice(grey, device, {4, 4}, SHADE_WRAP_EDGES, light, 1.0, std::nullopt, 200);
    EXPECT_EQ(device.at(4, 4)[1], 0) << "button-face ramp ends in black";

    // A height image of zeros is fully transparent: only the checkerboard shows.
    ChannelImage heights;
    ASSERT_TRUE(heights.allocate(2, 2, MASK_BGRH));
    ASSERT_TRUE(heights.fill(std::nullopt, 9, 9, 9, 0, 0));
    renderImageToDevice(heights, device, {0, 4}, 0, light);
    EXPECT_EQ(device.at(0, 4)[0], 180);

    ChannelImage out;
    EXPECT_FALSE(renderToImage(bgr, out, 0, light)) << "only masks 31, 15 and 8 render into images";
}

TEST(Renderer, HiddenTilesAreSkipped)
{
    LightSettings light = test::defaultLight();
    ChannelImage image = test::randomImage(200, 130, MASK_FULL, 3);
    PictureDevice device(200, 130);
    device.visible = {70, 70, 100, 100};
    renderImageToDevice(image, device, {0, 0}, 0, light);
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
    renderImageToDevice(image, whole, {0, 0}, 0, light);
    ShadeRequest request;
    image.describe(request.source);
    request.device = &clipped;
    request.sourceRect = image.bounds();
    request.destination = {-5, -3};
    request.light = &light;
    renderShading(request);
    // Source pixel (5, 3) lands at (0, 0); the checkerboard phase follows the device.
    const uint8_t* a = whole.at(5, 3);
    const uint8_t* b = clipped.at(0, 0);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
    EXPECT_EQ(clipped.at(25, 17)[0], 7) << "nothing beyond the image";
}

}  // namespace
}  // namespace pnix
