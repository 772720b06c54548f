/*
 * Checks ChannelImage layouts, storage and sharing, and the image chunk format handled by
 * image_chunk.h. The layout tests compare strides, padding and channel tables with values worked
 * by hand. The refusal tests confirm that a refused size or block leaves the image empty and shows
 * a message. The chunk tests write and read files and memory, including chunks built byte by byte
 * whose sizes or lengths must be rejected.
 */
#include "core/allocator.h"
#include "core/byte_io.h"
#include "core/channel_image.h"
#include "core/image_chunk.h"
#include "platform/recording_services.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace pnix {
namespace {

// Expected values are worked by hand from the rule in ChannelLayout::compute, and channels holds
// the bit at each byte position.
struct LayoutCase {
    int width, height, mask;
    int bytesPerPixel, stride, padding, byteCount;
    std::vector<int> channels;
};

TEST(ChannelLayout, FollowsTheLayoutRule)
{
    // For example, 3 x 2 MASK_GREYA has 6 bytes a row plus 2 of padding, so a stride of 8 and 16
    // bytes. 7 x 2 of mask 0x25 keeps bits 1 and 4, giving 14 bytes a row padded to 16.
    const LayoutCase cases[] = {
        { 1, 1, MASK_FULL, 5, 8, 3, 8, { 1, 2, 4, 8, 16 } }, { 1, 1, MASK_GREY, 1, 4, 3, 4, { 8 } },
        { 4, 1, MASK_BGR, 3, 12, 0, 12, { 1, 2, 4 } }, { 3, 2, MASK_BGRA, 4, 12, 0, 24, { 1, 2, 4, 16 } },
        { 3, 2, MASK_GREYA, 2, 8, 2, 16, { 8, 16 } }, { 5, 3, MASK_BGRH, 4, 20, 0, 60, { 1, 2, 4, 8 } },
        { 7, 2, 0x25, 2, 16, 2, 32, { 1, 4 } }, // bits above 4 are ignored
        { 3, 3, 0x20, 0, 0, 0, 0, {} }, // no channel: zero bytes per pixel
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mask " << c.mask);
        ChannelImage image;
        ASSERT_TRUE(image.allocate(c.width, c.height, c.mask));
        EXPECT_EQ(image.bytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(image.stride(), c.stride);
        EXPECT_EQ(image.padding(), c.padding);
        EXPECT_EQ(image.byteCount(), c.byteCount);
        EXPECT_EQ(image.pixelCount(), c.width * c.height);
        // Positions past the last channel must answer 0, so every case checks all 5 positions.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(image.channelBit(i), i < int(c.channels.size()) ? c.channels[i] : 0);
    }
}

TEST(ChannelLayout, SizesAreComputedWithoutOverflow)
{
    // 32767 x 32767 x 5 bytes passes a naive estimate and wraps a 32-bit product.
    ChannelLayout big = ChannelLayout::compute(32767, 32767, MASK_FULL);
    // 163836 is the stride: 163835 pixel bytes plus 1 byte of padding. The 64-bit byte count is
    // exact even though the layout does not fit.
    EXPECT_EQ(big.byteCount, int64_t(32767) * 163836);
    EXPECT_FALSE(big.fits);
    EXPECT_TRUE(ChannelLayout::compute(4096, 4096, MASK_FULL).fits);
    EXPECT_FALSE(ChannelLayout::compute(0, 5, MASK_GREY).fits);
    EXPECT_FALSE(ChannelLayout::compute(5, -1, MASK_GREY).fits);
    // Sizes a hostile file may carry: stride x height alone passes 64 bits.
    EXPECT_FALSE(ChannelLayout::compute(INT32_MAX, INT32_MAX, MASK_FULL).fits);
    // A negative height is caught by the range check before any product is formed.
    EXPECT_FALSE(ChannelLayout::compute(INT32_MAX, INT32_MIN, MASK_FULL).fits);
}

TEST(ChannelImage, ChannelIndexFindsBytePositions)
{
    ChannelImage bgra, full, bgr;
    ASSERT_TRUE(bgra.allocate(1, 1, MASK_BGRA));
    ASSERT_TRUE(full.allocate(1, 1, MASK_FULL));
    ASSERT_TRUE(bgr.allocate(1, 1, MASK_BGR));
    // Alpha is bit 4. MASK_BGRA stores it at byte 3, MASK_FULL stores it at byte 4 after height,
    // and MASK_BGR lacks it.
    EXPECT_EQ(bgra.channelIndex(4), 3);
    EXPECT_EQ(full.channelIndex(4), 4);
    EXPECT_EQ(bgr.channelIndex(4), -1);
    EXPECT_EQ(full.channelIndex(3), 3);
}

// Kernels find channels through the view alone, so its answer must be the image's for every mask.
TEST(ChannelImage, ViewsAnswerChannelQueriesAsTheImageDoes)
{
    // Covers every mask from 1 to 31, including masks no named constant covers, and bit numbers -1
    // and 5 just outside the range.
    for (int mask = 1; mask <= MASK_FULL; ++mask) {
        SCOPED_TRACE(mask);
        ChannelImage image;
        ASSERT_TRUE(image.allocate(3, 2, mask));
        const ConstPlaneView view = image.view();
        ASSERT_FALSE(view.isEmpty());
        EXPECT_EQ(view.data, image.bits());
        EXPECT_EQ(view.padding(), image.padding());
        EXPECT_EQ(view.bounds(), image.bounds());
        for (int bit = -1; bit <= 5; ++bit)
            EXPECT_EQ(view.channelIndex(bit), image.channelIndex(bit)) << "bit " << bit;
        for (int m : { MASK_BGR, MASK_GREY, MASK_BGRA, MASK_FULL }) {
            EXPECT_EQ(view.hasChannels(m), image.hasChannels(m));
            EXPECT_EQ(view.maskIs(m), image.maskIs(m));
        }
    }
}

// The writable view of a shared image points at a private copy; empty images give empty views.
TEST(ChannelImage, MutableViewSeparatesASharedImage)
{
    ChannelImage image, other;
    ASSERT_TRUE(image.allocate(2, 2, MASK_GREY));
    ASSERT_TRUE(other.shareFrom(image));
    // The writable view makes the block of image private, so other keeps the original pointer.
    const PlaneView view = image.mutableView();
    ASSERT_FALSE(view.isEmpty());
    EXPECT_EQ(view.data, image.bits());
    EXPECT_NE(view.data, other.bits());
    EXPECT_FALSE(image.storage().sharesWith(other.storage()));
    image.release();
    EXPECT_TRUE(image.view().isEmpty());
    EXPECT_TRUE(image.mutableView().isEmpty());
    EXPECT_FALSE(image.view().hasChannels(MASK_GREY));
    EXPECT_EQ(image.view().channelIndex(3), -1);
}

TEST(ChannelImage, EmptyImageAnswersZero)
{
    ChannelImage image;
    ASSERT_TRUE(image.allocate(3, 3, MASK_FULL));
    // release drops only the storage. The layout fields stay set, yet the accessors must still
    // answer 0.
    image.release();
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.byteCount(), 0);
    EXPECT_EQ(image.channelIndex(0), -1);
    EXPECT_FALSE(image.hasChannels(1));
    EXPECT_TRUE(image.bounds().isEmpty());
    ConstPlaneView view;
    EXPECT_FALSE(image.describe(view));
    ChannelImage other;
    EXPECT_FALSE(other.shareFrom(image));
}

class ChannelImageRefusal : public ::testing::Test {
protected:
    // Collects the messages shown during a test, so each refusal can be checked for one.
    platform::ScopedRecordingServices services;
};

TEST_F(ChannelImageRefusal, OversizedOrDegenerateImagesAreRefused)
{
    ChannelImage image;
    EXPECT_FALSE(image.allocate(32767, 32767, MASK_FULL));
    EXPECT_TRUE(image.isEmpty());
    EXPECT_FALSE(image.allocate(0, 10, MASK_FULL));
    EXPECT_FALSE(image.allocate(10, -3, MASK_FULL));
    ASSERT_TRUE(image.allocate(2, 2, MASK_FULL));
    // 70000 x 70000 is 4.9 billion pixels, above INT32_MAX, so the layout never fits whatever the
    // block limit.
    EXPECT_FALSE(image.reshape(70000, 70000, MASK_FULL, false));
    EXPECT_TRUE(image.isEmpty()) << "a refused reshape never leaves a short buffer";
    EXPECT_FALSE(services.messages.shown.empty());
}

TEST_F(ChannelImageRefusal, AdoptBlockChecksTheBlockAgainstTheLayout)
{
    MemoryBlock block;
    ASSERT_TRUE(block.allocate(16));
    ChannelImage image;
    // 1 x 2 MASK_FULL has 5 bytes a row padded to a stride of 8, so 16 bytes, exactly the block. 2
    // x 2 needs a stride of 12 and 24 bytes.
    EXPECT_TRUE(image.adoptBlock(block, 1, 2, MASK_FULL)); // 2 rows of 8 bytes
    EXPECT_TRUE(image.storage().sharesWith(block));
    EXPECT_FALSE(image.adoptBlock(block, 2, 2, MASK_FULL)) << "block shorter than the layout";
    EXPECT_FALSE(image.adoptBlock(block, 0, 2, MASK_FULL));
    EXPECT_FALSE(image.adoptBlock(block, 1, 1, 0));
    EXPECT_FALSE(image.adoptBlock(MemoryBlock(), 1, 1, MASK_GREY));
    EXPECT_TRUE(image.isEmpty());
}

TEST(ChannelImage, ReshapeKeepsStorageUnlessItMustGrowOrShrink)
{
    ChannelImage image;
    ASSERT_TRUE(image.allocate(4, 4, MASK_FULL)); // 4 rows x 20 bytes
    const uint8_t* before = image.bits();
    ASSERT_TRUE(image.reshape(4, 4, MASK_BGRA, false)); // 64 bytes: smaller, kept
    EXPECT_EQ(image.bits(), before);
    EXPECT_EQ(image.stride(), 16);
    // 2 x 2 MASK_BGRA needs 16 bytes, less than the 80 held, and shrinkToo asks for a block of
    // exactly that size.
    ASSERT_TRUE(image.reshape(2, 2, MASK_BGRA, true)); // smaller with shrinkToo: fresh
    EXPECT_EQ(image.storage().size(), 16u);
    // 8 x 8 MASK_FULL has 40 bytes a row, already a multiple of 4, so it needs 320 bytes, more
    // than the 16 now held.
    ASSERT_TRUE(image.reshape(8, 8, MASK_FULL, false)); // larger: fresh
    EXPECT_EQ(image.storage().size(), 320u);
}

TEST(ChannelImage, SharingCopiesSeparateOnWrite)
{
    ChannelImage a, b;
    ASSERT_TRUE(a.allocate(2, 2, MASK_GREY));
    std::fill_n(a.mutableBits(), a.byteCount(), uint8_t(5));
    ASSERT_TRUE(b.shareFrom(a));
    EXPECT_EQ(b.bits(), a.bits());
    PlaneView view;
    ASSERT_TRUE(b.describeMutable(view));
    // A write through the view of b must not reach a, whose block b shared until describeMutable.
    view.pixel(1, 1)[0] = 99;
    EXPECT_EQ(a.pixel(1, 1)[0], 5);
    EXPECT_EQ(b.pixel(1, 1)[0], 99);
}

// Writes bytes to a temporary file and rewinds it.
std::FILE* fileWith(const std::vector<uint8_t>& bytes)
{
    // A file from tmpfile is removed when closed, so each caller closes it after reading.
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

std::vector<uint8_t> chunkBytes(
    uint32_t kind, uint32_t length, int32_t w, int32_t h, int32_t mask, size_t pixels)
{
    // Writes the header as five little-endian 32-bit words (kind, length, width, height, mask),
    // then `pixels` bytes of value i * 7 so each position can be recognised.
    std::vector<uint8_t> out;
    for (uint32_t v : { kind, length, uint32_t(w), uint32_t(h), uint32_t(mask) })
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    for (size_t i = 0; i < pixels; ++i)
        out.push_back(uint8_t(i * 7));
    return out;
}

TEST(ChannelImageChunk, RoundTripsThroughAFileIncludingPadding)
{
    ChannelImage image;
    ASSERT_TRUE(image.allocate(3, 2, MASK_FULL)); // stride 16, padding 1
    for (int i = 0; i < image.byteCount(); ++i)
        image.mutableBits()[i] = uint8_t(i * 3);
    std::FILE* f = std::tmpfile();
    FileWriter out(f);
    ASSERT_TRUE(writeImageChunk(out, image));
    // The chunk is a 20-byte header followed by the pixel block with its padding. 3 x 2 MASK_FULL
    // has 15 bytes a row padded to 16, so 32 bytes.
    EXPECT_EQ(std::ftell(f), 20 + image.byteCount());
    std::rewind(f);
    FileReader in(f);
    ChannelImage back;
    ASSERT_TRUE(readImageChunk(in, back));
    std::fclose(f);
    EXPECT_EQ(back.width(), 3);
    EXPECT_EQ(back.mask(), MASK_FULL);
    EXPECT_EQ(std::vector<uint8_t>(back.bits(), back.bits() + back.byteCount()),
        std::vector<uint8_t>(image.bits(), image.bits() + image.byteCount()));
}

TEST(ChannelImageChunk, HostileChunksAreRejected)
{
    platform::ScopedRecordingServices services;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The length field counts the 12 bytes of width, height and mask plus the pixels. 1 x 1
    // MASK_GREY has a 4-byte stride, so 12 + 7 disagrees, and 65536 x 65536 MASK_FULL is refused
    // by its layout.
    const Case cases[] = {
        { "length disagrees with the layout", chunkBytes(0, 12 + 7, 1, 1, MASK_GREY, 7) },
        { "pixels cut short", chunkBytes(0, 12 + 8, 1, 2, MASK_GREY, 5) },
        { "length larger than the file", chunkBytes(0, 0xFFFFFFF0u, 1, 1, MASK_GREY, 4) },
        { "length below the header", chunkBytes(0, 4, 1, 1, MASK_GREY, 4) },
        { "negative width", chunkBytes(0, 12 + 4, -1, 1, MASK_GREY, 4) },
        { "size overflows 32 bits", chunkBytes(0, 12 + 4, 65536, 65536, MASK_FULL, 4) },
        { "not raw pixels", chunkBytes(1, 12 + 4, 1, 1, MASK_GREY, 4) },
        { "truncated header", { 0, 0, 0, 0, 16, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* f = fileWith(c.bytes);
        FileReader in(f);
        ChannelImage image;
        EXPECT_FALSE(readImageChunk(in, image));
        // Every rejection must leave the image empty rather than partly read.
        EXPECT_TRUE(image.isEmpty());
        std::fclose(f);
    }
}

TEST(ChannelImageChunk, ReadsFromMemory)
{
    std::vector<uint8_t> bytes = chunkBytes(0, 12 + 8, 1, 2, MASK_GREY, 8);
    MemoryReader in(bytes);
    ChannelImage image;
    ASSERT_TRUE(readImageChunk(in, image));
    // 1 x 2 MASK_GREY has a stride of 4, so row 1 starts at byte 4, which chunkBytes wrote as 4 *
    // 7.
    EXPECT_EQ(image.pixel(0, 1)[0], uint8_t(4 * 7));
    // The reader must consume exactly the chunk and nothing beyond it.
    EXPECT_EQ(in.remaining(), 0u);
}

} // namespace
} // namespace pnix
