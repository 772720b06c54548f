/*
 * Tests the compositing kernels against hand-computed pixels and against each other. The shared
 * coverage, luminance, mix and height functions are checked one value at a time, then
 * compositeStroke one pixel per colour and height mode, then tiling, texture layouts, clipping and
 * the separate packed output. The vectorised normal path and its run shortcuts are compared byte
 * for byte with compositeStrokeScalar over random planes. Recomposition under a growing mask is
 * checked for each kernel, and a replaced global operator new counts heap allocations so the last
 * test can demand none while the kernels run. Each test builds its own StrokeContext of views over
 * ChannelImage planes, sets rect and modes, and calls one kernel.
 */
#include "paint/composite.h"
#include "paint/effects.h"
#include "paint/paint_test_util.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Every allocation of this test binary is counted while an AllocationCount is open.
#if PNIX_COUNTS_ALLOCATIONS
// Kept out of line: gcc would otherwise see free() meet operator new and warn.
[[gnu::noinline]] void* operator new(std::size_t n)
{
    // Only allocations made while an AllocationCount is active are counted, but then every
    // operator new in the binary adds to the one shared count, including calls from the standard
    // library.
    if (pnix::test::AllocationCount::active)
        ++pnix::test::AllocationCount::count;
    // malloc(0) may return null, which would be mistaken for failure here; asking for at least one
    // byte keeps a zero-sized new returning a usable pointer.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    // A replaced operator new must report exhaustion by throwing std::bad_alloc, never by
    // returning null.
    throw std::bad_alloc();
}
// Memory handed out by the counting operator new came from malloc, so it is released with free;
// deallocations are not counted.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
// Sized deallocation lands here as well and takes the same free path as the unsized form.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace pnix {
namespace {

using test::bytesOf;
using test::constViewOf;
using test::pixelOf;
using test::viewOf;
using V = std::vector<int>;

// --- the shared functions -------------------------------------------------------------------------

TEST(CoverageFunctions, ThresholdAndHollowAtTheirEdges)
{
    // One row per input v: the expected threshold and hollow coverage for that v, sampled at zero,
    // just around the midpoint 32513 and at full coverage 65025.
    struct Case {
        uint32_t v, threshold, hollow;
    };
    // threshold = min(65025, 2 max(0, v - 32513)); hollow = truncate(2 sqrt((65025 - v) v)).
    const Case cases[] = {
        { 0, 0, 0 },
        { 1000, 0, 16003 },
        { 32512, 0, 65024 },
        { 32513, 0, 65024 },
        { 32514, 2, 65024 },
        { 50000, 34974, 54817 },
        { 65025, 65024, 0 },
    };
    // Both functions are checked for each v, and streaming v names the failing row. Example: v
    // 32514 is one above the midpoint, so threshold gives 2 × 1 = 2, while hollow gives 2
    // sqrt(32511 × 32514), about 65024.9999, which truncates to 65024.
    for (const Case& c : cases) {
        EXPECT_EQ(thresholdCoverage(c.v), c.threshold) << c.v;
        EXPECT_EQ(hollowCoverage(c.v), c.hollow) << c.v;
    }
}

TEST(CoverageFunctions, LuminanceWeighsBlueGreenRed)
{
    // White and pure blue pin the weights: white gives 255 times the weight sum 1000, and blue,
    // the first byte, carries weight 114 alone.
    const uint8_t white[3] = { 255, 255, 255 }, blue[3] = { 255, 0, 0 }, mixed[3] = { 40, 180, 90 };
    EXPECT_EQ(luminance1000(white), 255000u);
    EXPECT_EQ(luminance1000(blue), 114u * 255);
    EXPECT_EQ(luminance1000(mixed), 114u * 40 + 587 * 180 + 299 * 90);
}

// The cases cover both ends of w (0 keeps dst, K gives src), a w four times K, an all-black pair
// and a mid weight of 5 000 000, about 0.3 of K.
TEST(MixColour, KeepsTheBrighterMaximumOfALinearMix)
{
    struct Case {
        std::array<uint8_t, 3> dst, src;
        uint32_t w;
        V expected;
    };
    // K is the whole source weight and K / 2 the even mix. Red (0, 0, 255) and blue (255, 0, 0)
    // mix linearly to 127.5 in two channels; that largest channel is rescaled to the mix of the
    // two largest channels, 255, giving (255, 0, 255).
    const uint32_t K = kColourScale;
    const Case cases[] = {
        // Red and blue half and half: magenta at full brightness, not a dark purple.
        { { 0, 0, 255 }, { 255, 0, 0 }, K / 2, { 255, 0, 255 } },
        { { 10, 200, 30 }, { 200, 10, 90 }, 5000000, { 94, 200, 67 } },
        { { 10, 200, 30 }, { 200, 10, 90 }, 0, { 10, 200, 30 } },
        { { 10, 200, 30 }, { 200, 10, 90 }, K, { 200, 10, 90 } },
        // w beyond K is limited to K.
        { { 10, 200, 30 }, { 200, 10, 90 }, 4 * K, { 200, 10, 90 } },
        { { 0, 0, 0 }, { 0, 0, 0 }, K, { 0, 0, 0 } },
    };
    // out is filled by mixColour before it is read; the channels are compared as one vector so a
    // failure prints all three beside the weight.
    for (const Case& c : cases) {
        uint8_t out[3];
        mixColour(c.dst.data(), c.src.data(), c.w, out);
        EXPECT_EQ((V { out[0], out[1], out[2] }), c.expected) << c.w;
    }
}

// Each case gives old height a, added height b, coverage m (0..255) and q = s hd; q 32640 is the
// full 255 × 128, and 16320 is half of it.
TEST(SmoothHeight, AddsAndSubtractsTowardsTheEnds)
{
    struct Case {
        uint32_t a, b, m, q;
        bool add;
        int expected;
    };
    // The rows show the soft limits: an old height of 255 stays 255 under an add, and subtracting
    // 200 from 30 under full coverage only lowers it to 20 instead of clipping at 0.
    const Case cases[] = {
        { 0, 0, 255, 32640, true, 0 }, // smooth add of 0 and 0
        { 255, 50, 100, 32640, true, 255 }, // old height 255 stays 255
        { 100, 100, 200, 32640, true, 107 },
        { 100, 100, 200, 16320, false, 100 },
        { 30, 200, 255, 32640, false, 20 },
        { 200, 100, 200, 16320, false, 197 },
    };
    // a and b go into the failure message because they tell most rows apart.
    for (const Case& c : cases)
        EXPECT_EQ(smoothHeight(c.a, c.b, c.m, c.q, c.add), c.expected) << c.a << " " << c.b;
}

// --- compositeStroke: one pixel per case ------------------------------------------------------------

struct StrokeCase {
    // Printed on failure; all rows are run by one test, so the name is the only way to find the
    // row.
    const char* name;
    // The image pixel before the stroke, in the five-byte layout of the output.
    std::array<int, 5> before; // B, G, R, height, alpha
    // The texture pixel that is the source; in the drawing variant its B, G, R and height become
    // the drawing colour and height.
    std::array<int, 5> source; // B, G, R, height, texture alpha
    // Coverage and selection bytes of the one pixel; either at 0 leaves the pixel as it was, as
    // the last two rows show.
    int mask, selection;
    // Modes are the indices the kernel switches on. By the row names: colour 0 normal, 1 none, 2
    // lighter, 3 darker, 4 and 5 their linked forms, 6 flat, 7 threshold, 8 hollow, 9 mix, 10
    // background; height 0 normal, 1 none, 2 higher, 3 lower, 4 and 5 linked, 6 add, 7 subtract, 8
    // and 9 smooth, 10 invert, 11 to 13 flat, threshold, hollow, 14 increase/decrease, 16
    // luminance. Densities run up to 128.
    int colourMode, heightMode, colourDensity, heightDensity;
    // With protection the before alpha is kept: a transparent pixel takes the colour yet stays at
    // alpha 0, and its height is kept too.
    bool protect;
    // Expected bytes. The first row is the base rule, full coverage of an opaque source gives the
    // source exactly; the second shows alpha becoming the coverage, 100, on a transparent pixel,
    // while height mode none keeps 40.
    std::array<int, 5> expected;
};

// Expected pixels computed by hand from the compositing formulas (K = 255^3, Kh = 255^2 128).
const StrokeCase kStrokeCases[] = {
    { "normal full coverage gives the source exactly", { 10, 20, 30, 40, 255 }, { 200, 100, 50, 90, 255 },
        255, 255, 0, 0, 128, 128, false, { 200, 100, 50, 90, 255 } },
    { "normal on transparent gives the source and alpha = coverage", { 10, 20, 30, 40, 0 },
        { 200, 100, 50, 90, 255 }, 100, 255, 0, 1, 128, 128, false, { 200, 100, 50, 40, 100 } },
    { "density 64 blue over opaque red", { 0, 0, 255, 0, 255 }, { 255, 0, 0, 0, 255 }, 255, 255, 0, 1, 64,
        128, false, { 128, 0, 127, 0, 255 } },
    { "normal half alpha partial coverage", { 100, 100, 100, 60, 128 }, { 10, 200, 50, 180, 255 }, 200, 255,
        0, 0, 100, 77, false, { 27, 181, 60, 117, 206 } },
    { "normal texture alpha and selection", { 30, 60, 90, 100, 200 }, { 250, 10, 120, 20, 128 }, 255, 128, 0,
        0, 128, 128, false, { 121, 39, 102, 60, 214 } },
    { "colour density 0 keeps an opaque colour", { 30, 60, 90, 100, 255 }, { 250, 10, 120, 20, 255 }, 255,
        255, 0, 1, 0, 128, false, { 30, 60, 90, 100, 255 } },
    { "colour density 0 still moves a translucent colour", { 30, 60, 90, 100, 200 },
        { 250, 10, 120, 20, 255 }, 255, 255, 0, 1, 0, 128, false, { 77, 49, 96, 100, 200 } },
    { "texture alpha 0 skips the colour, height still applies", { 30, 60, 90, 100, 200 },
        { 250, 10, 120, 20, 0 }, 255, 255, 0, 0, 128, 128, false, { 30, 60, 90, 20, 200 } },
    { "none keeps colour and alpha, height applies", { 30, 60, 90, 100, 120 }, { 250, 10, 120, 200, 255 },
        255, 255, 1, 0, 128, 128, false, { 30, 60, 90, 200, 120 } },
    { "lighter paints where the source is lighter", { 10, 10, 10, 100, 255 }, { 200, 200, 200, 30, 255 }, 180,
        255, 2, 0, 128, 128, false, { 144, 144, 144, 51, 255 } },
    { "lighter where darker keeps colour, height applies", { 200, 200, 200, 100, 255 },
        { 10, 10, 10, 30, 255 }, 180, 255, 2, 0, 128, 128, false, { 200, 200, 200, 51, 255 } },
    { "lighter with equal luminance keeps colour, height applies", { 0, 0, 255, 100, 255 },
        { 0, 0, 255, 30, 255 }, 255, 255, 2, 0, 128, 128, false, { 0, 0, 255, 30, 255 } },
    { "darker paints where the source is darker", { 200, 200, 200, 100, 255 }, { 10, 10, 10, 30, 255 }, 180,
        255, 3, 0, 128, 128, false, { 66, 66, 66, 51, 255 } },
    { "darker where lighter keeps colour", { 10, 10, 10, 100, 255 }, { 200, 200, 200, 30, 255 }, 180, 255, 3,
        0, 128, 128, false, { 10, 10, 10, 51, 255 } },
    { "lighter linked paints and applies height", { 10, 10, 10, 100, 255 }, { 200, 200, 200, 30, 255 }, 180,
        255, 4, 0, 128, 128, false, { 144, 144, 144, 51, 255 } },
    { "lighter linked with equal luminance leaves the pixel", { 0, 0, 255, 100, 255 }, { 0, 0, 255, 30, 255 },
        255, 255, 4, 0, 128, 128, false, { 0, 0, 255, 100, 255 } },
    { "darker linked where lighter leaves the pixel", { 10, 10, 10, 100, 255 }, { 200, 200, 200, 30, 255 },
        180, 255, 5, 0, 128, 128, false, { 10, 10, 10, 100, 255 } },
    { "darker linked paints where darker", { 200, 200, 200, 100, 255 }, { 10, 10, 10, 30, 255 }, 180, 255, 5,
        0, 128, 128, false, { 66, 66, 66, 51, 255 } },
    { "flat hardens mask 8 to coverage 128", { 0, 0, 0, 0, 255 }, { 255, 255, 255, 0, 255 }, 8, 255, 6, 1,
        128, 128, false, { 128, 128, 128, 0, 255 } },
    { "flat mask 16 is full coverage", { 0, 0, 0, 0, 255 }, { 255, 255, 255, 0, 255 }, 16, 255, 6, 1, 128,
        128, false, { 255, 255, 255, 0, 255 } },
    { "flat on transparent", { 0, 0, 0, 0, 0 }, { 255, 128, 0, 0, 255 }, 4, 255, 6, 1, 128, 128, false,
        { 255, 128, 0, 0, 64 } },
    { "threshold above the middle", { 0, 0, 0, 0, 100 }, { 255, 255, 255, 0, 255 }, 200, 255, 7, 1, 128, 128,
        false, { 212, 212, 212, 0, 188 } },
    { "threshold below the middle adds no alpha", { 0, 0, 0, 0, 100 }, { 255, 255, 255, 0, 255 }, 127, 255, 7,
        1, 128, 128, false, { 155, 155, 155, 0, 100 } },
    { "hollow at half coverage", { 0, 0, 0, 0, 255 }, { 255, 255, 255, 0, 255 }, 128, 255, 8, 1, 128, 128,
        false, { 255, 255, 255, 0, 255 } },
    { "hollow at full coverage paints nothing", { 0, 0, 0, 0, 255 }, { 255, 255, 255, 0, 255 }, 255, 255, 8,
        1, 128, 128, false, { 0, 0, 0, 0, 255 } },
    { "mix complementary opaque", { 0, 0, 255, 0, 255 }, { 255, 0, 0, 0, 255 }, 255, 255, 9, 1, 64, 128,
        false, { 85, 0, 255, 0, 255 } },
    { "mix partial on half alpha", { 40, 180, 90, 0, 128 }, { 200, 30, 60, 0, 255 }, 150, 255, 9, 1, 128, 128,
        false, { 191, 150, 111, 0, 203 } },
    { "mix onto transparent", { 40, 180, 90, 0, 0 }, { 200, 30, 60, 0, 255 }, 150, 255, 9, 1, 128, 128, false,
        { 200, 30, 60, 0, 150 } },
    { "mix with t = 0 keeps the colour", { 40, 180, 90, 0, 0 }, { 200, 30, 60, 0, 100 }, 1, 255, 9, 1, 128,
        128, false, { 40, 180, 90, 0, 0 } },
    { "background on opaque changes nothing", { 10, 20, 30, 40, 255 }, { 200, 100, 50, 90, 255 }, 255, 255,
        10, 1, 128, 128, false, { 10, 20, 30, 40, 255 } },
    { "background on transparent paints fully", { 10, 20, 30, 40, 0 }, { 200, 100, 50, 90, 255 }, 255, 255,
        10, 1, 128, 128, false, { 200, 100, 50, 40, 255 } },
    { "background on half alpha", { 10, 20, 30, 40, 128 }, { 200, 100, 50, 90, 255 }, 200, 255, 10, 1, 128,
        128, false, { 84, 51, 38, 40, 228 } },
    { "colour mode 11 is left unchanged", { 10, 20, 30, 40, 128 }, { 200, 100, 50, 90, 255 }, 200, 255, 11, 1,
        128, 128, false, { 10, 20, 30, 40, 128 } },
    { "height normal partial", { 0, 0, 0, 50, 255 }, { 0, 0, 0, 200, 255 }, 128, 255, 1, 0, 128, 128, false,
        { 0, 0, 0, 125, 255 } },
    { "height none", { 0, 0, 0, 50, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 1, 128, 128, false,
        { 0, 0, 0, 50, 255 } },
    { "height higher where higher", { 0, 0, 0, 50, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 2, 128, 100,
        false, { 0, 0, 0, 167, 255 } },
    { "height higher where lower keeps it", { 0, 0, 0, 250, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 2, 128,
        100, false, { 0, 0, 0, 250, 255 } },
    { "height lower where lower", { 0, 0, 0, 250, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 3, 128, 100,
        false, { 0, 0, 0, 211, 255 } },
    { "height lower where higher keeps it", { 0, 0, 0, 50, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 3, 128,
        100, false, { 0, 0, 0, 50, 255 } },
    { "higher linked where lower leaves the pixel", { 10, 20, 30, 250, 255 }, { 200, 100, 50, 200, 255 }, 255,
        255, 0, 4, 128, 128, false, { 10, 20, 30, 250, 255 } },
    { "higher linked where higher paints both", { 10, 20, 30, 50, 255 }, { 200, 100, 50, 200, 255 }, 255, 255,
        0, 4, 128, 128, false, { 200, 100, 50, 200, 255 } },
    { "lower linked where higher leaves the pixel", { 10, 20, 30, 50, 255 }, { 200, 100, 50, 200, 255 }, 255,
        255, 0, 5, 128, 128, false, { 10, 20, 30, 50, 255 } },
    { "lower linked where lower paints both", { 10, 20, 30, 250, 255 }, { 200, 100, 50, 200, 255 }, 200, 255,
        0, 5, 128, 128, false, { 159, 83, 46, 211, 255 } },
    { "add saturates", { 0, 0, 0, 200, 255 }, { 0, 0, 0, 100, 255 }, 255, 255, 1, 6, 128, 128, false,
        { 0, 0, 0, 255, 255 } },
    { "add partial", { 0, 0, 0, 20, 255 }, { 0, 0, 0, 100, 255 }, 100, 200, 1, 6, 128, 90, false,
        { 0, 0, 0, 42, 255 } },
    { "subtract floors at 0", { 0, 0, 0, 50, 255 }, { 0, 0, 0, 100, 255 }, 255, 255, 1, 7, 128, 128, false,
        { 0, 0, 0, 0, 255 } },
    { "subtract partial", { 0, 0, 0, 180, 255 }, { 0, 0, 0, 100, 255 }, 100, 255, 1, 7, 128, 128, false,
        { 0, 0, 0, 141, 255 } },
    { "smooth add of 0 and 0", { 0, 0, 0, 0, 255 }, { 0, 0, 0, 0, 255 }, 255, 255, 1, 8, 128, 128, false,
        { 0, 0, 0, 0, 255 } },
    { "smooth add onto 255", { 0, 0, 0, 255, 255 }, { 0, 0, 0, 77, 255 }, 200, 255, 1, 8, 128, 128, false,
        { 0, 0, 0, 255, 255 } },
    { "smooth add partial", { 0, 0, 0, 100, 255 }, { 0, 0, 0, 100, 255 }, 200, 255, 1, 8, 128, 128, false,
        { 0, 0, 0, 107, 255 } },
    { "smooth add full", { 0, 0, 0, 128, 255 }, { 0, 0, 0, 128, 255 }, 255, 255, 1, 8, 128, 128, false,
        { 0, 0, 0, 148, 255 } },
    { "smooth subtract partial", { 0, 0, 0, 200, 255 }, { 0, 0, 0, 100, 255 }, 200, 255, 1, 9, 128, 64, false,
        { 0, 0, 0, 197, 255 } },
    { "smooth subtract from 0", { 0, 0, 0, 0, 255 }, { 0, 0, 0, 100, 255 }, 200, 255, 1, 9, 128, 64, false,
        { 0, 0, 0, 0, 255 } },
    { "invert", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 10, 128, 128, false,
        { 0, 0, 0, 140, 255 } },
    { "invert below 0", { 0, 0, 0, 220, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 10, 128, 128, false,
        { 0, 0, 0, 0, 255 } },
    { "height flat mask 1 is full weight", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 200, 255 }, 1, 255, 1, 11, 128,
        128, false, { 0, 0, 0, 200, 255 } },
    { "height threshold", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 200, 255 }, 220, 255, 1, 12, 128, 128, false,
        { 0, 0, 0, 162, 255 } },
    { "height hollow", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 200, 255 }, 100, 255, 1, 13, 128, 128, false,
        { 0, 0, 0, 197, 255 } },
    { "increase/decrease 127 is neutral", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 127, 255 }, 255, 255, 1, 14, 128,
        128, false, { 0, 0, 0, 60, 255 } },
    { "increase/decrease 128 adds 2", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 128, 255 }, 255, 255, 1, 14, 128, 128,
        false, { 0, 0, 0, 62, 255 } },
    { "increase/decrease 0 gives 0", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 0, 255 }, 255, 255, 1, 14, 128, 128,
        false, { 0, 0, 0, 0, 255 } },
    { "increase/decrease 60 lowers by 134", { 0, 0, 0, 200, 255 }, { 0, 0, 0, 60, 255 }, 255, 255, 1, 14, 128,
        128, false, { 0, 0, 0, 66, 255 } },
    { "increase/decrease 250 saturates", { 0, 0, 0, 200, 255 }, { 0, 0, 0, 250, 255 }, 255, 255, 1, 14, 128,
        128, false, { 0, 0, 0, 255, 255 } },
    { "height mode 15 keeps the height", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 15, 128,
        128, false, { 0, 0, 0, 60, 255 } },
    { "luminance of white opaque is 255", { 255, 255, 255, 0, 255 }, { 0, 0, 0, 0, 255 }, 255, 255, 1, 16,
        128, 128, false, { 255, 255, 255, 255, 255 } },
    { "luminance of transparent is 0", { 255, 255, 255, 90, 0 }, { 0, 0, 0, 0, 255 }, 255, 255, 1, 16, 128,
        128, false, { 255, 255, 255, 0, 0 } },
    { "luminance partial", { 40, 180, 90, 10, 200 }, { 0, 0, 0, 0, 255 }, 150, 255, 1, 16, 128, 100, false,
        { 40, 180, 90, 55, 200 } },
    { "height mode 17 is left unchanged", { 0, 0, 0, 60, 255 }, { 0, 0, 0, 200, 255 }, 255, 255, 1, 17, 128,
        128, false, { 0, 0, 0, 60, 255 } },
    { "protect: transparent takes colour, keeps alpha 0 and height", { 10, 20, 30, 40, 0 },
        { 200, 100, 50, 90, 255 }, 255, 255, 0, 0, 128, 128, true, { 200, 100, 50, 40, 0 } },
    { "protect: opaque keeps alpha, takes height", { 10, 20, 30, 40, 255 }, { 200, 100, 50, 90, 255 }, 200,
        255, 0, 0, 128, 128, true, { 159, 83, 46, 79, 255 } },
    { "protect: half alpha keeps alpha", { 10, 20, 30, 40, 100 }, { 200, 100, 50, 90, 255 }, 200, 255, 0, 0,
        128, 128, true, { 184, 93, 48, 79, 100 } },
    { "mask 0 leaves the pixel", { 10, 20, 30, 40, 100 }, { 200, 100, 50, 90, 255 }, 0, 255, 0, 0, 128, 128,
        false, { 10, 20, 30, 40, 100 } },
    { "selection 0 leaves the pixel", { 10, 20, 30, 40, 100 }, { 200, 100, 50, 90, 255 }, 255, 0, 0, 0, 128,
        128, false, { 10, 20, 30, 40, 100 } },
};

// One-pixel planes for a case; the source comes from a mask-31 texture (colour source 1,
// height source 2) or, with `drawing`, from the drawing colour and height.
struct OnePixel {
    // The planes are members beside ctx because ctx only holds views of them. output starts at 7
    // in every byte so any byte the kernel failed to write shows up in the comparison.
    ChannelImage before, output, texture, mask, selection;
    StrokeContext ctx;

