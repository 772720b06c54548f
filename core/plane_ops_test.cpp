/*
 * Tests for the plane operations on ChannelImage: fill and clear, extract, blit, layout
 * conversions, invert and mirror, scroll and rotateWrap, history difference blocks, colour
 * utilities, tiling, scaling and compositing. The helpers build images whose row padding holds a
 * sentinel, so most tests can also check that nothing was written past each row's pixel bytes.
 * Expected values come from the byte arithmetic in plane_ops.h, and many cases carry a traced
 * example. Allocation failure is simulated by installing a heap refusal hook that refuses every
 * request and restoring the previous hook afterwards. Recording services capture status text and
 * wait cursor calls so the last test can check that none are made.
 */
#include "core/allocator.h"
#include "core/channel_convert.h"
#include "core/channel_image.h"
#include "core/plane_difference.h"
#include "core/plane_fill.h"
#include "core/plane_geometry.h"
#include "core/texture_prep.h"
#include "platform/recording_services.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace pnix {
namespace {

constexpr uint8_t kPad = 0xEE; // row padding sentinel: no operation may write it

// A w x h image of `mask` whose pixel bytes, row after row without padding, are `bytes`.
ChannelImage makeImage(int w, int h, int mask, std::initializer_list<int> bytes)
{
    ChannelImage image;
    // EXPECT rather than ASSERT because gtest's ASSERT macros return from the enclosing function,
    // which only works in functions returning void.
    EXPECT_TRUE(image.allocate(w, h, mask));
    const int rowBytes = w * image.bytesPerPixel();
    // The list must cover exactly width × bytes per pixel × height bytes. A mismatch is reported,
    // and the copy loop still stops at the end of the list.
    EXPECT_EQ(int(bytes.size()), rowBytes * h);
    uint8_t* d = image.mutableBits();
    // The whole buffer, padding included, is set to the sentinel first. The loop below then
    // overwrites only the pixel bytes, so the bytes from rowBytes up to stride in each row keep
    // kPad.
    std::memset(d, kPad, size_t(image.byteCount()));
    auto it = bytes.begin();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes && it != bytes.end(); ++i)
            d[y * image.stride() + i] = uint8_t(*it++);
    return image;
}

// Random content (fixed seed), padding set to the sentinel.
ChannelImage randomImage(int w, int h, int mask, uint32_t seed)
{
    ChannelImage image;
    EXPECT_TRUE(image.allocate(w, h, mask));
    // A fixed seed gives the same bytes on every run. One test rebuilds an image from its seed to
    // prove the image kept its bytes.
    std::mt19937 rng(seed);
    uint8_t* d = image.mutableBits();
    const int rowBytes = w * image.bytesPerPixel();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < image.stride(); ++i)
            d[y * image.stride() + i] = i < rowBytes ? uint8_t(rng()) : kPad;
    return image;
}

// Pixel bytes row after row without padding.
std::vector<int> pixels(const ChannelImage& image)
{
    // Returns ints so results compare directly with V literals, and skips the padding.
    std::vector<int> out;
    const int rowBytes = image.width() * image.bytesPerPixel();
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < rowBytes; ++i)
            out.push_back(image.bits()[y * image.stride() + i]);
    return out;
}

// Unlike pixels, this includes the padding, so whole-buffer comparisons also catch a write into
// the padding.
std::vector<uint8_t> allBytes(const ChannelImage& image)
{
    return { image.bits(), image.bits() + image.byteCount() };
}

// True when every byte from rowBytes up to stride in every row still holds kPad.
bool paddingIntact(const ChannelImage& image)
{
    const int rowBytes = image.width() * image.bytesPerPixel();
    for (int y = 0; y < image.height(); ++y)
        for (int i = rowBytes; i < image.stride(); ++i)
            if (image.bits()[y * image.stride() + i] != kPad)
                return false;
    return true;
}

using V = std::vector<int>;

// --- fill and clear ---------------------------------------------------------------------------

