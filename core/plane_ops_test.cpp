#include "core/allocator.h"
#include "core/channel_image.h"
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
    EXPECT_TRUE(image.allocate(w, h, mask));
    const int rowBytes = w * image.bytesPerPixel();
    EXPECT_EQ(int(bytes.size()), rowBytes * h);
    uint8_t* d = image.mutableBits();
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
    std::vector<int> out;
    const int rowBytes = image.width() * image.bytesPerPixel();
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < rowBytes; ++i)
            out.push_back(image.bits()[y * image.stride() + i]);
    return out;
}

std::vector<uint8_t> allBytes(const ChannelImage& image)
{
    return { image.bits(), image.bits() + image.byteCount() };
}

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
        ASSERT_TRUE(image.clear());
        V expected;
        for (int i = 0; i < 6; ++i)
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(pixels(image), expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsFill, FillsTheClippedRectangleByBytePosition)
{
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
        ChannelImage image = c.mask == MASK_GREY
            ? makeImage(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 })
            : makeImage(3, 2, c.mask, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        EXPECT_EQ(image.fill(c.rect, 7, 8, 9, 10, 11), c.ok);
        EXPECT_EQ(pixels(image), c.expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsFill, FillsEveryPixelOfAFivePlaneImage)
{
    ChannelImage image
        = makeImage(2, 2, MASK_FULL, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    ASSERT_TRUE(image.fill(Rect { 1, 0, 2, 2 }, 1, 2, 3, 4, 5));
    EXPECT_EQ(pixels(image), (V { 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(paddingIntact(image));
}

TEST(PlaneOpsFill, FailsOnEmptyImagesAndImagesWithoutChannels)
{
    ChannelImage empty;
    EXPECT_FALSE(empty.fill(std::nullopt, 1, 1, 1, 1, 1));
    EXPECT_FALSE(empty.clear());
    ChannelImage noChannels;
    ASSERT_TRUE(noChannels.allocate(2, 2, 0x20));
    EXPECT_FALSE(noChannels.fill(std::nullopt, 1, 1, 1, 1, 1));
}

// --- extract ------------------------------------------------------------------------------------

TEST(PlaneOpsExtract, CopiesRequestedChannelsAndDropsAlphaOverWhite)
{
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
        ASSERT_TRUE(target.extract(source, c.channels, Rect { 0, 0, 2, 1 }));
        EXPECT_EQ(target.mask(), c.channels > 0 ? c.channels : c.sourceMask);
        EXPECT_EQ(pixels(target), c.expected);
    }
}

TEST(PlaneOpsExtract, CopiesAClippedRectangle)
{
    ChannelImage source
        = makeImage(3, 2, MASK_BGR, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19 });
    ChannelImage target;
    ASSERT_TRUE(target.extract(source, MASK_BGR, Rect { 1, 1, 9, 9 }));
    EXPECT_EQ(target.size(), (Point { 2, 1 }));
    EXPECT_EQ(pixels(target), (V { 14, 15, 16, 17, 18, 19 }));

    ChannelImage full = makeImage(
        2, 2, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 });
    ASSERT_TRUE(target.extract(full, MASK_GREY, Rect { 0, 1, 2, 2 }));
    EXPECT_EQ(pixels(target), (V { 14, 19 }));
}

TEST(PlaneOpsExtract, OwnMaskWithoutRectangleShares)
{
    ChannelImage source = makeImage(2, 1, MASK_GREYA, { 1, 2, 3, 4 });
    ChannelImage target;
    ASSERT_TRUE(target.extract(source, -1));
    EXPECT_TRUE(target.storage().sharesWith(source.storage()));
    ASSERT_TRUE(target.extract(source, MASK_GREYA, Rect { 0, 0, 2, 1 }));
    EXPECT_FALSE(target.storage().sharesWith(source.storage()));
    EXPECT_EQ(pixels(target), (V { 1, 2, 3, 4 }));
}

TEST(PlaneOpsExtract, FailuresLeaveTheTargetUntouched)
{
    ChannelImage source = makeImage(2, 1, MASK_BGR, { 1, 2, 3, 4, 5, 6 });
    ChannelImage empty;
    ChannelImage target = makeImage(1, 1, MASK_GREY, { 42 });
    EXPECT_FALSE(target.extract(empty, MASK_GREY));
    EXPECT_FALSE(target.extract(source, MASK_BGRA)); // channel missing
    EXPECT_FALSE(target.extract(source, MASK_BGR, Rect { 5, 5, 9, 9 })); // nothing to copy
    EXPECT_EQ(pixels(target), (V { 42 }));
}

TEST(PlaneOpsExtract, FromItself)
{
    ChannelImage image
        = makeImage(2, 2, MASK_BGRH, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    ASSERT_TRUE(image.extract(image, MASK_GREY, Rect { 1, 0, 2, 2 }));
    EXPECT_EQ(image.mask(), MASK_GREY);
    EXPECT_EQ(pixels(image), (V { 8, 16 }));
}

// --- blit ---------------------------------------------------------------------------------------

TEST(PlaneOpsBlit, CopiesAndClipsOnAllSides)
{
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
        ASSERT_TRUE(target.blit(source, c.x, c.y, c.sourceRect));
        EXPECT_EQ(pixels(target), c.expected);
        EXPECT_TRUE(paddingIntact(target));
    }
}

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
        ASSERT_TRUE(image.blit(image, c.x, c.y));
        EXPECT_EQ(pixels(image), c.expected);
    }
}