    // drawing chooses the source: false reads colour and height from the one-pixel texture, true
    // packs the same values into drawingColour and drawingHeight.
    OnePixel(const StrokeCase& c, bool drawing)
    {
        const auto& b = c.before;
        const auto& s = c.source;
        before = test::image(1, 1, MASK_FULL, { b[0], b[1], b[2], b[3], b[4] });
        output = test::filled(1, 1, MASK_FULL, { 7, 7, 7, 7, 7 });
        texture = test::image(1, 1, MASK_FULL, { s[0], s[1], s[2], s[3], s[4] });
        mask = test::image(1, 1, MASK_GREY, { c.mask });
        selection = test::image(1, 1, MASK_GREY, { c.selection });
        ctx.before = constViewOf(before);
        ctx.output = viewOf(output);
        ctx.mask = constViewOf(mask);
        ctx.selection = viewOf(selection);
        // The selection byte only takes part with useSelection set, so the selection column of the
        // table needs it.
        ctx.useSelection = true;
        ctx.rect = { 0, 0, 1, 1 };
        ctx.colourMode = c.colourMode;
        ctx.heightMode = c.heightMode;
        ctx.colourDensity = c.colourDensity;
        ctx.heightDensity = c.heightDensity;
        ctx.protectTransparency = c.protect;
        if (drawing) {
            // B goes to bits 16..23, G to 8..15 and R to 0..7, the 0x00BBGGRR order the
            // deselectColour test also uses; B 200, G 100, R 50 packs to 0x00C86432.
            ctx.drawingColour = uint32_t(s[0] << 16 | s[1] << 8 | s[2]);
            ctx.drawingHeight = s[3];
        } else {
            // Colour source 1 reads this texture and height source 2 reads its height byte, so one
            // five-byte texel feeds colour, height and texture alpha.
            ctx.colourTexture = constViewOf(texture);
            ctx.colourSource = 1;
            ctx.heightSource = 2;
        }
    }
};

TEST(CompositeStroke, EveryColourAndHeightModeOnOnePixel)
{
    // Each row is composited once with the texture and, where possible, once more with the drawing
    // colour, against the same expected bytes.
    for (const StrokeCase& c : kStrokeCases) {
        const V expected(c.expected.begin(), c.expected.end());
        OnePixel texture(c, false);
        compositeStroke(texture.ctx);
        EXPECT_EQ(pixelOf(texture.output, 0, 0), expected) << c.name;
        // The drawing colour and height give the same, where the texture alpha is 255.
        if (c.source[4] == 255) {
            OnePixel drawing(c, true);
            compositeStroke(drawing.ctx);
            EXPECT_EQ(pixelOf(drawing.output, 0, 0), expected) << c.name << " (drawing colour)";
        }
    }
}

// The selection is replaced by 0, which would leave the pixel unchanged if it were read; getting
// the full-coverage result of the first row shows that it was skipped.
TEST(CompositeStroke, WithoutUseSelectionTheSelectionIsIgnored)
{
    const StrokeCase& c = kStrokeCases[0];
    OnePixel p(c, false);
    p.selection = test::image(1, 1, MASK_GREY, { 0 });
    p.ctx.selection = viewOf(p.selection);
    p.ctx.useSelection = false;
    compositeStroke(p.ctx);
    EXPECT_EQ(pixelOf(p.output, 0, 0), V(c.expected.begin(), c.expected.end()));
}

// The first row's modes are set, but luminanceToHeight must use its own: white opaque gives
// luminance 255 000, or 255 after dividing by 1000, as the new height in place of 3, and colour
// and alpha stay.
TEST(CompositeStroke, LuminanceToHeightIsNoneAndMode16)
{
    OnePixel p(kStrokeCases[0], true);
    p.before = test::image(1, 1, MASK_FULL, { 255, 255, 255, 3, 255 });
    p.ctx.before = constViewOf(p.before);
    luminanceToHeight(p.ctx);
    EXPECT_EQ(pixelOf(p.output, 0, 0), (V { 255, 255, 255, 255, 255 }));
}

// Texture pixel for image pixel (x, y) is ((x - ox) mod w, (y - oy) mod h), also for negative
// and far origins.
TEST(CompositeStroke, TexturesTileFromTheirOrigins)
{
    // Colour texture 2 x 2 (mask 23: B, G, R, alpha 255), height texture 3 x 1.
    ChannelImage colour
        = test::image(2, 2, MASK_BGRA, { 1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255 });
    // Heights 10, 20, 30 along one row, so its period along x (3) differs from the colour
    // texture's (2).
    ChannelImage height = test::image(3, 1, MASK_GREY, { 10, 20, 30 });
    struct Case {
        Point colourOrigin, heightOrigin;
    };
    // Origins include negatives and values beyond a million in both directions, so the wrap must
    // give a non-negative texel index for any origin.
    const Case cases[] = { { { 0, 0 }, { 0, 0 } }, { { 1, -1 }, { 2, 5 } }, { { -7, 3 }, { -4, 0 } },
        { { 1000001, -999999 }, { -3000001, 7 } } };
    for (const Case& c : cases) {
        // A 4 × 3 image is larger than both textures, so each repeats at least once; with full
        // coverage on opaque black the output is expected to take each texel exactly.
        ChannelImage before = test::filled(4, 3, MASK_FULL, { 0, 0, 0, 0, 255 });
        ChannelImage output = test::filled(4, 3, MASK_FULL, { 0, 0, 0, 0, 0 });
        ChannelImage mask = test::filled(4, 3, MASK_GREY, { 255 });
        StrokeContext ctx;
        ctx.before = constViewOf(before);
        ctx.output = viewOf(output);
        ctx.mask = constViewOf(mask);
        ctx.colourTexture = constViewOf(colour);
        ctx.heightTexture = constViewOf(height);
        ctx.colourTextureOrigin = c.colourOrigin;
        ctx.heightTextureOrigin = c.heightOrigin;
        ctx.colourSource = 1;
        ctx.heightSource = 1;
        ctx.rect = { 0, 0, 4, 3 };
        compositeStroke(ctx);
        // C++ % keeps the sign of the dividend, so the remainder is shifted up by n and reduced
        // again: x 0 with origin 1 gives -1, then (-1 + 2) % 2 = 1.
        auto mod = [](int64_t v, int n) { return int(((v % n) + n) % n); };
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int tx = mod(int64_t(x) - c.colourOrigin.x, 2),
                          ty = mod(int64_t(y) - c.colourOrigin.y, 2);
                // The colour texels hold 1, 2, 3, 4 row by row, so texel (tx, ty) holds 1 + tx + 2
                // ty in all three channels.
                const int colourValue = 1 + tx + 2 * ty;
                const int heightValue = 10 * (1 + mod(int64_t(x) - c.heightOrigin.x, 3));
                EXPECT_EQ(
                    pixelOf(output, x, y), (V { colourValue, colourValue, colourValue, heightValue, 255 }))
                    << x << "," << y << " origin " << c.colourOrigin.x << "," << c.colourOrigin.y;
            }
        }
    }
}

