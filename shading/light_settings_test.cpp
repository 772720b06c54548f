/*
 * Tests for the light settings: the defaults and limits that normaliseLight applies, the shade
 * tables built from colours, brightnesses and highlight size, the light vector from the position
 * and compass presets, curve sampling with runaway and overflowing segments, and copies that keep
 * their own tables. Most tests start from test::defaultLight() and, after changing a field, call
 * buildShadeTables or updateLightDirection themselves to refresh the derived values.
 */
#include "platform/recording_services.h"
#include "resources/string_ids.h"
#include "shading/light_settings.h"
#include "shading/shading_test_util.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(LightSettings, NormalisedResetGivesTheDefaults)
{
    LightSettings light = test::defaultLight();
    EXPECT_EQ(light.positionX, -50);
    EXPECT_EQ(light.positionY, -50);
    EXPECT_EQ(light.lightColour, 0xFFFFFF);
    EXPECT_EQ(light.lightBrightness, 100);
    EXPECT_EQ(light.ambientBrightness, 0);
    EXPECT_EQ(light.highlightBrightness, 100);
    EXPECT_EQ(light.highlightSize, 30);
    EXPECT_EQ(light.maxApparentHeight, 16.0);
    EXPECT_EQ(light.angleCurves[DiffuseRed].size(), 5u * 56);
    EXPECT_EQ(light.angleCurves[HighlightBlue].size(), 4u * 56);
}

TEST(LightSettings, DefaultTablesLightAFacingPixelFully)
{
    LightSettings light = test::defaultLight();
    for (int c = 0; c < 3; ++c) {
        // Entry 0 is a pixel facing the light: 255 at full brightness plus the rounding half.
        EXPECT_DOUBLE_EQ((*light.diffuseTable)[0][size_t(c)], 255.5);
        // 255 x 100 plus the rounding half, so the highlight table holds a hundred times the
        // diffuse scale.
        EXPECT_DOUBLE_EQ((*light.highlightTable)[0][size_t(c)], 25500.5) << "100 output levels";
        // Beyond 90 degrees the default diffuse curve is 0: only the rounding half remains.
        EXPECT_DOUBLE_EQ((*light.diffuseTable)[700][size_t(c)], 0.5);
    }
    // Highlight size 30 lights entries 0..46 only.
    EXPECT_GT((*light.highlightTable)[46][0], 0.5);
    EXPECT_DOUBLE_EQ((*light.highlightTable)[47][0], 0.5);
}

TEST(LightSettings, TablesFollowColoursAndBrightness)
{
    LightSettings light = test::defaultLight();
    light.lightColour = 0x0000FF; // red light
    light.ambientColour = 0xFF0000; // blue ambient
    light.ambientBrightness = 50;
    buildShadeTables(light);
    // Channels in pixel order: blue, green, red.
    EXPECT_DOUBLE_EQ((*light.diffuseTable)[0][0], 0 + 127.5 + 0.5);
    EXPECT_DOUBLE_EQ((*light.diffuseTable)[0][1], 0.5);
    // Red is the full 255 of the red light at 100%, and the blue ambient adds nothing to it.
    EXPECT_DOUBLE_EQ((*light.diffuseTable)[0][2], 255.5);
}

TEST(LightSettings, LimitsAreApplied)
{
    struct Case {
        int32_t position, size, brightness;
        double height;
        int32_t wantPosition, wantSize, wantBrightness;
        double wantHeight;
    };
    // After normaliseLight, 257 falls back to -50 while 256 and -300 stand. Sizes above 1023 clamp
    // to 1023 and -1 takes 30. Brightness -1 or -7 becomes 100 while 150 stands. Height -1 or NaN
    // becomes 16 while 0 stands.
    const Case cases[] = {
        { 257, 1024, -1, -1.0, -50, 1023, 100, 16.0 },
        { 256, 5000, -7, NAN, 256, 1023, 100, 16.0 },
        { -300, -1, 150, 0.0, -300, 30, 150, 0.0 },
    };
    for (const Case& c : cases) {
        LightSettings light;
        resetLight(light);
        light.positionX = c.position;
        light.highlightSize = c.size;
        light.lightBrightness = c.brightness;
        light.maxApparentHeight = c.height;
        normaliseLight(light);
        EXPECT_EQ(light.positionX, c.wantPosition);
        EXPECT_EQ(light.highlightSize, c.wantSize);
        EXPECT_EQ(light.lightBrightness, c.wantBrightness);
        EXPECT_EQ(light.maxApparentHeight, c.wantHeight);
    }
}

