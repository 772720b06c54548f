#include "colour/colour_pictures.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace pnix {
namespace {

constexpr uint32_t rgb(int r, int g, int b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

constexpr uint32_t BLACK = rgb(0, 0, 0);
constexpr uint32_t RED = rgb(255, 0, 0);
constexpr uint32_t GREEN = rgb(0, 255, 0);
constexpr uint32_t BLUE = rgb(0, 0, 255);
constexpr uint32_t WHITE = rgb(255, 255, 255);
// A colour no rendering here produces, to see which pixels were left alone.
constexpr uint8_t UNTOUCHED_BYTE = 0xAB;
constexpr uint32_t UNTOUCHED = rgb(UNTOUCHED_BYTE, UNTOUCHED_BYTE, UNTOUCHED_BYTE);

BgrPicture pictureOf(int w, int h)
{
    BgrPicture picture;
    picture.resize(w, h);
    std::fill(picture.bytes.begin(), picture.bytes.end(), UNTOUCHED_BYTE);
    return picture;
}

std::string hex(uint32_t c)
{
    char text[16];
    snprintf(text, sizeof text, "%06X", unsigned(c));
    return text;
}

// One channel full, one empty: a colour on the rim of the hue wheel.
bool isPureHue(uint32_t c)
{
    const int channels[] = { int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF) };
    return *std::max_element(channels, channels + 3) == 255 && *std::min_element(channels, channels + 3) == 0;
}

TEST(BgrPicture, RowsArePaddedAndSameSizeKeepsTheBuffer)
{
    struct Case {
        int w, h;
        size_t stride;
    };
    for (const Case& c :
        { Case { 1, 1, 4 }, Case { 4, 2, 12 }, Case { 5, 3, 16 }, Case { -3, 7, 0 }, Case { 3, -1, 12 } }) {
        BgrPicture picture;
        picture.resize(c.w, c.h);
        EXPECT_EQ(picture.width, std::max(c.w, 0));
        EXPECT_EQ(picture.height, std::max(c.h, 0));
        EXPECT_EQ(picture.stride, c.stride) << c.w;
        EXPECT_EQ(picture.bytes.size(), c.stride * size_t(std::max(c.h, 0)));
    }

    BgrPicture picture = pictureOf(5, 3);
    const uint8_t* before = picture.bytes.data();
    picture.resize(5, 3);
    EXPECT_EQ(picture.bytes.data(), before);
    EXPECT_EQ(picture.colourAt(4, 2), UNTOUCHED); // kept, not cleared
    picture.resize(6, 3);
    EXPECT_EQ(picture.colourAt(4, 2), BLACK); // a new size starts black
}

TEST(BgrPicture, ColourAtReadsBgrBytesAndIsBlackOutside)
{
    BgrPicture picture;
    picture.resize(3, 2);
    uint8_t* p = picture.bytes.data() + picture.stride + 2 * 3;
    p[0] = 0x30, p[1] = 0x20, p[2] = 0x10; // B, G, R
    EXPECT_EQ(picture.colourAt(2, 1), rgb(0x10, 0x20, 0x30));
    for (auto [x, y] : { std::pair { -1, 0 }, { 3, 0 }, { 0, -1 }, { 0, 2 } })
        EXPECT_EQ(picture.colourAt(x, y), 0u) << x << "," << y;
}

TEST(HueWheelColour, SixthsOfTheWheelLiftedAndDarkened)
{
    struct Case {
        int hue, whiteness, brightness;
        uint32_t expected;
    };
    const Case cases[] = {
        { 0, 0, 255, BLUE },
        { 512, 0, 255, GREEN },
        { 768, 0, 255, rgb(255, 255, 0) }, // first step of the fourth sixth: yellow
        { 1024, 0, 255, RED },
        { 1535, 0, 255, BLUE }, // the last step meets the first
        { 256, 0, 255, rgb(0, 255, 255) },
        { 1280, 0, 255, rgb(255, 0, 255) },
        { 0, 255, 255, WHITE }, // whiteness 255 lifts every hue to white
        { 1024, 255, 128, rgb(128, 128, 128) }, // ... and brightness makes it a grey
        { 1024, 128, 255, rgb(255, 128, 128) }, // 255 (255 * 0 + 255 * 128) / 65025
        { 1024, 0, 128, rgb(128, 0, 0) },
        { 256, 100, 200, rgb(78, 200, 200) }, // red: 200 * 255 * 100 / 65025 = 78.4
        { 600, 0, 0, BLACK },
        { -5, -1, 300, BLUE }, // arguments are clamped
        { 2000, 0, 255, BLUE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(hueWheelColour(c.hue, c.whiteness, c.brightness)), hex(c.expected))
            << c.hue << " " << c.whiteness << " " << c.brightness;
}

// 64 x 48 with slider 100. Planes: u = x * 255 / 64, v = y * 255 / 48, so the far column is 251
// and the far row 249. Wheels: centre (32, 24), distances scaled by 276 / 32, hues and colours
// worked out from the formulas separately.
TEST(RenderAllColours, CornersAndCentreOfEveryType)
{
    struct Case {
        int type;
        uint32_t topLeft, topRight, bottomLeft, bottomRight, centre;
    };
    const Case cases[] = {
        { ALL_COLOURS_RED_GREEN, rgb(0, 0, 100), rgb(0, 251, 100), rgb(249, 0, 100), rgb(249, 251, 100),
            rgb(127, 127, 100) },
        { ALL_COLOURS_RED_BLUE, rgb(0, 100, 0), rgb(0, 100, 251), rgb(249, 100, 0), rgb(249, 100, 251),
            rgb(127, 100, 127) },
        { ALL_COLOURS_GREEN_BLUE, rgb(100, 0, 0), rgb(100, 0, 251), rgb(100, 249, 0), rgb(100, 249, 251),
            rgb(100, 127, 127) },
        // Hues 226, 1313, 536, 995 at the corners, all beyond the rim (d = 255).
        { ALL_COLOURS_HUE_SATURATION, rgb(0, 137, 155), rgb(134, 0, 155), rgb(14, 155, 0), rgb(155, 17, 0),
            rgb(155, 155, 155) },
        { ALL_COLOURS_HUE_BRIGHTNESS, rgb(100, 237, 255), rgb(234, 100, 255), rgb(114, 255, 100),
            rgb(255, 117, 100), BLACK },
    };
    for (const Case& c : cases) {
        BgrPicture picture = pictureOf(64, 48);
        renderAllColours(picture, c.type, 100);
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(hex(picture.colourAt(0, 0)), hex(c.topLeft));
        EXPECT_EQ(hex(picture.colourAt(63, 0)), hex(c.topRight));
        EXPECT_EQ(hex(picture.colourAt(0, 47)), hex(c.bottomLeft));
        EXPECT_EQ(hex(picture.colourAt(63, 47)), hex(c.bottomRight));
        EXPECT_EQ(hex(picture.colourAt(32, 24)), hex(c.centre));
    }
}

TEST(RenderAllColours, WheelsInsideTheRim)
{
    // (36, 30): offset (4, 6), hue 911, d = 62; (20, 30): offset (-12, 6), hue 497, d = 115.
    struct Case {
        int type, x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        { ALL_COLOURS_HUE_SATURATION, 36, 30, rgb(155, 133, 117) },
        { ALL_COLOURS_HUE_BRIGHTNESS, 36, 30, rgb(62, 40, 24) },
        { ALL_COLOURS_HUE_SATURATION, 20, 30, rgb(85, 155, 88) },
        { ALL_COLOURS_HUE_BRIGHTNESS, 20, 30, rgb(45, 115, 48) },
    };
    for (const Case& c : cases) {
        BgrPicture picture = pictureOf(64, 48);
        renderAllColours(picture, c.type, 100);
        EXPECT_EQ(hex(picture.colourAt(c.x, c.y)), hex(c.expected)) << c.type << " " << c.x << "," << c.y;
    }
}

TEST(RenderAllColours, EdgeCasesOfTheWindow)
{
    // "赤緑" at slider 0: black top left, red bottom left at (H - 1) * 255 / H.
    BgrPicture plane = pictureOf(40, 30);
    renderAllColours(plane, ALL_COLOURS_RED_GREEN, 0);
    EXPECT_EQ(plane.colourAt(0, 0), BLACK);
    EXPECT_EQ(plane.colourAt(0, 29), rgb(29 * 255 / 30, 0, 0));

    // Slider 0: "色相・彩度" is white in the centre, "色相・明度" black; both pure hues at the rim.
    BgrPicture wheel = pictureOf(64, 64);
    renderAllColours(wheel, ALL_COLOURS_HUE_SATURATION, 0);
    EXPECT_EQ(wheel.colourAt(32, 32), WHITE);
    EXPECT_TRUE(isPureHue(wheel.colourAt(0, 20))) << hex(wheel.colourAt(0, 20));
    renderAllColours(wheel, ALL_COLOURS_HUE_BRIGHTNESS, 0);
    EXPECT_EQ(wheel.colourAt(32, 32), BLACK);
    EXPECT_TRUE(isPureHue(wheel.colourAt(0, 20))) << hex(wheel.colourAt(0, 20));
}

TEST(RenderAllColours, OutOfRangeArgumentsAreClampedAndNarrowWheelsLeftAlone)
{
    BgrPicture expected = pictureOf(16, 8);
    BgrPicture picture = pictureOf(16, 8);
    renderAllColours(expected, ALL_COLOURS_HUE_BRIGHTNESS, 255);
    renderAllColours(picture, 99, 1000);
    EXPECT_EQ(picture.bytes, expected.bytes);
    renderAllColours(expected, ALL_COLOURS_RED_GREEN, 0);
    renderAllColours(picture, -4, -20);
    EXPECT_EQ(picture.bytes, expected.bytes);

    // A wheel one pixel wide has no half width to scale by; a plane that narrow still draws.
    BgrPicture narrow = pictureOf(1, 10);
    renderAllColours(narrow, ALL_COLOURS_HUE_SATURATION, 0);
    EXPECT_EQ(narrow.colourAt(0, 5), UNTOUCHED);
    renderAllColours(narrow, ALL_COLOURS_GREEN_BLUE, 7);
    EXPECT_EQ(narrow.colourAt(0, 5), rgb(7, 5 * 255 / 10, 0));

    BgrPicture empty;
    renderAllColours(empty, ALL_COLOURS_HUE_SATURATION, 0);
    EXPECT_TRUE(empty.bytes.empty());
}

// The default area 0 (black, red, green, blue) at 100 x 60: the runs between the swatches are 70
// and 30 pixels long.
TEST(RenderGradation, SwatchesBandsAndInsideMeetAtTheirBorders)
{
    BgrPicture picture = pictureOf(100, 60);
    renderGradation(picture, { BLACK, RED, GREEN, BLUE });
    struct Case {
        int x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        { 0, 0, BLACK }, // swatches
        { 14, 14, BLACK }, { 85, 0, RED }, { 99, 14, RED }, { 0, 45, GREEN }, { 14, 59, GREEN },
        { 85, 45, BLUE }, { 99, 59, BLUE }, { 15, 0, BLACK }, // top band: first and last step
        { 84, 14, rgb(255 * 69 / 70, 0, 0) }, { 15, 59, GREEN }, // bottom band
        { 84, 45, rgb(0, 255 / 70, 255 * 69 / 70) }, { 0, 15, BLACK }, // left band
        { 14, 44, rgb(0, 255 * 29 / 30, 0) }, { 99, 15, RED }, // right band
        { 85, 44, rgb(255 / 30, 0, 255 * 29 / 30) }, { 15, 15, BLACK }, // inside: its corners and centre
        { 84, 15, rgb(255 * 69 / 70, 0, 0) }, { 15, 44, rgb(0, 255 * 29 / 30, 0) },
        { 84, 44, rgb(255 * 69 / 2100, 255 * 29 / 2100, 255 * 69 * 29 / 2100) },
        { 50, 30, rgb(63, 63, 63) }, // 255 * 35 * 15 / 2100
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(picture.colourAt(c.x, c.y)), hex(c.expected)) << c.x << "," << c.y;
}

TEST(RenderGradation, SmallAreasGetOnlySwatchesOrNothing)
{
    const std::array<uint32_t, 4> corners = { rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9), rgb(10, 11, 12) };
    struct Case {
        int w, h;
        int x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        { 1, 1, 0, 0, UNTOUCHED }, // below 2 pixels: nothing
        { 1, 40, 0, 20, UNTOUCHED },
        { 40, 1, 20, 0, UNTOUCHED },
        { 2, 2, 0, 0, corners[3] }, // every corner covers the whole: the last one wins
        { 30, 30, 0, 0, corners[0] }, // 30: swatches only, meeting in the middle
        { 30, 30, 14, 14, corners[0] },
        { 30, 30, 15, 0, corners[1] },
        { 30, 30, 0, 15, corners[2] },
        { 30, 30, 15, 15, corners[3] },
        { 30, 30, 29, 29, corners[3] },
        { 20, 50, 10, 25, UNTOUCHED }, // between the swatches of a tall narrow area
        { 50, 20, 25, 10, UNTOUCHED },
        { 50, 20, 40, 10, corners[3] },
        { 50, 20, 40, 4, corners[1] },
        { 31, 31, 15, 0, corners[0] }, // 31: one pixel between the swatches, divisions by 1
        { 31, 31, 15, 15, corners[0] },
        { 31, 31, 0, 15, corners[0] },
        { 31, 31, 30, 15, corners[1] },
        { 31, 31, 15, 30, corners[2] },
        { 31, 31, 30, 30, corners[3] },
    };
    for (const Case& c : cases) {
        BgrPicture picture = pictureOf(c.w, c.h);
        renderGradation(picture, corners);
        EXPECT_EQ(hex(picture.colourAt(c.x, c.y)), hex(c.expected))
            << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
}

TEST(RenderGradation, CornerColoursAreTakenAsTwentyFourBits)
{
    BgrPicture picture = pictureOf(40, 40);
    renderGradation(picture, { 0xFF000000u | RED, 0xFF000000u | RED, RED, RED });
    EXPECT_EQ(picture.colourAt(0, 0), RED);
    EXPECT_EQ(picture.colourAt(20, 20), RED);
    EXPECT_EQ(picture.colourAt(20, 0), RED);
}

} // namespace
} // namespace pnix