TEST(CompositeStroke, TextureLayoutsGiveAlphaAndHeightFromTheirBytes)
{
    // B, G, R first; mask 15 adds height, 23 alpha, 31 both; height source 2 reads the height byte.
    struct Case {
        int mask;
        std::initializer_list<int> texel;
        V expected;
    };
    // Each row's mask decides which bytes exist. MASK_BGR has no height byte, so height source 2
    // yields the drawing height 9; MASK_BGRA with alpha 0 skips the colour, leaving before's
    // black, and the height is again 9.
    const Case cases[] = {
        { MASK_BGR, { 50, 60, 70 }, { 50, 60, 70, 9, 255 } }, // no height byte: drawing height
        { MASK_BGRH, { 50, 60, 70, 80 }, { 50, 60, 70, 80, 255 } },
        { MASK_BGRA, { 50, 60, 70, 0 }, { 0, 0, 0, 9, 255 } }, // alpha 0: colour skipped
        { MASK_FULL, { 50, 60, 70, 80, 255 }, { 50, 60, 70, 80, 255 } },
    };
    for (const Case& c : cases) {
        // The texel list length matches the channel count of its mask: three, four, four and five
        // bytes.
        ChannelImage texture = test::image(1, 1, c.mask, c.texel);
        ChannelImage before = test::image(1, 1, MASK_FULL, { 0, 0, 0, 0, 255 });
        ChannelImage output = test::filled(1, 1, MASK_FULL, { 7, 7, 7, 7, 7 });
        ChannelImage mask = test::image(1, 1, MASK_GREY, { 255 });
        StrokeContext ctx;
        ctx.before = constViewOf(before);
        ctx.output = viewOf(output);
        ctx.mask = constViewOf(mask);
        ctx.colourTexture = constViewOf(texture);
        ctx.colourSource = 1;
        ctx.heightSource = 2;
        ctx.drawingHeight = 9;
        ctx.rect = { 0, 0, 1, 1 };
        compositeStroke(ctx);
        EXPECT_EQ(pixelOf(output, 0, 0), c.expected) << c.mask;
    }
}