TEST(LightDirection, PresetsTurnTheSetPositionKeepingItsElevation)
{
    struct Case {
        int preset;
        double x, y;
    };
    // r is the distance of the default position (-50, -50) from the centre, about 70.7, and f =
    // 50. Presets 1..8 move the light round that circle, while 9 and an unknown 42 put it straight
    // in front.
    const double r = 50 * std::sqrt(2.0), f = r / std::sqrt(2.0);
    const Case cases[] = { { 0, -50, -50 }, { 1, -r, 0 }, { 2, -f, f }, { 3, 0, r }, { 4, f, f }, { 5, r, 0 },
        { 6, f, -f }, { 7, 0, -r }, { 8, -f, -f }, { 9, 0, 0 }, { 42, 0, 0 } };
    LightSettings light = test::defaultLight();
    for (const Case& c : cases) {
        light.directionPreset = c.preset;
        updateLightDirection(light);
        // Dividing by the disk radius 128 turns disk positions into vector components.
        EXPECT_NEAR(light.direction[0], c.x / 128, 1e-12) << c.preset;
        EXPECT_NEAR(light.direction[1], c.y / 128, 1e-12) << c.preset;
        double len = std::sqrt(light.direction[0] * light.direction[0]
            + light.direction[1] * light.direction[1] + light.direction[2] * light.direction[2]);
        EXPECT_NEAR(len, 1.0, 1e-12);
    }
}

TEST(LightDirection, PositionsOutsideTheDiskStayDefined)
{
    LightSettings light = test::defaultLight();
    for (auto [x, y, preset] :
        { std::tuple { 200, 200, 0 }, { -256, 256, 0 }, { 120, 120, 3 }, { 250, -250, 9 } }) {
        light.positionX = x;
        light.positionY = y;
        light.directionPreset = preset;
        updateLightDirection(light);
        EXPECT_GE(light.direction[2], 0.0);
        EXPECT_FALSE(std::isnan(light.direction[2]));
        EXPECT_LE(std::hypot(light.direction[0], light.direction[1]), 1.0 + 1e-12);
    }
}

TEST(SampleCurve, StraightSegmentsFillEverySlot)
{
    std::array<double, kShadeTableSize> values;
    // y = 1 - x from (0, 1) to (1, 0) as a corner segment.
    const CurvePoint points[] = { { { 0, 1 }, { 0, 1 }, { 0, 1 } }, { { 1, 0 }, { 1, 0 }, { 1, 0 } } };
    ASSERT_TRUE(sampleCurve(points, values));
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1023], 0.0);
    for (int i = 1; i < 1023; ++i)
        EXPECT_NEAR(values[size_t(i)], 1.0 - i / 1023.0, 2.0 / 1024) << i;
}

TEST(SampleCurve, ARunawaySegmentStopsWithTheMessage)
{
    platform::ScopedRecordingServices services;
    std::array<double, kShadeTableSize> values;
    // A segment reaching x = 1e9 needs more halvings than allowed, so sampling stops with exactly
    // one overflow message.
    const CurvePoint points[] = { { { 0, 0 }, { 0, 0 }, { 0, 0 } }, { { 1e9, 1 }, { 1e9, 1 }, { 1e9, 1 } } };
    EXPECT_FALSE(sampleCurve(points, values));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kCurveBufferOverflow);
}

TEST(SampleCurve, HalvingThatOverflowsStaysInTheTable)
{
    // Halving these segments overflows to infinities and then to x values that are not numbers;
    // every sample must still land in a slot, with a y from the segment.
    constexpr double big = 1.7e308;
    struct Case {
        const char* what;
        CurvePoint from, to;
    };
    const Case cases[] = {
        { "corners at both ends of the doubles", { { big, 1 }, { big, 1 }, { big, 1 } },
            { { -big, 0 }, { -big, 0 }, { -big, 0 } } },
        { "the same leftwards", { { -big, 0 }, { -big, 0 }, { -big, 0 } },
            { { big, 1 }, { big, 1 }, { big, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedRecordingServices services;
        std::array<double, kShadeTableSize> values;
        const CurvePoint points[] = { c.from, c.to };
        // The result is ignored here; only the range matters, since every y on these segments lies
        // between 0 and 1.
        sampleCurve(points, values);
        for (double v : values)
            ASSERT_TRUE(v >= 0 && v <= 1) << v;
    }
}

TEST(LightSettings, CopiesShareNothingTheyChange)
{
    LightSettings a = test::defaultLight();
    LightSettings b;
    copyLight(b, a);
    b.lightBrightness = 50;
    // Half brightness gives b 127.5 + 0.5 = 128.0, and because b's tables are rebuilt rather than
    // written in place, a keeps its 255.5.
    buildShadeTables(b);
    EXPECT_DOUBLE_EQ((*a.diffuseTable)[0][0], 255.5) << "the source's tables are untouched";
    EXPECT_DOUBLE_EQ((*b.diffuseTable)[0][0], 128.0);
}

} // namespace
} // namespace pnix
