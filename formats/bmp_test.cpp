/*
 * Tests reading and writing of Windows bitmaps. The Bmp builder assembles packed bitmaps and files
 * byte by byte, and rgbAt and rgbRows turn decoded images into 0xRRGGBB values, top row first, so
 * each case compares plain numbers. The tests check our files against ImageMagick, ImageMagick's
 * files against our reader, hand-made variants, damaged run-length streams, and hostile files that
 * must be refused with exactly one message naming the file. The hostile-file test installs a heap
 * refusal hook for its duration and restores it afterwards, to show that huge claimed pictures are
 * refused before any large allocation.
 */
#include "core/allocator.h"
#include "core/channel_convert.h"
#include "core/image_files.h"
#include "formats/bmp.h"
#include "formats/format_test_util.h"
#include "formats/formats.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pnix {
namespace {

using test::TempFolder;

// Writes the low 16 bits little-endian and drops the rest: 0x1234 gives 0x34 then 0x12, so a
// negative width written into a core header keeps only its low 16 bits.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Little-endian, low byte first: 0x11223344 gives 44 33 22 11.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A bitmap file put together field by field, so that a test states every byte that matters.
struct Bmp {
    // 12 selects the core layout in dib(); any other value gives the 40 fields, then the masks,
    // then zero padding up to this size.
    uint32_t m_headerSize = 40;
    // Signed, so tests can store a negative height (top-down rows) or a negative or zero width to
    // be refused.
    int32_t m_width = 1;
    int32_t m_height = 1;
    uint16_t m_bits = 24;
    uint32_t m_compression = 0;
    uint32_t m_coloursUsed = 0;
    std::vector<uint32_t> m_masks; // red, green, blue: in the header from 52 bytes, else after it
    std::vector<uint32_t> m_palette; // 0xRRGGBB
    // Raw bytes after the colour table and gap; their count also goes into the header's image-size
    // field.
    std::vector<uint8_t> m_pixels;
    uint32_t m_gap = 0; // bytes between the colour table and the pixels
    int64_t m_dataOffset = -1; // file header's offset; -1: where the pixels are

    Bmp& headerSize(uint32_t v)
    {
        m_headerSize = v;
        return *this;
    }
    Bmp& width(int32_t v)
    {
        m_width = v;
        return *this;
    }
    Bmp& height(int32_t v)
    {
        m_height = v;
        return *this;
    }
    Bmp& bits(uint16_t v)
    {
        m_bits = v;
        return *this;
    }
    Bmp& compression(uint32_t v)
    {
        m_compression = v;
        return *this;
    }
    Bmp& coloursUsed(uint32_t v)
    {
        m_coloursUsed = v;
        return *this;
    }
    Bmp& masks(std::vector<uint32_t> v)
    {
        m_masks = std::move(v);
        return *this;
    }
    Bmp& palette(std::vector<uint32_t> v)
    {
        m_palette = std::move(v);
        return *this;
    }
    Bmp& pixels(std::vector<uint8_t> v)
    {
        m_pixels = std::move(v);
        return *this;
    }
    Bmp& gap(uint32_t v)
    {
        m_gap = v;
        return *this;
    }
    Bmp& dataOffset(int64_t v)
    {
        m_dataOffset = v;
        return *this;
    }

    // The packed form: information header, masks, colour table, gap, then pixels, with no file
    // header.
    std::vector<uint8_t> dib() const
    {
        std::vector<uint8_t> out;
        put32(out, m_headerSize);
        // The core header has no compression, colour count or mask fields, so those members are
        // not written for it.
        if (m_headerSize == 12) {
            put16(out, uint32_t(m_width));
            put16(out, uint32_t(m_height));
            put16(out, 1);
            put16(out, m_bits);
        } else {
            put32(out, uint32_t(m_width));
            put32(out, uint32_t(m_height));
            put16(out, 1);
            put16(out, m_bits);
            put32(out, m_compression);
            // Image size is the byte count of the pixels as given, including any padding or
            // run-length codes.
            put32(out, uint32_t(m_pixels.size()));
            // 2835 pixels per metre horizontally and vertically, about 72 dots per inch.
            put32(out, 2835);
            put32(out, 2835);
            put32(out, m_coloursUsed);
            put32(out, 0);
            // With a 40-byte header the masks land after it, as bit-field bitmaps store them; from
            // 52 bytes they lie inside the header.
            for (uint32_t m : m_masks)
                put32(out, m);
            // Pads up to the header size but never truncates: a 108-byte header without masks gets
            // 68 zero bytes, while 40 plus three masks stays at 52 bytes.
            out.resize(std::max<size_t>(out.size(), m_headerSize), 0);
        }
        // Entries are stored blue, green, red: four bytes each with a zero reserved byte, or three
        // in the core header.
        for (uint32_t c : m_palette) {
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
            if (m_headerSize != 12)
                out.push_back(0);
        }
        // The gap is filled with 0xEE, so a reader that ignores the file header's offset reads
        // these bytes as pixels.
        out.resize(out.size() + m_gap, 0xEE);
        out.insert(out.end(), m_pixels.begin(), m_pixels.end());
        return out;
    }

