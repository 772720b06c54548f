#include "colour/colour_models.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace pnix {
namespace {

struct Rgb {
    int r, g, b;
};

ColourComponents components(int c0, int c1 = 0, int c2 = 0, int c3 = 0)
{
    return { int16_t(c0), int16_t(c1), int16_t(c2), int16_t(c3) };
}

ColourComponents convertFromRgb(int model, Rgb rgb)
{
    std::optional<ColourComponents> out = fromRgb(model, { double(rgb.r), double(rgb.g), double(rgb.b) });
    EXPECT_TRUE(out.has_value());
    return out.value_or(ColourComponents {});
}

void expectNear(const std::optional<WorkingRgb>& actual, const WorkingRgb& expected)
{
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->r, expected.r, 1e-9);
    EXPECT_NEAR(actual->g, expected.g, 1e-9);
    EXPECT_NEAR(actual->b, expected.b, 1e-9);
}

std::string describe(int model, Rgb rgb)
{
    return "model " + std::to_string(model) + " rgb " + std::to_string(rgb.r) + "," + std::to_string(rgb.g)
        + "," + std::to_string(rgb.b);
}

// Components worked out by hand from each model's formulas, then limited and truncated.
TEST(ColourModels, FromRgbGivesTheFormulasTruncatedComponents)
{
    struct Case {
        int model;
        Rgb rgb;
        ColourComponents expected;
    };
    const Case cases[] = {
        { COLOUR_RGB, { 0, 128, 255 }, components(0, 128, 255) },
        // HSB: V = max, S = delta / V, hue from the channel that is the maximum.
        { COLOUR_HSB, { 0, 0, 0 }, components(0, 0, 0) },
        { COLOUR_HSB, { 255, 255, 255 }, components(0, 0, 255) },
        { COLOUR_HSB, { 128, 128, 128 }, components(0, 0, 128) },
        { COLOUR_HSB, { 255, 0, 0 }, components(0, 255, 255) },
        { COLOUR_HSB, { 0, 255, 0 }, components(120, 255, 255) },
        { COLOUR_HSB, { 0, 0, 255 }, components(240, 255, 255) },
        { COLOUR_HSB, { 255, 255, 0 }, components(60, 255, 255) },
        { COLOUR_HSB, { 0, 255, 255 }, components(180, 255, 255) },
        { COLOUR_HSB, { 255, 0, 255 }, components(300, 255, 255) }, // bc - gc = -1, plus one turn
        { COLOUR_HSB, { 128, 64, 0 }, components(30, 255, 128) },
        { COLOUR_HSB, { 200, 100, 50 }, components(20, 191, 200) }, // S = 150/200 x 255 = 191.25
        { COLOUR_HSB, { 255, 0, 1 }, components(359, 255, 255) }, // hue 359.76 is limited to 359
        // CMYK: k' = max, the channels scaled by 255 / k'.
        { COLOUR_CMYK, { 0, 0, 0 }, components(0, 0, 0, 0) },
        { COLOUR_CMYK, { 255, 255, 255 }, components(255, 255, 255, 255) },
        { COLOUR_CMYK, { 255, 0, 0 }, components(255, 0, 0, 255) },
        { COLOUR_CMYK, { 200, 100, 50 }, components(255, 127, 63, 200) }, // 127.5, 63.75
        { COLOUR_CMYK, { 0, 64, 128 }, components(0, 127, 255, 128) },
        // Grey: (299 R + 587 G + 114 B) / 1000.
        { COLOUR_GREY, { 255, 0, 0 }, components(76) }, // 76.245
        { COLOUR_GREY, { 0, 255, 0 }, components(149) }, // 149.685
        { COLOUR_GREY, { 0, 0, 255 }, components(29) }, // 29.07
        { COLOUR_GREY, { 255, 255, 255 }, components(255) },
        { COLOUR_GREY, { 0, 0, 0 }, components(0) },
        { COLOUR_GREY, { 200, 100, 50 }, components(124) }, // 124.2
        // HLS: L = (max + min) / 2; S = delta / (max + min) up to L = 0.5, delta / (2 - max - min)
        // above; hue in degrees.
        { COLOUR_HLS, { 255, 0, 0 }, components(0, 255, 127) }, // L = 127.5
        { COLOUR_HLS, { 0, 255, 0 }, components(120, 255, 127) },
        { COLOUR_HLS, { 0, 0, 255 }, components(240, 255, 127) },
        { COLOUR_HLS, { 255, 0, 255 }, components(300, 255, 127) },
        { COLOUR_HLS, { 255, 255, 255 }, components(0, 0, 255) },
        { COLOUR_HLS, { 0, 0, 0 }, components(0, 0, 0) },
        { COLOUR_HLS, { 128, 128, 128 }, components(0, 0, 128) },
        { COLOUR_HLS, { 100, 50, 30 }, components(17, 137, 65) }, // S = 70/130, hue 20/70 x 60
        { COLOUR_HLS, { 200, 100, 60 }, components(17, 142, 130) }, // L > 0.5: S = 140/250
        { COLOUR_HLS, { 60, 200, 100 }, components(137, 142, 130) }, // green max: 2 + 40/140
        { COLOUR_HLS, { 90, 60, 200 }, components(252, 142, 130) }, // blue max: 4 + 30/140
        { COLOUR_HLS, { 255, 0, 1 }, components(359, 255, 127) }, // hue 359.76 limited
        // XYZ: the matrix, then each result limited.
        { COLOUR_XYZ, { 0, 0, 0 }, components(0, 0, 0) },
        { COLOUR_XYZ, { 255, 255, 255 }, components(250, 255, 255) }, // Z = 300.39 limited
        { COLOUR_XYZ, { 255, 0, 0 }, components(154, 76, 0) }, // 154.785, 76.245
        { COLOUR_XYZ, { 0, 255, 0 }, components(44, 149, 16) }, // 44.37, 149.685, 16.83
        { COLOUR_XYZ, { 0, 0, 255 }, components(51, 29, 255) }, // 51, 29.07, 283.56
        // The three Y weights sum to just below 1 in double arithmetic, so Y = 127.99999...
        { COLOUR_XYZ, { 128, 128, 128 }, components(125, 127, 150) }, // 125.568, 150.784
        // L*a*b*: t = XYZ / 255 / white; components L* x 255 / 100, a* + 128, b* + 128.
        { COLOUR_LAB, { 0, 0, 0 }, components(0, 128, 128) },
        // t = (0.6188, 0.299, 0): L* 61.57, a* 91.7, b* 106.2
        { COLOUR_LAB, { 255, 0, 0 }, components(156, 219, 234) },
        // t = (0.1774, 0.587, 0.0220): a* = -117.7 is limited to 0
        { COLOUR_LAB, { 0, 255, 0 }, components(206, 0, 218) },
        // t = (0.2039, 0.114, 0.9440): L* 40.25, a* 51.7, b* -99.2
        { COLOUR_LAB, { 0, 0, 255 }, components(102, 179, 28) },
        // t = (0.5069, 0.5520, 0.7733): L* 79.16, a* -11.5, b* -19.5
        { COLOUR_LAB, { 100, 150, 200 }, components(201, 116, 108) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.model, c.rgb));
        EXPECT_EQ(convertFromRgb(c.model, c.rgb), c.expected);
    }
}

