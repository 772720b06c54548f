/*
 * Checks the stream both ways. A round trip is run for each accepted mask, and the writer is shown
 * to refuse what the reader would. A set of damaged copies of one valid stream must each be
 * refused without changing the reader's output. Trailing bytes must be ignored, and
 * fitPastePosition must place a series of edge positions as expected. Deterministic patterned
 * images and a byte-for-byte comparison support these checks.
 */
#include "canvas/pnix_image_stream.h"
#include "core/byte_io.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace pnix {
namespace {

// Writes only the w * bytesPerPixel pixel bytes of each row, leaving padding as allocate left it.
// Each byte is seed + 31y + 7i cut to 8 bits; for example, seed 1 at y 1, i 2 gives 46.
ChannelImage patterned(int w, int h, int mask, int seed)
{
    ChannelImage image;
    EXPECT_TRUE(image.allocate(w, h, mask));
    uint8_t* bits = image.mutableBits();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * image.bytesPerPixel(); ++i)
            bits[int64_t(y) * image.stride() + i] = uint8_t(seed + y * 31 + i * 7);
    return image;
}

// Compares byteCount bytes, padding included, only after mask and size match, so the memcmp never
// reads past the shorter image.
bool sameBytes(const ChannelImage& a, const ChannelImage& b)
{
    return a.mask() == b.mask() && a.width() == b.width() && a.height() == b.height()
        && std::memcmp(a.bits(), b.bits(), size_t(a.byteCount())) == 0;
}

// A valid stream with picture seed 1, mask seed 9 and position (3, 4), used as the base for the
// damage and trailing-byte tests.
std::vector<uint8_t> stream(int w, int h, int mask, int32_t x = 3, int32_t y = 4)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writePnixImage(patterned(w, h, mask, 1), patterned(w, h, MASK_GREY, 9), x, y, bytes));
    return bytes;
}

TEST(PnixImageStream, RoundTripsEveryAcceptedMaskWithRowPadding)
{
    for (int mask : { MASK_BGR, MASK_GREY, MASK_BGRH, MASK_BGRA, MASK_GREYA, MASK_FULL }) {
        SCOPED_TRACE(mask);
        // Width 3 pads every row of each layout but 15's 12 bytes.
        const ChannelImage picture = patterned(3, 2, mask, 5);
        const ChannelImage selection = patterned(3, 2, MASK_GREY, 77);
        std::vector<uint8_t> bytes;
        // -7 and 2^20 check that signed and large positions survive the uint32_t round trip.
        ASSERT_TRUE(writePnixImage(picture, selection, -7, 1 << 20, bytes));
        ASSERT_EQ(bytes.size(), 16u + size_t(picture.byteCount()) + 12u + size_t(selection.byteCount()));
        EXPECT_EQ(loadLE32(bytes.data() + 8), uint32_t(mask));
        EXPECT_EQ(loadLE32(bytes.data() + 12), uint32_t(picture.byteCount()));

        PnixImageData read;
        ASSERT_TRUE(readPnixImage(bytes, read));
        EXPECT_TRUE(sameBytes(read.picture, picture));
        EXPECT_TRUE(sameBytes(read.mask, selection));
        EXPECT_EQ(read.x, -7);
        EXPECT_EQ(read.y, 1 << 20);
    }
}

TEST(PnixImageStream, WriterRefusesWhatTheReaderWould)
{
    std::vector<uint8_t> bytes;
    // Refused in turn: mask 16, which is not accepted, a mask image one row taller, a mask image
    // that is not MASK_GREY, and an empty picture.
    EXPECT_FALSE(writePnixImage(patterned(2, 2, 16, 0), patterned(2, 2, MASK_GREY, 0), 0, 0, bytes));
    EXPECT_FALSE(writePnixImage(patterned(2, 2, MASK_FULL, 0), patterned(2, 3, MASK_GREY, 0), 0, 0, bytes));
    EXPECT_FALSE(writePnixImage(patterned(2, 2, MASK_FULL, 0), patterned(2, 2, MASK_BGR, 0), 0, 0, bytes));
    EXPECT_FALSE(writePnixImage(ChannelImage(), patterned(2, 2, MASK_GREY, 0), 0, 0, bytes));
    // Each refusal appends nothing, so all four failures together leave the vector empty.
    EXPECT_TRUE(bytes.empty());
}