TEST(CompositeStroke, ClipsToTheImageAndLeavesTheRestAlone)
{
    // The random before never shows where covered: mask 255 of the opaque drawing colour replaces
    // every covered pixel fully.
    ChannelImage before = test::randomImage(5, 4, MASK_FULL, 11);
    ChannelImage output = test::filled(5, 4, MASK_FULL, { 1, 2, 3, 4, 5 });
    ChannelImage mask = test::filled(5, 4, MASK_GREY, { 255 });
    StrokeContext ctx;
    ctx.before = constViewOf(before);
    ctx.output = viewOf(output);
    ctx.mask = constViewOf(mask);
    // The packed colour 0x00112233 means B 0x11, G 0x22, R 0x33, as the expected pixel shows.
    ctx.drawingColour = 0x00112233;
    ctx.drawingHeight = 44;
    // The rectangle is end-exclusive, x 3..8 and y -2..1; every pixel outside the clipped part
    // must keep the marker 1, 2, 3, 4, 5.
    ctx.rect = { 3, -2, 9, 2 }; // only x 3..4, y 0..1 lie inside
    compositeStroke(ctx);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pixelOf(output, x, y),
                (x >= 3 && y < 2 ? V { 0x11, 0x22, 0x33, 44, 255 } : V { 1, 2, 3, 4, 5 }))
                << x << "," << y;
    // x0 equal to the image width is already outside, since the right edge is exclusive; the
    // output is refilled first because the pass above changed it.
    ctx.rect = { 5, 0, 9, 4 }; // wholly outside: nothing
    output = test::filled(5, 4, MASK_FULL, { 1, 2, 3, 4, 5 });
    ctx.output = viewOf(output);
    compositeStroke(ctx);
    EXPECT_EQ(bytesOf(output), bytesOf(test::filled(5, 4, MASK_FULL, { 1, 2, 3, 4, 5 })));
}