TEST(PlaneOpsBlit, RefusesMismatchedMasksAndEmptyImages)
{
    ChannelImage grey = makeImage(1, 1, MASK_GREY, { 9 });
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    ChannelImage empty;
    EXPECT_FALSE(bgr.blit(grey, 0, 0));
    EXPECT_FALSE(bgr.blit(empty, 0, 0));
    EXPECT_FALSE(empty.blit(grey, 0, 0));
    EXPECT_EQ(pixels(bgr), (V { 1, 2, 3 }));
}

// --- layout conversions ---------------------------------------------------------------------

TEST(PlaneOpsExpandToFull, ConvertsEachCommonLayout)
{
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
        const int rowBytes = 2 * source.bytesPerPixel();
        for (int i = 0; i < int(c.source.size()); ++i)
            source.mutableBits()[(i / rowBytes) * source.stride() + i % rowBytes] = uint8_t(c.source[i]);
        ChannelImage full;
        ASSERT_TRUE(full.expandToFull(source));
        EXPECT_EQ(full.mask(), MASK_FULL);
        EXPECT_EQ(pixels(full), c.expected);
    }
}

TEST(PlaneOpsExpandToFull, SharesFullImagesAndRefusesOtherLayouts)
{
    ChannelImage full = randomImage(2, 2, MASK_FULL, 3);
    ChannelImage target;
    ASSERT_TRUE(target.expandToFull(full));
    EXPECT_TRUE(target.storage().sharesWith(full.storage()));

    ChannelImage kept = makeImage(1, 1, MASK_GREY, { 5 });
    for (int mask : { 1, 16, 12, 0x20 }) {
        SCOPED_TRACE(mask);
        ChannelImage odd;
        ASSERT_TRUE(odd.allocate(2, 2, mask));
        EXPECT_FALSE(kept.expandToFull(odd));
        EXPECT_EQ(pixels(kept), (V { 5 }));
    }
    ChannelImage empty;
    EXPECT_FALSE(kept.expandToFull(empty));
    EXPECT_EQ(pixels(kept), (V { 5 }));
}

TEST(PlaneOpsExpandToFull, AllocationFailureLeavesTheTargetEmpty)
{
    platform::ScopedRecordingServices services;
    ChannelImage source = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    ChannelImage target = makeImage(1, 1, MASK_GREY, { 5 });
    HeapRefusal previous = setHeapRefusal([](uint64_t) { return true; });
    EXPECT_FALSE(target.expandToFull(source));
    setHeapRefusal(previous);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(pixels(source), (V { 1, 2, 3 }));
}

TEST(PlaneOpsToGrey, LuminanceOverWhiteAndGreyOverBlack)
{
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
        ASSERT_TRUE(grey.toGrey(source));
        EXPECT_EQ(grey.mask(), MASK_GREY);
        EXPECT_EQ(pixels(grey), (V { c.grey }));
    }
}

TEST(PlaneOpsToGrey, SplitsAlphaWhenAsked)
{
    ChannelImage bgra
        = makeImage(2, 2, MASK_BGRA, { 0, 0, 255, 128, 255, 255, 255, 0, 10, 20, 30, 7, 0, 0, 0, 255 });
    ChannelImage grey, alpha;
    ASSERT_TRUE(grey.toGrey(bgra, &alpha));
    EXPECT_EQ(pixels(grey), (V { 76, 255, 21, 0 }));
    EXPECT_EQ(alpha.mask(), MASK_GREY);
    EXPECT_EQ(pixels(alpha), (V { 128, 0, 7, 255 }));

    ChannelImage greya = makeImage(3, 1, MASK_GREYA, { 200, 128, 1, 2, 3, 4 });
    ASSERT_TRUE(grey.toGrey(greya, &alpha));
    EXPECT_EQ(pixels(grey), (V { 200, 1, 3 }));
    EXPECT_EQ(pixels(alpha), (V { 128, 2, 4 }));
}

TEST(PlaneOpsToGrey, SharesGreyAndLeavesAlphaOutAloneWithoutAlpha)
{
    ChannelImage source = makeImage(2, 1, MASK_GREY, { 3, 4 });
    ChannelImage grey, alpha = makeImage(1, 1, MASK_GREY, { 9 });
    ASSERT_TRUE(grey.toGrey(source, &alpha));
    EXPECT_TRUE(grey.storage().sharesWith(source.storage()));
    EXPECT_EQ(pixels(alpha), (V { 9 }));

    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 0, 0, 255 });
    ASSERT_TRUE(grey.toGrey(bgr, &alpha));
    EXPECT_EQ(pixels(grey), (V { 76 }));
    EXPECT_EQ(pixels(alpha), (V { 9 }));

    ChannelImage empty;
    EXPECT_FALSE(grey.toGrey(empty));
    EXPECT_EQ(pixels(grey), (V { 76 }));
}