// Damaged streams, each refused without touching what the reader was given.
TEST(PnixImageStream, RefusesDamagedStreams)
{
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    // Builds a Damage that overwrites one little-endian 32-bit field at `offset` of an intact
    // stream.
    auto setField = [](size_t offset, uint32_t value) {
        return [=](std::vector<uint8_t>& b) { storeLE32(b.data() + offset, value); };
    };
    // A 3 x 2 MASK_FULL picture: 16 bytes per row, 32 picture bytes, 8 mask bytes.
    const size_t maskCountAt = 16 + 32;
    struct Case {
        std::string name;
        Damage damage;
    };
    // The cut cases end the stream inside each part in turn: the mask cut keeps the 4 count bytes
    // and 7 of the 8 mask bytes, and the position cut drops the last byte of y. Mask 7 is
    // accepted, so it is refused because its layout does not need the 32 bytes stored.
    const Case cases[] = {
        { "empty", [](std::vector<uint8_t>& b) { b.clear(); } },
        { "header cut", [](std::vector<uint8_t>& b) { b.resize(15); } },
        { "picture cut", [](std::vector<uint8_t>& b) { b.resize(16 + 31); } },
        { "mask cut", [](std::vector<uint8_t>& b) { b.resize(maskCountAt + 4 + 7); } },
        { "position cut", [](std::vector<uint8_t>& b) { b.pop_back(); } },
        { "width 0", setField(0, 0) },
        { "negative height", setField(4, uint32_t(-2)) },
        { "mask 0", setField(8, 0) },
        { "mask 16 (alpha alone)", setField(8, 16) },
        { "mask 32", setField(8, 32) },
        { "mask 30", setField(8, 30) },
        { "mask 7 with full rows", setField(8, 7) },
        { "picture count short", setField(12, 31) },
        { "picture count long", setField(12, 33) },
        { "mask count short", setField(maskCountAt, 7) },
        { "mask count huge", setField(maskCountAt, 0xFFFFFFF0u) },
        // 65536 x 65536 five-channel pixels: 20 GiB, far more than one block, with a byte count
        // that wraps to 0 in 32 bits.
        { "size beyond a block",
            [](std::vector<uint8_t>& b) {
                // 65536 * 65536 * 5 = 5 * 2^32 bytes, and 5 * 2^32 mod 2^32 = 0, so a stored count
                // of 0 is what a 32-bit computation would expect.
                storeLE32(b.data(), 65536);
                storeLE32(b.data() + 4, 65536);
                storeLE32(b.data() + 12, 0);
            } },
        // 8000 x 8000 five-channel pixels would fit a block, but the bytes are not there.
        { "size beyond the bytes",
            [](std::vector<uint8_t>& b) {
                // 8000 * 5 = 40000 is a multiple of 4, so the rows need no padding and the count
                // of 320,000,000 matches the layout. The only check left to fail is the byte
                // length, since 68 bytes are present.
                storeLE32(b.data(), 8000);
                storeLE32(b.data() + 4, 8000);
                storeLE32(b.data() + 12, 8000u * 8000u * 5u);
            } },
    };
    // Each case starts from a fresh stream, and `out` is prefilled with a 1 x 1 MASK_BGR picture
    // and position (11, 12), so any write to it would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = stream(3, 2, MASK_FULL);
        c.damage(bytes);
        PnixImageData out;
        out.picture = patterned(1, 1, MASK_BGR, 42);
        out.x = 11;
        out.y = 12;
        EXPECT_FALSE(readPnixImage(bytes, out));
        EXPECT_TRUE(out.picture.maskIs(MASK_BGR));
        EXPECT_TRUE(out.mask.isEmpty());
        EXPECT_EQ(out.x, 11);
        EXPECT_EQ(out.y, 12);
    }
}

TEST(PnixImageStream, IgnoresBytesAfterThePosition)
{
    std::vector<uint8_t> bytes = stream(2, 2, MASK_BGRA, 5, 6);
    // Three stray bytes after y, which the reader's length check allows and never reads.
    bytes.insert(bytes.end(), { 1, 2, 3 });
    PnixImageData read;
    ASSERT_TRUE(readPnixImage(bytes, read));
    EXPECT_EQ(read.x, 5);
    EXPECT_EQ(read.y, 6);
}

TEST(PnixImageStream, PositionsThatDoNotFitBecomeZero)
{
    struct Case {
        int64_t position, extent, limit;
        int32_t placed;
    };
    // INT32_MAX + 2 and INT32_MIN fail in 64-bit arithmetic without wrapping. An extent of 12 in a
    // limit of 10 cannot fit anywhere and falls back to 0.
    const Case cases[] = {
        { 3, 4, 10, 3 }, { 6, 4, 10, 6 }, // ends exactly at the edge
        { 7, 4, 10, 0 }, { -1, 4, 10, 0 }, { INT32_MAX, 2, 10, 0 }, { INT32_MIN, 2, 10, 0 },
        { 0, 12, 10, 0 }, // larger than the image: stays at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitPastePosition(c.position, c.extent, c.limit), c.placed)
            << c.position << " " << c.extent << " " << c.limit;
}

} // namespace
} // namespace pnix