TEST(CompositeStroke, SeparateOutputIsAPackedBufferAtTheRectangle)
{
    ChannelImage before = test::filled(3, 3, MASK_FULL, { 9, 9, 9, 9, 255 });
    // Only the centre pixel, image (1, 1), is covered.
    ChannelImage mask = test::image(3, 3, MASK_GREY, { 0, 0, 0, 0, 255, 0, 0, 0, 0 });
    // A 2 x 2 buffer for the rectangle (1, 1)-(3, 3) and one for (2, 2)-(4, 4) that hangs out.
    uint8_t buffer[2 * 2 * 5];
    StrokeContext ctx;
    ctx.before = constViewOf(before);
    // A 2 × 2 view over the local buffer; with separateOutput, its pixel (0, 0) stands for the
    // rectangle's top-left image pixel rather than image pixel (0, 0).
    ctx.output = { 2, 2, buffer, 10, 5, MASK_FULL };
    ctx.mask = constViewOf(mask);
    ctx.separateOutput = true;
    ctx.drawingColour = 0x00010203;
    ctx.drawingHeight = 4;
    ctx.rect = { 1, 1, 3, 3 };
    // 77 marks bytes the kernel did not write.
    std::fill(std::begin(buffer), std::end(buffer), uint8_t(77));
    compositeStroke(ctx);
    // Image (1, 1) becomes the drawing colour B 1, G 2, R 3 with height 4 and alpha 255; the three
    // uncovered pixels are copies of before, so every byte of the buffer is written.
    EXPECT_EQ(V(std::begin(buffer), std::end(buffer)),
        (V { 1, 2, 3, 4, 255, 9, 9, 9, 9, 255, 9, 9, 9, 9, 255, 9, 9, 9, 9, 255 }));
    // This rectangle hangs past the right and bottom image edges, so only its first buffer pixel
    // maps inside the image.
    ctx.rect = { 2, 2, 4, 4 };
    std::fill(std::begin(buffer), std::end(buffer), uint8_t(77));
    compositeStroke(ctx);
    // Only image pixel (2, 2) lies inside; the rest of the buffer is not written.
    EXPECT_EQ(V(std::begin(buffer), std::end(buffer)),
        (V { 9, 9, 9, 9, 255, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77 }));
}