TEST(PlaneOpsGreyToColour, CopiesTheHeightByteIntoColour)
{
    ChannelImage grey = makeImage(3, 1, MASK_GREY, { 1, 2, 3 });
    ChannelImage colour;
    ASSERT_TRUE(colour.greyToColour(grey));
    EXPECT_EQ(colour.mask(), MASK_BGR);
    EXPECT_EQ(pixels(colour), (V { 1, 1, 1, 2, 2, 2, 3, 3, 3 }));

    ChannelImage full = makeImage(1, 2, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ASSERT_TRUE(colour.greyToColour(full));
    EXPECT_EQ(pixels(colour), (V { 4, 4, 4, 9, 9, 9 }));

    ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 4 });
    EXPECT_FALSE(colour.greyToColour(bgra));
    EXPECT_EQ(pixels(colour), (V { 4, 4, 4, 9, 9, 9 }));
}

TEST(PlaneOpsAddAlpha, AppendsAnOpaqueAlpha)
{
    ChannelImage bgr = makeImage(2, 2, MASK_BGR, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    ChannelImage out;
    ASSERT_TRUE(out.addAlpha(bgr));
    EXPECT_EQ(out.mask(), MASK_BGRA);
    EXPECT_EQ(pixels(out), (V { 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255 }));

    ChannelImage bgrh = makeImage(1, 1, MASK_BGRH, { 1, 2, 3, 4 });
    ASSERT_TRUE(out.addAlpha(bgrh));
    EXPECT_EQ(out.mask(), MASK_FULL);
    EXPECT_EQ(pixels(out), (V { 1, 2, 3, 4, 255 }));

    for (int mask : { MASK_BGRA, MASK_GREY, MASK_FULL }) {
        ChannelImage wrong = randomImage(1, 1, mask, 5);
        EXPECT_FALSE(out.addAlpha(wrong));
        EXPECT_EQ(pixels(out), (V { 1, 2, 3, 4, 255 }));
    }
}

TEST(PlaneOpsCopyByte, CopiesOneBytePosition)
{
    ChannelImage full = makeImage(2, 1, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ChannelImage selection = makeImage(2, 1, MASK_GREY, { 100, 200 });
    ASSERT_TRUE(selection.copyByte(0, full, 3));
    EXPECT_EQ(pixels(selection), (V { 4, 9 }));
    ASSERT_TRUE(full.copyByte(4, full, 0)); // within one image
    EXPECT_EQ(pixels(full), (V { 1, 2, 3, 4, 1, 6, 7, 8, 9, 6 }));

    ChannelImage other = makeImage(1, 2, MASK_GREY, { 0, 0 });
    EXPECT_FALSE(selection.copyByte(0, other, 0)); // same pixel count, other shape
    EXPECT_FALSE(selection.copyByte(1, full, 0));
    EXPECT_FALSE(selection.copyByte(0, full, 5));
    EXPECT_FALSE(selection.copyByte(-1, full, 0));
    EXPECT_EQ(pixels(selection), (V { 4, 9 }));
}

TEST(PlaneOpsApplyMask, FadesColourToWhiteAndGreyToZero)
{
    ChannelImage mask = makeImage(2, 1, MASK_GREY, { 128, 0 });
    ChannelImage colour = makeImage(2, 1, MASK_BGR, { 100, 200, 255, 1, 2, 3 });
    ASSERT_TRUE(colour.applyMask(mask));
    EXPECT_EQ(pixels(colour), (V { 177, 227, 255, 255, 255, 255 }));
    ChannelImage grey = makeImage(2, 1, MASK_GREY, { 200, 200 });
    ASSERT_TRUE(grey.applyMask(mask));
    EXPECT_EQ(pixels(grey), (V { 100, 0 }));
    ASSERT_TRUE(grey.applyMask(ChannelImage {})); // no mask: nothing to do
    EXPECT_EQ(pixels(grey), (V { 100, 0 }));
    ChannelImage self = makeImage(2, 1, MASK_GREY, { 255, 128 });
    ASSERT_TRUE(self.applyMask(self));
    EXPECT_EQ(pixels(self), (V { 255, 64 }));
}

TEST(PlaneOpsApplyMask, RefusesOtherLayoutsAndSizes)
{
    ChannelImage mask = makeImage(2, 1, MASK_GREY, { 0, 0 });
    ChannelImage tall = makeImage(1, 2, MASK_GREY, { 0, 0 });
    ChannelImage bgrMask = makeImage(2, 1, MASK_BGR, { 0, 0, 0, 0, 0, 0 });
    ChannelImage full = makeImage(2, 1, MASK_FULL, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ChannelImage grey = makeImage(2, 1, MASK_GREY, { 7, 8 });
    EXPECT_FALSE(full.applyMask(mask));
    EXPECT_FALSE(grey.applyMask(tall));
    EXPECT_FALSE(grey.applyMask(bgrMask));
    EXPECT_EQ(pixels(full), (V { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ(pixels(grey), (V { 7, 8 }));
}

// --- invert, mirror -------------------------------------------------------------------------------

TEST(PlaneOpsInvert, InvertsEveryChannelButNotThePadding)
{
    ChannelImage full = makeImage(1, 2, MASK_FULL, { 0, 1, 254, 255, 100, 5, 6, 7, 8, 9 });
    ASSERT_TRUE(full.invert());
    EXPECT_EQ(pixels(full), (V { 255, 254, 1, 0, 155, 250, 249, 248, 247, 246 }));
    EXPECT_TRUE(paddingIntact(full));
    EXPECT_FALSE(ChannelImage {}.invert());
}

TEST(PlaneOpsInvert, InvertRectOnlyOnGrey)
{
    ChannelImage grey = makeImage(3, 2, MASK_GREY, { 0, 1, 2, 3, 4, 5 });
    ASSERT_TRUE(grey.invertRect(Rect { 1, 1, 5, 5 }));
    EXPECT_EQ(pixels(grey), (V { 0, 1, 2, 3, 251, 250 }));
    ASSERT_TRUE(grey.invertRect(Rect { 3, 0, 5, 2 }));
    EXPECT_EQ(pixels(grey), (V { 0, 1, 2, 3, 251, 250 }));
    EXPECT_TRUE(paddingIntact(grey));
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    EXPECT_FALSE(bgr.invertRect(Rect { 0, 0, 1, 1 }));
    EXPECT_EQ(pixels(bgr), (V { 1, 2, 3 }));
}

TEST(PlaneOpsMirror, MirrorsInsideTheRectangle)
{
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
        ASSERT_TRUE(c.horizontal ? image.mirrorHorizontal(c.rect) : image.mirrorVertical(c.rect));
        EXPECT_EQ(pixels(image), c.expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsMirror, SwapsWholePixelsAndRotatesWhenDoneBothWays)
{
    ChannelImage image
        = makeImage(3, 2, MASK_BGR, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19 });
    ASSERT_TRUE(image.mirrorHorizontal());
    EXPECT_EQ(pixels(image), (V { 7, 8, 9, 4, 5, 6, 1, 2, 3, 17, 18, 19, 14, 15, 16, 11, 12, 13 }));
    ASSERT_TRUE(image.mirrorVertical());
    EXPECT_EQ(pixels(image), (V { 17, 18, 19, 14, 15, 16, 11, 12, 13, 7, 8, 9, 4, 5, 6, 1, 2, 3 }));
    EXPECT_FALSE(ChannelImage {}.mirrorHorizontal());
    EXPECT_FALSE(ChannelImage {}.mirrorVertical());
}

// --- scroll, rotateWrap -----------------------------------------------------------------------

TEST(PlaneOpsScroll, MovesAndClearsTheUncoveredStrips)
{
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
        for (int i = 0; i < c.w * c.h; ++i)
            image.mutableBits()[(i / c.w) * image.stride() + i % c.w] = uint8_t(i + 1);
        ASSERT_TRUE(image.scroll(c.dx, c.dy));
        EXPECT_EQ(pixels(image), c.expected);
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PlaneOpsScroll, ClearsColourToTransparentWhite)
{
    ChannelImage image = makeImage(2, 1, MASK_BGRA, { 1, 2, 3, 4, 5, 6, 7, 8 });
    ASSERT_TRUE(image.scroll(-1, 0));
    EXPECT_EQ(pixels(image), (V { 5, 6, 7, 8, 255, 255, 255, 0 }));
    EXPECT_FALSE(ChannelImage {}.scroll(1, 0));
}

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
        ASSERT_TRUE(image.rotateWrap(c.dx, c.dy));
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
    ASSERT_TRUE(image.rotateWrap(3, 0));
    EXPECT_EQ(pixels(image), (V { 0, 0, 0 }));
    EXPECT_FALSE(ChannelImage {}.rotateWrap(1, 0));

    platform::ScopedRecordingServices services;
    image = makeImage(3, 2, MASK_GREY, { 1, 2, 3, 4, 5, 6 });
    HeapRefusal previous = setHeapRefusal([](uint64_t) { return true; });
    EXPECT_FALSE(image.rotateWrap(1, 1));
    setHeapRefusal(previous);
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5, 6 }));
}

// --- history differences ------------------------------------------------------------------------

TEST(PlaneOpsDifference, StoresTheRectangleWithoutPaddingAndWraps)
{
    ChannelImage after = makeImage(3, 1, MASK_GREYA, { 250, 5, 0, 1, 9, 9 });
    ChannelImage before = makeImage(3, 1, MASK_GREYA, { 10, 20, 1, 0, 9, 9 });
    MemoryBlock block;
    ASSERT_TRUE(after.difference(block, before, Rect { 0, 0, 2, 5 }));
    ASSERT_EQ(block.size(), 4u);
    EXPECT_EQ(V(block.bits(), block.bits() + 4), (V { 240, 241, 255, 1 }));

    ChannelImage image = before;
    ASSERT_TRUE(image.applyDifference(false, block, Rect { 0, 0, 2, 5 }));
    EXPECT_EQ(pixels(image), pixels(after));
    ASSERT_TRUE(image.applyDifference(true, block, Rect { 0, 0, 2, 5 }));
    EXPECT_EQ(pixels(image), pixels(before));
    EXPECT_EQ(pixels(before), (V { 10, 20, 1, 0, 9, 9 })); // the shared original kept its bytes
}

TEST(PlaneOpsDifference, RoundTripsRandomContentOnEveryCommonMask)
{
    const Rect rects[] = { { 1, 1, 6, 4 }, { -2, 3, 4, 10 }, { 0, 0, 7, 5 }, { 6, 4, 7, 5 } };
    for (int mask : { MASK_BGR, MASK_GREY, MASK_BGRH, MASK_BGRA, MASK_GREYA, MASK_FULL }) {
        for (const Rect& rect : rects) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " rect " << rect.left << "," << rect.top
                                            << "," << rect.right << "," << rect.bottom);
            const ChannelImage before = randomImage(7, 5, mask, 11u + uint32_t(mask));
            ChannelImage after = before;
            // Change the rectangle with other random bytes, so many bytes wrap past 0 or 255.
            const ChannelImage noise = randomImage(7, 5, mask, 99u + uint32_t(mask));
            ASSERT_TRUE(after.blit(noise, rect.left, rect.top, rect));
            MemoryBlock block;
            ASSERT_TRUE(after.difference(block, before, rect));
            const Rect clippedRect = before.bounds().intersected(rect);
            EXPECT_EQ(
                block.size(), uint32_t(clippedRect.width() * clippedRect.height() * before.bytesPerPixel()));

            ChannelImage undone = after;
            ASSERT_TRUE(undone.applyDifference(true, block, rect));
            EXPECT_EQ(allBytes(undone), allBytes(before));
            ChannelImage redone = undone;
            ASSERT_TRUE(redone.applyDifference(false, block, rect));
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
    EXPECT_TRUE(a.difference(block, a, Rect { 5, 5, 9, 9 }));
    EXPECT_TRUE(block.isEmpty());
}

TEST(PlaneOpsDifference, RefusesMismatchedImagesAndKeepsTheBlock)
{
    ChannelImage a = makeImage(2, 1, MASK_GREY, { 1, 2 });
    ChannelImage tall = makeImage(1, 2, MASK_GREY, { 1, 2 });
    ChannelImage greya = makeImage(2, 1, MASK_GREYA, { 1, 2, 3, 4 });
    ChannelImage empty;
    for (const ChannelImage* other : { &tall, &greya, &empty }) {
        MemoryBlock block;
        ASSERT_TRUE(block.allocate(3));
        EXPECT_FALSE(a.difference(block, *other));
        EXPECT_EQ(block.size(), 3u);
    }
    MemoryBlock block;
    EXPECT_FALSE(empty.difference(block, empty));
}

TEST(PlaneOpsApplyDifference, RefusesShortOrEmptyBlocksBeforeWriting)
{
    ChannelImage image = makeImage(3, 2, MASK_GREYA, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    MemoryBlock shortBlock;
    ASSERT_TRUE(shortBlock.allocate(7)); // the clipped 2 x 2 rectangle needs 8 bytes
    std::memset(shortBlock.mutableBits(), 1, 7);
    EXPECT_FALSE(image.applyDifference(false, shortBlock, Rect { 1, 0, 9, 9 }));
    EXPECT_FALSE(image.applyDifference(false, MemoryBlock {}, Rect { 0, 0, 1, 1 }));
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    // A long enough block is used for the clipped rectangle only.
    EXPECT_TRUE(image.applyDifference(false, shortBlock, Rect { 2, 1, 9, 9 }));
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13 }));
    EXPECT_FALSE(ChannelImage {}.applyDifference(false, shortBlock, Rect { 0, 0, 1, 1 }));
}