    // Prefixes the packed form with the 14-byte file header: "BM", total size, a reserved zero and
    // the pixel offset.
    std::vector<uint8_t> file() const
    {
        std::vector<uint8_t> d = dib();
        std::vector<uint8_t> out = { 'B', 'M' };
        put32(out, uint32_t(d.size() + 14));
        put32(out, 0);
        // Default offset is where the pixels start: 14 plus the packed length minus the pixel
        // bytes, e.g. 14 + 40 = 54 with no palette or gap.
        put32(out, uint32_t(m_dataOffset >= 0 ? uint64_t(m_dataOffset) : 14 + d.size() - m_pixels.size()));
        out.insert(out.end(), d.begin(), d.end());
        return out;
    }
};

// Takes bytes 0, 1, 2 of the pixel as blue, green, red, the order of the MASK_BGR images the
// reader returns, and packs them as 0xRRGGBB.
uint32_t rgbAt(const ChannelImage& image, int x, int y)
{
    const uint8_t* p = image.pixel(x, y);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Top row first, left to right, the same order as each case's expected rgb list.
std::vector<uint32_t> rgbRows(const ChannelImage& image)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(rgbAt(image, x, y));
    return out;
}

// Reads through the file form; the default name only matters for message text.
bool readFile(const std::vector<uint8_t>& bytes, ChannelImage& out, const std::string& name = "t.bmp")
{
    return readBitmapFile({ bytes.data(), bytes.size() }, out, name);
}

// --- our files, read by ImageMagick ------------------------------------------------------------

TEST(BmpWrite, ImageMagickReadsOurPixels)
{
    PNIX_REQUIRE_MAGICK();
    struct Case {
        int width, height, mask;
    };
    // Colour with and without transparency and height, and grey, at sizes whose rows need
    // different padding.
    const Case cases[] = { { 1, 1, MASK_BGR }, { 5, 3, MASK_BGR }, { 7, 4, MASK_FULL }, { 10, 2, MASK_BGRH },
        { 3, 5, MASK_GREY }, { 6, 6, MASK_GREY } };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mask " << c.mask);
        ChannelImage image = test::randomImage(c.width, c.height, c.mask, 7);
        if (image.hasChannels(CHANNEL_ALPHA)) { // opaque: a bitmap keeps no transparency
            uint8_t* bits = image.mutableBits();
            const int alpha = image.channelIndex(4);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    bits[y * image.stride() + x * image.bytesPerPixel() + alpha] = 255;
        }
        MemoryBlock encoded;
        ASSERT_TRUE(writeBitmapFile(image, encoded));
        std::string path = folder / "ours.bmp";
        test::writeBytes(path, { encoded.bits(), encoded.bits() + encoded.size() });
        std::vector<uint8_t> seen = test::magickPixels(path, "rgb");
        bool colour = image.hasChannels(MASK_BGR);
        // Colour images compare samples 2, 1, 0 (red, green, blue of a BGR pixel); grey images
        // expect one sample repeated three times, as a grey palette gives equal red, green and
        // blue.
        EXPECT_EQ(
            seen, colour ? test::packedSamples(image, { 2, 1, 0 }) : test::packedSamples(image, { 3, 3, 3 }));
    }
}