// The normal modes run on a vectorised path; it must give the bytes of the scalar reference for
// every source, selection and protection setting, including zero mask, selection and alpha.
TEST(CompositeStroke, TheFastNormalPathMatchesTheScalarReference)
{
    const int w = 150, h = 9; // runs of 64, 64 and 22
    ChannelImage before = test::randomImage(w, h, MASK_FULL, 51);
    ChannelImage mask = test::randomImage(w, h, MASK_GREY, 52);
    ChannelImage selection = test::randomImage(w, h, MASK_GREY, 53);
    ChannelImage texture = test::randomImage(13, 5, MASK_FULL, 54);
    ChannelImage alphaTexture = test::randomImage(7, 3, MASK_BGRA, 55);
    ChannelImage heightTexture = test::randomImage(11, 4, MASK_GREY, 56);
    // Zeros and full values where the special cases live.
    for (int i = 0; i < w * h; i += 7) {
        mask.mutableBits()[(i / w) * mask.stride() + i % w] = uint8_t(i % 2 ? 0 : 255);
        before.mutableBits()[(i / w) * before.stride() + (i % w) * 5 + 4] = uint8_t(i % 3 ? 0 : 255);
    }
    // Byte 3 of a BGRA texture is the alpha of its first texel; setting it to 0 adds a texel whose
    // colour is skipped.
    alphaTexture.mutableBits()[3] = 0;
    for (int heightMode : { 0, 1, 15 }) {
        // source picks the sources: 0 the drawing colour and height, 1 the texture colour with its
        // own height byte, 2 the BGRA texture with the drawing height, 3 the texture colour with
        // the grey height texture.
        for (int source = 0; source < 4; ++source) {
            for (bool useSelection : { false, true }) {
                for (bool protect : { false, true }) {
                    for (int density : { 0, 77, 128 }) {
                        ChannelImage fast = test::filled(w, h, MASK_FULL, { 0, 0, 0, 0, 0 });
                        ChannelImage scalar = fast;
                        StrokeContext ctx;
                        ctx.before = constViewOf(before);
                        ctx.mask = constViewOf(mask);
                        ctx.selection = viewOf(selection);
                        ctx.useSelection = useSelection;
                        ctx.protectTransparency = protect;
                        ctx.colourDensity = density;
                        // The height density follows the colour density: 128, 90 and 64 for 0, 77
                        // and 128, so full and partial strengths of both channels are mixed.
                        ctx.heightDensity = 128 - density / 2;
                        ctx.heightMode = heightMode;
                        ctx.drawingColour = 0x00C08040;
                        ctx.drawingHeight = 201;
                        ctx.colourSource = source == 0 ? 0 : 1;
                        ctx.heightSource = source == 3 ? 1 : source == 1 ? 2 : 0;
                        ctx.colourTexture = constViewOf(source == 2 ? alphaTexture : texture);
                        ctx.heightTexture = constViewOf(heightTexture);
                        ctx.colourTextureOrigin = { -5, 3 };
                        ctx.heightTextureOrigin = { 4, -9 };
                        // The rectangle overhangs the left edge by 3 and the right by 5 and leaves
                        // out the first and last rows, so both paths must clip alike.
                        ctx.rect = { -3, 1, w + 5, h - 1 };
                        // Only the output view changes between the two calls; both images start
                        // all zero, so bytes neither writes also have to agree.
                        ctx.output = viewOf(fast);
                        compositeStroke(ctx);
                        ctx.output = viewOf(scalar);
                        compositeStrokeScalar(ctx);
                        // ASSERT stops the test at the first mismatch, so one broken setting is
                        // reported instead of every later one.
                        ASSERT_EQ(bytesOf(fast), bytesOf(scalar))
                            << heightMode << " source " << source << " selection " << useSelection
                            << " protect " << protect << " density " << density;
                    }
                }
            }
        }
    }
}