TEST(PlaneOpsApplyDifference, BlockThatIsTheImagesOwnStorage)
{
    ChannelImage image = makeImage(4, 1, MASK_GREY, { 1, 2, 3, 4 });
    // Adds bytes 0..2 of the old storage to pixels 1..3, reading none of the new values.
    ASSERT_TRUE(image.applyDifference(false, image.storage(), Rect { 1, 0, 4, 1 }));
    EXPECT_EQ(pixels(image), (V { 1, 3, 5, 7 }));
}

// --- colour utilities ---------------------------------------------------------------------------

TEST(PlaneOpsBleedColour, TransparentPixelsTakeTheFirstOpaqueNeighbour)
{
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
        ASSERT_TRUE(image.bleedColour());
        EXPECT_EQ(pixels(image), c.after);
    }
    ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 0 });
    EXPECT_FALSE(bgra.bleedColour());
}

TEST(PlaneOpsClearColour, MakesThatColourTransparent)
{
    ChannelImage bgra = makeImage(3, 1, MASK_BGRA, { 1, 2, 3, 200, 3, 2, 1, 200, 1, 2, 3, 9 });
    ASSERT_TRUE(bgra.clearColour(0x010203));
    EXPECT_EQ(pixels(bgra), (V { 1, 2, 3, 0, 3, 2, 1, 200, 1, 2, 3, 0 }));
    ChannelImage full = makeImage(1, 1, MASK_FULL, { 255, 0, 0, 40, 255 });
    ASSERT_TRUE(full.clearColour(0xFF0000));
    EXPECT_EQ(pixels(full), (V { 255, 0, 0, 40, 0 }));
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    EXPECT_FALSE(bgr.clearColour(0x010203));
}

