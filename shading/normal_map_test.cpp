#include "core/channel_convert.h"
#include "shading/normal_map.h"
#include "shading/shading_test_util.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace pnix {
namespace {

using Rgb = std::array<int, 3>;

Rgb rgbAt(const ChannelImage& map, int x, int y)
{
    const uint8_t* p = map.pixel(x, y);
    return { p[2], p[1], p[0] };
}

// A light whose apparent height makes one height step 0.1 of a pixel's width along a 3 x 3 sum
// (k = 153 / 1530).
LightSettings tenthLight()
{
    LightSettings light = test::defaultLight();
    light.maxApparentHeight = 153;
    return light;
}

ChannelImage heightField(int w, int h, const std::vector<int>& heights)
{
    ChannelImage image;
    EXPECT_TRUE(image.allocate(w, h, MASK_FULL));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride() + int64_t(x) * 5;
            p[0] = p[1] = p[2] = uint8_t(x * 40 + y);
            p[3] = uint8_t(heights[size_t(y * w + x)]);
            p[4] = 255;
        }
    return image;
}

TEST(NormalMap, AFlatFieldFacesTheViewerEverywhere)
{
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 5, 3 }, std::pair { 70, 66 } }) {
        const ChannelImage flat = heightField(w, h, std::vector<int>(size_t(w * h), 77));
        for (NormalGreen green : { NormalGreen::Up, NormalGreen::Down })
            for (bool wrap : { false, true }) {
                SCOPED_TRACE(testing::Message()
                    << w << "x" << h << " down " << (green == NormalGreen::Down) << " wrap " << wrap);
                ChannelImage map;
                ASSERT_TRUE(renderNormalMap(flat, map, tenthLight(), { green, wrap }));
                ASSERT_TRUE(map.maskIs(MASK_BGR));
                ASSERT_EQ(map.size(), flat.size());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(rgbAt(map, x, y), (Rgb { 128, 128, 255 })) << x << "," << y;
            }
    }
}