TEST(BmpWrite, LaysOutColourAndGreyBitmaps)
{
    struct Case {
        int mask;
        uint32_t bits, dataOffset;
    };
    // 54 is the 14-byte file header plus the 40-byte information header; 1078 adds 256 grey
    // palette entries of 4 bytes.
    for (Case c : { Case { MASK_BGR, 24, 54 }, Case { MASK_BGRA, 24, 54 }, Case { MASK_GREY, 8, 1078 } }) {
        SCOPED_TRACE(c.mask);
        ChannelImage image = test::randomImage(5, 3, c.mask, 3);
        MemoryBlock file, dib;
        ASSERT_TRUE(writeBitmapFile(image, file));
        ASSERT_TRUE(toDib(image, dib));
        const uint8_t* f = file.bits();
        // Rows pad to four bytes: 5 pixels of 24 bits are 15 bytes, padded to 16; 5 of 8 bits are
        // padded to 8.
        const uint32_t rowBytes = c.bits == 24 ? 16 : 8;
        // File size is the offset plus three rows: 54 + 48 = 102 for colour, 1078 + 24 = 1102 for
        // grey.
        EXPECT_EQ(file.size(), c.dataOffset + 3 * rowBytes);
        EXPECT_EQ(f[0], 'B');
        // Bytes 10 and 11 hold the low half of the pixel offset; 14 is the header size, 28 the bit
        // count and 34 the image size.
        EXPECT_EQ(f[10] | f[11] << 8, int(c.dataOffset));
        EXPECT_EQ(f[14], 40);
        EXPECT_EQ(f[28], c.bits);
        EXPECT_EQ(f[34] | f[35] << 8, int(3 * rowBytes)); // image size
        // The packed form is the file without its first 14 bytes.
        ASSERT_EQ(dib.size() + 14, file.size());
        EXPECT_TRUE(std::equal(dib.bits(), dib.bits() + dib.size(), f + 14));
        if (c.bits == 8) {
            for (int i : { 0, 1, 128, 255 })
                EXPECT_EQ(f[54 + 4 * i] + f[55 + 4 * i] + f[56 + 4 * i] + f[57 + 4 * i], 3 * i) << i;
        }
        // Bottom row first, padding zero.
        ChannelImage back;
        ASSERT_TRUE(fromDib(back, dib));
        ChannelImage expected;
        ASSERT_TRUE(c.mask == MASK_GREY ? greyToColour(expected, image) : extract(expected, image, MASK_BGR));
        EXPECT_EQ(rgbRows(back), rgbRows(expected));
        // Bottom row first, so the third stored row is the image's top row; its last byte is
        // padding (16th byte for colour, 8th for grey) and must be zero.
        EXPECT_EQ(f[c.dataOffset + 2 * rowBytes + rowBytes - 1], 0);
    }
}

TEST(BmpWrite, TransparencyIsPutOverWhite)
{
    ChannelImage image;
    ASSERT_TRUE(image.allocate(2, 1, MASK_BGRA));
    uint8_t* p = image.mutableBits();
    // Pixel 0 is blue 10, green 20, red 30 with alpha 0; pixel 1 is the same colour, opaque.
    const uint8_t pixels[] = { 10, 20, 30, 0, 10, 20, 30, 255 };
    std::copy(pixels, pixels + 8, p);
    MemoryBlock dib;
    ASSERT_TRUE(writeBitmap(image, dib));
    ChannelImage back;
    ASSERT_TRUE(readBitmap({ dib.bits(), dib.size() }, back, "clip"));
    // Fully transparent over white gives pure white.
    EXPECT_EQ(rgbAt(back, 0, 0), 0xFFFFFFu);
    // The opaque pixel keeps its colour: red 30 = 0x1E, green 20 = 0x14, blue 10 = 0x0A.
    EXPECT_EQ(rgbAt(back, 1, 0), 0x1E140Au);
}

// --- ImageMagick's files, read by us -----------------------------------------------------------