TEST(PlaneOpsUnblend, ReversesABlendTowardTheBackground)
{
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
        ASSERT_TRUE(image.unblend(c.background));
        EXPECT_EQ(pixels(image), c.expected);
    }
    ChannelImage bgr = makeImage(1, 1, MASK_BGR, { 1, 2, 3 });
    EXPECT_FALSE(bgr.unblend(0));
}

TEST(PlaneOpsTintTexture, TintsWhitesAndPaintsTransparentParts)
{
    // Source pixels (B, G, R, H, A): a coloured opaque pixel and a half transparent one.
    const ChannelImage source = makeImage(2, 1, MASK_FULL, { 200, 100, 50, 9, 255, 200, 100, 50, 9, 128 });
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
        ASSERT_TRUE(image.tintTexture(source, c.kind, colourA, colourB));
        EXPECT_EQ(pixels(image), c.expected);
    }
}

TEST(PlaneOpsTintTexture, KindZeroDoesNothingAndMismatchesFail)
{
    ChannelImage image = makeImage(1, 1, MASK_FULL, { 1, 2, 3, 4, 5 });
    EXPECT_TRUE(image.tintTexture(ChannelImage {}, 0, 0, 0));
    ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 4 });
    ChannelImage wide = randomImage(2, 1, MASK_FULL, 4);
    EXPECT_FALSE(image.tintTexture(bgra, 1, 0, 0));
    EXPECT_FALSE(image.tintTexture(wide, 1, 0, 0));
    EXPECT_FALSE(image.tintTexture(ChannelImage {}, 1, 0, 0));
    EXPECT_EQ(pixels(image), (V { 1, 2, 3, 4, 5 }));
    ChannelImage empty;
    EXPECT_FALSE(empty.tintTexture(image, 1, 0, 0));
}