// Runs of 64 pixels with no coverage, or with full coverage of an opaque source at full
// strength, take shortcuts: the same bytes as the reference, also where one pixel of a run
// breaks the condition and for the settings that must not take them.
TEST(CompositeStroke, UncoveredAndFullyCoveredRunsMatchTheScalarReference)
{
    const int w = 150, h = 6; // runs of 64, 64 and 22
    const ChannelImage before = test::randomImage(w, h, MASK_FULL, 61);
    // Row 0 stays entirely uncovered; the loop fills the other five rows.
    ChannelImage mask = test::filled(w, h, MASK_GREY, { 0 });
    // Rows: nothing; everything; everything but one 254; nothing but one 1; full then empty
    // runs; everything but one 0.
    for (int y = 1; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows default to full coverage 255, except row 3, which defaults to 0.
            uint8_t v = y == 3 ? 0 : 255;
            // One pixel breaks a run: 254 at x 70 spoils the second full run of row 2, and 1 at x
            // 100 spoils the second empty run of row 3.
            if ((y == 2 && x == 70) || (y == 3 && x == 100))
                v = y == 2 ? 254 : 1;
            // Row 4 is full in its first run of 64 and empty after it; row 5 loses coverage at x
            // 5, inside its first run.
            if ((y == 4 && x >= 64) || (y == 5 && x == 5))
                v = 0;
            mask.mutableBits()[y * mask.stride() + x] = v;
        }
    ChannelImage fullSelection = test::filled(w, h, MASK_GREY, { 255 });
    ChannelImage opaque = test::randomImage(13, 5, MASK_FULL, 62);
    // Alpha is the fifth byte of each five-byte texel; forcing it to 255 makes the whole texture
    // opaque.
    for (int i = 0; i < 13 * 5; ++i)
        opaque.mutableBits()[(i / 13) * opaque.stride() + (i % 13) * 5 + 4] = 255;
    ChannelImage nearlyOpaque = opaque;
    // Byte 4 is the first texel's alpha, so exactly one texel of nearlyOpaque falls short of
    // opaque.
    nearlyOpaque.mutableBits()[4] = 254;
    // A texture without an alpha byte.
    const ChannelImage bitmap = test::randomImage(9, 4, MASK_BGR, 63);
    struct Case {
        const ChannelImage* texture;
        int colourDensity, heightDensity, heightMode;
        bool protect;
        bool heightTexture; // the height from a grey texture
    };
    // The first row meets all the conditions of the full-coverage shortcut; each later row changes
    // one thing: a texture without alpha, one texel not opaque, a density of 127, protection, the
    // drawing colour or a grey height texture.
    const Case cases[] = {
        { &opaque, 128, 128, 0, false, false },
        { &bitmap, 128, 128, 0, false, false },
        { &opaque, 128, 128, 1, false, false }, // height none
        { &nearlyOpaque, 128, 128, 0, false, false },
        { &opaque, 127, 128, 0, false, false },
        { &opaque, 128, 127, 0, false, false },
        { &opaque, 128, 127, 1, false, false }, // the height density does not matter then
        { &opaque, 128, 128, 0, true, false },
        { nullptr, 128, 128, 0, false, false }, // the drawing colour
        { &opaque, 128, 128, 0, false, true },
        { nullptr, 128, 128, 1, false, true },
    };
    const ChannelImage heights = test::randomImage(7, 3, MASK_GREY, 64);
    for (const Case& c : cases) {
        for (bool useSelection : { false, true }) {
            // The case index is the pointer difference into cases, and SCOPED_TRACE attaches the
            // whole setting to any failure in this loop body.
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ": densities " << c.colourDensity
                                            << "/" << c.heightDensity << " height mode " << c.heightMode
                                            << " protect " << c.protect << " selection " << useSelection);
            // Both outputs start at 1, 2, 3, 4, 5 rather than at before, so a run the fast path
            // skipped without writing would differ from the reference.
            ChannelImage fast = test::filled(w, h, MASK_FULL, { 1, 2, 3, 4, 5 });
            ChannelImage scalar = fast;
            StrokeContext ctx;
            ctx.before = constViewOf(before);
            ctx.mask = constViewOf(mask);
            ctx.selection = viewOf(fullSelection);
            ctx.useSelection = useSelection;
            ctx.protectTransparency = c.protect;
            ctx.colourDensity = c.colourDensity;
            ctx.heightDensity = c.heightDensity;
            ctx.heightMode = c.heightMode;
            ctx.drawingColour = 0x00C08040;
            ctx.drawingHeight = 201;
            if (c.texture) {
                ctx.colourSource = 1;
                // Height source 2 needs a height byte in the texture; a texture without one falls
                // back to source 0.
                ctx.heightSource = c.texture->hasChannels(CHANNEL_HEIGHT) ? 2 : 0;
                ctx.colourTexture = constViewOf(*c.texture);
                ctx.colourTextureOrigin = { -5, 3 };
            }
            // A grey height texture replaces the height source with source 1, tiled from its own
            // origin.
            if (c.heightTexture) {
                ctx.heightSource = 1;
                ctx.heightTexture = constViewOf(heights);
                ctx.heightTextureOrigin = { 2, -1 };
            }
            ctx.rect = { 0, 0, w, h };
            ctx.output = viewOf(fast);
            compositeStroke(ctx);
            ctx.output = viewOf(scalar);
            compositeStrokeScalar(ctx);
            ASSERT_EQ(bytesOf(fast), bytesOf(scalar));
        }
    }
}

// --- compositeSelection and deselectColour --------------------------------------------------------

TEST(CompositeSelection, TheFourModes)
{
    struct Case {
        int mode, p, m, density, expected;
    };
    // r = (Ks - o) p + 255 o (new, add), (Ks - o) p (exclude), (Ks - o) p + (255 - p) o (invert),
    // o = density m; byte = (r + 16320) / 32640.
    const Case cases[] = {
        { 0, 0, 255, 128, 255 }, { 0, 100, 128, 128, 178 }, { 0, 100, 128, 64, 139 }, { 0, 200, 255, 0, 200 },
        { 1, 0, 255, 128, 255 }, { 1, 100, 128, 128, 178 }, { 1, 37, 0, 128, 37 }, { 2, 255, 255, 128, 0 },
        { 2, 100, 128, 128, 50 }, { 2, 100, 128, 64, 75 }, { 3, 0, 255, 128, 255 }, { 3, 255, 255, 128, 0 },
        { 3, 100, 128, 128, 128 }, { 3, 100, 128, 64, 114 },
        { 4, 100, 255, 128, 33 }, // a mode outside the table leaves the selection alone
    };
    // Mode 0, p 100, m 128, density 128: o = 16 384, r = 16 256 × 100 + 255 × 16 384 = 5 803 520,
    // and (5 803 520 + 16 320) / 32 640 = 178.
    for (const Case& c : cases) {
        ChannelImage before = test::image(1, 1, MASK_GREY, { c.p });
        // The written selection starts at 33, unlike before, so the mode 4 row can show nothing
        // was written.
        ChannelImage selection = test::image(1, 1, MASK_GREY, { 33 });
        ChannelImage mask = test::image(1, 1, MASK_GREY, { c.m });
        StrokeContext ctx;
        // Here before is a separate plane holding the old selection p, and the kernel writes into
        // selection.
        ctx.before = constViewOf(before);
        ctx.selection = viewOf(selection);
        ctx.mask = constViewOf(mask);
        ctx.selectionMode = c.mode;
        ctx.selectionDensity = c.density;
        ctx.rect = { 0, 0, 1, 1 };
        compositeSelection(ctx);
        EXPECT_EQ(pixelOf(selection, 0, 0), V { c.expected })
            << c.mode << " " << c.p << " " << c.m << " " << c.density;
    }
}

TEST(DeselectColour, RemovesExactlyTheDrawingColourTiledFromTheOrigin)
{
    // Texture 2 x 1: the colour (B 1, G 2, R 3), then a near miss; origin at x = 1.
    ChannelImage texture = test::image(2, 1, MASK_BGR, { 1, 2, 3, 1, 2, 4 });
    ChannelImage selection = test::filled(4, 2, MASK_GREY, { 200 });
    StrokeContext ctx;
    // Reading and writing the same plane is allowed for this kernel, so each pixel's old value is
    // read before it is replaced.
    ctx.before = constViewOf(selection); // in place
    ctx.selection = viewOf(selection);
    ctx.colourTexture = constViewOf(texture);
    ctx.colourTextureOrigin = { 1, 0 };
    ctx.drawingColour = 0x00010203; // 0x00BBGGRR: B 1, G 2, R 3
    // End-exclusive: x 0..2 on both rows.
    ctx.rect = { 0, 0, 3, 2 };
    deselectColour(ctx);
    // x = 1 (texture x 0) matches; x = 0 and 2 see texture x 1; x = 3 is outside the rectangle.
    EXPECT_EQ(bytesOf(selection), (V { 200, 0, 200, 200, 200, 0, 200, 200 }));
}

// --- recomposition ------------------------------------------------------------------------------------