TEST(BmpRead, ImageMagickFilesGiveTheSamePixels)
{
    PNIX_REQUIRE_MAGICK();
    struct Case {
        const char* name;
        int colours; // distinct colours in the source (0: any)
        bool alpha;
        const char* options; // before the output, which ends in the format prefix
        const char* prefix;
        uint32_t headerSize, bits, compression;
    };
    // Header size 12 is the core header, 40 the common one, 124 the largest; compression 0 is
    // none, 1 is 8-bit run-length, 3 is bit fields.
    const Case cases[] = {
        { "BMP3 24-bit", 0, false, "", "BMP3", 40, 24, 0 },
        { "BMP2 24-bit", 0, false, "", "BMP2", 12, 24, 0 },
        { "BMP V5 24-bit", 0, false, "", "BMP", 124, 24, 0 },
        { "BMP3 1-bit", 2, false, "-type palette -compress None", "BMP3", 40, 1, 0 },
        { "BMP3 4-bit", 16, false, "-type palette -compress None", "BMP3", 40, 4, 0 },
        { "BMP3 8-bit", 200, false, "-type palette -compress None", "BMP3", 40, 8, 0 },
        { "BMP2 8-bit", 200, false, "-type palette -compress None", "BMP2", 12, 8, 0 },
        { "BMP V5 8-bit", 200, false, "-type palette -compress None", "BMP", 124, 8, 0 },
        { "BMP3 RLE8", 200, false, "-type palette -compress RLE", "BMP3", 40, 8, 1 },
        { "BMP V5 RLE8", 100, false, "-type palette -compress RLE", "BMP", 124, 8, 1 },
        { "BMP V5 565", 0, false, "-define bmp:subtype=RGB565", "BMP", 124, 16, 3 },
        { "BMP V5 555", 0, false, "-define bmp:subtype=RGB555", "BMP", 124, 16, 3 },
        { "BMP V5 32-bit", 0, true, "", "BMP", 124, 32, 3 },
    };
    TempFolder folder;
    const int w = 13, h = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same seed for every case keeps each file reproducible.
        std::mt19937 random(11);
        // At least one entry; with colours 0 every pixel draws its own random colour instead.
        std::vector<uint32_t> palette(size_t(c.colours ? c.colours : 1));
        for (uint32_t& colour : palette)
            colour = random() & 0xFFFFFF;
        std::vector<uint8_t> rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Runs of three so that run-length coding has repeats to find.
                uint32_t colour
                    = c.colours ? palette[size_t((x / 3 + y * 5) % c.colours)] : random() & 0xFFFFFF;
                rgba.insert(rgba.end(),
                    { uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                        uint8_t(c.alpha ? random() : 255) });
            }
        std::string path = folder / "theirs.bmp";
        ASSERT_TRUE(test::magickFromRgba(w, h, rgba, folder / "src.raw",
            std::string(c.alpha ? "" : "-alpha off ") + c.options, std::string(c.prefix) + ":" + path));
        std::vector<uint8_t> file = test::readBytes(path);
        // Enough bytes for the header fields checked below: 14 and 15, 24 or 28, and 30.
        ASSERT_GT(file.size(), 30u);
        // The file is the variant the case names.
        ASSERT_EQ(file[14] | file[15] << 8, int(c.headerSize));
        // The bit count sits 10 bytes into a core header (offset 24) but 14 bytes into the larger
        // ones (offset 28).
        ASSERT_EQ(file[c.headerSize == 12 ? 24 : 28], c.bits);
        if (c.headerSize != 12) {
            ASSERT_EQ(file[30], c.compression);
        }

        ChannelImage image;
        ASSERT_TRUE(readFile(file, image, path));
        ASSERT_EQ(image.mask(), MASK_BGR);
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.height(), h);
        std::vector<uint8_t> expected = test::magickPixels(path, "rgb");
        if (c.bits == 16) {
            // Five (six) stored bits are moved to the top of the byte, not rescaled: ImageMagick
            // stretches them to 0..255, so compare the stored bits.
            const int greenShift = c.options == std::string("-define bmp:subtype=RGB565") ? 2 : 3;
            for (size_t i = 0; i < expected.size(); ++i) {
                // In red, green, blue order the green sample is every third byte starting at 1.
                // Example: 0xFF >> 3 << 3 = 0xF8.
                int shift = i % 3 == 1 ? greenShift : 3;
                expected[i] = uint8_t(expected[i] >> shift << shift);
            }
        }
        EXPECT_EQ(test::packedSamples(image, { 2, 1, 0 }), expected);
    }
}

// --- hand-made files ---------------------------------------------------------------------------