TEST(PlaneOpsRaiseHeights, AddsTheBaseAndRescalesWhenItWouldOverflow)
{
    const ChannelImage source = makeImage(3, 1, MASK_BGRH, { 1, 1, 1, 0, 2, 2, 2, 100, 3, 3, 3, 200 });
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
        ASSERT_TRUE(image.raiseHeights(source, c.base));
        EXPECT_EQ(pixels(image), (V { 9, 9, 9, c.heights[0], 8, 8, 8, c.heights[1], 7, 7, 7, c.heights[2] }));
    }
    ChannelImage image = makeImage(3, 1, MASK_BGRH, { 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7 });
    EXPECT_FALSE(image.raiseHeights(source, -1));
    EXPECT_FALSE(image.raiseHeights(source, 256));
    ChannelImage bgr = makeImage(3, 1, MASK_BGR, { 1, 1, 1, 2, 2, 2, 3, 3, 3 });
    EXPECT_FALSE(bgr.raiseHeights(bgr, 10));
    EXPECT_EQ(pixels(image), (V { 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7 }));
}

// --- tile, scaleToFit, compositeOnBackground --------------------------------------------------

TEST(PlaneOpsTile, RepeatsTheSource)
{
    const ChannelImage row = makeImage(3, 1, MASK_GREY, { 1, 2, 3 });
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
        ASSERT_TRUE(out.tile(row, c.w, 1, c.origin));
        EXPECT_EQ(pixels(out), c.expected);
    }
}

TEST(PlaneOpsTile, TwoDimensionsAndWholePixels)
{
    const ChannelImage source = makeImage(2, 2, MASK_GREYA, { 1, 2, 3, 4, 5, 6, 7, 8 });
    ChannelImage out;
    ASSERT_TRUE(out.tile(source, 3, 3, Point { 1, 1 }));
    EXPECT_EQ(out.mask(), MASK_GREYA);
    EXPECT_EQ(pixels(out), (V { 7, 8, 5, 6, 7, 8, 3, 4, 1, 2, 3, 4, 7, 8, 5, 6, 7, 8 }));

    // Centred vertically too: qy = (1 - 3) / 2 = -1 and (7 - 3) / 2 = 2.
    const ChannelImage column = makeImage(1, 3, MASK_GREY, { 1, 2, 3 });
    ASSERT_TRUE(out.tile(column, 1, 1));
    EXPECT_EQ(pixels(out), (V { 2 }));
    ASSERT_TRUE(out.tile(column, 1, 7));
    EXPECT_EQ(pixels(out), (V { 2, 3, 1, 2, 3, 1, 2 }));
}

TEST(PlaneOpsTile, FailsOnEmptySourceAndBadSizes)
{
    ChannelImage out = makeImage(1, 1, MASK_GREY, { 5 });
    const ChannelImage row = makeImage(3, 1, MASK_GREY, { 1, 2, 3 });
    EXPECT_FALSE(out.tile(ChannelImage {}, 3, 3));
    EXPECT_FALSE(out.tile(row, 0, 3));
    EXPECT_FALSE(out.tile(row, 3, -1));
    EXPECT_EQ(pixels(out), (V { 5 }));
    ASSERT_TRUE(out.tile(out, 3, 1));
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
    ASSERT_TRUE(preview.scaleToFit(wide, 100, 100, true, &scale));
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
        ASSERT_TRUE(out.scaleToFit(source, c.maxW, c.maxH, c.keepRatio, &scale));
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
    ASSERT_TRUE(out.scaleToFit(square, 100, 100, true, &scale));
    EXPECT_TRUE(out.storage().sharesWith(square.storage()));
    EXPECT_EQ(scale, 1.0);
}