// A ridge down column 2 that rises toward the bottom, with a bump in the lower left corner:
//    0  0 10  0  0
//    0  0 10  0  0
//    0  0 20  0  0
//    5  0 20  0  0
// With k = 0.1 the normal (A, B, 1) / |..| (y down) is worked out by hand at each pixel below;
// green up stores -ny, green down ny.
TEST(NormalMap, HandComputedNormalsOfARidge)
{
    const ChannelImage ridge
        = heightField(5, 4, { 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 20, 0, 0, 5, 0, 20, 0, 0 });
    struct Case {
        int x, y;
        bool wrap;
        Rgb up, down;
        const char* why;
    } const cases[] = {
        // gx = 0 - 40, gy = 10 - 20: A = -4, B = -1, n = (-4, -1, 1) / sqrt 18.
        { 1, 1, false, { 7, 158, 158 }, { 7, 97, 158 }, "left flank: leans left and up" },
        { 1, 1, true, { 7, 158, 158 }, { 7, 97, 158 }, "inside, wrapping changes nothing" },
        // gx = 50, gy = -10: n = (5, -1, 1) / sqrt 27.
        { 3, 2, false, { 250, 152, 152 }, { 250, 103, 152 }, "right flank: leans right" },
        // gx = 0, gy = 10 - 20: n = (0, -1, 1) / sqrt 2.
        { 2, 2, false, { 128, 218, 218 }, { 128, 37, 218 }, "ridge top rising downward" },
        // Border: 3 x (hLeft - hRight) = 3 x (5 - 0), 3 x (hUp - hDown) = 3 x (0 - 5), the missing
        // neighbours being the pixel's own 5: A = 1.5, B = -1.5.
        { 0, 3, false, { 209, 209, 182 }, { 209, 46, 182 }, "corner: outside is its own height" },
        // Wrapped, its neighbours are (4, 3) = 0, (1, 3) = 0, (0, 2) = 0 and (0, 0) = 0.
        { 0, 3, true, { 128, 128, 255 }, { 128, 128, 255 }, "corner: opposite edges are flat" },
        { 2, 0, false, { 128, 128, 255 }, { 128, 128, 255 }, "top edge: up is its own 10" },
        // Wrapped, up is (2, 3) = 20 and down 10: B = 0.1 x 3 x 10 = 3, n = (0, 3, 1) / sqrt 10.
        { 2, 0, true, { 128, 7, 168 }, { 128, 248, 168 }, "top edge: up wraps to the bottom row" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ChannelImage up, down;
        ASSERT_TRUE(renderNormalMap(ridge, up, tenthLight(), { NormalGreen::Up, c.wrap }));
        ASSERT_TRUE(renderNormalMap(ridge, down, tenthLight(), { NormalGreen::Down, c.wrap }));
        EXPECT_EQ(rgbAt(up, c.x, c.y), c.up);
        EXPECT_EQ(rgbAt(down, c.x, c.y), c.down);
    }
}

// The whole map of a field larger than a tile (spread over the helpers), against the rule worked
// out one pixel at a time; a grey field of the same heights gives the same map.
TEST(NormalMap, EveryPixelFollowsTheRuleAcrossTilesAndFromGreyFields)
{
    const int w = 150, h = 133;
    const ChannelImage image = test::hillyImage(w, h, MASK_FULL, 9);
    ChannelImage grey;
    ASSERT_TRUE(extract(grey, image, MASK_GREY));
    LightSettings light = test::defaultLight();
    light.maxApparentHeight = 40;
    const double k = 40.0 / 1530;
    auto at = [&](int x, int y) { return int(image.pixel(x, y)[3]); };
    for (NormalGreen green : { NormalGreen::Up, NormalGreen::Down })
        for (bool wrap : { false, true }) {
            SCOPED_TRACE(testing::Message() << "down " << (green == NormalGreen::Down) << " wrap " << wrap);
            ChannelImage map, fromGrey;
            ASSERT_TRUE(renderNormalMap(image, map, light, { green, wrap }));
            ASSERT_TRUE(renderNormalMap(grey, fromGrey, light, { green, wrap }));
            EXPECT_EQ(test::bytesOf(fromGrey), test::bytesOf(map));
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double A, B;
                    if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                        int gx = 0, gy = 0;
                        for (int d = -1; d <= 1; ++d) {
                            gx += at(x - 1, y + d) - at(x + 1, y + d);
                            gy += at(x + d, y - 1) - at(x + d, y + 1);
                        }
                        A = k * double(gx);
                        B = k * double(gy);
                    } else {
                        const int own = at(x, y);
                        const int hl = x > 0 ? at(x - 1, y) : wrap ? at(w - 1, y) : own;
                        const int hr = x < w - 1 ? at(x + 1, y) : wrap ? at(0, y) : own;
                        const int hu = y > 0 ? at(x, y - 1) : wrap ? at(x, h - 1) : own;
                        const int hd = y < h - 1 ? at(x, y + 1) : wrap ? at(x, 0) : own;
                        A = k * 3 * double(hl - hr);
                        B = k * 3 * double(hu - hd);
                    }
                    const double length = std::sqrt(A * A + B * B + 1);
                    const double ny = (green == NormalGreen::Up ? -B : B) / length;
                    const Rgb expected { int(std::lround((A / length + 1) * 127.5)),
                        int(std::lround((ny + 1) * 127.5)), int(std::lround((1 / length + 1) * 127.5)) };
                    if (rgbAt(map, x, y) != expected && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y;
                }
            EXPECT_EQ(wrong, 0);
        }
}

TEST(NormalMap, ImagesWithoutHeightsAreRefused)
{
    ChannelImage colour = test::randomImage(4, 4, MASK_BGRA, 3);
    ChannelImage map = test::randomImage(2, 2, MASK_BGR, 4);
    EXPECT_FALSE(renderNormalMap(colour, map, tenthLight(), {}));
    EXPECT_TRUE(map.isEmpty());
    EXPECT_FALSE(renderNormalMap(ChannelImage {}, map, tenthLight(), {}));
}

} // namespace
} // namespace pnix