TEST(BmpRead, HandMadeVariants)
{
    struct Case {
        const char* name;
        Bmp bmp;
        int width, height;
        std::vector<uint32_t> rgb; // top row first
    };
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
    // Worked examples: 0xA5 is bits 10100101 read from the top bit, giving red, blue, red, blue,
    // blue, red, blue, red, then 0x7F's top two bits 0 and 1 give blue, red. 0x7FFF in 5-5-5 puts
    // 31 in each field, moved up three bits to 0xF8; 0xFFFF in 5-6-5 gives red 0xF8, green 63 << 2
    // = 0xFC, blue 0xF8.
    const Case cases[] = {
        // 10 pixels of 1 bit: 2 bytes and 2 of padding per row; the six spare bits are ignored.
        { "1-bit 10 wide",
            Bmp().width(10).height(1).bits(1).palette({ blue, red }).pixels({ 0xA5, 0x7F, 0, 0 }), 10, 1,
            { red, blue, red, blue, blue, red, blue, red, blue, red } },
        { "24-bit bottom-up", Bmp().width(1).height(2).bits(24).pixels({ 0, 0, 255, 0, 0, 255, 0, 0 }), 1, 2,
            { green, red } },
        { "24-bit top-down", Bmp().width(1).height(-2).bits(24).pixels({ 0, 0, 255, 0, 0, 255, 0, 0 }), 1, 2,
            { red, green } },
        { "16-bit 5-5-5 white", Bmp().width(1).height(1).bits(16).pixels({ 0xFF, 0x7F, 0, 0 }), 1, 1,
            { 0xF8F8F8 } },
        { "16-bit 5-6-5 masks after 40 bytes",
            Bmp()
                .width(2)
                .height(1)
                .bits(16)
                .compression(3)
                .masks({ 0xF800, 0x07E0, 0x001F })
                .pixels({ 0xFF, 0xFF, 0xE0, 0x07 }),
            2, 1, { 0xF8FCF8, 0x00FC00 } },
        { "32-bit masks in a 56-byte header",
            Bmp()
                .headerSize(56)
                .width(1)
                .height(1)
                .bits(32)
                .compression(3)
                .masks({ 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000 })
                .pixels({ 0x11, 0x22, 0x33, 0x44 }),
            1, 1, { 0x112233 } },
        { "8-bit after a 108-byte header",
            Bmp()
                .headerSize(108)
                .width(2)
                .height(1)
                .bits(8)
                .coloursUsed(2)
                .palette({ green, blue })
                .pixels({ 1, 0, 0, 0 }),
            2, 1, { blue, green } },
        { "4-bit after a 124-byte header",
            Bmp()
                .headerSize(124)
                .width(3)
                .height(1)
                .bits(4)
                .coloursUsed(3)
                .palette({ red, green, blue })
                .pixels({ 0x21, 0x00, 0, 0 }),
            3, 1, { blue, green, red } },
        { "core header, 3-byte palette",
            Bmp().headerSize(12).width(2).height(1).bits(1).palette({ white, red }).pixels({ 0x40, 0, 0, 0 }),
            2, 1, { white, red } },
        { "index beyond a short table reads black",
            Bmp().width(2).height(1).bits(8).coloursUsed(1).palette({ white }).pixels({ 0, 9, 0, 0 }), 2, 1,
            { white, 0 } },
        { "pixels at the file header's offset after a gap",
            Bmp().width(1).height(1).bits(24).pixels({ 1, 2, 3, 0 }).gap(6).dataOffset(54 + 6), 1, 1,
            { 0x030201 } },
        { "last row without its padding", Bmp().width(1).height(2).bits(24).pixels({ 1, 2, 3, 0, 4, 5, 6 }),
            1, 2, { 0x060504, 0x030201 } },
        // Run-length: run of 3, end of row, run with a move of 1 right, end of bitmap.
        { "RLE8 with a move",
            Bmp()
                .width(4)
                .height(2)
                .bits(8)
                .compression(1)
                .coloursUsed(3)
                .palette({ white, red, green })
                .pixels({ 3, 1, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1 }),
            4, 2, { white, green, green, white, red, red, red, white } },
        { "RLE4 runs and literals",
            Bmp()
                .width(5)
                .height(1)
                .bits(4)
                .compression(2)
                .coloursUsed(4)
                .palette({ white, red, green, blue })
                .pixels({ 3, 0x12, 0, 3, 0x30, 0x20, 0, 1 }),
            5, 1, { red, green, red, blue, white } },
        { "RLE8 literal padded to a word",
            Bmp()
                .width(4)
                .height(1)
                .bits(8)
                .compression(1)
                .coloursUsed(3)
                .palette({ white, red, green })
                .pixels({ 0, 3, 1, 2, 1, 0, 1, 2, 0, 1 }),
            4, 1, { red, green, red, green } },
    };
    // Each case must read without any message and give exactly the listed pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages shown during the read are recorded, so a valid file can be required to show
        // none.
        platform::ScopedRecordingServices services;
        ChannelImage image;
        ASSERT_TRUE(readFile(c.bmp.file(), image));
        EXPECT_TRUE(services.messages.shown.empty());
        ASSERT_EQ(image.mask(), MASK_BGR);
        ASSERT_EQ(image.width(), c.width);
        ASSERT_EQ(image.height(), c.height);
        EXPECT_EQ(rgbRows(image), c.rgb);
        // The packed form reads the same without the file header.
        if (c.bmp.m_dataOffset < 0) {
            std::vector<uint8_t> dib = c.bmp.dib();
            ChannelImage packed;
            ASSERT_TRUE(readBitmap({ dib.data(), dib.size() }, packed, "clip"));
            EXPECT_EQ(rgbRows(packed), c.rgb);
        }
    }
}