TEST(PlaneOpsScaleToFit, GuardsAgainstZeroSizes)
{
    ChannelImage out = makeImage(1, 1, MASK_GREY, { 5 });
    const ChannelImage line = randomImage(400, 1, MASK_GREY, 9);
    EXPECT_FALSE(out.scaleToFit(ChannelImage {}, 10, 10, true));
    EXPECT_FALSE(out.scaleToFit(line, 0, 10, true));
    EXPECT_FALSE(out.scaleToFit(line, 10, -1, false));
    EXPECT_EQ(pixels(out), (V { 5 }));
    // 100 * 1 / 400 rounds to 0 rows: the preview keeps one.
    double scale = 0;
    ASSERT_TRUE(out.scaleToFit(line, 100, 100, true, &scale));
    EXPECT_EQ(out.size(), (Point { 100, 1 }));
    EXPECT_EQ(scale, 0.25);
    EXPECT_EQ(out.pixel(3, 0)[0], line.pixel(12, 0)[0]);
    const ChannelImage column = randomImage(1, 400, MASK_GREY, 10);
    ASSERT_TRUE(out.scaleToFit(column, 100, 100, true, &scale));
    EXPECT_EQ(out.size(), (Point { 1, 100 }));
    EXPECT_EQ(out.pixel(0, 3)[0], column.pixel(0, 12)[0]);
}

TEST(PlaneOpsCompositeOnBackground, CheckerboardAndColour)
{
    ChannelImage transparent;
    ASSERT_TRUE(transparent.allocate(9, 9, MASK_BGRA));
    std::memset(transparent.mutableBits(), 0, size_t(transparent.byteCount()));
    ChannelImage out;
    ASSERT_TRUE(out.compositeOnBackground(transparent, -1));
    EXPECT_EQ(out.mask(), MASK_BGR);
    const struct {
        int x, y, grey;
    } checks[] = { { 0, 0, 180 }, { 7, 7, 180 }, { 8, 0, 150 }, { 0, 8, 150 }, { 8, 8, 180 }, { 8, 7, 150 } };
    for (const auto& c : checks) {
        const uint8_t* p = out.pixel(c.x, c.y);
        EXPECT_EQ((V { p[0], p[1], p[2] }), (V { c.grey, c.grey, c.grey })) << c.x << "," << c.y;
    }

    ChannelImage source = makeImage(2, 1, MASK_BGRA, { 0, 100, 200, 128, 1, 2, 3, 255 });
    ASSERT_TRUE(out.compositeOnBackground(source, 0x00FF0000)); // blue background
    EXPECT_EQ(pixels(out), (V { 127, 50, 100, 1, 2, 3 }));

    ChannelImage full = randomImage(1, 1, MASK_FULL, 2);
    EXPECT_FALSE(out.compositeOnBackground(full, 0));
    EXPECT_EQ(pixels(out), (V { 127, 50, 100, 1, 2, 3 }));
}

TEST(PlaneOpsQueries, PixelColourAndCentreIn)
{
    ChannelImage bgr = makeImage(2, 1, MASK_BGR, { 1, 2, 3, 255, 0, 128 });
    EXPECT_EQ(bgr.pixelColour(0, 0), 0x010203);
    EXPECT_EQ(bgr.pixelColour(1, 0), 0xFF0080);
    EXPECT_EQ(bgr.pixelColour(2, 0), -1);
    EXPECT_EQ(bgr.pixelColour(0, -1), -1);
    ChannelImage grey = makeImage(1, 1, MASK_GREY, { 7 });
    EXPECT_EQ(grey.pixelColour(0, 0), -1);

    ChannelImage image = randomImage(10, 5, MASK_GREY, 1);
    EXPECT_EQ(image.centreIn(Rect { 0, 0, 100, 50 }), (Rect { 45, 23, 55, 28 }));
    EXPECT_EQ(image.centreIn(Rect { -10, 0, -1, 4 }), (Rect { -10, 0, 0, 5 })); // -11 / 2 = -5
    EXPECT_TRUE(ChannelImage {}.centreIn(Rect { 0, 0, 10, 10 }).isEmpty());
}

// --- sharing, aliasing, busy text ----------------------------------------------------------------