// The mask grows in three steps; a pass over the rectangle after each step gives the same pixels
// as one pass at the end, because every kernel reads only before and the mask.
TEST(Recompose, AnyRectangleRecomposedAfterTheMaskGrewGivesOnePassResult)
{
    const int w = 24, h = 20;
    const ChannelImage before = test::randomImage(w, h, MASK_FULL, 5);
    const ChannelImage texture = test::randomImage(5, 7, MASK_FULL, 6);
    const ChannelImage selection = test::randomImage(w, h, MASK_GREY, 7);
    const ChannelImage finalMask = test::randomImage(w, h, MASK_GREY, 8);
    using Kernel = void (*)(const StrokeContext&);
    struct Run {
        const char* name;
        Kernel kernel;
        int colourMode, heightMode;
    };
    std::vector<Run> runs;
    // Colour modes 0..10 run with height mode 0 on every third mode and 6 on the rest.
    for (int c = 0; c <= 10; ++c)
        runs.push_back({ "compositeStroke", compositeStroke, c, c % 3 == 0 ? 0 : 6 });
    for (int hm = 0; hm <= 16; ++hm)
        runs.push_back({ "compositeStroke", compositeStroke, 0, hm });
    // boxBlur runs height modes 0..5, alternating colour modes 0 and 1.
    for (int hm = 0; hm <= 5; ++hm)
        runs.push_back({ "boxBlur", boxBlur, hm % 2, hm });
    runs.push_back({ "eraseStroke", eraseStroke, 0, 0 });
    runs.push_back({ "warpStroke", warpStroke, 0, 0 });
    runs.push_back({ "compositeSelection", compositeSelection, 0, 0 });

    for (const Run& run : runs) {
        // compositeSelection reads the old selection as before, not the image.
        const bool selectionKernel = run.kernel == compositeSelection;
        // One setup for both the incremental and the single pass, so only the planes and
        // rectangles differ between them.
        auto setUp = [&](ChannelImage& output, ChannelImage& sel, ChannelImage& mask, StrokeContext& ctx) {
            ctx.before = selectionKernel ? constViewOf(selection) : constViewOf(before);
            ctx.output = viewOf(output);
            ctx.selection = viewOf(sel);
            ctx.mask = constViewOf(mask);
            ctx.useSelection = true;
            ctx.colourTexture = constViewOf(texture);
            ctx.colourTextureOrigin = { 3, -2 };
            ctx.colourSource = 1;
            ctx.heightSource = 2;
            ctx.colourMode = run.colourMode;
            ctx.heightMode = run.heightMode;
            // Mode 3 is the invert rule of the selection table.
            ctx.selectionMode = 3;
            ctx.colourDensity = 100;
            ctx.heightDensity = 90;
            ctx.blurRadius = 2;
            ctx.warpType = 1;
            ctx.warpLevel = 60;
        };
        // Incremental: three growing masks, each followed by passes over two overlapping rectangles.
        ChannelImage output, sel, mask;
        output.shareFrom(before);
        sel.shareFrom(selection);
        mask = test::filled(w, h, MASK_GREY, { 0 });
        StrokeContext ctx;
        setUp(output, sel, mask, ctx);
        for (int step = 1; step <= 3; ++step) {
            // Each step raises every mask byte towards its final value: with k = (x + y) mod 4 + 1
            // a byte is final × min(step, k) / 3, so it never falls between steps. Final 240 with
            // k 2 gives 80, 160, 160.
            uint8_t* m = mask.mutableBits();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    m[y * mask.stride() + x]
                        = uint8_t(finalMask.pixel(x, y)[0] * std::min(step, (x + y) % 4 + 1) / 3);
            ctx.mask = constViewOf(mask);
            // The rectangles overlap in x 10..16, recomposed twice per step; row 0 and columns 0
            // and 1 lie in neither and outside the single pass too.
            for (Rect r : { Rect { 2, 1, 17, 20 }, Rect { 10, 1, 24, 20 } }) {
                ctx.rect = r;
                run.kernel(ctx);
            }
        }
        // One pass at the end over the union.
        ChannelImage once, onceSel, lastMask;
        once.shareFrom(before);
        onceSel.shareFrom(selection);
        // The single pass uses the mask as it stood after step 3, not finalMask, because the step
        // formula leaves bytes with k 1 or 2 below it.
        lastMask.shareFrom(mask);
        StrokeContext single;
        setUp(once, onceSel, lastMask, single);
        single.rect = { 2, 1, 24, 20 };
        run.kernel(single);
        // Both image and selection are compared, so a kernel writing only one must leave the other
        // identical as well.
        EXPECT_EQ(bytesOf(output), bytesOf(once))
            << run.name << " " << run.colourMode << "/" << run.heightMode;
        EXPECT_EQ(bytesOf(sel), bytesOf(onceSel)) << run.name;
    }
}

// --- no allocation -------------------------------------------------------------------------------------

TEST(Kernels, NoKernelAllocates)
{
    // Under a sanitizer the counting operator new is not in use, so there is nothing to measure.
    if (!test::AllocationCount::supported)
        GTEST_SKIP() << "operator new belongs to the sanitizer";
    ChannelImage before = test::randomImage(70, 70, MASK_FULL, 1);
    ChannelImage output = test::randomImage(70, 70, MASK_FULL, 2);
    ChannelImage selection = test::randomImage(70, 70, MASK_GREY, 3);
    ChannelImage mask = test::randomImage(70, 70, MASK_GREY, 4);
    ChannelImage texture = test::randomImage(9, 9, MASK_FULL, 5);
    StrokeContext ctx;
    ctx.before = constViewOf(before);
    ctx.output = viewOf(output);
    ctx.selection = viewOf(selection);
    ctx.mask = constViewOf(mask);
    ctx.colourTexture = constViewOf(texture);
    ctx.colourSource = 1;
    ctx.heightSource = 2;
    ctx.useSelection = true;
    ctx.rect = { 0, 0, 70, 70 };
    ctx.warpLevel = 100;
    FingerState finger;
    // Warm the smooth tables, then count.
    ctx.heightMode = 8;
    compositeStroke(ctx);
    // Allocations are counted from the construction of count to the final check.
    test::AllocationCount count;
    // Colour modes 0..10 pair with height modes 6..16, each run once.
    for (int colour = 0; colour <= 10; ++colour) {
        ctx.colourMode = colour;
        ctx.heightMode = colour + 6;
        compositeStroke(ctx);
    }
    compositeSelection(ctx);
    deselectColour(ctx);
    // The first boxBlur runs with height mode 16 left from the loop, the second with mode 4.
    boxBlur(ctx);
    ctx.heightMode = 4;
    boxBlur(ctx);
    eraseStroke(ctx);
    warpStroke(ctx);
    // crossBlur and the smudges get rectangles inset from the 70 × 70 image.
    ctx.rect = { 3, 3, 67, 67 };
    crossBlur(ctx);
    // The first smudge starts with firstDab set; the second, with it cleared and the rectangle
    // moved, reuses the FingerState the first left, so both cases are counted.
    ctx.firstDab = true;
    fingerSmudge(ctx, finger);
    ctx.firstDab = false;
    ctx.rect = { 5, 4, 69, 68 };
    fingerSmudge(ctx, finger);
    // Any operator new made by a kernel since count opened makes this fail.
    EXPECT_EQ(count.allocations(), 0);
}

} // namespace
} // namespace pnix
