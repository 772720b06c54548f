/*
 * Checks the effect kernels against pixel bytes worked out by hand and against properties that
 * must hold on random images. Each test builds small images with the test helpers, fills a
 * StrokeContext (before, output, mask, rect, modes, densities), calls one kernel and compares the
 * bytes of the output. The sample image and mask are shared by several kernels, and fullCoverage
 * sets up a context whose rect is the whole image. The warp tests also use compositeStroke as a
 * reference: the same context is run again with only the output changed, and the results must
 * match.
 */
#include "paint/composite.h"
#include "paint/effects.h"
#include "paint/paint_test_util.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace pnix {
namespace {

using test::bytesOf;
using test::constViewOf;
using test::pixelOf;
using test::viewOf;
using V = std::vector<int>;

// A 4 x 3 image (B, G, R, height, alpha) with opaque, translucent and transparent pixels.
ChannelImage sample()
{
    // Five bytes per pixel, row by row: 60 values for 12 pixels. Each call returns a fresh image,
    // so a case that writes into it cannot affect the next case.
    return test::image(4, 3, MASK_FULL,
        { 200, 10, 10, 50, 255, 10, 200, 10, 80, 255, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 50, 60, 70,
            90, 128, 250, 250, 250, 200, 255, 0, 0, 0, 10, 255, 30, 160, 220, 60, 40, 100, 100, 100, 100, 255,
            120, 20, 200, 0, 255, 60, 60, 60, 250, 200, 5, 5, 5, 5, 5 });
}

ChannelImage sampleMask()
{
    // One grey byte per pixel. It includes both 0 and 255, so zero and full coverage are exercised
    // next to partial values.
    return test::image(4, 3, MASK_GREY, { 255, 200, 0, 50, 128, 255, 255, 10, 0, 90, 255, 255 });
}

// --- cross blur -----------------------------------------------------------------------------------

TEST(CrossBlur, DabsOnTheLiveImage)
{
    // dab is given as left, top, right, bottom with right and bottom exclusive: { 1, 0, 4, 3 } is
    // a 3 x 3 rectangle matching the 3 x 3 tip.
    struct Case {
        Rect dab;
        int colourMode, heightMode, colourDensity, heightDensity;
        bool protect;
        V expected;
    };
    // Results by hand from the rule in effects.cpp; the 3 x 3 tip is addressed from the dab's corner,
    // the copy repeats edge pixels, and mode 2 (3) writes a pixel only where its height rises (falls).
    const Case cases[] = {
        { { 1, 0, 4, 3 }, 0, 0, 128, 128, false,
            { 200, 10, 10, 50, 255, 118, 118, 118, 113, 255, 9, 33, 151, 90, 223, 13, 30, 203, 30, 0, 50, 60,
                70, 90, 128, 205, 211, 210, 161, 247, 78, 83, 133, 158, 188, 7, 38, 52, 34, 67, 100, 100, 100,
                100, 255, 121, 23, 198, 5, 254, 60, 52, 66, 250, 200, 52, 73, 82, 80, 63 } },
        { { -1, -1, 2, 2 }, 0, 0, 100, 60, false,
            { 148, 52, 16, 58, 230, 76, 149, 76, 92, 255, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 107, 86,
                91, 90, 128, 109, 128, 127, 127, 230, 0, 0, 0, 10, 255, 30, 160, 220, 60, 40, 100, 100, 100,
                100, 255, 120, 20, 200, 0, 255, 60, 60, 60, 250, 200, 5, 5, 5, 5, 5 } },
        { { 1, 0, 4, 3 }, 1, 2, 128, 128, false,
            { 200, 10, 10, 50, 255, 10, 200, 10, 113, 255, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 50, 60,
                70, 90, 128, 250, 250, 250, 200, 255, 0, 0, 0, 158, 255, 30, 160, 220, 60, 40, 100, 100, 100,
                100, 255, 120, 20, 200, 5, 255, 60, 60, 60, 250, 200, 5, 5, 5, 80, 5 } },
        { { 1, 0, 4, 3 }, 0, 3, 128, 128, true,
            { 200, 10, 10, 50, 255, 10, 200, 10, 80, 255, 9, 33, 151, 90, 255, 90, 90, 90, 30, 0, 50, 60, 70,
                90, 128, 205, 211, 210, 161, 255, 0, 0, 0, 10, 255, 7, 38, 52, 34, 40, 100, 100, 100, 100,
                255, 120, 20, 200, 0, 255, 60, 60, 60, 250, 200, 5, 5, 5, 5, 5 } },
    };
    // A 3 x 3 tip whose zero entries leave their pixels untouched. In the second case the dab
    // starts at (-1, -1), so after clipping only pixels (0..1, 0..1) change, and row 2 and the
    // last two columns stay equal to sample(). In the fourth case (protect, height mode 3) pixel
    // (2, 0) keeps alpha 255 where the first case reaches 223. Pixels whose height does not fall,
    // such as (1, 0) and (3, 0), keep all five bytes.
    const ChannelImage tip = test::image(3, 3, MASK_GREY, { 255, 128, 0, 64, 255, 200, 10, 0, 255 });
    for (const Case& c : cases) {
        // crossBlur works in place on ctx.output, so each case starts from its own copy of the
        // sample.
        ChannelImage live = sample();
        StrokeContext ctx;
        ctx.output = viewOf(live);
        ctx.mask = constViewOf(tip);
        ctx.rect = c.dab;
        ctx.colourMode = c.colourMode;
        ctx.heightMode = c.heightMode;
        ctx.colourDensity = c.colourDensity;
        ctx.heightDensity = c.heightDensity;
        ctx.protectTransparency = c.protect;
        crossBlur(ctx);
        EXPECT_EQ(bytesOf(live), c.expected)
            << c.dab.left << "," << c.dab.top << " modes " << c.colourMode << "/" << c.heightMode;
    }
}

// The centre pixel is opaque and its four neighbours have alpha 0. Their colour is weighted by
// that zero alpha, so it adds nothing, and the centre keeps 40, 50, 60. Height mode 1 leaves the
// height at 70.
TEST(CrossBlur, APixelWithTransparentNeighboursKeepsItsColour)
{
    ChannelImage live = test::image(3, 3, MASK_FULL,
        { 9, 9, 9, 9, 0, 9, 9, 9, 9, 0, 9, 9, 9, 9, 0, //
            9, 9, 9, 9, 0, 40, 50, 60, 70, 255, 9, 9, 9, 9, 0, //
            9, 9, 9, 9, 0, 9, 9, 9, 9, 0, 9, 9, 9, 9, 0 });
    // A single 255 tip for the one-pixel dab { 1, 1, 2, 2 }, so only the centre pixel is
    // processed.
    ChannelImage tip = test::filled(1, 1, MASK_GREY, { 255 });
    StrokeContext ctx;
    ctx.output = viewOf(live);
    ctx.mask = constViewOf(tip);
    ctx.rect = { 1, 1, 2, 2 };
    ctx.heightMode = 1;
    crossBlur(ctx);
    // Colour kept; alpha (4 (65025 - M) 255 + 130050) / 260100 with M = 65025 is 0.
    EXPECT_EQ(pixelOf(live, 1, 1), (V { 40, 50, 60, 70, 0 }));
}

// --- box blur -------------------------------------------------------------------------------------

TEST(EdgeIndex, ClampsOrWraps)
{
    struct Case {
        bool seamless;
        int coordinate, size, expected;
    };
    // Wrapping works for any distance, negative ones too: -5 in size 3 wraps to 1 and 9 to 0.
    // Clamping sends everything below 0 to 0 and everything at or past the size to size - 1.
    const Case cases[] = {
        { false, -1, 5, 0 },
        { false, 5, 5, 4 },
        { false, 2, 5, 2 },
        { true, -1, 5, 4 },
        { true, 5, 5, 0 },
        { true, 6, 5, 1 },
        { true, -5, 3, 1 },
        { true, 9, 3, 0 },
        { false, -9, 3, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(edgeIndex(c.seamless, c.coordinate, c.size), c.expected)
            << c.seamless << " " << c.coordinate;
}

// Sliding the window from x - 1 must give exactly the sums and count that a fresh windowSum gives
// at x. This is checked for every kind, both edge rules and radii up to 5. A radius of 5 spans 11
// pixels on a 9-wide image, so coordinates wrap or clamp more than once. extreme is not compared,
// only the sums and the count.
TEST(BoxWindow, SlidingGivesTheFullSumEverywhere)
{
    // Few height levels, so that dilate and erode meet ties and leaving extremes.
    ChannelImage image = test::randomImage(9, 6, MASK_FULL, 21);
    // Byte 3 of every five is the height. Reducing it modulo 3 leaves heights 0..2, so the Highest
    // and Lowest windows often hold ties, and their extreme pixel often leaves while others stay.
    for (int i = 3; i < image.byteCount(); i += 5)
        image.mutableBits()[i] %= 3;
    const ConstPlaneView v = constViewOf(image);
    for (WindowKind kind : { WindowKind::All, WindowKind::Highest, WindowKind::Lowest })
        for (bool seamless : { false, true })
            for (int radius : { 1, 2, 5 })
                for (int y = 0; y < 6; ++y) {
                    // Each row starts from a full sum at x = 0 and is then carried only by
                    // windowSlide.
                    BoxWindow w = windowSum(v, kind, 0, y, radius, seamless);
                    for (int x = 1; x < 9; ++x) {
                        windowSlide(v, kind, w, x - 1, y, radius, seamless);
                        const BoxWindow full = windowSum(v, kind, x, y, radius, seamless);
                        ASSERT_EQ((V { int(w.sumB), int(w.sumG), int(w.sumR), int(w.sumH), int(w.sumA),
                                      int(w.count) }),
                            (V { int(full.sumB), int(full.sumG), int(full.sumR), int(full.sumH),
                                int(full.sumA), int(full.count) }))
                            << int(kind) << " " << seamless << " r" << radius << " at " << x << "," << y;
                    }
                }
}

// live starts as all 1s, yet pixel (2, 0), whose mask is 0, comes out equal to its before value in
// every case, so no byte is left from the starting fill. The fourth case uses colour density 100
// with erode; the last uses radius 2, seamless, protect and height density 90. With colour mode 1
// and height mode 2, the colour bytes equal before and heights only rise, e.g. (0, 0) goes from 50
// to 82.
TEST(BoxBlur, SmallImagesByHand)
{
    struct Case {
        int colourMode, heightMode, radius;
        bool seamless, protect;
        int colourDensity, heightDensity;
        V expected;
    };
    const Case cases[] = {
        { 0, 0, 1, false, false, 128, 128,
            { 147, 84, 43, 82, 227, 65, 115, 66, 87, 244, 10, 10, 200, 120, 255, 9, 21, 142, 35, 18, 107, 84,
                87, 87, 178, 105, 94, 115, 100, 235, 49, 61, 82, 84, 169, 23, 54, 119, 60, 42, 100, 100, 100,
                100, 255, 114, 38, 175, 39, 246, 90, 68, 114, 87, 163, 35, 48, 55, 72, 84 } },
        { 0, 0, 1, true, false, 128, 128,
            { 153, 74, 75, 68, 161, 69, 114, 77, 96, 239, 10, 10, 200, 120, 255, 71, 41, 78, 40, 30, 99, 94,
                98, 79, 145, 105, 94, 115, 100, 235, 49, 61, 82, 84, 169, 65, 59, 100, 61, 45, 100, 100, 100,
                100, 255, 111, 40, 168, 35, 248, 70, 84, 107, 84, 169, 70, 40, 78, 79, 155 } },
        { 0, 4, 1, false, false, 128, 128,
            { 250, 250, 250, 200, 255, 198, 239, 198, 174, 255, 10, 10, 200, 120, 255, 10, 10, 200, 48, 50,
                200, 203, 205, 145, 192, 101, 101, 101, 250, 200, 47, 47, 47, 250, 200, 55, 75, 84, 67, 46,
                100, 100, 100, 100, 255, 103, 31, 161, 88, 236, 60, 60, 60, 250, 200, 60, 60, 60, 250,
                200 } },
        { 0, 5, 1, true, false, 100, 128,
            { 138, 18, 158, 0, 255, 77, 90, 126, 17, 255, 10, 10, 200, 120, 255, 5, 5, 5, 25, 1, 99, 32, 160,
                45, 178, 148, 70, 211, 0, 255, 94, 16, 156, 0, 255, 9, 29, 39, 58, 39, 100, 100, 100, 100,
                255, 120, 20, 200, 0, 255, 110, 27, 176, 0, 243, 5, 5, 5, 5, 5 } },
        { 1, 2, 1, false, false, 128, 128,
            { 200, 10, 10, 82, 255, 10, 200, 10, 87, 255, 10, 10, 200, 120, 255, 90, 90, 90, 35, 0, 50, 60,
                70, 90, 128, 250, 250, 250, 200, 255, 0, 0, 0, 84, 255, 30, 160, 220, 60, 40, 100, 100, 100,
                100, 255, 120, 20, 200, 39, 255, 60, 60, 60, 250, 200, 5, 5, 5, 72, 5 } },
        { 0, 3, 2, true, true, 128, 90,
            { 200, 10, 10, 50, 255, 47, 149, 56, 77, 255, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 50, 60,
                70, 90, 128, 156, 150, 165, 109, 255, 0, 0, 0, 10, 255, 30, 160, 220, 60, 40, 100, 100, 100,
                100, 255, 120, 20, 200, 0, 255, 92, 73, 83, 131, 200, 5, 5, 5, 5, 5 } },
    };
    const ChannelImage before = sample(), mask = sampleMask();
    for (const Case& c : cases) {
        ChannelImage live = test::filled(4, 3, MASK_FULL, { 1, 1, 1, 1, 1 });
        StrokeContext ctx;
        ctx.before = constViewOf(before);
        ctx.output = viewOf(live);
        ctx.mask = constViewOf(mask);
        ctx.rect = { 0, 0, 4, 3 };
        ctx.colourMode = c.colourMode;
        ctx.heightMode = c.heightMode;
        ctx.blurRadius = c.radius;
        ctx.seamless = c.seamless;
        ctx.protectTransparency = c.protect;
        ctx.colourDensity = c.colourDensity;
        ctx.heightDensity = c.heightDensity;
        boxBlur(ctx);
        EXPECT_EQ(bytesOf(live), c.expected)
            << "modes " << c.colourMode << "/" << c.heightMode << " seamless " << c.seamless;
    }
}

// Builds a context whose rect is the whole image of before, with live as the output. Every other
// field is left as the context is constructed.
StrokeContext fullCoverage(const ChannelImage& before, ChannelImage& live, const ChannelImage& mask)
{
    StrokeContext ctx;
    ctx.before = constViewOf(before);
    ctx.output = viewOf(live);
    ctx.mask = constViewOf(mask);
    ctx.rect = { 0, 0, before.width(), before.height() };
    return ctx;
}

// On a uniform opaque image, every window of every radius averages to the same pixel, and the
// highest and lowest heights equal that pixel's height. So all six height modes must reproduce
// before exactly. live starts at zeros, so any byte that is not written would show.
TEST(BoxBlur, AUniformOpaqueAreaStaysAsItIs)
{
    const ChannelImage before = test::filled(7, 5, MASK_FULL, { 31, 97, 203, 66, 255 });
    const ChannelImage mask = test::filled(7, 5, MASK_GREY, { 255 });
    for (int radius = 1; radius <= 5; ++radius)
        for (int heightMode = 0; heightMode <= 5; ++heightMode) {
            ChannelImage live = test::filled(7, 5, MASK_FULL, { 0, 0, 0, 0, 0 });
            StrokeContext ctx = fullCoverage(before, live, mask);
            ctx.blurRadius = radius;
            ctx.heightMode = heightMode;
            boxBlur(ctx);
            EXPECT_EQ(bytesOf(live), bytesOf(before)) << radius << " " << heightMode;
        }
}

TEST(BoxBlur, DilateSpreadsARaisedPixelOverItsWindow)
{
    ChannelImage before = test::filled(5, 5, MASK_FULL, { 10, 20, 30, 10, 255 });
    // Byte offset 2 stride + 10 is column 2 (5 bytes a pixel) of row 2. This raises only the
    // centre pixel's colour and height.
    std::copy_n(std::initializer_list<uint8_t> { 200, 150, 100, 200, 255 }.begin(), 5,
        before.mutableBits() + 2 * before.stride() + 10);
    const ChannelImage mask = test::filled(5, 5, MASK_GREY, { 255 });
    ChannelImage live = test::filled(5, 5, MASK_FULL, { 0, 0, 0, 0, 0 });
    StrokeContext ctx = fullCoverage(before, live, mask);
    ctx.heightMode = 4;
    // blurRadius is left as constructed; the expected pattern is a radius-1 window, the 3 x 3
    // block around (2, 2). Dilate averages only the highest pixels, so each window that holds the
    // raised pixel takes its values unmixed.
    boxBlur(ctx);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
            EXPECT_EQ(pixelOf(live, x, y), (near ? V { 200, 150, 100, 200, 255 } : V { 10, 20, 30, 10, 255 }))
                << x << "," << y;
        }
}

TEST(BoxBlur, HigherNeverLowersAndLowerNeverRaises)
{
    const ChannelImage before = test::randomImage(12, 9, MASK_FULL, 77);
    const ChannelImage mask = test::randomImage(12, 9, MASK_GREY, 78);
    // Modes 2 and 4 may only raise a height, and modes 3 and 5 may only lower it. The count of
    // changed pixels makes sure this is not met by changing nothing.
    for (int heightMode : { 2, 3, 4, 5 }) {
        ChannelImage live = test::filled(12, 9, MASK_FULL, { 0, 0, 0, 0, 0 });
        StrokeContext ctx = fullCoverage(before, live, mask);
        ctx.heightMode = heightMode;
        ctx.blurRadius = 3;
        boxBlur(ctx);
        int changed = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const int h = before.pixel(x, y)[3], now = live.pixel(x, y)[3];
                EXPECT_TRUE(heightMode == 2 || heightMode == 4 ? now >= h : now <= h)
                    << heightMode << " " << x << "," << y;
                changed += now != h;
            }
        EXPECT_GT(changed, 0) << heightMode;
    }
}

// --- eraser ---------------------------------------------------------------------------------------

TEST(EraseStroke, LowersAlphaAndOptionallyHeight)
{
    struct Case {
        int density, heightMode;
        V expected;
    };
    // With density 128 and mask 255, pixel (0, 0) loses all alpha and, under height mode 0, all
    // height. Density 64 with height mode 1 halves that alpha to 128 and keeps height 50. Pixel
    // (2, 0), under mask 0, keeps 255 in every case, and the colour bytes always equal sample().
    const Case cases[] = {
        { 128, 0,
            { 200, 10, 10, 0, 0, 10, 200, 10, 17, 55, 10, 10, 200, 120, 255, 90, 90, 90, 24, 0, 50, 60, 70,
                45, 64, 250, 250, 250, 0, 0, 0, 0, 0, 0, 0, 30, 160, 220, 58, 38, 100, 100, 100, 100, 255,
                120, 20, 200, 0, 165, 60, 60, 60, 0, 0, 5, 5, 5, 0, 0 } },
        { 64, 1,
            { 200, 10, 10, 50, 128, 10, 200, 10, 80, 155, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 50, 60,
                70, 90, 96, 250, 250, 250, 200, 128, 0, 0, 0, 10, 128, 30, 160, 220, 60, 39, 100, 100, 100,
                100, 255, 120, 20, 200, 0, 210, 60, 60, 60, 250, 100, 5, 5, 5, 5, 3 } },
        { 100, 0,
            { 200, 10, 10, 11, 56, 10, 200, 10, 31, 99, 10, 10, 200, 120, 255, 90, 90, 90, 25, 0, 50, 60, 70,
                55, 78, 250, 250, 250, 44, 56, 0, 0, 0, 2, 56, 30, 160, 220, 58, 39, 100, 100, 100, 100, 255,
                120, 20, 200, 0, 185, 60, 60, 60, 55, 44, 5, 5, 5, 1, 1 } },
    };
    const ChannelImage before = sample(), mask = sampleMask();
    for (const Case& c : cases) {
        // The eraser writes only height and alpha, so the output must already hold the image's
        // colours.
        ChannelImage live = sample();
        StrokeContext ctx = fullCoverage(before, live, mask);
        ctx.colourDensity = c.density;
        ctx.heightMode = c.heightMode;
        eraseStroke(ctx);
        EXPECT_EQ(bytesOf(live), c.expected) << c.density << " " << c.heightMode;
    }
}

// --- finger ---------------------------------------------------------------------------------------

TEST(FingerSmudge, TheFirstDabOnlyRemembersWhereItWas)
{
    ChannelImage live = sample();
    const ChannelImage tip = test::filled(2, 2, MASK_GREY, { 255 });
    StrokeContext ctx;
    ctx.output = viewOf(live);
    ctx.mask = constViewOf(tip);
    ctx.rect = { 2, 1, 4, 3 };
    ctx.firstDab = true;
    // A position far from the dab shows that the first dab overwrites it with the rect's top-left,
    // (2, 1), and leaves the image as it was.
    FingerState state { { -50, -50 } };
    fingerSmudge(ctx, state);
    EXPECT_EQ(bytesOf(live), bytesOf(sample()));
    EXPECT_EQ(state.previous, (Point { 2, 1 }));
}

TEST(FingerSmudge, PullsThePreviousDabsPixels)
{
    struct Case {
        int colourMode, heightMode;
        bool protect;
        V expected;
    };
    // Previous dab at (0, 0), this one at (1, 1) with the 2 x 2 tip {255, 100, 200, 30}.
    const Case cases[] = {
        { 0, 0, false,
            { 200, 10, 10, 50, 255, 10, 200, 10, 80, 255, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 50, 60,
                70, 90, 128, 200, 10, 10, 50, 255, 4, 78, 4, 37, 255, 30, 160, 220, 60, 40, 100, 100, 100,
                100, 255, 75, 46, 116, 71, 155, 88, 88, 88, 244, 206, 5, 5, 5, 5, 5 } },
        { 2, 2, false,
            { 200, 10, 10, 50, 255, 10, 200, 10, 80, 255, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 50, 60,
                70, 90, 128, 200, 10, 10, 200, 255, 4, 78, 4, 37, 255, 30, 160, 220, 60, 40, 100, 100, 100,
                100, 255, 75, 46, 116, 71, 255, 88, 88, 88, 250, 206, 5, 5, 5, 5, 5 } },
        { 0, 1, true,
            { 200, 10, 10, 50, 255, 10, 200, 10, 80, 255, 10, 10, 200, 120, 255, 90, 90, 90, 30, 0, 50, 60,
                70, 90, 128, 200, 10, 10, 200, 255, 4, 78, 4, 10, 255, 30, 160, 220, 60, 40, 100, 100, 100,
                100, 255, 75, 46, 116, 0, 255, 88, 88, 88, 250, 200, 5, 5, 5, 5, 5 } },
    };
    const ChannelImage tip = test::image(2, 2, MASK_GREY, { 255, 100, 200, 30 });
    for (const Case& c : cases) {
        ChannelImage live = sample();
        StrokeContext ctx;
        ctx.output = viewOf(live);
        ctx.mask = constViewOf(tip);
        ctx.colourMode = c.colourMode;
        ctx.heightMode = c.heightMode;
        ctx.protectTransparency = c.protect;
        // Its starting value does not matter, because the first dab overwrites previous.
        FingerState state;
        ctx.rect = { 0, 0, 2, 2 };
        ctx.firstDab = true;
        fingerSmudge(ctx, state);
        ctx.rect = { 1, 1, 3, 3 };
        ctx.firstDab = false;
        fingerSmudge(ctx, state);
        EXPECT_EQ(bytesOf(live), c.expected) << c.colourMode << "/" << c.heightMode;
        // After the second dab, previous has moved to that dab's corner, ready for the next pull.
        EXPECT_EQ(state.previous, (Point { 1, 1 }));
    }
}

TEST(FingerSmudge, MoreOpaqueNeverLowersAlpha)
{
    ChannelImage live = test::randomImage(10, 10, MASK_FULL, 90);
    ChannelImage tip = test::randomImage(4, 4, MASK_GREY, 91);
    StrokeContext ctx;
    ctx.output = viewOf(live);
    ctx.mask = constViewOf(tip);
    ctx.colourMode = 2;
    FingerState state;
    std::mt19937 random(92);
    const V start = bytesOf(live);
    for (int dab = 0; dab < 30; ++dab) {
        // Corners from -1 to 7 with a 4 x 4 rect, so some dabs reach past both edges of the 10 x
        // 10 image and are clipped.
        const int x = int(random() % 9) - 1, y = int(random() % 9) - 1;
        ctx.rect = { x, y, x + 4, y + 4 };
        ctx.firstDab = dab == 0;
        const V previous = bytesOf(live);
        fingerSmudge(ctx, state);
        const V now = bytesOf(live);
        // Byte 4 of every five is alpha. Colour mode 2 must never lower it on any dab, and the
        // final comparison with the start shows the dabs did change the image.
        for (size_t i = 4; i < now.size(); i += 5)
            ASSERT_GE(now[i], previous[i]) << dab << " pixel " << i / 5;
    }
    EXPECT_NE(bytesOf(live), start);
}

// --- warp -----------------------------------------------------------------------------------------

struct WarpCase {
    // level and type go to ctx.warpLevel and ctx.warpType, the two modes to the context's colour
    // and height modes.
    int level, type, colourMode, heightMode;
    V expected;
};

TEST(WarpStroke, SmallImageByHand)
{
    const ChannelImage before = test::image(6, 4, MASK_FULL,
        { 121, 66, 189, 242, 128, 6, 240, 132, 119, 255, 240, 243, 203, 77, 255, 77, 199, 7, 32, 255, 21, 154,
            15, 137, 255, 198, 218, 202, 227, 128, 187, 49, 18, 69, 255, 111, 132, 223, 154, 255, 197, 179,
            208, 118, 255, 14, 143, 83, 167, 255, 108, 136, 145, 63, 128, 246, 247, 45, 176, 255, 210, 77, 10,
            150, 255, 212, 60, 22, 23, 255, 169, 142, 120, 18, 255, 3, 39, 55, 16, 128, 208, 149, 134, 79,
            255, 173, 160, 184, 70, 255, 192, 235, 197, 52, 255, 220, 121, 154, 223, 255, 155, 173, 5, 212,
            128, 10, 192, 68, 30, 255, 238, 180, 180, 142, 255, 11, 31, 10, 189, 255 });
    const ChannelImage mask = test::image(6, 4, MASK_GREY,
        { 233, 152, 163, 90, 186, 94, 160, 189, 135, 153, 193, 53, 13, 67, 158, 113, 137, 122, 167, 95, 222,
            49, 52, 164 });
    const ChannelImage texture = test::image(5, 3, MASK_FULL,
        { 170, 114, 224, 86, 0, 172, 111, 230, 138, 115, 61, 17, 97, 161, 93, 142, 174, 43, 176, 66, 215, 149,
            138, 237, 177, 213, 148, 214, 209, 18, 211, 79, 102, 2, 244, 222, 113, 16, 233, 147, 174, 116, 34,
            146, 61, 125, 23, 17, 101, 220, 25, 6, 246, 61, 87, 153, 122, 10, 211, 27, 58, 174, 64, 129, 244,
            31, 180, 113, 101, 62, 61, 87, 122, 140, 65 });
    // The cases cover all four warp types at different levels. In the last case (colour mode 1)
    // every pixel's colour bytes equal before even though live starts at 1s; only the heights
    // differ.
    const WarpCase cases[] = {
        { 100, 3, 0, 0,
            { 124, 54, 128, 192, 157, 32, 193, 122, 142, 255, 196, 171, 149, 99, 255, 74, 196, 16, 52, 255,
                41, 155, 23, 154, 255, 165, 164, 123, 205, 152, 183, 60, 48, 118, 255, 112, 133, 201, 180,
                255, 134, 174, 143, 123, 255, 25, 126, 103, 145, 255, 102, 97, 90, 98, 165, 241, 238, 44, 171,
                255, 207, 77, 12, 150, 255, 204, 64, 25, 53, 255, 150, 117, 116, 68, 255, 35, 115, 75, 52,
                144, 204, 143, 129, 109, 255, 175, 152, 172, 101, 255, 181, 212, 192, 112, 255, 213, 119, 165,
                200, 255, 107, 163, 46, 164, 191, 15, 187, 74, 43, 255, 235, 177, 172, 144, 255, 29, 47, 19,
                158, 255 } },
        { 100, 0, 0, 0,
            { 165, 112, 157, 192, 178, 33, 215, 116, 144, 255, 214, 202, 163, 103, 255, 97, 184, 10, 79, 255,
                36, 135, 52, 124, 255, 108, 183, 116, 199, 165, 171, 57, 28, 119, 255, 129, 124, 170, 162,
                255, 198, 169, 199, 135, 255, 33, 145, 77, 170, 255, 187, 102, 87, 104, 197, 241, 242, 45,
                176, 255, 208, 76, 10, 149, 255, 197, 56, 41, 34, 255, 170, 140, 109, 96, 255, 91, 63, 76, 67,
                137, 184, 124, 123, 99, 255, 178, 151, 176, 101, 255, 167, 204, 145, 107, 255, 208, 119, 144,
                208, 255, 187, 120, 86, 153, 164, 15, 188, 68, 44, 255, 237, 179, 179, 137, 255, 34, 43, 23,
                159, 255 } },
        { 37, 2, 9, 6,
            { 166, 126, 135, 251, 210, 54, 219, 129, 182, 255, 231, 227, 214, 136, 255, 109, 202, 10, 93, 255,
                67, 155, 29, 204, 255, 198, 214, 218, 235, 135, 177, 63, 37, 144, 255, 112, 123, 220, 212,
                255, 195, 196, 193, 175, 255, 15, 145, 88, 207, 255, 113, 127, 142, 171, 145, 240, 241, 51,
                189, 255, 210, 79, 12, 154, 255, 210, 64, 40, 53, 255, 163, 123, 99, 82, 255, 69, 91, 88, 84,
                152, 198, 150, 124, 138, 255, 176, 165, 164, 134, 255, 210, 229, 205, 110, 255, 202, 131, 149,
                232, 255, 169, 143, 60, 241, 167, 26, 191, 73, 55, 255, 234, 178, 174, 160, 255, 64, 69, 39,
                222, 255 } },
        { 70, 1, 1, 0,
            { 121, 66, 189, 170, 128, 6, 240, 132, 129, 255, 240, 243, 203, 91, 255, 77, 199, 7, 44, 255, 21,
                154, 15, 131, 255, 198, 218, 202, 197, 128, 187, 49, 18, 81, 255, 111, 132, 223, 140, 255,
                197, 179, 208, 149, 255, 14, 143, 83, 161, 255, 108, 136, 145, 102, 128, 246, 247, 45, 172,
                255, 210, 77, 10, 149, 255, 212, 60, 22, 43, 255, 169, 142, 120, 82, 255, 3, 39, 55, 63, 128,
                208, 149, 134, 123, 255, 173, 160, 184, 89, 255, 192, 235, 197, 72, 255, 220, 121, 154, 201,
                255, 155, 173, 5, 134, 128, 10, 192, 68, 49, 255, 238, 180, 180, 146, 255, 11, 31, 10, 161,
                255 } },
    };
    for (const WarpCase& c : cases) {
        ChannelImage live = test::filled(6, 4, MASK_FULL, { 1, 1, 1, 1, 1 });
        StrokeContext ctx = fullCoverage(before, live, mask);
        ctx.colourTexture = constViewOf(texture);
        // The origin is off the image's corner, so the texture lookup is shifted as well as
        // displaced.
        ctx.colourTextureOrigin = { 2, -1 };
        ctx.colourSource = 1;
        ctx.heightSource = 2;
        ctx.warpLevel = c.level;
        ctx.warpType = c.type;
        ctx.colourMode = c.colourMode;
        ctx.heightMode = c.heightMode;
        ctx.heightDensity = 100;
        warpStroke(ctx);
        EXPECT_EQ(bytesOf(live), c.expected) << "level " << c.level << " type " << c.type;
    }
}

// With no texture, the displaced sampling has nothing to move, so warpStroke must paint what
// compositeStroke paints from the same context. The 70 x 67 image needs two 64 x 64 tiles in each
// direction, so tile seams are checked as well.
TEST(WarpStroke, WithoutTexturesItPaintsLikeCompositeStroke)
{
    const ChannelImage before = test::randomImage(70, 67, MASK_FULL, 31); // more than one tile
    const ChannelImage mask = test::randomImage(70, 67, MASK_GREY, 32);
    for (int type = 0; type < 4; ++type) {
        ChannelImage warped = test::filled(70, 67, MASK_FULL, { 0, 0, 0, 0, 0 });
        ChannelImage painted = warped;
        StrokeContext ctx = fullCoverage(before, warped, mask);
        ctx.drawingColour = 0x00336699;
        ctx.drawingHeight = 120;
        ctx.warpType = type;
        ctx.warpLevel = 100;
        ctx.colourMode = 9;
        ctx.heightMode = 6;
        warpStroke(ctx);
        // Only the output changes, so both runs see the same before, mask and settings.
        ctx.output = viewOf(painted);
        compositeStroke(ctx);
        EXPECT_EQ(bytesOf(warped), bytesOf(painted)) << type;
    }
}

// A uniform height has zero gradient, so warp type 1 displaces nothing even at level 100 with a
// texture set. The result must equal compositeStroke's.
TEST(WarpStroke, AFlatAreaIsNotDisplaced)
{
    const ChannelImage before = test::filled(9, 7, MASK_FULL, { 50, 60, 70, 140, 255 });
    const ChannelImage mask = test::randomImage(9, 7, MASK_GREY, 40);
    const ChannelImage texture = test::randomImage(4, 5, MASK_FULL, 41);
    ChannelImage warped = test::filled(9, 7, MASK_FULL, { 0, 0, 0, 0, 0 });
    ChannelImage painted = warped;
    StrokeContext ctx = fullCoverage(before, warped, mask);
    ctx.colourTexture = constViewOf(texture);
    ctx.colourTextureOrigin = { -3, 2 };
    ctx.colourSource = 1;
    ctx.heightSource = 2;
    ctx.warpType = 1; // by height: flat everywhere
    ctx.warpLevel = 100;
    warpStroke(ctx);
    ctx.output = viewOf(painted);
    compositeStroke(ctx);
    EXPECT_EQ(bytesOf(warped), bytesOf(painted));
}

TEST(WarpStroke, ASteepEdgeAtFullLevelDisplacesByAlmost25Pixels)
{
    // Height 0 left of x = 20, 255 from there on; type 0 at level 100 on height 255:
    // dx = -765 / sqrt(765^2 + 2304) (-100 255) / 1020 = 24.95; the texture is B = G = R = 4 x.
    ChannelImage before = test::filled(64, 3, MASK_FULL, { 0, 0, 0, 0, 255 });
    for (int y = 0; y < 3; ++y)
        for (int x = 20; x < 64; ++x)
            before.mutableBits()[y * before.stride() + x * 5 + 3] = 255;
    ChannelImage texture = test::filled(64, 1, MASK_FULL, { 0, 0, 0, 0, 255 });
    for (int x = 0; x < 64; ++x)
        std::fill_n(texture.mutableBits() + x * 5, 3, uint8_t(4 * x));
    const ChannelImage mask = test::filled(64, 3, MASK_GREY, { 255 });
    ChannelImage live = test::filled(64, 3, MASK_FULL, { 0, 0, 0, 0, 0 });
    StrokeContext ctx = fullCoverage(before, live, mask);
    ctx.colourTexture = constViewOf(texture);
    ctx.colourSource = 1;
    // Height mode 1 keeps the heights, so only the displaced colour is under test.
    ctx.heightMode = 1;
    ctx.warpType = 0;
    ctx.warpLevel = 100;
    // At x = 20 the displacement of 24.95 samples 44.95, between texels 44 and 45. Pixel 19 lies
    // on height 0 and gets texel 19 undisplaced: 4 x 19 = 76.
    warpStroke(ctx);
    // Texels 44 and 45 mixed with weights 13 / 256 and 243 / 256: (13 176 + 243 180) / 256 = 180.
    EXPECT_EQ(pixelOf(live, 20, 1), (V { 180, 180, 180, 255, 255 }));
    EXPECT_EQ(pixelOf(live, 19, 1), (V { 76, 76, 76, 0, 255 })); // height 0: no displacement
}

// --- luminance to height and slide ----------------------------------------------------------------

TEST(LuminanceToHeight, WhiteOpaqueGivesFullHeightTransparentNone)
{
    // Two white pixels: one opaque with height 0, one with alpha 0 and height 200. The opaque one
    // gets height 255; the transparent one ends with height 0 and alpha 0 and keeps its colour.
    const ChannelImage before
        = test::image(2, 1, MASK_FULL, { 255, 255, 255, 0, 255, 255, 255, 255, 200, 0 });
    const ChannelImage mask = test::filled(2, 1, MASK_GREY, { 255 });
    ChannelImage live = test::filled(2, 1, MASK_FULL, { 0, 0, 0, 0, 0 });
    StrokeContext ctx = fullCoverage(before, live, mask);
    luminanceToHeight(ctx);
    EXPECT_EQ(bytesOf(live), (V { 255, 255, 255, 255, 255, 255, 255, 255, 0, 0 }));
}

TEST(SlideImage, MovesWithWrapAroundByAnyOffset)
{
    struct Case {
        int dx, dy;
        V expected;
    };
    // A 3 x 2 image 1 2 3 / 4 5 6; the content moves by (dx, dy).
    const Case cases[] = {
        { 1, 0, { 3, 1, 2, 6, 4, 5 } },
        { -1, 0, { 2, 3, 1, 5, 6, 4 } },
        { 0, 1, { 4, 5, 6, 1, 2, 3 } },
        { 4, -3, { 6, 4, 5, 3, 1, 2 } },
        { 3, 2, { 1, 2, 3, 4, 5, 6 } },
        { -7, 0, { 2, 3, 1, 5, 6, 4 } },
    };
    for (const Case& c : cases) {
        ChannelImage image = test::image(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 });
        // The selection holds the same bytes as the image, so both must end with the same expected
        // bytes.
        ChannelImage selection = test::image(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 });
        ASSERT_TRUE(slideImage(image, &selection, c.dx, c.dy));
        EXPECT_EQ(bytesOf(image), c.expected) << c.dx << "," << c.dy;
        EXPECT_EQ(bytesOf(selection), c.expected) << c.dx << "," << c.dy;
    }
    ChannelImage image = test::image(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 });
    // A 2 x 2 selection cannot follow a 3 x 2 image. The call returns false and the image reads as
    // it did before the call.
    ChannelImage other = test::image(2, 2, MASK_GREY, { 1, 2, 3, 4 });
    EXPECT_FALSE(slideImage(image, &other, 1, 0));
    EXPECT_EQ(bytesOf(image), (V { 1, 2, 3, 4, 5, 6 }));
}

} // namespace
} // namespace pnix