TEST(PlaneOpsCopyOnWrite, AnImageSharingStorageKeepsItsBytes)
{
    struct Case {
        const char* name;
        int mask;
        std::function<bool(ChannelImage&)> op;
    } cases[] = {
        { "fill", MASK_FULL,
            [](ChannelImage& i) {
                return i.fill(Rect { 1, 1, 3, 2 }, 1, 2, 3, 4, 5);
            } },
        { "clear", MASK_BGRA, [](ChannelImage& i) { return i.clear(); } },
        { "blit", MASK_GREY,
            [](ChannelImage& i) { return i.blit(makeImage(1, 1, MASK_GREY, { 0 }), 1, 1); } },
        { "blit self", MASK_BGR, [](ChannelImage& i) { return i.blit(i, 1, 0); } },
        { "copyByte", MASK_FULL, [](ChannelImage& i) { return i.copyByte(4, i, 3); } },
        { "applyMask", MASK_GREY, [](ChannelImage& i) { return i.applyMask(i); } },
        { "invert", MASK_GREYA, [](ChannelImage& i) { return i.invert(); } },
        { "invertRect", MASK_GREY,
            [](ChannelImage& i) {
                return i.invertRect(Rect { 0, 0, 2, 2 });
            } },
        { "mirrorHorizontal", MASK_BGRH, [](ChannelImage& i) { return i.mirrorHorizontal(); } },
        { "mirrorVertical", MASK_BGRH, [](ChannelImage& i) { return i.mirrorVertical(); } },
        { "scroll", MASK_FULL, [](ChannelImage& i) { return i.scroll(1, -1); } },
        { "rotateWrap", MASK_FULL, [](ChannelImage& i) { return i.rotateWrap(1, 1); } },
        { "applyDifference", MASK_BGRA,
            [](ChannelImage& i) {
                MemoryBlock block;
                return block.allocate(64) && std::memset(block.mutableBits(), 3, 64)
                    && i.applyDifference(false, block, Rect { 0, 0, 3, 2 });
            } },
        { "bleedColour", MASK_FULL,
            [](ChannelImage& i) {
                return i.fill(Rect { 0, 0, 1, 1 }, 0, 0, 0, 0, 0) && i.bleedColour();
            } },
        { "clearColour", MASK_BGRA, [](ChannelImage& i) { return i.clearColour(i.pixelColour(0, 0)); } },
        { "unblend", MASK_FULL, [](ChannelImage& i) { return i.unblend(0x808080); } },
        { "tintTexture", MASK_FULL, [](ChannelImage& i) { return i.tintTexture(i, 3, 0x123456, 0x654321); } },
        { "raiseHeights", MASK_BGRH, [](ChannelImage& i) { return i.raiseHeights(i, 100); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage image = randomImage(3, 2, c.mask, 21);
        ChannelImage other;
        ASSERT_TRUE(other.shareFrom(image));
        const std::vector<uint8_t> before = allBytes(other);
        ASSERT_TRUE(c.op(image));
        EXPECT_EQ(allBytes(other), before);
        EXPECT_FALSE(image.storage().sharesWith(other.storage()));
        EXPECT_NE(allBytes(image), before);
    }
}

TEST(PlaneOpsAliasing, ConversionsOfAnImageIntoItself)
{
    ChannelImage image = makeImage(2, 1, MASK_BGRA, { 0, 0, 255, 255, 1, 2, 3, 0 });
    ChannelImage copy = image;
    ASSERT_TRUE(image.expandToFull(image));
    EXPECT_EQ(pixels(image), (V { 0, 0, 255, 0, 255, 1, 2, 3, 0, 0 }));
    ASSERT_TRUE(image.toGrey(image, &image)); // the alpha image wins the slot
    EXPECT_EQ(pixels(image), (V { 255, 0 }));
    EXPECT_EQ(pixels(copy), (V { 0, 0, 255, 255, 1, 2, 3, 0 }));
    ASSERT_TRUE(copy.compositeOnBackground(copy, 0));
    EXPECT_EQ(pixels(copy), (V { 0, 0, 255, 0, 0, 0 }));
    ASSERT_TRUE(copy.scaleToFit(copy, 1, 1, false));
    EXPECT_EQ(pixels(copy), (V { 0, 0, 255 }));
    ASSERT_TRUE(copy.greyToColour(makeImage(1, 1, MASK_GREY, { 4 })));
    ASSERT_TRUE(copy.addAlpha(copy));
    EXPECT_EQ(pixels(copy), (V { 4, 4, 4, 255 }));
}

TEST(PlaneOpsBusy, ConversionsShowTheBusyText)
{
    const std::string busyText = "画像を変換しています";
    const ChannelImage bgra = makeImage(1, 1, MASK_BGRA, { 1, 2, 3, 4 });
    struct Case {
        const char* name;
        bool busy;
        std::function<bool(ChannelImage&)> op;
    } cases[] = {
        { "extract", true, [&](ChannelImage& i) { return i.extract(bgra, MASK_BGR); } },
        { "expandToFull", true, [&](ChannelImage& i) { return i.expandToFull(bgra); } },
        { "toGrey", true, [&](ChannelImage& i) { return i.toGrey(bgra); } },
        { "greyToColour", true,
            [&](ChannelImage& i) { return i.greyToColour(makeImage(1, 1, MASK_GREY, { 1 })); } },
        { "applyMask", true,
            [&](ChannelImage& i) { return i.applyMask(makeImage(1, 1, MASK_GREY, { 1 })); } },
        { "invert", true, [&](ChannelImage& i) { return i.invert(); } },
        { "fill", false, [&](ChannelImage& i) { return i.fill(std::nullopt, 1, 1, 1, 1, 1); } },
        { "blit", false, [&](ChannelImage& i) { return i.blit(makeImage(1, 1, MASK_GREY, { 1 }), 0, 0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage image = makeImage(1, 1, MASK_GREY, { 9 });
        platform::ScopedRecordingServices services;
        ASSERT_TRUE(c.op(image));
        if (c.busy) {
            ASSERT_FALSE(services.status.texts.empty());
            EXPECT_EQ(services.status.texts.front(), busyText);
            EXPECT_EQ(services.status.waitCursor, (std::vector<bool> { true, false }));
        } else {
            EXPECT_TRUE(services.status.texts.empty());
        }
    }
}

} // namespace
} // namespace pnix