TEST(ColourModels, GreysHaveNoLabChromaAndTheirLightnessFollowsBothPieces)
{
    struct Case {
        int level;
        int lightness;
    };
    const Case cases[] = {
        { 1, 9 }, // t = 1/255 below 0.008856: L* = 903.3 t = 3.542
        { 2, 18 }, // L* = 7.085
        { 10, 59 }, // cube root piece: 116 x 0.3398 - 16 = 23.42
        { 128, 194 }, // L* = 76.19
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ColourComponents lab = convertFromRgb(COLOUR_LAB, { c.level, c.level, c.level });
        EXPECT_EQ(lab.c0, c.lightness);
        // a* and b* are 0 up to rounding of the white point, which truncation can turn into
        // 127 instead of 128; nothing larger.
        EXPECT_GE(lab.c1, 127);
        EXPECT_LE(lab.c1, 128);
        EXPECT_GE(lab.c2, 127);
        EXPECT_LE(lab.c2, 128);
    }
}

// Working RGB worked out by hand, before any truncation.
TEST(ColourModels, ToRgbGivesTheFormulasWorkingRgb)
{
    struct Case {
        int model;
        ColourComponents in;
        WorkingRgb expected;
    };
    const Case cases[] = {
        { COLOUR_RGB, components(-5, 300, 7), { -5, 300, 7 } }, // not limited on the way in
        // HSB: (v, t, p) ... by sixth of the hue.
        { COLOUR_HSB, components(0, 0, 77), { 77, 77, 77 } },
        { COLOUR_HSB, components(123, 0, 77), { 77, 77, 77 } }, // no saturation: hue ignored
        { COLOUR_HSB, components(120, 255, 255), { 0, 255, 0 } },
        { COLOUR_HSB, components(240, 255, 255), { 0, 0, 255 } },
        { COLOUR_HSB, components(30, 255, 255), { 255, 127.5, 0 } }, // i = 0, f = 0.5
        // i = 5, f = 0: (v, p, q) with p = v (1 - s) = 200 x 127/255
        { COLOUR_HSB, components(300, 128, 200), { 200, 200.0 * 127 / 255, 200 } },
        // CMYK: channel x k' / 255 in integers, truncating towards zero.
        { COLOUR_CMYK, components(255, 127, 63, 200), { 200, 99, 49 } }, // 99.6, 49.4
        { COLOUR_CMYK, components(-300, 255, 0, 100), { -117, 100, 0 } },
        { COLOUR_CMYK, components(255, 255, 255, 0), { 0, 0, 0 } },
        { COLOUR_GREY, components(77, 9, 9, 9), { 77, 77, 77 } },
        // HLS: m2 = l (1 + s) up to l = 0.5, l + s - l s above; m1 = 2 l - m2.
        { COLOUR_HLS, components(0, 255, 127), { 254, 0, 0 } }, // m2 = 254/255, m1 = 0
        { COLOUR_HLS, components(120, 255, 127), { 0, 254, 0 } },
        { COLOUR_HLS, components(60, 255, 127), { 254, 254, 0 } }, // red on the falling ramp's top
        { COLOUR_HLS, components(-120, 255, 127), { 0, 0, 254 } }, // negative hue wraps
        { COLOUR_HLS, components(0, 0, 128), { 128, 128, 128 } },
        // m2 = 220/255, m1 = 140/255; green at x = 30 halfway up the rising ramp
        { COLOUR_HLS, components(30, 136, 180), { 220, 180, 140 } },
        // XYZ: the reverse matrix.
        { COLOUR_XYZ, components(125, 127, 150), { 127.6424, 126.5745, 127.4926 } },
        { COLOUR_XYZ, components(0, 0, 0), { 0, 0, 0 } },
        { COLOUR_XYZ, components(100, 0, 0), { 191.04, -98.44, 5.85 } },
        // L*a*b*: L = 0 gives t_y = 0 and f = 16/116 on every axis, so all of XYZ is 0.
        { COLOUR_LAB, components(0, 128, 128), { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " components " + std::to_string(c.in.c0) + ","
            + std::to_string(c.in.c1) + "," + std::to_string(c.in.c2) + "," + std::to_string(c.in.c3));
        expectNear(toRgb(c.model, c.in), c.expected);
    }
}

// RGB -> model -> RGB, truncated. What comes back is what the formulas give; where it differs
// from the input the reason is noted.
TEST(ColourModels, RoundTripsThroughEachModel)
{
    struct Case {
        int model;
        Rgb in;
        Rgb out;
    };
    const Case cases[] = {
        { COLOUR_RGB, { 1, 128, 254 }, { 1, 128, 254 } },
        { COLOUR_HSB, { 0, 0, 0 }, { 0, 0, 0 } },
        { COLOUR_HSB, { 255, 255, 255 }, { 255, 255, 255 } },
        { COLOUR_HSB, { 128, 128, 128 }, { 128, 128, 128 } },
        { COLOUR_HSB, { 255, 0, 0 }, { 255, 0, 0 } },
        { COLOUR_HSB, { 0, 255, 0 }, { 0, 255, 0 } },
        { COLOUR_HSB, { 0, 0, 255 }, { 0, 0, 255 } },
        { COLOUR_HSB, { 200, 100, 50 }, { 200, 100, 50 } },
        { COLOUR_HSB, { 254, 1, 128 }, { 254, 1, 132 } }, // hue 329.88 and S 253.996 truncated
        { COLOUR_CMYK, { 0, 0, 0 }, { 0, 0, 0 } },
        { COLOUR_CMYK, { 255, 255, 255 }, { 255, 255, 255 } },
        { COLOUR_CMYK, { 255, 0, 0 }, { 255, 0, 0 } },
        { COLOUR_CMYK, { 200, 100, 50 }, { 200, 99, 49 } }, // 127 x 200 / 255, 63 x 200 / 255
        { COLOUR_GREY, { 255, 255, 255 }, { 255, 255, 255 } },
        { COLOUR_GREY, { 255, 0, 0 }, { 76, 76, 76 } },
        { COLOUR_GREY, { 200, 100, 50 }, { 124, 124, 124 } },
        { COLOUR_HLS, { 0, 0, 0 }, { 0, 0, 0 } },
        { COLOUR_HLS, { 255, 255, 255 }, { 255, 255, 255 } },
        { COLOUR_HLS, { 128, 128, 128 }, { 128, 128, 128 } },
        { COLOUR_HLS, { 255, 0, 0 }, { 254, 0, 0 } }, // lightness 127.5 kept as 127
        { COLOUR_HLS, { 0, 255, 0 }, { 0, 254, 0 } },
        { COLOUR_HLS, { 0, 0, 255 }, { 0, 0, 254 } },
        { COLOUR_HLS, { 220, 180, 140 }, { 220, 180, 140 } },
        // m1 = 2 x 125/255 - 200/255 is 50/255 exactly in theory; in doubles m1 x 255 is
        // 49.99999999999999, which truncates to 49.
        { COLOUR_HLS, { 200, 100, 50 }, { 200, 100, 49 } },
        { COLOUR_XYZ, { 0, 0, 0 }, { 0, 0, 0 } },
        // Not within one unit: Y truncates to 127, and the rounded reverse matrix gives
        // 127.64, 126.57, 127.49.
        { COLOUR_XYZ, { 128, 128, 128 }, { 127, 126, 127 } },
        // White's Z of 300.39 does not fit a component; limited to 255 it comes back yellowish.
        { COLOUR_XYZ, { 255, 255, 255 }, { 255, 255, 214 } },
        { COLOUR_XYZ, { 255, 0, 0 }, { 253, 0, 0 } },
        { COLOUR_LAB, { 0, 0, 0 }, { 0, 0, 0 } },
        { COLOUR_LAB, { 128, 128, 128 }, { 127, 127, 127 } },
        { COLOUR_LAB, { 255, 0, 0 }, { 250, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.model, c.in));
        ColourComponents middle = convertFromRgb(c.model, c.in);
        std::optional<WorkingRgb> back = toRgb(c.model, middle);
        ASSERT_TRUE(back.has_value());
        ColourComponents truncated = fromRgb(COLOUR_RGB, *back).value();
        EXPECT_EQ(truncated, components(c.out.r, c.out.g, c.out.b));
    }
}

TEST(ColourModels, HueWrapsAndSaturationZeroIsGreyWhateverTheHue)
{
    for (int hue : { 0, 45, 180, 359, 360 }) {
        SCOPED_TRACE(hue);
        expectNear(toRgb(COLOUR_HSB, components(hue, 0, 90)), { 90, 90, 90 });
        expectNear(toRgb(COLOUR_HLS, components(hue, 0, 90)), { 90, 90, 90 });
    }
    for (int model : { COLOUR_HSB, COLOUR_HLS }) {
        SCOPED_TRACE(model);
        const WorkingRgb hue0 = toRgb(model, components(0, 200, 100)).value();
        const WorkingRgb hue120 = toRgb(model, components(120, 200, 100)).value();
        expectNear(toRgb(model, components(360, 200, 100)), hue0);
        expectNear(toRgb(model, components(-360, 200, 100)), hue0);
        expectNear(toRgb(model, components(480, 200, 100)), hue120);
        expectNear(toRgb(model, components(-240, 200, 100)), hue120);
    }
}

TEST(ColourModels, OutOfRangeWorkingRgbIsLimitedAndNanBecomesZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fromRgb(COLOUR_RGB, { -5, 300, nan }), components(0, 255, 0));
    EXPECT_EQ(fromRgb(COLOUR_RGB, { 255.99, 0.99, -0.5 }), components(255, 0, 0));
    EXPECT_EQ(fromRgb(COLOUR_GREY, { 1e9, 0, 0 }), components(255));
    EXPECT_EQ(fromRgb(COLOUR_XYZ, { -100, -100, -100 }), components(0, 0, 0));
    // Every channel below zero: no brightest colour to scale by, so black.
    EXPECT_EQ(fromRgb(COLOUR_CMYK, { -10, -20, -30 }), components(0, 0, 0, 0));
    // max + min = 0 with a spread: S is delta / 0, limited like any oversized value.
    EXPECT_EQ(fromRgb(COLOUR_HLS, { 127.5, -127.5, 0 }), components(330, 255, 0));
    for (int model = -1; model < kColourModelCount; ++model) {
        SCOPED_TRACE(model);
        std::optional<ColourComponents> out = fromRgb(model, { nan, nan, nan });
        ASSERT_TRUE(out.has_value());
        for (int16_t c : { out->c0, out->c1, out->c2, out->c3 }) {
            EXPECT_GE(c, 0);
            EXPECT_LE(c, 359);
        }
    }
}

TEST(ColourModels, ModelNumbersOutsideTheTableFail)
{
    EXPECT_FALSE(toRgb(-1, components(1, 2, 3)).has_value());
    EXPECT_FALSE(toRgb(7, components(1, 2, 3)).has_value());
    EXPECT_EQ(fromRgb(-1, { 1, 2, 3 }), components(1, 2, 3)); // -1 is RGB on the way out
    EXPECT_FALSE(fromRgb(-2, { 1, 2, 3 }).has_value());
    EXPECT_FALSE(fromRgb(7, { 1, 2, 3 }).has_value());
}

TEST(ColourModels, HlsPairIsModelFive)
{
    const WorkingRgb samples[] = { { 200, 100, 60 }, { 0, 0, 0 }, { 255, 0, 1 }, { 12.5, 240.25, 99 } };
    for (const WorkingRgb& rgb : samples) {
        EXPECT_EQ(hlsFromRgb(rgb), fromRgb(COLOUR_HLS, rgb));
        ColourComponents hls = hlsFromRgb(rgb);
        EXPECT_EQ(rgbFromHls(hls), toRgb(COLOUR_HLS, hls));
    }
}

} // namespace
} // namespace pnix
