/*
 * Tests stampDab and placeDab on small masks whose expected bytes are worked out by hand. The
 * cases cover each overlap mode against a table of mask and tip values, fade and density scaling,
 * clipping at every edge, floor-division placement for negative quarter-pixel positions, and
 * checks that a stamp is not shifted and that stamping does not allocate. Most cases use
 * fixedTips, which fills all sixteen phases with one pattern, so the phase a placement picks does
 * not change the result. The two tests that need real tip shapes build them from a Pen instead.
 */
#include "paint/paint_test_util.h"
#include "paint/pen.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace pnix {
namespace {

using V = std::vector<int>;

// Tips of side `size` whose sixteen phases all hold `values` (row-major).
std::unique_ptr<PenTips> fixedTips(int size, const V& values)
{
    auto tips = std::make_unique<PenTips>();
    tips->size = size;
    tips->profileSide = 4 * size + 3;
    // Phase p occupies size*size bytes starting at p*size*size, the layout stampDab indexes into.
    for (int phase = 0; phase < 16; ++phase)
        for (int i = 0; i < size * size; ++i)
            tips->phaseTips[size_t(phase * size * size + i)] = uint8_t(values[size_t(i)]);
    return tips;
}

TEST(StampDab, OverlapModesOnATableOfMaskAndTipValues)
{
    struct Case {
        int m, f, compare, increase, add, smooth;
    };
    // compare max(m, f); increase ((255 - f) m + 255 f + 127) / 255; add min(255, m + f);
    // smooth: smoothCombine (0 with f is f, 255 with anything is 255).
    const Case cases[] = {
        { 0, 0, 0, 0, 0, 0 },
        { 0, 200, 200, 200, 200, 200 },
        { 200, 0, 200, 200, 200, 200 },
        { 100, 100, 100, 161, 200, 117 },
        { 255, 1, 255, 255, 255, 255 },
        { 1, 255, 255, 255, 255, 255 },
        { 128, 200, 200, 228, 255, 203 },
        { 250, 250, 250, 255, 255, 254 },
        { 60, 30, 60, 83, 90, 60 },
        { 255, 255, 255, 255, 255, 255 },
        { 17, 240, 240, 241, 255, 240 },
        { 90, 180, 180, 206, 255, 181 },
    };
    // Increase example: m = f = 100 gives (155*100 + 255*100 + 127) / 255 = 41127 / 255 = 161
    // after truncation.
    for (const Case& c : cases) {
        auto tips = fixedTips(1, { c.f });
        const int expected[4] = { c.compare, c.increase, c.add, c.smooth };
        for (int mode = 0; mode < 4; ++mode) {
            ChannelImage mask = test::image(1, 1, MASK_GREY, { c.m });
            stampDab(test::viewOf(mask), *tips, DabStamp { { 0, 0, 1, 2 }, mode, 0, 0 });
            EXPECT_EQ(mask.pixel(0, 0)[0], expected[mode]) << "mode " << mode << " m " << c.m << " f " << c.f;
        }
        // Checks that the precomputed pair table used by mode 3 agrees with calling smoothCombine
        // directly.
        EXPECT_EQ(smoothCombine(uint8_t(c.m), uint8_t(c.f)), c.smooth);
    }
    // A mode outside the table stamps nothing.
    auto tips = fixedTips(1, { 200 });
    ChannelImage mask = test::image(1, 1, MASK_GREY, { 10 });
    // Mode 4 matches no case of the switch, so the mask keeps its 10.
    stampDab(test::viewOf(mask), *tips, DabStamp { { 0, 0, 0, 0 }, 4, 0, 0 });
    EXPECT_EQ(mask.pixel(0, 0)[0], 10);
}

TEST(StampDab, FadeScalesTheTipThenStops)
{
    // Fade count 4: dabs at 4/4, 3/4, 2/4, 1/4 of the tip ((F - k) f / F, integer), then nothing.
    auto tips = fixedTips(1, { 201 });
    // 201*3/4 = 150.75 truncates to 150, 201*2/4 = 100 and 201/4 = 50; at k = 4, dabsStamped
    // reaches fadeCount and stampDab returns before touching the mask.
    const int expected[] = { 201, 150, 100, 50, 0, 0 };
    for (int k = 0; k < 6; ++k) {
        ChannelImage mask = test::image(1, 1, MASK_GREY, { 0 });
        stampDab(test::viewOf(mask), *tips, DabStamp { { 0, 0, 0, 0 }, 2, 4, k });
        EXPECT_EQ(mask.pixel(0, 0)[0], expected[k]) << k;
    }
    // Fade count 5 over a whole stroke in add mode: 5/5 + 4/5 + 3/5 + 2/5 + 1/5 of 40.
    auto small = fixedTips(1, { 40 });
    ChannelImage mask = test::image(1, 1, MASK_GREY, { 0 });
    // Dabs 5 to 8 stamp nothing; the first five add 40, 32, 24, 16 and 8, which is 120 in all.
    for (int k = 0; k < 9; ++k)
        stampDab(test::viewOf(mask), *small, DabStamp { { 0, 0, 0, 0 }, 2, 5, k });
    EXPECT_EQ(mask.pixel(0, 0)[0], 40 + 32 + 24 + 16 + 8);
    // Without fade every dab is at full strength.
    stampDab(test::viewOf(mask), *small, DabStamp { { 0, 0, 0, 0 }, 2, 0, 100 });
    EXPECT_EQ(mask.pixel(0, 0)[0], 160);
}

TEST(StampDab, DensityScaleComesBeforeTheFade)
{
    // (f s + 128) >> 8, then (F - k) v / F.
    struct Case {
        int scale;
        int fadeCount;
        int stamped;
        int expected;
    };
    // With f = 201: scale 128 gives (25728 + 128) >> 8 = 101, and scale 51 gives 10379 >> 8 = 40.
    // Scale 300 is clamped to 256, giving 201, and -5 is clamped to 0.
    const Case cases[] = {
        { 256, 0, 0, 201 },
        { 128, 0, 0, 101 }, // 100.5 rounds up
        { 0, 0, 0, 0 },
        { 51, 0, 0, 40 }, // 40.05
        { 128, 4, 1, 75 }, // 101 * 3 / 4
        { 300, 0, 0, 201 }, // beyond full: full
        { -5, 0, 0, 0 },
    };
    auto tips = fixedTips(1, { 201 });
    for (const Case& k : cases) {
        ChannelImage mask = test::image(1, 1, MASK_GREY, { 0 });
        // Compare mode on a zero mask leaves exactly the scaled tip value, so each result isolates
        // the table arithmetic.
        stampDab(test::viewOf(mask), *tips, DabStamp { { 0, 0, 0, 0 }, 0, k.fadeCount, k.stamped, k.scale });
        EXPECT_EQ(mask.pixel(0, 0)[0], k.expected) << k.scale << " " << k.fadeCount;
    }
}

TEST(StampDab, ClipsAtEveryEdgeWithoutShifting)
{
    auto tips = fixedTips(3, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    struct Case {
        int x, y;
    };
    const Case cases[]
        = { { -1, -2 }, { 2, 3 }, { -2, 1 }, { 3, -1 }, { 1, 1 }, { -3, 0 }, { 4, 0 }, { -100000, 5 } };
    for (const Case& c : cases) {
        ChannelImage mask = test::filled(4, 4, MASK_GREY, { 0 });
        stampDab(test::viewOf(mask), *tips, DabStamp { { c.x, c.y, 0, 0 }, 0, 0, 0 });
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int tx = x - c.x, ty = y - c.y;
                // A covered pixel must hold the tip value at its own offset inside the tip, which
                // shows that clipping did not shift the tip.
                const int expected = tx >= 0 && tx < 3 && ty >= 0 && ty < 3 ? 1 + ty * 3 + tx : 0;
                EXPECT_EQ(mask.pixel(x, y)[0], expected) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

TEST(StampDab, PlacementUsesFloorDivision)
{
    struct Case {
        int X, Y, size;
        V expected; // x, y, phaseX, phaseY
    };
    // For example X = -5, size 2 gives -5 >> 2 = -2, minus 1 = -3, with phase -5 & 3 = 3; Y = -8
    // gives -2 - 1 = -3 with phase 0.
    const Case cases[] = {
        { 0, 0, 4, { -2, -2, 0, 0 } },
        { 3, 3, 4, { -2, -2, 3, 3 } },
        { -1, -1, 4, { -3, -3, 3, 3 } },
        { -4, 5, 5, { -3, -1, 0, 1 } },
        { -5, -8, 2, { -3, -3, 3, 0 } },
        { 9, 2, 1, { 2, 0, 1, 2 } },
        { 130, 66, 64, { 0, -16, 2, 2 } },
    };
    for (const Case& c : cases) {
        const DabPlacement p = placeDab(c.X, c.Y, c.size);
        EXPECT_EQ((V { p.x, p.y, p.phaseX, p.phaseY }), c.expected) << c.X << "," << c.Y;
    }
}

TEST(StampDab, AQuarterPixelLeftOfOrAboveTheImageIsNotShiftedByAPixel)
{
    auto tips = std::make_unique<PenTips>();
    Pen pen;
    pen.size = 4;
    pen.edgeShape = int32_t(EdgeShape::Cone);
    pen.applyDefaults();
    ASSERT_TRUE(pen.buildTips(*tips));
    // Centres at quarter pixel -1 (a quarter left of pixel 0) and 3 (the same phase one pixel
    // right): the second stamp is the first moved right by exactly one pixel. Likewise upwards.
    for (bool vertical : { false, true }) {
        ChannelImage left = test::filled(8, 8, MASK_GREY, { 0 }),
                     right = test::filled(8, 8, MASK_GREY, { 0 });
        // 18 quarter pixels is pixel 4 with phase 2, which keeps the dab well inside the mask
        // along the other axis.
        const int other = 4 * 4 + 2;
        // placeDab(-1, ..., 4) gives -1 - 2 = -3 with phase 3, and placeDab(3, ..., 4) gives 0 - 2
        // = -2 with phase 3. The phase is the same and the position is exactly one pixel further
        // along.
        stampDab(test::viewOf(left), *tips,
            DabStamp { vertical ? placeDab(other, -1, 4) : placeDab(-1, other, 4), 0, 0, 0 });
        stampDab(test::viewOf(right), *tips,
            DabStamp { vertical ? placeDab(other, 3, 4) : placeDab(3, other, 4), 0, 0, 0 });
        int painted = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Pixel (x, y) of the first mask is compared with pixel (x + 1, y) of the second,
                // or (x, y + 1) when vertical.
                const int sx = vertical ? x : x + 1, sy = vertical ? y + 1 : y;
                const int shifted = sx < 8 && sy < 8 ? right.pixel(sx, sy)[0] : 0;
                EXPECT_EQ(left.pixel(x, y)[0], shifted) << vertical << " " << x << "," << y;
                painted += left.pixel(x, y)[0] != 0;
            }
        // Guards against the comparison passing only because both masks are empty.
        EXPECT_GT(painted, 0);
    }
}

TEST(StampDab, CompareNeverExceedsOneDabAndAddSaturates)
{
    auto tips = std::make_unique<PenTips>();
    Pen pen;
    pen.size = 9;
    pen.density = 180;
    pen.applyDefaults();
    ASSERT_TRUE(pen.buildTips(*tips));
    ChannelImage compare = test::filled(20, 12, MASK_GREY, { 0 }),
                 add = test::filled(20, 12, MASK_GREY, { 0 });
    V largest(20 * 12, 0);
    // Centres step by 3 quarter pixels from 10 to 58, so neighbouring dabs overlap heavily. Y = 22
    // places the top row at 5 - 4 = 1, inside the 12 rows.
    for (int X = 10; X < 60; X += 3) {
        const DabPlacement at = placeDab(X, 22, 9);
        stampDab(test::viewOf(compare), *tips, DabStamp { at, 0, 0, 0 });
        stampDab(test::viewOf(add), *tips, DabStamp { at, 2, 0, 0 });
        ChannelImage single = test::filled(20, 12, MASK_GREY, { 0 });
        stampDab(test::viewOf(single), *tips, DabStamp { at, 0, 0, 0 });
        const V one = test::bytesOf(single);
        for (size_t i = 0; i < largest.size(); ++i)
            largest[i] = std::max(largest[i], one[i]);
    }
    // Compare is the largest single dab at every pixel; add saturates.
    EXPECT_EQ(test::bytesOf(compare), largest);
    const V a = test::bytesOf(add);
    EXPECT_EQ(*std::max_element(a.begin(), a.end()), 255);
    // Every single-dab value stays at or below 180, so the 255 in add mode can only come from
    // accumulation.
    EXPECT_EQ(*std::max_element(largest.begin(), largest.end()) <= 180, true);
}

TEST(StampDab, StampingDoesNotAllocate)
{
    // Allocations can be counted only when AllocationCount supports it, otherwise the test is
    // skipped.
    if (!test::AllocationCount::supported)
        GTEST_SKIP() << "operator new belongs to the sanitizer";
    auto tips = fixedTips(64, V(64 * 64, 100));
    ChannelImage mask = test::filled(100, 100, MASK_GREY, { 10 });
    PlaneView view = test::viewOf(mask);
    test::AllocationCount count;
    for (int mode = 0; mode < 4; ++mode)
        stampDab(view, *tips, DabStamp { { 5, -3, 1, 2 }, mode, mode == 1 ? 3 : 0, 1 });
    EXPECT_EQ(count.allocations(), 0);
}

} // namespace
} // namespace pnix