TEST(PlaneOpsFill, ClearGivesTheClearedValuesOfEachLayout)
{
    // Layouts with alpha clear to white with alpha 0 and height 0. Layouts without alpha clear
    // every byte to 0. MASK_FULL bytes are B, G, R, height, alpha.
    struct Case {
        int mask;
        V expected; // one pixel
    } cases[] = {
        { MASK_FULL, { 255, 255, 255, 0, 0 } },
        { MASK_BGRA, { 255, 255, 255, 0 } },
        { MASK_BGR, { 0, 0, 0 } },
        { MASK_BGRH, { 0, 0, 0, 0 } },
        { MASK_GREY, { 0 } },
        { MASK_GREYA, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        ChannelImage image = randomImage(3, 2, c.mask, 1);
        ASSERT_TRUE(clear(image.mutableView()));
        V expected;
        // Six copies, one for each pixel of the 3 × 2 image.
        for (int i = 0; i < 6; ++i)
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(pixels(image), expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsFill, FillsTheClippedRectangleByBytePosition)
{
    // fill writes its five values by byte position: GREY takes only the first (7), GREYA the first
    // two (7, 8), MASK_FULL all five. Rect is left, top, right, bottom with right and bottom
    // exclusive. In "clipped", {-5, 1, 2, 9} clips to {0, 1, 2, 2}, so pixels 4 and 5 become 7. An
    // outside or reversed rectangle writes nothing and still returns true.
    struct Case {
        const char* name;
        int mask;
        std::optional<Rect> rect;
        bool ok;
        V expected;
    } cases[] = {
        { "whole", MASK_GREYA, std::nullopt, true, { 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8 } },
        { "inner", MASK_GREY, Rect { 1, 0, 3, 1 }, true, { 1, 7, 7, 4, 5, 6 } },
        { "clipped", MASK_GREY, Rect { -5, 1, 2, 9 }, true, { 1, 2, 3, 7, 7, 6 } },
        { "outside", MASK_GREY, Rect { 3, 0, 9, 2 }, true, { 1, 2, 3, 4, 5, 6 } },
        { "reversed", MASK_GREY, Rect { 2, 2, 0, 0 }, true, { 1, 2, 3, 4, 5, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grey cases start from 1..6 so untouched pixels stay visible. The GREYA case starts
        // from zeros.
        ChannelImage image = c.mask == MASK_GREY
            ? makeImage(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 })
            : makeImage(3, 2, c.mask, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        EXPECT_EQ(fill(image.mutableView(), c.rect, 7, 8, 9, 10, 11), c.ok);
        EXPECT_EQ(pixels(image), c.expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsFill, FillsEveryPixelOfAFivePlaneImage)
{
    ChannelImage image
        = makeImage(2, 2, MASK_FULL, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    // Rect {1, 0, 2, 2} is the single column x = 1, so each row's second five-byte pixel gets
    // 1..5.
    ASSERT_TRUE(fill(image.mutableView(), Rect { 1, 0, 2, 2 }, 1, 2, 3, 4, 5));
    EXPECT_EQ(pixels(image), (V { 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(paddingIntact(image));
}

// An empty image fails both fill and clear.
TEST(PlaneOpsFill, FailsOnEmptyImagesAndImagesWithoutChannels)
{
    ChannelImage empty;
    EXPECT_FALSE(fill(empty.mutableView(), std::nullopt, 1, 1, 1, 1, 1));
    EXPECT_FALSE(clear(empty.mutableView()));
    ChannelImage noChannels;
    // Allocation with this mask succeeds; only fill refuses the image.
    ASSERT_TRUE(noChannels.allocate(2, 2, 0x20));
    EXPECT_FALSE(fill(noChannels.mutableView(), std::nullopt, 1, 1, 1, 1, 1));
}

// --- extract ------------------------------------------------------------------------------------

TEST(PlaneOpsExtract, CopiesRequestedChannelsAndDropsAlphaOverWhite)
{
    // Without requested alpha, colour is put over white using the pixel's alpha. In "full->bgr
    // half", B 100 with alpha 128 gives (128 × (100 − 255) + 65025) / 255 = 45185 / 255 = 177, and
    // with alpha 5, B 1 gives 63755 / 255 = 250. Height is copied without blending, so
    // "full->grey" gives 4 and 9 even at alpha 0. The grey of GREYA also goes over white: grey 0
    // at alpha 0 gives 255.
    struct Case {
        const char* name;
        int sourceMask;
        V source; // 2 x 1
        int channels;
        V expected;
    } cases[] = {
        // No alpha requested: colour over white with the pixel's alpha; height is copied.
        { "full->bgr", MASK_FULL, { 0, 0, 0, 9, 0, 0, 0, 0, 9, 255 }, MASK_BGR, { 255, 255, 255, 0, 0, 0 } },
        { "full->bgr half", MASK_FULL, { 100, 200, 255, 9, 128, 1, 2, 3, 4, 5 }, MASK_BGR,
            { 177, 227, 255, 250, 250, 250 } },
        { "full->grey", MASK_FULL, { 1, 2, 3, 4, 0, 6, 7, 8, 9, 0 }, MASK_GREY, { 4, 9 } },
        { "full->bgrh", MASK_FULL, { 1, 2, 3, 4, 255, 6, 7, 8, 9, 0 }, MASK_BGRH,
            { 1, 2, 3, 4, 255, 255, 255, 9 } },
        { "full->bgra", MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, MASK_BGRA,
            { 1, 2, 3, 5, 6, 7, 8, 10 } },
        { "full->greya", MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, MASK_GREYA, { 4, 5, 9, 10 } },
        { "greya->grey", MASK_GREYA, { 0, 0, 100, 255 }, MASK_GREY, { 255, 100 } },
        { "bgr->bgr", MASK_BGR, { 1, 2, 3, 4, 5, 6 }, 0, { 1, 2, 3, 4, 5, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage source;
        ASSERT_TRUE(source.allocate(2, 1, c.sourceMask));
        for (size_t i = 0; i < c.source.size(); ++i)
            source.mutableBits()[i] = uint8_t(c.source[i]);
        ChannelImage target;
        // A rectangle is given here, so extract copies instead of sharing even when the mask is
        // the source's own.
        ASSERT_TRUE(extract(target, source, c.channels, Rect { 0, 0, 2, 1 }));
        // A non-positive channel mask (0 here, −1 in another test) keeps the source's mask.
        EXPECT_EQ(target.mask(), c.channels > 0 ? c.channels : c.sourceMask);
        EXPECT_EQ(pixels(target), c.expected);
    }
}

TEST(PlaneOpsExtract, CopiesAClippedRectangle)
{
    // Rect {1, 1, 9, 9} clips to {1, 1, 3, 2}, leaving a 2 × 1 target from the second row.
    ChannelImage source
        = makeImage(3, 2, MASK_BGR, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19 });
    ChannelImage target;
    ASSERT_TRUE(extract(target, source, MASK_BGR, Rect { 1, 1, 9, 9 }));
    EXPECT_EQ(target.size(), (Point { 2, 1 }));
    EXPECT_EQ(pixels(target), (V { 14, 15, 16, 17, 18, 19 }));

    ChannelImage full = makeImage(
        2, 2, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 });
    // Row 1 of the five-byte image holds bytes 11..20, and the height byte is at offset 3 of each
    // pixel, giving 14 and 19.
    ASSERT_TRUE(extract(target, full, MASK_GREY, Rect { 0, 1, 2, 2 }));
    EXPECT_EQ(pixels(target), (V { 14, 19 }));
}

TEST(PlaneOpsExtract, OwnMaskWithoutRectangleShares)
{
    ChannelImage source = makeImage(2, 1, MASK_GREYA, { 1, 2, 3, 4 });
    ChannelImage target;
    // The source's own mask with no rectangle makes the target share the source storage instead of
    // copying it.
    ASSERT_TRUE(extract(target, source, -1));
    EXPECT_TRUE(target.storage().sharesWith(source.storage()));
    ASSERT_TRUE(extract(target, source, MASK_GREYA, Rect { 0, 0, 2, 1 }));
    EXPECT_FALSE(target.storage().sharesWith(source.storage()));
    EXPECT_EQ(pixels(target), (V { 1, 2, 3, 4 }));
}

// Each failing call must return before anything is done to the target, so the target keeps its
// single pixel 42.
TEST(PlaneOpsExtract, FailuresLeaveTheTargetUntouched)
{
    ChannelImage source = makeImage(2, 1, MASK_BGR, { 1, 2, 3, 4, 5, 6 });
    ChannelImage empty;
    ChannelImage target = makeImage(1, 1, MASK_GREY, { 42 });
    EXPECT_FALSE(extract(target, empty, MASK_GREY));
    EXPECT_FALSE(extract(target, source, MASK_BGRA)); // channel missing
    EXPECT_FALSE(extract(target, source, MASK_BGR, Rect { 5, 5, 9, 9 })); // nothing to copy
    EXPECT_EQ(pixels(target), (V { 42 }));
}

TEST(PlaneOpsExtract, FromItself)
{
    ChannelImage image
        = makeImage(2, 2, MASK_BGRH, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    // Target and source are one object. The column x = 1 must be read before the image is
    // replaced: the height bytes of pixels (1, 0) and (1, 1) are 8 and 16.
    ASSERT_TRUE(extract(image, image, MASK_GREY, Rect { 1, 0, 2, 2 }));
    EXPECT_EQ(image.mask(), MASK_GREY);
    EXPECT_EQ(pixels(image), (V { 8, 16 }));
}

// --- blit ---------------------------------------------------------------------------------------

TEST(PlaneOpsBlit, CopiesAndClipsOnAllSides)
{
    // The target is 4 × 3 grey, all zeros. In "left/top", source pixel (1, 1) lands on (0, 0). In
    // "source rect clipped", corner (−1, −1) lands on (0, 0), so source (0, 0) and (1, 0) land on
    // target (1, 1) and (2, 1). "far outside" expects the clipping to come out empty at the limits
    // of int.
    const ChannelImage source = makeImage(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 });
    struct Case {
        const char* name;
        int x, y;
        std::optional<Rect> sourceRect;
        V expected; // 4 x 3 target, initially 0
    } cases[] = {
        { "inside", 1, 1, std::nullopt, { 0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6 } },
        { "right/bottom", 2, 2, std::nullopt, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2 } },
        { "left/top", -1, -1, std::nullopt, { 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "source rect", 0, 0, Rect { 1, 0, 3, 2 }, { 2, 3, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0 } },
        // The given corner lands on (x, y); the part outside the source is simply absent.
        { "source rect clipped", 0, 0, Rect { -1, -1, 2, 1 }, { 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0 } },
        { "outside", 4, 0, std::nullopt, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "far outside", INT32_MAX, INT32_MIN, std::nullopt, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage target = makeImage(4, 3, MASK_GREY, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        // blit returns true even when nothing lands in the target.
        ASSERT_TRUE(blit(target.mutableView(), source.view(), c.x, c.y, c.sourceRect));
        EXPECT_EQ(pixels(target), c.expected);
        EXPECT_TRUE(paddingIntact(target));
    }
}

// Source and target are the same image. Each expected result equals copying from an unchanged
// snapshot. For (1, 1), row 1 becomes 5, 1, 2, 3 because pixel (1, 1) receives the old 1, not a
// value just written.
TEST(PlaneOpsBlit, OverlappingCopyWithinOneImage)
{
    struct Case {
        int x, y;
        V expected;
    } cases[] = {
        { 1, 0, { 1, 1, 2, 3, 5, 5, 6, 7, 9, 9, 10, 11 } },
        { -1, 0, { 2, 3, 4, 4, 6, 7, 8, 8, 10, 11, 12, 12 } },
        { 0, 1, { 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { 0, -1, { 5, 6, 7, 8, 9, 10, 11, 12, 9, 10, 11, 12 } },
        { 1, 1, { 1, 2, 3, 4, 5, 1, 2, 3, 9, 5, 6, 7 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ChannelImage image = makeImage(4, 3, MASK_GREY, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
        ASSERT_TRUE(blit(image.mutableView(), image.view(), c.x, c.y));
        EXPECT_EQ(pixels(image), c.expected);
    }
}

// A mask mismatch, or an empty image on either side, fails and leaves the target bytes as they
// were.
TEST(PlaneOpsBlit, RefusesMismatchedMasksAndEmptyImages)
{
    ChannelImage grey = makeImage(1, 1, MASK_GREY, { 9 });
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    ChannelImage empty;
    EXPECT_FALSE(blit(bgr.mutableView(), grey.view(), 0, 0));
    EXPECT_FALSE(blit(bgr.mutableView(), empty.view(), 0, 0));
    EXPECT_FALSE(blit(empty.mutableView(), grey.view(), 0, 0));
    EXPECT_EQ(pixels(bgr), (V { 1, 2, 3 }));
}

// --- layout conversions ---------------------------------------------------------------------

TEST(PlaneOpsExpandToFull, ConvertsEachCommonLayout)
{
    // Missing height becomes 0 and missing alpha 255. A grey byte is repeated into B, G and R.
    // BGRA gets a height of 0 inserted before its alpha, and GREYA keeps its alpha.
    struct Case {
        int mask;
        V source; // 2 x 2
        V expected;
    } cases[] = {
        { MASK_BGR, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
            { 1, 2, 3, 0, 255, 4, 5, 6, 0, 255, 7, 8, 9, 0, 255, 10, 11, 12, 0, 255 } },
        { MASK_GREY, { 77, 2, 3, 4 },
            { 77, 77, 77, 0, 255, 2, 2, 2, 0, 255, 3, 3, 3, 0, 255, 4, 4, 4, 0, 255 } },
        { MASK_BGRH, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 },
            { 1, 2, 3, 4, 255, 5, 6, 7, 8, 255, 9, 10, 11, 12, 255, 13, 14, 15, 16, 255 } },
        { MASK_BGRA, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 },
            { 1, 2, 3, 0, 4, 5, 6, 7, 0, 8, 9, 10, 11, 0, 12, 13, 14, 15, 0, 16 } },
        { MASK_GREYA, { 1, 2, 3, 4, 5, 6, 7, 8 },
            { 1, 1, 1, 0, 2, 3, 3, 3, 0, 4, 5, 5, 5, 0, 6, 7, 7, 7, 0, 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        ChannelImage source;
        ASSERT_TRUE(source.allocate(2, 2, c.mask));
        // The source is filled at stride offsets because allocate may pad rows. The flat index i
        // maps to row i / rowBytes and column i % rowBytes.
        const int rowBytes = 2 * source.bytesPerPixel();
        for (int i = 0; i < int(c.source.size()); ++i)
            source.mutableBits()[(i / rowBytes) * source.stride() + i % rowBytes] = uint8_t(c.source[i]);
        ChannelImage full;
        ASSERT_TRUE(expandToFull(full, source));
        EXPECT_EQ(full.mask(), MASK_FULL);
        EXPECT_EQ(pixels(full), c.expected);
    }
}

TEST(PlaneOpsExpandToFull, SharesFullImagesAndRefusesOtherLayouts)
{
    ChannelImage full = randomImage(2, 2, MASK_FULL, 3);
    ChannelImage target;
    // A source that is already MASK_FULL is shared rather than copied.
    ASSERT_TRUE(expandToFull(target, full));
    EXPECT_TRUE(target.storage().sharesWith(full.storage()));

    ChannelImage kept = makeImage(1, 1, MASK_GREY, { 5 });
    // Layouts outside the common ones are refused, and the target keeps its pixel.
    for (int mask : { 1, 16, 12, 0x20 }) {
        SCOPED_TRACE(mask);
        ChannelImage odd;
        ASSERT_TRUE(odd.allocate(2, 2, mask));
        EXPECT_FALSE(expandToFull(kept, odd));
        EXPECT_EQ(pixels(kept), (V { 5 }));
    }
    ChannelImage empty;
    EXPECT_FALSE(expandToFull(kept, empty));
    EXPECT_EQ(pixels(kept), (V { 5 }));
}

TEST(PlaneOpsExpandToFull, AllocationFailureLeavesTheTargetEmpty)
{
    // Recording services stay in place while the allocation is refused.
    platform::ScopedRecordingServices services;
    ChannelImage source = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    ChannelImage target = makeImage(1, 1, MASK_GREY, { 5 });
    // The hook refuses every request size. The previous hook is restored straight after the call
    // so the following checks and tests allocate normally.
    HeapRefusal previous = setHeapRefusal([](uint64_t) { return true; });
    EXPECT_FALSE(expandToFull(target, source));
    setHeapRefusal(previous);
    // Unlike a refused layout, which keeps the target, a failed allocation leaves the target
    // empty. The source is unaffected.
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(pixels(source), (V { 1, 2, 3 }));
}

TEST(PlaneOpsToGrey, LuminanceOverWhiteAndGreyOverBlack)
{
    // Luminance is (114 B + 587 G + 299 R) / 1000, then put over white with the pixel's alpha. For
    // pure red, 76245 / 1000 = 76. With alpha 128 that is (128 × (76 − 255) + 65025) / 255 = 42113
    // / 255 = 165, and alpha 0 gives 255 whatever the colour. GREYA is put over black instead: 200
    // × 128 / 255 = 100. Height bytes are ignored.
    struct Case {
        const char* name;
        int mask;
        V pixel;
        int grey;
    } cases[] = {
        { "red", MASK_BGR, { 0, 0, 255 }, 76 },
        { "bgr", MASK_BGR, { 10, 20, 30 }, 21 }, // (1140 + 11740 + 8970) / 1000
        { "white transparent", MASK_BGRA, { 255, 255, 255, 0 }, 255 },
        { "black transparent", MASK_BGRA, { 0, 0, 0, 0 }, 255 },
        { "red half", MASK_BGRA, { 0, 0, 255, 128 }, 165 }, // 76 over white with 128
        { "full red", MASK_FULL, { 0, 0, 255, 9, 255 }, 76 },
        { "bgrh ignores height", MASK_BGRH, { 0, 0, 255, 200 }, 76 },
        { "greya", MASK_GREYA, { 200, 128 }, 100 }, // 200 over black with 128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage source;
        ASSERT_TRUE(source.allocate(1, 1, c.mask));
        for (size_t i = 0; i < c.pixel.size(); ++i)
            source.mutableBits()[i] = uint8_t(c.pixel[i]);
        ChannelImage grey;
        ASSERT_TRUE(toGrey(grey, source));
        EXPECT_EQ(grey.mask(), MASK_GREY);
        EXPECT_EQ(pixels(grey), (V { c.grey }));
    }
}

TEST(PlaneOpsToGrey, SplitsAlphaWhenAsked)
{
    ChannelImage bgra
        = makeImage(2, 2, MASK_BGRA, { 0, 0, 255, 128, 255, 255, 255, 0, 10, 20, 30, 7, 0, 0, 0, 255 });
    ChannelImage grey, alpha;
    // With an alpha output, the grey is plain luminance with no over-white step: red at alpha 128
    // gives 76, not 165, and the alpha bytes go to their own grey image.
    ASSERT_TRUE(toGrey(grey, bgra, &alpha));
    EXPECT_EQ(pixels(grey), (V { 76, 255, 21, 0 }));
    EXPECT_EQ(alpha.mask(), MASK_GREY);
    EXPECT_EQ(pixels(alpha), (V { 128, 0, 7, 255 }));

    ChannelImage greya = makeImage(3, 1, MASK_GREYA, { 200, 128, 1, 2, 3, 4 });
    // For GREYA with an alpha output, the grey bytes are copied as they are, not put over black.
    ASSERT_TRUE(toGrey(grey, greya, &alpha));
    EXPECT_EQ(pixels(grey), (V { 200, 1, 3 }));
    EXPECT_EQ(pixels(alpha), (V { 128, 2, 4 }));
}

TEST(PlaneOpsToGrey, SharesGreyAndLeavesAlphaOutAloneWithoutAlpha)
{
    ChannelImage source = makeImage(2, 1, MASK_GREY, { 3, 4 });
    ChannelImage grey, alpha = makeImage(1, 1, MASK_GREY, { 9 });
    // A grey source is shared. A source without alpha leaves the alpha output untouched.
    ASSERT_TRUE(toGrey(grey, source, &alpha));
    EXPECT_TRUE(grey.storage().sharesWith(source.storage()));
    EXPECT_EQ(pixels(alpha), (V { 9 }));

    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 0, 0, 255 });
    ASSERT_TRUE(toGrey(grey, bgr, &alpha));
    EXPECT_EQ(pixels(grey), (V { 76 }));
    EXPECT_EQ(pixels(alpha), (V { 9 }));

    ChannelImage empty;
    // An empty source fails and keeps the previous grey result.
    EXPECT_FALSE(toGrey(grey, empty));
    EXPECT_EQ(pixels(grey), (V { 76 }));
}

TEST(PlaneOpsGreyToColour, CopiesTheHeightByteIntoColour)
{
    ChannelImage grey = makeImage(3, 1, MASK_GREY, { 1, 2, 3 });
    ChannelImage colour;
    // For GREY each byte is repeated into B, G and R. For MASK_FULL the height byte is used, so
    // heights 4 and 9 become grey colours.
    ASSERT_TRUE(greyToColour(colour, grey));
    EXPECT_EQ(colour.mask(), MASK_BGR);
    EXPECT_EQ(pixels(colour), (V { 1, 1, 1, 2, 2, 2, 3, 3, 3 }));

    ChannelImage full = makeImage(1, 2, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ASSERT_TRUE(greyToColour(colour, full));
    EXPECT_EQ(pixels(colour), (V { 4, 4, 4, 9, 9, 9 }));

    ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 4 });
    // BGRA has neither a grey nor a height byte, so it is refused and the target is kept.
    EXPECT_FALSE(greyToColour(colour, bgra));
    EXPECT_EQ(pixels(colour), (V { 4, 4, 4, 9, 9, 9 }));
}

TEST(PlaneOpsAddAlpha, AppendsAnOpaqueAlpha)
{
    ChannelImage bgr = makeImage(2, 2, MASK_BGR, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    ChannelImage out;
    // BGR gains an opaque alpha and becomes BGRA. BGRH becomes MASK_FULL with alpha 255.
    ASSERT_TRUE(addAlpha(out, bgr));
    EXPECT_EQ(out.mask(), MASK_BGRA);
    EXPECT_EQ(pixels(out), (V { 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255 }));

    ChannelImage bgrh = makeImage(1, 1, MASK_BGRH, { 1, 2, 3, 4 });
    ASSERT_TRUE(addAlpha(out, bgrh));
    EXPECT_EQ(out.mask(), MASK_FULL);
    EXPECT_EQ(pixels(out), (V { 1, 2, 3, 4, 255 }));

    // Layouts that already have alpha, or that lack the colour bytes, are refused. The target
    // keeps the last result.
    for (int mask : { MASK_BGRA, MASK_GREY, MASK_FULL }) {
        ChannelImage wrong = randomImage(1, 1, mask, 5);
        EXPECT_FALSE(addAlpha(out, wrong));
        EXPECT_EQ(pixels(out), (V { 1, 2, 3, 4, 255 }));
    }
}

TEST(PlaneOpsCopyByte, CopiesOneBytePosition)
{
    ChannelImage full = makeImage(2, 1, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ChannelImage selection = makeImage(2, 1, MASK_GREY, { 100, 200 });
    // Arguments are target view, target byte index, source view, source byte index. Byte 3 of each
    // five-byte pixel is the height.
    ASSERT_TRUE(copyByte(selection.mutableView(), 0, full.view(), 3));
    EXPECT_EQ(pixels(selection), (V { 4, 9 }));
    // Byte 0 of each pixel is copied into byte 4 of the same pixel in one image.
    ASSERT_TRUE(copyByte(full.mutableView(), 4, full.view(), 0)); // within one image
    EXPECT_EQ(pixels(full), (V { 1, 2, 3, 4, 1, 6, 7, 8, 9, 6 }));

    ChannelImage other = makeImage(1, 2, MASK_GREY, { 0, 0 });
    // Images must match in width and height, not just in pixel count. Each byte index must be
    // within its own image's bytes per pixel: grey has only index 0 and MASK_FULL indices 0..4,
    // and −1 is refused.
    EXPECT_FALSE(copyByte(selection.mutableView(), 0, other.view(), 0)); // same pixel count, other shape
    EXPECT_FALSE(copyByte(selection.mutableView(), 1, full.view(), 0));
    EXPECT_FALSE(copyByte(selection.mutableView(), 0, full.view(), 5));
    EXPECT_FALSE(copyByte(selection.mutableView(), -1, full.view(), 0));
    EXPECT_EQ(pixels(selection), (V { 4, 9 }));
}

TEST(PlaneOpsApplyMask, FadesColourToWhiteAndGreyToZero)
{
    ChannelImage mask = makeImage(2, 1, MASK_GREY, { 128, 0 });
    ChannelImage colour = makeImage(2, 1, MASK_BGR, { 100, 200, 255, 1, 2, 3 });
    // Colour is put over white with the mask byte: 100 at 128 gives 177, and mask 0 gives white.
    // Grey is put over black: 200 × 128 / 255 = 100, and mask 0 gives 0.
    ASSERT_TRUE(applyMask(colour.mutableView(), mask.view()));
    EXPECT_EQ(pixels(colour), (V { 177, 227, 255, 255, 255, 255 }));
    ChannelImage grey = makeImage(2, 1, MASK_GREY, { 200, 200 });
    ASSERT_TRUE(applyMask(grey.mutableView(), mask.view()));
    EXPECT_EQ(pixels(grey), (V { 100, 0 }));
    ASSERT_TRUE(applyMask(grey.mutableView(), (ChannelImage {}).view())); // no mask: nothing to do
    EXPECT_EQ(pixels(grey), (V { 100, 0 }));
    ChannelImage self = makeImage(2, 1, MASK_GREY, { 255, 128 });
    // The mask is the target itself, so each byte is scaled by its own value read before the
    // write: 128 × 128 / 255 = 64 and 255 stays 255.
    ASSERT_TRUE(applyMask(self.mutableView(), self.view()));
    EXPECT_EQ(pixels(self), (V { 255, 64 }));
}

TEST(PlaneOpsApplyMask, RefusesOtherLayoutsAndSizes)
{
    ChannelImage mask = makeImage(2, 1, MASK_GREY, { 0, 0 });
    ChannelImage tall = makeImage(1, 2, MASK_GREY, { 0, 0 });
    ChannelImage bgrMask = makeImage(2, 1, MASK_BGR, { 0, 0, 0, 0, 0, 0 });
    ChannelImage full = makeImage(2, 1, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ChannelImage grey = makeImage(2, 1, MASK_GREY, { 7, 8 });
    // MASK_FULL targets, masks of another size, and non-grey masks all fail without writing.
    EXPECT_FALSE(applyMask(full.mutableView(), mask.view()));
    EXPECT_FALSE(applyMask(grey.mutableView(), tall.view()));
    EXPECT_FALSE(applyMask(grey.mutableView(), bgrMask.view()));
    EXPECT_EQ(pixels(full), (V { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ(pixels(grey), (V { 7, 8 }));
}

// --- invert, mirror -------------------------------------------------------------------------------

TEST(PlaneOpsInvert, InvertsEveryChannelButNotThePadding)
{
    ChannelImage full = makeImage(1, 2, MASK_FULL, { 0, 1, 254, 255, 100, 5, 6, 7, 8, 9 });
    // Every byte becomes 255 − v, including height and alpha, while the padding keeps kPad.
    ASSERT_TRUE(invert(full.mutableView()));
    EXPECT_EQ(pixels(full), (V { 255, 254, 1, 0, 155, 250, 249, 248, 247, 246 }));
    EXPECT_TRUE(paddingIntact(full));
    EXPECT_FALSE(invert(ChannelImage {}.mutableView()));
}

TEST(PlaneOpsInvert, InvertRectOnlyOnGrey)
{
    ChannelImage grey = makeImage(3, 2, MASK_GREY, { 0, 1, 2, 3, 4, 5 });
    // Rect {1, 1, 5, 5} clips to the last two pixels of row 1: 4 becomes 251 and 5 becomes 250. A
    // rectangle wholly outside leaves the image alone and still succeeds.
    ASSERT_TRUE(invertRect(grey.mutableView(), Rect { 1, 1, 5, 5 }));
    EXPECT_EQ(pixels(grey), (V { 0, 1, 2, 3, 251, 250 }));
    ASSERT_TRUE(invertRect(grey.mutableView(), Rect { 3, 0, 5, 2 }));
    EXPECT_EQ(pixels(grey), (V { 0, 1, 2, 3, 251, 250 }));
    EXPECT_TRUE(paddingIntact(grey));
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    // invertRect accepts GREY only.
    EXPECT_FALSE(invertRect(bgr.mutableView(), Rect { 0, 0, 1, 1 }));
    EXPECT_EQ(pixels(bgr), (V { 1, 2, 3 }));
}

TEST(PlaneOpsMirror, MirrorsInsideTheRectangle)
{
    // In "h clipped", {3, 2, 9, 9} clips to {3, 2, 5, 3}, swapping 14 and 15. In "v part", rows 1
    // and 2 of columns 1..2 swap, so 7, 8 and 12, 13 trade places. A rectangle starting at x = 5
    // of a 5-wide image changes nothing.
    struct Case {
        const char* name;
        bool horizontal;
        std::optional<Rect> rect;
        V expected; // 5 x 3 grey, initially 1..15
    } cases[] = {
        { "h whole", true, std::nullopt, { 5, 4, 3, 2, 1, 10, 9, 8, 7, 6, 15, 14, 13, 12, 11 } },
        { "h even", true, Rect { 1, 0, 3, 1 }, { 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "h clipped", true, Rect { 3, 2, 9, 9 }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14 } },
        { "v whole", false, std::nullopt, { 11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5 } },
        { "v part", false, Rect { 1, 1, 3, 3 }, { 1, 2, 3, 4, 5, 6, 12, 13, 9, 10, 11, 7, 8, 14, 15 } },
        { "outside", false, Rect { 5, 0, 9, 3 }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage image
            = makeImage(5, 3, MASK_GREY, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        ASSERT_TRUE(c.horizontal ? mirrorHorizontal(image.mutableView(), c.rect)
                                 : mirrorVertical(image.mutableView(), c.rect));
        EXPECT_EQ(pixels(image), c.expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsMirror, SwapsWholePixelsAndRotatesWhenDoneBothWays)
{
    ChannelImage image
        = makeImage(3, 2, MASK_BGR, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19 });
    ASSERT_TRUE(mirrorHorizontal(image.mutableView()));
    // Whole three-byte pixels swap and their bytes stay in order. Mirroring both ways then gives a
    // half-turn rotation.
    EXPECT_EQ(pixels(image), (V { 7, 8, 9, 4, 5, 6, 1, 2, 3, 17, 18, 19, 14, 15, 16, 11, 12, 13 }));
    ASSERT_TRUE(mirrorVertical(image.mutableView()));
    EXPECT_EQ(pixels(image), (V { 17, 18, 19, 14, 15, 16, 11, 12, 13, 7, 8, 9, 4, 5, 6, 1, 2, 3 }));
    EXPECT_FALSE(mirrorHorizontal(ChannelImage {}.mutableView()));
    EXPECT_FALSE(mirrorVertical(ChannelImage {}.mutableView()));
}

// --- scroll, rotateWrap -----------------------------------------------------------------------

TEST(PlaneOpsScroll, MovesAndClearsTheUncoveredStrips)
{
    // Positive dx and dy move content right and down. The uncovered strips get the cleared value,
    // which is 0 for grey. A shift of at least the width or height clears everything, including
    // INT32_MIN, whose negation does not fit in an int.
    struct Case {
        int w, h, dx, dy;
        V expected;
    } cases[] = {
        { 10, 1, 3, 0, { 0, 0, 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 10, 1, -3, 0, { 4, 5, 6, 7, 8, 9, 10, 0, 0, 0 } },
        { 10, 1, 10, 0, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 10, 1, -11, 0, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 10, 1, 0, 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { 3, 3, 0, 1, { 0, 0, 0, 1, 2, 3, 4, 5, 6 } },
        { 3, 3, 0, -2, { 7, 8, 9, 0, 0, 0, 0, 0, 0 } },
        { 3, 3, 1, 1, { 0, 0, 0, 0, 1, 2, 0, 4, 5 } },
        { 3, 3, -1, -1, { 5, 6, 0, 8, 9, 0, 0, 0, 0 } },
        { 3, 3, 1, -3, { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 3, 3, INT32_MIN, 0, { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.dx << "," << c.dy);
        ChannelImage image;
        ASSERT_TRUE(image.allocate(c.w, c.h, MASK_GREY));
        std::memset(image.mutableBits(), kPad, size_t(image.byteCount()));
        // Pixel i gets value i + 1, row by row.
        for (int i = 0; i < c.w * c.h; ++i)
            image.mutableBits()[(i / c.w) * image.stride() + i % c.w] = uint8_t(i + 1);
        ASSERT_TRUE(scroll(image.mutableView(), c.dx, c.dy));
        EXPECT_EQ(pixels(image), c.expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsScroll, ClearsColourToTransparentWhite)
{
    ChannelImage image = makeImage(2, 1, MASK_BGRA, { 1, 2, 3, 4, 5, 6, 7, 8 });
    ASSERT_TRUE(scroll(image.mutableView(), -1, 0));
    // The uncovered strip is cleared as clear does for BGRA: white with alpha 0.
    EXPECT_EQ(pixels(image), (V { 5, 6, 7, 8, 255, 255, 255, 0 }));
    EXPECT_FALSE(scroll(ChannelImage {}.mutableView(), 1, 0));
}

// Unlike scroll, a positive dx here brings the pixel from x + dx to x, so {1, 2, 3} becomes {2, 3,
// 1}. A shift of 2 on width 3 equals −1. For 3 × 2 by (1, 1), the new row 0 is old row 1 shifted:
// 5, 6, 4.
TEST(PlaneOpsRotateWrap, ShiftsCyclically)
{
    struct Case {
        int w, h, dx, dy;
        V expected; // pixel numbers
    } cases[] = {
        { 3, 1, 1, 0, { 2, 3, 1 } },
        { 3, 1, -1, 0, { 3, 1, 2 } },
        { 3, 1, 2, 0, { 3, 1, 2 } },
        { 4, 1, 3, 0, { 4, 1, 2, 3 } },
        { 1, 3, 0, 1, { 2, 3, 1 } },
        { 1, 3, 0, -1, { 3, 1, 2 } },
        { 3, 2, 1, 1, { 5, 6, 4, 2, 3, 1 } },
        { 3, 2, 0, 0, { 1, 2, 3, 4, 5, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.dx << "," << c.dy);
        // Five-byte pixels with padding: pixel n holds n, n, n, n, n.
        ChannelImage image;
        ASSERT_TRUE(image.allocate(c.w, c.h, MASK_FULL));
        std::memset(image.mutableBits(), kPad, size_t(image.byteCount()));
        for (int i = 0; i < c.w * c.h; ++i)
            std::memset(image.mutableBits() + (i / c.w) * image.stride() + (i % c.w) * 5, i + 1, 5);
        ASSERT_TRUE(rotateWrap(image.mutableView(), c.dx, c.dy));
        V expected;
        for (int n : c.expected)
            expected.insert(expected.end(), 5, n);
        EXPECT_EQ(pixels(image), expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsRotateWrap, WholeSizeClearsAndFailuresLeaveTheImage)
{
    ChannelImage image = makeImage(3, 1, MASK_GREY, { 1, 2, 3 });
    // A shift of the whole width clears the image rather than leaving it as it was.
    ASSERT_TRUE(rotateWrap(image.mutableView(), 3, 0));
    EXPECT_EQ(pixels(image), (V { 0, 0, 0 }));
    EXPECT_FALSE(rotateWrap(ChannelImage {}.mutableView(), 1, 0));

    platform::ScopedRecordingServices services;
    image = makeImage(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 });
    // With every allocation refused, rotateWrap fails and the image keeps its bytes.
    HeapRefusal previous = setHeapRefusal([](uint64_t) { return true; });
    EXPECT_FALSE(rotateWrap(image.mutableView(), 1, 1));
    setHeapRefusal(previous);
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5, 6 }));
}

// --- history differences ------------------------------------------------------------------------

TEST(PlaneOpsDifference, StoresTheRectangleWithoutPaddingAndWraps)
{
    ChannelImage after = makeImage(3, 1, MASK_GREYA, { 250, 5, 0, 1, 9, 9 });
    ChannelImage before = makeImage(3, 1, MASK_GREYA, { 10, 20, 1, 0, 9, 9 });
    MemoryBlock block;
    // Rect {0, 0, 2, 5} clips to the first two GREYA pixels, 4 bytes with no padding. Each byte is
    // after − before modulo 256: 250 − 10 = 240, 5 − 20 wraps to 241, 0 − 1 wraps to 255, 1 − 0 =
    // 1.
    ASSERT_TRUE(difference(block, after.view(), before.view(), Rect { 0, 0, 2, 5 }));
    ASSERT_EQ(block.size(), 4u);
    EXPECT_EQ(V(block.bits(), block.bits() + 4), (V { 240, 241, 255, 1 }));

    // image shares before's storage, so the in-place applyDifference below must not change before.
    ChannelImage image = before;
    // false adds the block (before → after) and true subtracts it (after → before), each modulo
    // 256.
    ASSERT_TRUE(applyDifference(image.mutableView(), false, block, Rect { 0, 0, 2, 5 }));
    EXPECT_EQ(pixels(image), pixels(after));
    ASSERT_TRUE(applyDifference(image.mutableView(), true, block, Rect { 0, 0, 2, 5 }));
    EXPECT_EQ(pixels(image), pixels(before));
    EXPECT_EQ(pixels(before), (V { 10, 20, 1, 0, 9, 9 })); // the shared original kept its bytes
}

TEST(PlaneOpsDifference, RoundTripsRandomContentOnEveryCommonMask)
{
    // The rectangles cover an inner one, one partly outside, the whole image and a single corner
    // pixel.
    const Rect rects[] = { { 1, 1, 6, 4 }, { -2, 3, 4, 10 }, { 0, 0, 7, 5 }, { 6, 4, 7, 5 } };
    for (int mask : { MASK_BGR, MASK_GREY, MASK_BGRH, MASK_BGRA, MASK_GREYA, MASK_FULL }) {
        for (const Rect& rect : rects) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " rect " << rect.left << "," << rect.top
                                            << "," << rect.right << "," << rect.bottom);
            const ChannelImage before = randomImage(7, 5, mask, 11u + uint32_t(mask));
            ChannelImage after = before;
            // Change the rectangle with other random bytes, so many bytes wrap past 0 or 255.
            const ChannelImage noise = randomImage(7, 5, mask, 99u + uint32_t(mask));
            // The source rectangle's corner lands on its own position, so only the pixels inside
            // rect change.
            ASSERT_TRUE(blit(after.mutableView(), noise.view(), rect.left, rect.top, rect));
            MemoryBlock block;
            ASSERT_TRUE(difference(block, after.view(), before.view(), rect));
            const Rect clippedRect = before.bounds().intersected(rect);
            // The block holds exactly the clipped rectangle's bytes, with no padding.
            EXPECT_EQ(
                block.size(), uint32_t(clippedRect.width() * clippedRect.height() * before.bytesPerPixel()));

            ChannelImage undone = after;
            ASSERT_TRUE(applyDifference(undone.mutableView(), true, block, rect));
            // Whole buffers, padding included, must match after the round trip.
            EXPECT_EQ(allBytes(undone), allBytes(before));
            ChannelImage redone = undone;
            ASSERT_TRUE(applyDifference(redone.mutableView(), false, block, rect));
            EXPECT_EQ(allBytes(redone), allBytes(after));
            EXPECT_EQ(allBytes(undone), allBytes(before));
        }
    }
}

TEST(PlaneOpsDifference, EmptyRectangleGivesAnEmptyBlock)
{
    ChannelImage a = makeImage(2, 1, MASK_GREY, { 1, 2 });
    MemoryBlock block;
    ASSERT_TRUE(block.allocate(3));
    // An empty clipped rectangle still succeeds, and the block's earlier 3 bytes are dropped.
    EXPECT_TRUE(difference(block, a.view(), a.view(), Rect { 5, 5, 9, 9 }));
    EXPECT_TRUE(block.isEmpty());
}

TEST(PlaneOpsDifference, RefusesMismatchedImagesAndKeepsTheBlock)
{
    ChannelImage a = makeImage(2, 1, MASK_GREY, { 1, 2 });
    ChannelImage tall = makeImage(1, 2, MASK_GREY, { 1, 2 });
    ChannelImage greya = makeImage(2, 1, MASK_GREYA, { 1, 2, 3, 4 });
    ChannelImage empty;
    // A different size, layout or an empty image fails, and the block keeps its 3 bytes.
    for (const ChannelImage* other : { &tall, &greya, &empty }) {
        MemoryBlock block;
        ASSERT_TRUE(block.allocate(3));
        EXPECT_FALSE(difference(block, a.view(), other->view()));
        EXPECT_EQ(block.size(), 3u);
    }
    MemoryBlock block;
    EXPECT_FALSE(difference(block, empty.view(), empty.view()));
}

TEST(PlaneOpsApplyDifference, RefusesShortOrEmptyBlocksBeforeWriting)
{
    ChannelImage image = makeImage(3, 2, MASK_GREYA, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    MemoryBlock shortBlock;
    ASSERT_TRUE(shortBlock.allocate(7)); // the clipped 2 x 2 rectangle needs 8 bytes
    std::memset(shortBlock.mutableBits(), 1, 7);
    // Rect {1, 0, 9, 9} clips to 2 × 2 GREYA pixels, 8 bytes, so a 7-byte block fails before any
    // byte is written.
    EXPECT_FALSE(applyDifference(image.mutableView(), false, shortBlock, Rect { 1, 0, 9, 9 }));
    EXPECT_FALSE(applyDifference(image.mutableView(), false, MemoryBlock {}, Rect { 0, 0, 1, 1 }));
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    // A long enough block is used for the clipped rectangle only.
    EXPECT_TRUE(applyDifference(image.mutableView(), false, shortBlock, Rect { 2, 1, 9, 9 }));
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13 }));
    EXPECT_FALSE(applyDifference(ChannelImage {}.mutableView(), false, shortBlock, Rect { 0, 0, 1, 1 }));
}

TEST(PlaneOpsApplyDifference, BlockThatIsTheImagesOwnStorage)
{
    ChannelImage image = makeImage(4, 1, MASK_GREY, { 1, 2, 3, 4 });
    // Adds bytes 0..2 of the old storage to pixels 1..3, reading none of the new values.
    ASSERT_TRUE(applyDifference(image.mutableView(), false, image.storage(), Rect { 1, 0, 4, 1 }));
    EXPECT_EQ(pixels(image), (V { 1, 3, 5, 7 }));
}

TEST(PlaneOpsDifference, SeveralRectanglesInOneBlockFollowEachOtherAndRoundTrip)
{
    // Rectangle lists as a stroke records them, with parts clipped by the image and one outside.
    const std::vector<std::vector<Rect>> lists { { { 1, 0, 4, 2 }, { 0, 2, 7, 3 }, { 5, 3, 7, 5 } },
        { { -3, -1, 2, 2 }, { 6, 4, 10, 9 } }, { { 20, 20, 25, 25 }, { 2, 2, 3, 3 } }, {} };
    // Lists include rectangles clipped by the image, one entirely outside and an empty list.
    for (int mask : { MASK_GREY, MASK_FULL }) {
        for (const std::vector<Rect>& rects : lists) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << ", " << rects.size() << " rectangles");
            const ChannelImage before = randomImage(7, 5, mask, 5u + uint32_t(mask));
            ChannelImage after = before;
            const ChannelImage noise = randomImage(7, 5, mask, 77u + uint32_t(mask));
            for (const Rect& rect : rects)
                ASSERT_TRUE(blit(after.mutableView(), noise.view(), rect.left, rect.top, rect));
            // The block is the single-rectangle blocks one after another.
            V expected;
            for (const Rect& rect : rects) {
                MemoryBlock one;
                ASSERT_TRUE(difference(one, after.view(), before.view(), rect));
                expected.insert(expected.end(), one.bits(), one.bits() + one.size());
            }
            MemoryBlock block;
            // With several rectangles, the block holds each rectangle's bytes in list order.
            // Rectangles outside the image add nothing.
            ASSERT_TRUE(difference(block, after.view(), before.view(), std::span<const Rect>(rects)));
            EXPECT_EQ(V(block.bits(), block.bits() + block.size()), expected);

            // Taken while catching up: the same block, and the other plane equals this one.
            ChannelImage behind = before;
            MemoryBlock caughtUp;
            // differenceAndCopy also copies after into behind over the rectangles. Since before
            // and after differ only there, behind ends with every byte equal to after.
            ASSERT_TRUE(differenceAndCopy(
                caughtUp, after.view(), behind.mutableView(), std::span<const Rect>(rects)));
            EXPECT_EQ(V(caughtUp.bits(), caughtUp.bits() + caughtUp.size()), expected);
            EXPECT_EQ(allBytes(behind), allBytes(after));
            // Rebuilding from the same seed shows that before, which behind shared storage with,
            // kept its bytes.
            EXPECT_EQ(allBytes(before), allBytes(randomImage(7, 5, mask, 5u + uint32_t(mask))))
                << "the copy it was shared with keeps its bytes";

            // An empty list gives an empty block, and applyDifference refuses empty blocks, so the
            // round trip is skipped.
            if (expected.empty())
                continue;
            ChannelImage undone = after;
            ASSERT_TRUE(applyDifference(undone.mutableView(), true, block, std::span<const Rect>(rects)));
            EXPECT_EQ(allBytes(undone), allBytes(before));
            ASSERT_TRUE(applyDifference(undone.mutableView(), false, block, std::span<const Rect>(rects)));
            EXPECT_EQ(allBytes(undone), allBytes(after));
        }
    }
}

TEST(PlaneOpsDifference, SeveralRectanglesRefuseShortBlocksAndMismatchesBeforeWriting)
{
    ChannelImage image = makeImage(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 });
    // Each rectangle needs 2 bytes, so the list needs 4.
    const std::vector<Rect> rects { { 0, 0, 2, 1 }, { 1, 1, 3, 2 } }; // 4 bytes
    MemoryBlock shortBlock;
    ASSERT_TRUE(shortBlock.allocate(3));
    std::memset(shortBlock.mutableBits(), 1, 3);
    // A 3-byte block fails as a whole. Even the first rectangle, which would fit, is not written.
    EXPECT_FALSE(applyDifference(image.mutableView(), false, shortBlock, std::span<const Rect>(rects)));
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5, 6 }));

    ChannelImage greya = makeImage(3, 2, MASK_GREYA, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    ChannelImage other = makeImage(3, 2, MASK_GREY, { 9, 9, 9, 9, 9, 9 });
    MemoryBlock block;
    // A layout mismatch fails, and so does using one image as both sides. other keeps its bytes.
    EXPECT_FALSE(differenceAndCopy(block, greya.view(), other.mutableView(), std::span<const Rect>(rects)));
    EXPECT_FALSE(differenceAndCopy(block, image.view(), image.mutableView(), std::span<const Rect>(rects)))
        << "a plane cannot catch up with itself";
    EXPECT_EQ(pixels(other), (V { 9, 9, 9, 9, 9, 9 }));
}

// --- colour utilities ---------------------------------------------------------------------------

TEST(PlaneOpsBleedColour, TransparentPixelsTakeTheFirstOpaqueNeighbour)
{
    // For MASK_FULL only: each pixel with alpha 0 takes the B, G and R of the first neighbour with
    // nonzero alpha, checking up, then left, then down, then right. Its height and alpha stay as
    // they were. Alpha 2 already counts as a source. In "bled pixels are no sources", the third
    // pixel stays because its only neighbour had alpha 0 before the pass.
    struct Case {
        const char* name;
        int w, h;
        V before, after;
    } cases[] = {
        { "left and right", 3, 1, { 0, 0, 0, 1, 0, 10, 20, 30, 2, 9, 5, 5, 5, 3, 0 },
            { 10, 20, 30, 1, 0, 10, 20, 30, 2, 9, 10, 20, 30, 3, 0 } },
        { "up before left", 2, 2, { 1, 1, 1, 0, 5, 2, 2, 2, 0, 7, 3, 3, 3, 0, 7, 4, 4, 4, 0, 0 },
            { 1, 1, 1, 0, 5, 2, 2, 2, 0, 7, 3, 3, 3, 0, 7, 2, 2, 2, 0, 0 } },
        { "left before down", 2, 2, { 1, 1, 1, 0, 5, 2, 2, 2, 0, 0, 3, 3, 3, 0, 7, 4, 4, 4, 0, 7 },
            { 1, 1, 1, 0, 5, 1, 1, 1, 0, 0, 3, 3, 3, 0, 7, 4, 4, 4, 0, 7 } },
        { "down before right", 2, 2, { 0, 0, 0, 0, 0, 2, 2, 2, 0, 7, 3, 3, 3, 0, 7, 4, 4, 4, 0, 7 },
            { 3, 3, 3, 0, 0, 2, 2, 2, 0, 7, 3, 3, 3, 0, 7, 4, 4, 4, 0, 7 } },
        { "bled pixels are no sources", 3, 1, { 10, 20, 30, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
            { 10, 20, 30, 0, 255, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0 } },
        { "all transparent", 2, 1, { 1, 2, 3, 4, 0, 5, 6, 7, 8, 0 }, { 1, 2, 3, 4, 0, 5, 6, 7, 8, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage image;
        ASSERT_TRUE(image.allocate(c.w, c.h, MASK_FULL));
        std::memset(image.mutableBits(), kPad, size_t(image.byteCount()));
        for (int i = 0; i < int(c.before.size()); ++i)
            image.mutableBits()[(i / (5 * c.w)) * image.stride() + i % (5 * c.w)] = uint8_t(c.before[i]);
        ASSERT_TRUE(bleedColour(image.mutableView()));
        EXPECT_EQ(pixels(image), c.after);
    }
    ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 0 });
    // BGRA has no height byte and is refused.
    EXPECT_FALSE(bleedColour(bgra.mutableView()));
}

TEST(PlaneOpsClearColour, MakesThatColourTransparent)
{
    ChannelImage bgra = makeImage(3, 1, MASK_BGRA, { 1, 2, 3, 200, 3, 2, 1, 200, 1, 2, 3, 9 });
    // 0x010203 splits into B 1, G 2, R 3. Only exact matches get alpha 0. The pixel 3, 2, 1 keeps
    // alpha 200.
    ASSERT_TRUE(clearColour(bgra.mutableView(), 0x010203));
    EXPECT_EQ(pixels(bgra), (V { 1, 2, 3, 0, 3, 2, 1, 200, 1, 2, 3, 0 }));
    ChannelImage full = makeImage(1, 1, MASK_FULL, { 255, 0, 0, 40, 255 });
    // 0xFF0000 is B 255. The height 40 is kept and only the alpha becomes 0.
    ASSERT_TRUE(clearColour(full.mutableView(), 0xFF0000));
    EXPECT_EQ(pixels(full), (V { 255, 0, 0, 40, 0 }));
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    EXPECT_FALSE(clearColour(bgr.mutableView(), 0x010203));
}

TEST(PlaneOpsUnblend, ReversesABlendTowardTheBackground)
{
    // Every case fits c = bg + (p − bg) × 255 / a, truncated toward zero and then clamped to
    // 0..255. Alpha is kept, and alpha 0 leaves the pixel as it is. For 191 on white at 128, −64 ×
    // 255 / 128 = −127, giving 128. For 200 on black at 100, the result 510 clamps to 255, and 50
    // gives 127.
    struct Case {
        const char* name;
        uint32_t background;
        V pixel, expected; // B, G, R, A
    } cases[] = {
        { "alpha 0 stays", 0xFFFFFF, { 10, 20, 30, 0 }, { 10, 20, 30, 0 } },
        { "alpha 255 keeps colour", 0x000000, { 10, 20, 30, 255 }, { 10, 20, 30, 255 } },
        { "white stays white", 0xFFFFFF, { 255, 255, 255, 128 }, { 255, 255, 255, 128 } },
        { "truncates toward zero", 0xFFFFFF, { 191, 191, 191, 128 }, { 128, 128, 128, 128 } }, // 255 - 127
        { "clamps high", 0x000000, { 200, 50, 0, 100 }, { 255, 127, 0, 100 } },
        { "clamps low", 0xFFFFFF, { 0, 0, 0, 100 }, { 0, 0, 0, 100 } },
        { "per component", 0x0000FF, { 64, 64, 191, 128 }, { 127, 127, 128, 128 } }, // bg is pure red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage image = makeImage(1, 1, MASK_BGRA, { c.pixel[0], c.pixel[1], c.pixel[2], c.pixel[3] });
        ASSERT_TRUE(unblend(image.mutableView(), c.background));
        EXPECT_EQ(pixels(image), c.expected);
    }
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    EXPECT_FALSE(unblend(bgr.mutableView(), 0));
}

TEST(PlaneOpsTintTexture, TintsWhitesAndPaintsTransparentParts)
{
    // Source pixels (B, G, R, H, A): a coloured opaque pixel and a half transparent one.
    const ChannelImage source = makeImage(2, 1, MASK_FULL, { 200, 100, 50, 9, 255, 200, 100, 50, 9, 128 });
    // Colour bytes come out through splitColour, so 0x00FF8000 is B 255, G 128, R 0.
    const uint32_t colourA = 0x00FF8000; // B 255, G 128, R 0
    const uint32_t colourB = 0x000000FF; // R 255
    struct Case {
        int kind;
        V expected;
    } cases[] = {
        { 1, { 200, 75, 0, 7, 1, 200, 75, 0, 7, 1 } }, // m = 50: v + 50 * a / 255 - 50
        // (v * u + c * (255 - u)) / 255 with c = colourA
        { 2, { 200, 100, 50, 7, 255, 227, 113, 25, 7, 255 } },
        // tinted, then painted with colourB
        { 3, { 200, 75, 0, 7, 255, 100, 37, 127, 7, 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ChannelImage image = makeImage(2, 1, MASK_FULL, { 0, 0, 0, 7, 1, 0, 0, 0, 7, 1 });
        ASSERT_TRUE(tintTexture(image.mutableView(), source.view(), c.kind, colourA, colourB));
        EXPECT_EQ(pixels(image), c.expected);
    }
}

TEST(PlaneOpsTintTexture, KindZeroDoesNothingAndMismatchesFail)
{
    ChannelImage image = makeImage(1, 1, MASK_FULL, { 1, 2, 3, 4, 5 });
    // Kind 0 succeeds without touching anything, even with an empty source.
    EXPECT_TRUE(tintTexture(image.mutableView(), (ChannelImage {}).view(), 0, 0, 0));
    ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 4 });
    ChannelImage wide = randomImage(2, 1, MASK_FULL, 4);
    // A source of another layout or size, or an empty one, fails and leaves the target's bytes
    // alone. An empty target also fails.
    EXPECT_FALSE(tintTexture(image.mutableView(), bgra.view(), 1, 0, 0));
    EXPECT_FALSE(tintTexture(image.mutableView(), wide.view(), 1, 0, 0));
    EXPECT_FALSE(tintTexture(image.mutableView(), (ChannelImage {}).view(), 1, 0, 0));
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5 }));
    ChannelImage empty;
    EXPECT_FALSE(tintTexture(empty.mutableView(), image.view(), 1, 0, 0));
}

TEST(PlaneOpsRaiseHeights, AddsTheBaseAndRescalesWhenItWouldOverflow)
{
    const ChannelImage source = makeImage(3, 1, MASK_BGRH, { 1, 1, 1, 0, 2, 2, 2, 100, 3, 3, 3, 200 });
    // Heights come from the source and colour from the target. When base + the largest source
    // height (200) fits in 255, the heights are summed. Otherwise each becomes base + (255 − base)
    // × h / 200: base 100 gives 100 + 155 × 100 / 200 = 177. Base 255 gives 255 everywhere.
    struct Case {
        int base;
        V heights;
    } cases[] = {
        { 50, { 50, 150, 250 } }, // 50 + 200 fits: plain sum
        { 55, { 55, 155, 255 } }, // exactly 255 still fits
        { 100, { 100, 177, 255 } }, // 100 + 155 * h / 200
        { 0, { 0, 100, 200 } },
        { 255, { 255, 255, 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        ChannelImage image = makeImage(3, 1, MASK_BGRH, { 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7 });
        ASSERT_TRUE(raiseHeights(image.mutableView(), source.view(), c.base));
        EXPECT_EQ(pixels(image), (V { 9, 9, 9, c.heights[0], 8, 8, 8, c.heights[1], 7, 7, 7, c.heights[2] }));
    }
    ChannelImage image = makeImage(3, 1, MASK_BGRH, { 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7 });
    // Bases outside 0..255 and layouts without a height byte fail, and the target is kept.
    EXPECT_FALSE(raiseHeights(image.mutableView(), source.view(), -1));
    EXPECT_FALSE(raiseHeights(image.mutableView(), source.view(), 256));
    ChannelImage bgr = makeImage(3, 1, MASK_BGR, { 1, 1, 1, 2, 2, 2, 3, 3, 3 });
    EXPECT_FALSE(raiseHeights(bgr.mutableView(), bgr.view(), 10));
    EXPECT_EQ(pixels(image), (V { 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7 }));
}

// --- tile, scaleToFit, compositeOnBackground --------------------------------------------------

TEST(PlaneOpsTile, RepeatsTheSource)
{
    const ChannelImage row = makeImage(3, 1, MASK_GREY, { 1, 2, 3 });
    // Without an origin, the tile is centred: qx = (w − source width) / 2, truncated toward zero,
    // and output x shows source (x − qx) mod width. For w = 1, qx = −1, so x = 0 shows source 1,
    // which holds 2. A given origin is the source position shown at output 0, reduced to a
    // non-negative remainder.
    struct Case {
        const char* name;
        int w;
        std::optional<Point> origin;
        V expected;
    } cases[] = {
        { "same width centred", 3, std::nullopt, { 1, 2, 3 } },
        { "one wide centred", 1, std::nullopt, { 2 } },
        { "two wide centred", 2, std::nullopt, { 1, 2 } }, // qx = (2 - 3) / 2 = 0
        { "seven wide centred", 7, std::nullopt, { 2, 3, 1, 2, 3, 1, 2 } },
        { "origin", 4, Point { 1, 0 }, { 2, 3, 1, 2 } },
        { "negative origin", 4, Point { -1, 0 }, { 3, 1, 2, 3 } },
        { "far origin", 2, Point { INT32_MIN, 0 }, { 2, 3 } }, // -2147483648 mod 3 = 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage out;
        ASSERT_TRUE(tile(out, row, c.w, 1, c.origin));
        EXPECT_EQ(pixels(out), c.expected);
    }
}

TEST(PlaneOpsTile, TwoDimensionsAndWholePixels)
{
    const ChannelImage source = makeImage(2, 2, MASK_GREYA, { 1, 2, 3, 4, 5, 6, 7, 8 });
    ChannelImage out;
    // Origin (1, 1) puts source pixel (1, 1), bytes 7 and 8, at the output corner. The two-byte
    // pixels repeat whole.
    ASSERT_TRUE(tile(out, source, 3, 3, Point { 1, 1 }));
    EXPECT_EQ(out.mask(), MASK_GREYA);
    EXPECT_EQ(pixels(out), (V { 7, 8, 5, 6, 7, 8, 3, 4, 1, 2, 3, 4, 7, 8, 5, 6, 7, 8 }));

    // Centred vertically too: qy = (1 - 3) / 2 = -1 and (7 - 3) / 2 = 2.
    const ChannelImage column = makeImage(1, 3, MASK_GREY, { 1, 2, 3 });
    ASSERT_TRUE(tile(out, column, 1, 1));
    EXPECT_EQ(pixels(out), (V { 2 }));
    ASSERT_TRUE(tile(out, column, 1, 7));
    EXPECT_EQ(pixels(out), (V { 2, 3, 1, 2, 3, 1, 2 }));
}

TEST(PlaneOpsTile, FailsOnEmptySourceAndBadSizes)
{
    ChannelImage out = makeImage(1, 1, MASK_GREY, { 5 });
    const ChannelImage row = makeImage(3, 1, MASK_GREY, { 1, 2, 3 });
    // An empty source or a non-positive size fails, and out keeps its pixel.
    EXPECT_FALSE(tile(out, ChannelImage {}, 3, 3));
    EXPECT_FALSE(tile(out, row, 0, 3));
    EXPECT_FALSE(tile(out, row, 3, -1));
    EXPECT_EQ(pixels(out), (V { 5 }));
    // The source is the output itself. Its single pixel must be read before out is replaced.
    ASSERT_TRUE(tile(out, out, 3, 1));
    EXPECT_EQ(pixels(out), (V { 5, 5, 5 }));
}

TEST(PlaneOpsScaleToFit, ReducesNearestNeighbour)
{
    // 400 x 100 with pixel (x, y) = (x + 3 y) mod 256: the result samples every fourth pixel.
    ChannelImage wide;
    ASSERT_TRUE(wide.allocate(400, 100, MASK_GREY));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            wide.mutableBits()[y * wide.stride() + x] = uint8_t(x + 3 * y);
    ChannelImage preview;
    double scale = 0;
    // Keeping the ratio, the width limits: scale 100 / 400 = 0.25, so the height is 25. Output (x,
    // y) samples source (4x, 4y), whose value is 4x + 12y truncated to a byte.
    ASSERT_TRUE(scaleToFit(preview, wide, 100, 100, true, &scale));
    EXPECT_EQ(preview.size(), (Point { 100, 25 }));
    EXPECT_EQ(scale, 0.25);
    for (int y : { 0, 1, 24 })
        for (int x : { 0, 1, 57, 99 })
            EXPECT_EQ(preview.pixel(x, y)[0], uint8_t(4 * x + 12 * y)) << x << "," << y;
}

TEST(PlaneOpsScaleToFit, SizesAndSteps)
{
    const ChannelImage source
        = makeImage(3, 2, MASK_BGR, { 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6 });
    struct Case {
        // Without ratio each axis is sized on its own and may enlarge. The reported scale in every
        // case equals output width over source width: 6 / 3 = 2 for the stretch, and 1 / 3 for
        // "ratio by height" even though that height ratio is 1 / 2.
        const char* name;
        int maxW, maxH;
        bool keepRatio;
        Point size;
        double scale;
        V expected;
    } cases[] = {
        { "free two by two", 2, 2, false, { 2, 2 }, 2.0 / 3, { 1, 1, 1, 2, 2, 2, 4, 4, 4, 5, 5, 5 } },
        { "free one by one", 1, 1, false, { 1, 1 }, 1.0 / 3, { 1, 1, 1 } },
        { "free stretch one side", 6, 1, false, { 6, 1 }, 2.0,
            { 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3 } },
        { "ratio by width", 2, 10, true, { 2, 1 }, 2.0 / 3, { 1, 1, 1, 2, 2, 2 } }, // 2 * 2 / 3 = 1
        { "ratio by height", 10, 1, true, { 1, 1 }, 1.0 / 3, { 1, 1, 1 } }, // 1 * 3 / 2 = 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage out;
        double scale = 0;
        ASSERT_TRUE(scaleToFit(out, source, c.maxW, c.maxH, c.keepRatio, &scale));
        EXPECT_EQ(out.size(), c.size);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        EXPECT_EQ(pixels(out), c.expected);
    }
}

TEST(PlaneOpsScaleToFit, SharesWhenNoReductionIsNeeded)
{
    ChannelImage square = randomImage(50, 50, MASK_FULL, 8);
    ChannelImage out;
    double scale = 0;
    // Keeping the ratio, a source that already fits is shared with scale 1 rather than enlarged.
    ASSERT_TRUE(scaleToFit(out, square, 100, 100, true, &scale));
    EXPECT_TRUE(out.storage().sharesWith(square.storage()));
    EXPECT_EQ(scale, 1.0);
}

TEST(PlaneOpsScaleToFit, GuardsAgainstZeroSizes)
{
    ChannelImage out = makeImage(1, 1, MASK_GREY, { 5 });
    const ChannelImage line = randomImage(400, 1, MASK_GREY, 9);
    // An empty source or a non-positive limit fails, and out keeps its pixel.
    EXPECT_FALSE(scaleToFit(out, ChannelImage {}, 10, 10, true));
    EXPECT_FALSE(scaleToFit(out, line, 0, 10, true));
    EXPECT_FALSE(scaleToFit(out, line, 10, -1, false));
    EXPECT_EQ(pixels(out), (V { 5 }));
    // 100 * 1 / 400 rounds to 0 rows: the preview keeps one.
    double scale = 0;
    ASSERT_TRUE(scaleToFit(out, line, 100, 100, true, &scale));
    EXPECT_EQ(out.size(), (Point { 100, 1 }));
    EXPECT_EQ(scale, 0.25);
    // At scale 0.25, output x = 3 samples source x = 12.
    EXPECT_EQ(out.pixel(3, 0)[0], line.pixel(12, 0)[0]);
    const ChannelImage column = randomImage(1, 400, MASK_GREY, 10);
    ASSERT_TRUE(scaleToFit(out, column, 100, 100, true, &scale));
    EXPECT_EQ(out.size(), (Point { 1, 100 }));
    EXPECT_EQ(out.pixel(0, 3)[0], column.pixel(0, 12)[0]);
}

TEST(PlaneOpsCompositeOnBackground, CheckerboardAndColour)
{
    ChannelImage transparent;
    ASSERT_TRUE(transparent.allocate(9, 9, MASK_BGRA));
    std::memset(transparent.mutableBits(), 0, size_t(transparent.byteCount()));
    ChannelImage out;
    // Background −1 gives a checkerboard of 8 × 8 squares alternating 180 and 150, with 180 in the
    // top-left square. The result is MASK_BGR.
    ASSERT_TRUE(compositeOnBackground(out, transparent, -1));
    EXPECT_EQ(out.mask(), MASK_BGR);
    const struct {
        int x, y, grey;
    } checks[] = { { 0, 0, 180 }, { 7, 7, 180 }, { 8, 0, 150 }, { 0, 8, 150 }, { 8, 8, 180 }, { 8, 7, 150 } };
    for (const auto& c : checks) {
        const uint8_t* p = out.pixel(c.x, c.y);
        EXPECT_EQ((V { p[0], p[1], p[2] }), (V { c.grey, c.grey, c.grey })) << c.x << "," << c.y;
    }

    ChannelImage source = makeImage(2, 1, MASK_BGRA, { 0, 100, 200, 128, 1, 2, 3, 255 });
    // 0x00FF0000 is B 255. The half-transparent pixel gives B (255 × 127) / 255 = 127, G 100 × 128
    // / 255 = 50 and R 200 × 128 / 255 = 100. Alpha 255 keeps the colour.
    ASSERT_TRUE(compositeOnBackground(out, source, 0x00FF0000)); // blue background
    EXPECT_EQ(pixels(out), (V { 127, 50, 100, 1, 2, 3 }));

    ChannelImage full = randomImage(1, 1, MASK_FULL, 2);
    // MASK_FULL is refused, and out keeps its previous result.
    EXPECT_FALSE(compositeOnBackground(out, full, 0));
    EXPECT_EQ(pixels(out), (V { 127, 50, 100, 1, 2, 3 }));
}

TEST(PlaneOpsQueries, PixelColourAndCentreIn)
{
    ChannelImage bgr = makeImage(2, 1, MASK_BGR, { 1, 2, 3, 255, 0, 128 });
    // The result is 0x00BBGGRR from the B, G and R bytes. Coordinates outside the image and
    // non-colour layouts give −1.
    EXPECT_EQ(pixelColour(bgr.view(), 0, 0), 0x010203);
    EXPECT_EQ(pixelColour(bgr.view(), 1, 0), 0xFF0080);
    EXPECT_EQ(pixelColour(bgr.view(), 2, 0), -1);
    EXPECT_EQ(pixelColour(bgr.view(), 0, -1), -1);
    ChannelImage grey = makeImage(1, 1, MASK_GREY, { 7 });
    EXPECT_EQ(pixelColour(grey.view(), 0, 0), -1);

    ChannelImage image = randomImage(10, 5, MASK_GREY, 1);
    // The centre is (left + right) / 2 minus half the image size, both truncated toward zero. Top
    // = 25 − 5 / 2 = 23, not (50 − 5) / 2 = 22.
    EXPECT_EQ(centreIn(image.view(), Rect { 0, 0, 100, 50 }), (Rect { 45, 23, 55, 28 }));
    EXPECT_EQ(centreIn(image.view(), Rect { -10, 0, -1, 4 }), (Rect { -10, 0, 0, 5 })); // -11 / 2 = -5
    // An empty image gives an empty rectangle.
    EXPECT_TRUE(centreIn(ChannelImage {}.view(), Rect { 0, 0, 10, 10 }).isEmpty());
}

// --- sharing, aliasing, busy text ----------------------------------------------------------------

TEST(PlaneOpsCopyOnWrite, AnImageSharingStorageKeepsItsBytes)
{
    // Each operation runs on an image whose storage another image shares. The other must keep its
    // bytes, the two must no longer share, and the image must have changed.
    struct Case {
        const char* name;
        int mask;
        std::function<bool(ChannelImage&)> op;
    } cases[] = {
        { "fill", MASK_FULL,
            [](ChannelImage& i) {
                return fill(i.mutableView(), Rect { 1, 1, 3, 2 }, 1, 2, 3, 4, 5);
            } },
        { "clear", MASK_BGRA, [](ChannelImage& i) { return clear(i.mutableView()); } },
        { "blit", MASK_GREY,
            [](ChannelImage& i) {
                return blit(i.mutableView(), makeImage(1, 1, MASK_GREY, { 0 }).view(), 1, 1);
            } },
        { "blit self", MASK_BGR, [](ChannelImage& i) { return blit(i.mutableView(), i.view(), 1, 0); } },
        { "copyByte", MASK_FULL, [](ChannelImage& i) { return copyByte(i.mutableView(), 4, i.view(), 3); } },
        { "applyMask", MASK_GREY, [](ChannelImage& i) { return applyMask(i.mutableView(), i.view()); } },
        { "invert", MASK_GREYA, [](ChannelImage& i) { return invert(i.mutableView()); } },
        { "invertRect", MASK_GREY,
            [](ChannelImage& i) {
                return invertRect(i.mutableView(), Rect { 0, 0, 2, 2 });
            } },
        { "mirrorHorizontal", MASK_BGRH, [](ChannelImage& i) { return mirrorHorizontal(i.mutableView()); } },
        { "mirrorVertical", MASK_BGRH, [](ChannelImage& i) { return mirrorVertical(i.mutableView()); } },
        { "scroll", MASK_FULL, [](ChannelImage& i) { return scroll(i.mutableView(), 1, -1); } },
        { "rotateWrap", MASK_FULL, [](ChannelImage& i) { return rotateWrap(i.mutableView(), 1, 1); } },
        { "applyDifference", MASK_BGRA,
            [](ChannelImage& i) {
                MemoryBlock block;
                // std::memset returns its destination pointer, which is non-null here, so the
                // chain goes on to applyDifference. 64 bytes covers the 24 a 3 × 2 BGRA rectangle
                // needs.
                return block.allocate(64) && std::memset(block.mutableBits(), 3, 64)
                    && applyDifference(i.mutableView(), false, block, Rect { 0, 0, 3, 2 });
            } },
        { "bleedColour", MASK_FULL,
            [](ChannelImage& i) {
                // Pixel (0, 0) is made fully transparent first, so bleedColour has a pixel to
                // change.
                return fill(i.mutableView(), Rect { 0, 0, 1, 1 }, 0, 0, 0, 0, 0)
                    && bleedColour(i.mutableView());
            } },
        { "clearColour", MASK_BGRA,
            [](ChannelImage& i) { return clearColour(i.mutableView(), pixelColour(i.view(), 0, 0)); } },
        { "unblend", MASK_FULL, [](ChannelImage& i) { return unblend(i.mutableView(), 0x808080); } },
        { "tintTexture", MASK_FULL,
            [](ChannelImage& i) { return tintTexture(i.mutableView(), i.view(), 3, 0x123456, 0x654321); } },
        { "raiseHeights", MASK_BGRH,
            [](ChannelImage& i) { return raiseHeights(i.mutableView(), i.view(), 100); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage image = randomImage(3, 2, c.mask, 21);
        ChannelImage other;
        // shareFrom points other at image's storage, so the next write to image must go to its own
        // copy.
        ASSERT_TRUE(other.shareFrom(image));
        const std::vector<uint8_t> before = allBytes(other);
        ASSERT_TRUE(c.op(image));
        EXPECT_EQ(allBytes(other), before);
        EXPECT_FALSE(image.storage().sharesWith(other.storage()));
        // This relies on seed 21 giving content that every listed operation changes.
        EXPECT_NE(allBytes(image), before);
    }
}

TEST(PlaneOpsAliasing, ConversionsOfAnImageIntoItself)
{
    ChannelImage image = makeImage(2, 1, MASK_BGRA, { 0, 0, 255, 255, 1, 2, 3, 0 });
    // copy shares the BGRA storage and must keep its bytes through the in-place conversions below.
    ChannelImage copy = image;
    ASSERT_TRUE(expandToFull(image, image));
    // In place, BGRA becomes MASK_FULL with height 0 inserted before each alpha.
    EXPECT_EQ(pixels(image), (V { 0, 0, 255, 0, 255, 1, 2, 3, 0, 0 }));
    // Grey and alpha outputs are both image. The alpha result ends in it: alphas 255 and 0.
    ASSERT_TRUE(toGrey(image, image, &image)); // the alpha image wins the slot
    EXPECT_EQ(pixels(image), (V { 255, 0 }));
    EXPECT_EQ(pixels(copy), (V { 0, 0, 255, 255, 1, 2, 3, 0 }));
    // On black, the opaque red stays 0, 0, 255 and the transparent pixel becomes 0, 0, 0.
    ASSERT_TRUE(compositeOnBackground(copy, copy, 0));
    EXPECT_EQ(pixels(copy), (V { 0, 0, 255, 0, 0, 0 }));
    ASSERT_TRUE(scaleToFit(copy, copy, 1, 1, false));
    EXPECT_EQ(pixels(copy), (V { 0, 0, 255 }));
    ASSERT_TRUE(greyToColour(copy, makeImage(1, 1, MASK_GREY, { 4 })));
    // The grey 4 repeats into B, G and R, and addAlpha then appends 255 in place.
    ASSERT_TRUE(addAlpha(copy, copy));
    EXPECT_EQ(pixels(copy), (V { 4, 4, 4, 255 }));
}

// Long operations show the busy text where their callers run them on the document; a kernel
// that wrote the status bar from inside would do it once per strip or tile of a larger job.
TEST(PlaneOpsBusy, OperationsLeaveTheStatusBarToTheirCallers)
{
    const ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 4 });
    struct Case {
        const char* name;
        std::function<bool(ChannelImage&)> op;
    } cases[] = {
        { "extract", [&](ChannelImage& i) { return extract(i, bgra, MASK_BGR); } },
        { "expandToFull", [&](ChannelImage& i) { return expandToFull(i, bgra); } },
        { "toGrey", [&](ChannelImage& i) { return toGrey(i, bgra); } },
        { "greyToColour",
            [&](ChannelImage& i) { return greyToColour(i, makeImage(1, 1, MASK_GREY, { 1 })); } },
        { "applyMask",
            [&](ChannelImage& i) {
                return applyMask(i.mutableView(), makeImage(1, 1, MASK_GREY, { 1 }).view());
            } },
        { "invert", [&](ChannelImage& i) { return invert(i.mutableView()); } },
        { "fill", [&](ChannelImage& i) { return fill(i.mutableView(), std::nullopt, 1, 1, 1, 1, 1); } },
        { "blit",
            [&](ChannelImage& i) {
                return blit(i.mutableView(), makeImage(1, 1, MASK_GREY, { 1 }).view(), 0, 0);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image exists before the services are installed, so only calls made by the operation
        // are recorded.
        ChannelImage image = makeImage(1, 1, MASK_GREY, { 9 });
        platform::ScopedRecordingServices services;
        ASSERT_TRUE(c.op(image));
        // Neither a status text nor a wait cursor change may be recorded during the operation.
        EXPECT_TRUE(services.status.texts.empty());
        EXPECT_TRUE(services.status.waitCursor.empty());
    }
}

} // namespace
} // namespace pnix