// A damaged run-length stream still gives a defined picture: everything the stream does not
// reach is palette entry 0, nothing is read or written outside the buffers.
TEST(BmpRead, DamagedRunLengthDataLeavesEntryZero)
{
    // Two distinct colours tell pixels the stream never reached (entry 0) from ones it painted
    // (entry 1).
    const uint32_t zero = 0x123456, one = 0xABCDEF;
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<uint32_t> rgb; // 3 x 2, top row first
    };
    // With bottom-up rows the second three values are the bottom row: 200 pixels of entry 1 fill
    // only its three pixels, and a move of 9 rows upwards leaves the picture, so later codes paint
    // nothing.
    const Case cases[] = {
        { "empty stream", {}, { zero, zero, zero, zero, zero, zero } },
        { "run longer than the row", { 200, 1, 0, 1 }, { zero, zero, zero, one, one, one } },
        { "move past the last row", { 1, 1, 0, 2, 0, 9, 5, 1 }, { zero, zero, zero, one, zero, zero } },
        { "move past the row end", { 0, 2, 250, 0, 2, 1, 0, 0, 1, 1 },
            { one, zero, zero, zero, zero, zero } },
        { "literal cut short", { 0, 5, 1, 1 }, { zero, zero, zero, zero, zero, zero } },
        { "move cut short", { 1, 1, 0, 2, 1 }, { zero, zero, zero, one, zero, zero } },
        { "row ends beyond the top", { 0, 0, 0, 0, 0, 0, 1, 1 }, { zero, zero, zero, zero, zero, zero } },
        { "odd byte at the end", { 2, 1, 7 }, { zero, zero, zero, one, one, zero } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp bmp = Bmp()
                      .width(3)
                      .height(2)
                      .bits(8)
                      .compression(1)
                      .coloursUsed(2)
                      .palette({ zero, one })
                      .pixels(c.stream);
        ChannelImage image;
        // Damaged codes are not refused for a small picture; the unreached pixels simply stay
        // entry 0.
        ASSERT_TRUE(readFile(bmp.file(), image));
        EXPECT_EQ(rgbRows(image), c.rgb);
    }
}

// Run-length codes may end the bitmap early: a small file can be a large picture, mostly palette
// entry 0, once its bottom row shows the codes fit the picture.
TEST(BmpRead, RunLengthPicturesMayEndEarly)
{
    const uint32_t zero = 0x123456, one = 0xABCDEF;
    struct Ones {
        int from, to, rowFromBottom; // pixels from..to - 1 of that row are entry 1
    };
    struct Case {
        const char* name;
        uint32_t compression;
        std::vector<uint8_t> stream;
        std::vector<Ones> ones;
    };
    // 255 * 3 + 235 = 1000 pixels of entry 1 fill the bottom row exactly. In the RLE4 case, 0, 2,
    // 5, 3 moves 5 right and 3 up, then a run of 3 with 0x10 paints indices 1, 0, 1 at x = 5, 6,
    // 7.
    const Case cases[] = {
        { "RLE8 row end", 1, { 2, 1, 0, 0, 0, 1 }, { { 0, 2, 0 } } },
        { "RLE8 bottom row filled", 1, { 255, 1, 255, 1, 255, 1, 235, 1, 0, 1 }, { { 0, 1000, 0 } } },
        { "RLE4 move upwards", 2, { 0, 2, 5, 3, 3, 0x10, 0, 1 }, { { 5, 6, 3 }, { 7, 8, 3 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp bmp = Bmp()
                      .width(1000)
                      .height(1000)
                      .bits(c.compression == 1 ? 8 : 4)
                      .compression(c.compression)
                      .coloursUsed(2)
                      .palette({ zero, one })
                      .pixels(c.stream);
        platform::ScopedRecordingServices services;
        ChannelImage image;
        ASSERT_TRUE(readFile(bmp.file(), image));
        EXPECT_TRUE(services.messages.shown.empty());
        // Rows are listed top first, so row r from the bottom starts at (999 - r) * 1000.
        std::vector<uint32_t> want(1000 * 1000, zero);
        for (const Ones& o : c.ones)
            std::fill_n(want.begin() + (999 - o.rowFromBottom) * 1000 + o.from, o.to - o.from, one);
        EXPECT_TRUE(rgbRows(image) == want);
    }
}

TEST(BmpRead, HostileFilesAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int message;
    };
    auto file = [](Bmp b) { return b.file(); };
    auto cut = [](std::vector<uint8_t> bytes, size_t n) {
        bytes.resize(n);
        return bytes;
    };
    // Overwrites four bytes at `at` with `value`, little-endian, to damage one header field.
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
        return bytes;
    };
    // A run-length picture with a one-entry palette: compression 1 for 8 bits, 2 for 4 bits.
    auto rle = [](int32_t w, int32_t h, uint16_t bits, std::vector<uint8_t> stream) {
        return Bmp()
            .width(w)
            .height(h)
            .bits(bits)
            .compression(bits == 8 ? 1 : 2)
            .coloursUsed(1)
            .palette({ 0 })
            .pixels(std::move(stream));
    };
    // 2 x 2 at 24 bits: 6 bytes plus 2 of padding per row, 16 bytes of pixels.
    const Bmp good = Bmp().width(2).height(2).bits(24).pixels(std::vector<uint8_t>(16, 7));
    const Bmp pal8 = Bmp().width(2).height(1).bits(8).coloursUsed(2).palette({ 1, 2 }).pixels({ 0, 1, 0, 0 });
    // Patched offsets: 10 is the pixel offset, 14 the header size, 18 the width, 22 the height, 30
    // the compression, 46 the colours used. In the 1000-wide case four runs of 255 cover 1020
    // pixels, more than the row.
    const Case cases[] = {
        { "empty", {}, str::kNotBitmapFile },
        { "not BM", { 'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0 }, str::kNotBitmapFile },
        { "file header only", { 'B', 'M', 14, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0 }, str::kDibBadFormat },
        { "header cut short", cut(file(good), 30), str::kDibBadFormat },
        { "header size 64", patched(file(good), 14, 64), str::kDibBadFormat },
        { "header size 0xFFFFFFFF", patched(file(good), 14, 0xFFFFFFFF), str::kDibBadFormat },
        { "width 0", patched(file(good), 18, 0), str::kDibBadFormat },
        { "width negative", patched(file(good), 18, uint32_t(-2)), str::kDibBadFormat },
        { "height 0", patched(file(good), 22, 0), str::kDibBadFormat },
        { "height INT_MIN", patched(file(good), 22, uint32_t(INT32_MIN)), str::kDibBadFormat },
        { "2 bits per pixel", file(Bmp().width(1).bits(2).palette({ 0, 0, 0, 0 }).pixels({ 0, 0, 0, 0 })),
            str::kDibBadFormat },
        { "0 bits per pixel", file(Bmp().width(1).bits(0).pixels({ 0, 0, 0, 0 })), str::kDibBadFormat },
        { "17 colours for 4 bits",
            file(Bmp()
                     .width(1)
                     .bits(4)
                     .coloursUsed(17)
                     .palette(std::vector<uint32_t>(17))
                     .pixels({ 0, 0, 0, 0 })),
            str::kDibBadFormat },
        { "more colours than the file holds", patched(file(pal8), 46, 200), str::kDibBadFormat },
        { "colours used 2^32-1 for 24 bits", patched(file(good), 46, 0xFFFFFFFF), str::kDibBadFormat },
        { "pixels cut short", cut(file(good), file(good).size() - 4), str::kDibBadFormat },
        { "data offset beyond the end", patched(file(good), 10, 0xFFFFFF00), str::kDibBadFormat },
        { "RLE8 with 4 bits",
            patched(file(Bmp().width(1).bits(4).palette(std::vector<uint32_t>(16)).pixels({ 0, 0, 0, 0 })),
                30, 1),
            str::kDibBadFormat },
        { "RLE4 with 8 bits", patched(file(pal8), 30, 2), str::kDibBadFormat },
        { "bit fields with 8 bits", patched(file(pal8), 30, 3), str::kDibBadFormat },
        { "bit fields with 24 bits", patched(file(good), 30, 3), str::kDibBadFormat },
        { "JPEG compression", patched(file(good), 30, 4), str::kDibBadFormat },
        { "masks missing", file(Bmp().width(1).bits(16).compression(3)), str::kDibBadFormat },
        { "broken mask",
            file(Bmp().width(1).bits(16).compression(3).masks({ 0xF00F, 0x0F0, 0 }).pixels({ 0, 0, 0, 0 })),
            str::kDibBadFormat },
        { "16-bit mask wider than the pixel",
            file(Bmp()
                     .width(1)
                     .bits(16)
                     .compression(3)
                     .masks({ 0x1F0000, 0x7E0, 0x1F })
                     .pixels({ 0, 0, 0, 0 })),
            str::kDibBadFormat },
        // 50000 x 50000 x 3 bytes does not fit one block: refused before anything is allocated.
        { "image over 2 GiB", patched(patched(file(good), 18, 50000), 22, 50000), str::kImageSizeInvalid },
        // A few bytes claiming 17000 x 17000: the pixels are missing, or the run-length codes do
        // not show the picture's bottom row.
        { "uncompressed 17000 x 17000",
            file(Bmp().width(17000).height(17000).bits(24).pixels({ 1, 2, 3, 0 })), str::kDibBadFormat },
        { "RLE8 17000 x 17000 of an end of bitmap", file(rle(17000, 17000, 8, { 0, 1 })),
            str::kDibBadFormat },
        { "RLE8 17000 x 17000 ending before its bottom row does", file(rle(17000, 17000, 8, { 9, 0, 0, 1 })),
            str::kDibBadFormat },
        { "RLE8 1000 x 1000 whose bottom row runs past its width",
            file(rle(1000, 1000, 8, { 255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 1 })), str::kDibBadFormat },
        { "RLE4 200 x 17000 whose move leaves the row",
            file(rle(200, 17000, 4, { 0, 2, 1, 0, 0, 2, 255, 0, 0, 1 })), str::kDibBadFormat },
        { "RLE8 20000 x 100 whose move leaves the top", file(rle(20000, 100, 8, { 0, 2, 0, 100, 0, 1 })),
            str::kDibBadFormat },
        { "RLE8 17000 x 17000 whose literal is cut short", file(rle(17000, 17000, 8, { 0, 9, 1, 2 })),
            str::kDibBadFormat },
        { "RLE image over 2 GiB",
            patched(patched(file(Bmp().width(1).bits(8).compression(1).palette({ 0 }).pixels({ 0, 1 })), 18,
                        60000),
                22, 60000),
            str::kImageSizeInvalid },
    };
    // Huge pictures claimed by a few bytes must be refused before they are allocated.
    uint64_t largest = 0;
    // The hook sees every requested size, keeps the largest and refuses anything from 1 MiB up.
    HeapRefusal previous = setHeapRefusal([&](uint64_t bytes) {
        largest = std::max(largest, bytes);
        return bytes >= uint64_t(1) << 20;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedRecordingServices services;
        ChannelImage image;
        EXPECT_FALSE(readFile(c.bytes, image, "/tmp/bad.bmp"));
        EXPECT_TRUE(image.isEmpty());
        // Exactly one message per refused file, with the case's text.
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].stringId, c.message);
        // The message must carry the name passed to the reader.
        EXPECT_NE(services.messages.shown[0].text.find("/tmp/bad.bmp"), std::string::npos);
    }
    // Restores the previous hook before the final check, so later tests allocate normally.
    setHeapRefusal(previous);
    // No case even asked for 1 MiB, so the size checks come before any allocation.
    EXPECT_LT(largest, uint64_t(1) << 20);
}

TEST(BmpCodec, LoadAndSaveByExtension)
{
    // Registers the formats, so that saving and loading choose the codec by extension.
    registerImageFormats();
    TempFolder folder;
    ChannelImage image = test::randomImage(9, 4, MASK_BGR, 5);
    platform::ScopedRecordingServices services;
    // Upper-case ".BMP" and ".dib" must select the same codec as ".bmp".
    for (const char* name : { "a.bmp", "b.BMP", "c.dib" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(saveImageFile(image, folder / name));
        ChannelImage back;
        ASSERT_TRUE(loadImageFile(back, folder / name));
        // A BGR image round-trips byte for byte through a 24-bit bitmap.
        EXPECT_TRUE(test::sameBytes(back, image));
    }
    // A file that is not a bitmap is named in the message.
    test::writeBytes(folder / "fake.bmp", { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    ChannelImage fake;
    EXPECT_FALSE(loadImageFile(fake, folder / "fake.bmp"));
    ASSERT_FALSE(services.messages.shown.empty());
    EXPECT_EQ(services.messages.shown.back().stringId, str::kNotBitmapFile);
    EXPECT_NE(services.messages.shown.back().text.find(folder / "fake.bmp"), std::string::npos);
}

} // namespace
} // namespace pnix
