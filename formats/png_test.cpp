/*
 * Tests the PNG reader and writer in four ways: against ImageMagick, against files built by hand
 * with zlib, through the codec table, and through saveHeight16. Each written image has its IHDR
 * bytes checked, is decoded by ImageMagick, and is read back with readPng. ImageMagick's own files
 * of each colour type, depth and interlacing are read and compared pixel for pixel. Damaged or
 * oversized hand-made files must fail with exactly one message that names the file. While they are
 * read, a heap hook records every request, and none may reach 1 MiB.
 */
#include "core/allocator.h"
#include "core/image_files.h"
#include "formats/format_test_util.h"
#include "formats/formats.h"
#include "formats/png.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace pnix {
namespace {

using test::TempFolder;

// Our channels in ImageMagick's RGBA order for an image of `mask` (255 where it has no alpha).
std::vector<uint8_t> asRgba(const ChannelImage& image)
{
    // Channel 3 holds grey and channel 4 alpha, so grey is repeated into R, G and B to match
    // ImageMagick's expansion of grey files.
    switch (image.mask()) {
    case MASK_GREY:
        return test::packedSamples(image, { 3, 3, 3, -1 });
    case MASK_GREYA:
        return test::packedSamples(image, { 3, 3, 3, 4 });
    case MASK_BGR:
    case MASK_BGRH:
        return test::packedSamples(image, { 2, 1, 0, -1 });
    default:
        // MASK_BGRA and MASK_FULL land here; MASK_FULL's height channel is left out, which is what
        // lets a MASK_FULL image compare equal to the BGRA image read back from its file.
        return test::packedSamples(image, { 2, 1, 0, 4 });
    }
}

TEST(PngWrite, ImageMagickReadsOurPixels)
{
    PNIX_REQUIRE_MAGICK();
    struct Case {
        int mask;
        int colourType;
    };
    // The second number is the PNG colour type expected in the file: 0 grey, 2 RGB, 4 grey and
    // alpha, 6 RGBA.
    const Case cases[] = { { MASK_BGR, 2 }, { MASK_BGRA, 6 }, { MASK_GREY, 0 }, { MASK_GREYA, 4 },
        { MASK_FULL, 6 }, { MASK_BGRH, 2 } };
    TempFolder folder;
    for (const Case& c : cases) {
        for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 7, 5 }, std::pair { 33, 2 } }) {
            SCOPED_TRACE(testing::Message() << "mask " << c.mask << " " << w << "x" << h);
            // The seed differs for each mask and width, so every size of every mask gets its own
            // pixels.
            ChannelImage image = test::randomImage(w, h, c.mask, uint32_t(c.mask * 100 + w));
            MemoryBlock encoded;
            ASSERT_TRUE(writePng(image, encoded));
            // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk. Byte 24 is then
            // IHDR's bit depth and byte 25 its colour type.
            ASSERT_GT(encoded.size(), 33u);
            EXPECT_EQ(encoded.bits()[24], 8); // bit depth
            EXPECT_EQ(encoded.bits()[25], c.colourType);
            std::string path = folder / "ours.png";
            test::writeBytes(path, { encoded.bits(), encoded.bits() + encoded.size() });
            EXPECT_EQ(test::magickPixels(path, "rgba"), asRgba(image));
            // And back through our reader: the same samples (MASK_FULL and MASK_BGRH lose height).
            ChannelImage back;
            ASSERT_TRUE(readPng({ encoded.bits(), encoded.size() }, back, path));
            // Comparing through asRgba rather than whole images lets MASK_FULL come back as BGRA
            // and MASK_BGRH as BGR.
            EXPECT_EQ(asRgba(back), asRgba(image));
        }
    }
}

// ImageMagick's reading of `file` as 16-bit big-endian samples of `format`, as numbers.
std::vector<int> magickSamples16(const std::string& file, const std::string& format)
{
    const std::string raw = file + ".raw";
    const std::string extra = format == "rgb" ? " -alpha off" : "";
    if (!test::magick(test::shellQuoted(file) + extra + " -depth 16 -endian MSB " + format + ":"
            + test::shellQuoted(raw)))
        return {};
    const std::vector<uint8_t> bytes = test::readBytes(raw);
    std::filesystem::remove(raw);
    std::vector<int> samples;
    // Each pair of bytes is joined high byte first; a lone trailing byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(bytes[i] << 8 | bytes[i + 1]);
    return samples;
}

// The 16-bit value the writer should give each byte: 255 becomes 65535 and 0 stays 0.
std::vector<int> times257(const std::vector<uint8_t>& bytes)
{
    std::vector<int> samples;
    for (uint8_t b : bytes)
        samples.push_back(b * 257);
    return samples;
}

TEST(PngWrite, SixteenBitSamplesAreTheBytesTimes257)
{
    PNIX_REQUIRE_MAGICK();
    struct Case {
        int mask;
        int colourType;
        const char* format;
        std::initializer_list<int> bits; // channel bits in the format's order
    } const cases[] = { { MASK_GREY, 0, "gray", { 3 } }, { MASK_BGR, 2, "rgb", { 2, 1, 0 } },
        { MASK_BGRA, 6, "rgba", { 2, 1, 0, 4 } } };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ChannelImage image = test::randomImage(7, 3, c.mask, 17);
        // The first two samples are forced to the two ends of the range, so the check sees 255 *
        // 257 = 65535 and 0.
        image.mutableBits()[0] = 255; // full scale stays full scale
        image.mutableBits()[1] = 0;
        MemoryBlock encoded;
        ASSERT_TRUE(writePng(image, encoded, 16));
        EXPECT_EQ(encoded.bits()[24], 16); // bit depth
        EXPECT_EQ(encoded.bits()[25], c.colourType);
        const std::string path = folder / "wide.png";
        test::writeBytes(path, { encoded.bits(), encoded.bits() + encoded.size() });
        EXPECT_EQ(magickSamples16(path, c.format), times257(test::packedSamples(image, c.bits)));
        // Our reader keeps the high byte: the same image again.
        ChannelImage back;
        ASSERT_TRUE(readPng({ encoded.bits(), encoded.size() }, back, path));
        // Reading keeps the high byte of v * 257, which is v again, so the image must come back
        // unchanged.
        EXPECT_TRUE(test::sameBytes(back, image));
    }
    MemoryBlock none;
    // Only 8 and 16 bits are written; 12 is refused.
    EXPECT_FALSE(writePng(test::randomImage(2, 2, MASK_GREY, 1), none, 12));
}

TEST(PngWrite, HeightsAsSixteenBitGrey)
{
    PNIX_REQUIRE_MAGICK();
    TempFolder folder;
    platform::ScopedRecordingServices services;
    const ChannelImage image = test::randomImage(9, 4, MASK_FULL, 23);
    const std::string path = folder / "h.png";
    // A file already sits at the path, so saveHeight16 has to replace it.
    test::writeBytes(path, { 1, 2, 3 });
    ASSERT_TRUE(saveHeight16(image, path));
    const std::vector<uint8_t> file = test::readBytes(path);
    // Past 26 bytes the IHDR's bit depth (byte 24) and colour type (byte 25) can be read.
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(file[24], 16);
    EXPECT_EQ(file[25], 0); // grey
    // Channel 3 is the height; it must arrive as 16-bit grey, each byte times 257.
    EXPECT_EQ(magickSamples16(path, "gray"), times257(test::packedSamples(image, { 3 })));

    // Only PNG holds them; a refused name leaves no file behind.
    EXPECT_FALSE(saveHeight16(image, folder / "h.tif"));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kUnsupportedImageFormat);
    // Only the PNG written earlier is in the folder, so the refused .tif name created no file.
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "h.png" });
}

TEST(PngRead, ImageMagickFilesOfEveryColourTypeAndDepth)
{
    PNIX_REQUIRE_MAGICK();
    enum Alpha { Opaque, Binary, Full };
    struct Case {
        const char* name;
        const char* options; // written as "<options> <prefix>:file"
        const char* prefix;
        int greyLevels; // grey source with this many levels (0: colour)
        int colours; // colour source with this many colours (0: any)
        Alpha alpha;
        int depth, colourType, mask;
    };
    const char* grey = "-define png:color-type=0";
    const char* ga = "-define png:color-type=4";
    const char* rgb = "-define png:color-type=2";
    const char* rgba = "-define png:color-type=6";
    const Case cases[] = {
        { "grey 1-bit", "-define png:color-type=0 -define png:bit-depth=1", "PNG", 2, 0, Opaque, 1, 0,
            MASK_GREY },
        { "grey 2-bit", "-define png:color-type=0 -define png:bit-depth=2", "PNG", 4, 0, Opaque, 2, 0,
            MASK_GREY },
        { "grey 4-bit", "-define png:color-type=0 -define png:bit-depth=4", "PNG", 16, 0, Opaque, 4, 0,
            MASK_GREY },
        { "grey 8-bit", grey, "PNG", 256, 0, Opaque, 8, 0, MASK_GREY },
        { "grey 16-bit", "-define png:color-type=0 -define png:bit-depth=16", "PNG", 256, 0, Opaque, 16, 0,
            MASK_GREY },
        { "grey with tRNS", grey, "PNG", 256, 0, Binary, 8, 0, MASK_GREYA },
        { "grey+alpha 8-bit", ga, "PNG", 256, 0, Full, 8, 4, MASK_GREYA },
        { "grey+alpha 16-bit", "-define png:color-type=4 -define png:bit-depth=16", "PNG", 256, 0, Full, 16,
            4, MASK_GREYA },
        { "RGB 8-bit", rgb, "PNG", 0, 0, Opaque, 8, 2, MASK_BGR },
        { "RGB 16-bit", "-define png:color-type=2 -define png:bit-depth=16", "PNG", 0, 0, Opaque, 16, 2,
            MASK_BGR },
        { "RGB with tRNS", rgb, "PNG", 0, 0, Binary, 8, 2, MASK_BGRA },
        { "RGBA 8-bit", rgba, "PNG", 0, 0, Full, 8, 6, MASK_BGRA },
        { "RGBA 16-bit", "-define png:color-type=6 -define png:bit-depth=16", "PNG", 0, 0, Full, 16, 6,
            MASK_BGRA },
        { "palette 1-bit", "-define png:color-type=3 -define png:bit-depth=1 -define png:exclude-chunks=bKGD",
            "PNG", 0, 2, Opaque, 1, 3, MASK_BGR },
        { "palette 2-bit", "-define png:color-type=3 -define png:bit-depth=2 -define png:exclude-chunks=bKGD",
            "PNG", 0, 4, Opaque, 2, 3, MASK_BGR },
        { "palette 4-bit", "-define png:color-type=3 -define png:bit-depth=4 -define png:exclude-chunks=bKGD",
            "PNG", 0, 16, Opaque, 4, 3, MASK_BGR },
        { "palette 8-bit", "-define png:color-type=3", "PNG", 0, 200, Opaque, 8, 3, MASK_BGR },
        { "palette with tRNS", "", "PNG8", 0, 20, Binary, 8, 3, MASK_BGRA },
        { "interlaced RGB", "-interlace PNG -define png:color-type=2", "PNG", 0, 0, Opaque, 8, 2, MASK_BGR },
        { "interlaced grey+alpha", "-interlace PNG -define png:color-type=4", "PNG", 256, 0, Full, 8, 4,
            MASK_GREYA },
    };
    TempFolder folder;
    const int w = 11, h = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed seed per case makes every case's pixels repeat from run to run.
        std::mt19937 random(17);
        // At least one entry, so the vector is never empty; it is only drawn from when c.colours
        // is non-zero.
        std::vector<uint32_t> palette(size_t(std::max(c.colours, 1)));
        for (uint32_t& colour : palette)
            colour = random() & 0xFFFFFF;
        const uint32_t transparent = 0x102030; // the one colour (or grey 0x10) of transparent pixels
        std::vector<uint8_t> source;
        for (int i = 0; i < w * h; ++i) {
            uint32_t colour;
            if (c.greyLevels) {
                // Levels are spread evenly over 0–255 so the chosen depth can hold them exactly.
                // With 4 levels, random() % 4 gives 0..3, and * 255 / 3 gives 0, 85, 170 or 255.
                uint32_t g = uint32_t(random() % uint32_t(c.greyLevels)) * 255 / uint32_t(c.greyLevels - 1);
                colour = g * 0x010101;
            } else {
                colour = c.colours ? palette[random() % palette.size()] : random() & 0xFFFFFF;
            }
            uint8_t a = 255;
            if (c.alpha == Full)
                a = uint8_t(random());
            if (c.alpha == Binary) {
                // Opaque pixels that happen to have the transparent colour, or grey 0x10, are
                // moved off it by one step in each component (0x102030 becomes 0x112131). Only
                // transparent pixels then carry that colour, so a single tRNS colour can describe
                // them all.
                if (colour == transparent || colour == 0x101010)
                    colour ^= 0x010101;
                // About one pixel in three becomes fully transparent, with the grey or colour
                // value kept for transparent pixels.
                if (random() % 3 == 0)
                    a = 0, colour = c.greyLevels ? 0x101010 : transparent;
            }
            source.insert(source.end(), { uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), a });
        }
        std::string path = folder / "theirs.png";
        // Opaque cases switch alpha off, so ImageMagick has no alpha to store.
        std::string options = std::string(c.alpha == Opaque ? "-alpha off " : "") + c.options;
        ASSERT_TRUE(test::magickFromRgba(
            w, h, source, folder / "src.raw", options, std::string(c.prefix) + ":" + path));
        std::vector<uint8_t> file = test::readBytes(path);
        ASSERT_GT(file.size(), 33u);
        // The depth and colour type ImageMagick chose must be the ones the case names; otherwise
        // the case would test some other kind of file.
        ASSERT_EQ(file[24], c.depth);
        ASSERT_EQ(file[25], c.colourType);

        ChannelImage image;
        ASSERT_TRUE(readPng({ file.data(), file.size() }, image, path));
        ASSERT_EQ(image.mask(), c.mask);
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.height(), h);
        EXPECT_EQ(asRgba(image), test::magickPixels(path, "rgba"));
    }
}

// --- hand-made files ---------------------------------------------------------------------------

void putBE32(std::vector<uint8_t>& out, uint32_t v)
{
    // Most significant byte first, as PNG stores every number.
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    // The length counts only the data. The CRC is computed from `start`, so it covers the type and
    // the data but not the length.
    putBE32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBE32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A PNG of `width` x `height` 8-bit grey (colour type 0) whose image data is `raw` (filter bytes
// included) compressed whole.
std::vector<uint8_t> greyPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& raw)
{
    // The fixed PNG signature. The IHDR written after it is 8-bit (the first extra byte) grey
    // (colour type 0), with compression, filter and interlace all 0.
    std::vector<uint8_t> out = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> ihdr;
    putBE32(ihdr, width);
    putBE32(ihdr, height);
    ihdr.insert(ihdr.end(), { 8, 0, 0, 0, 0 });
    chunk(out, "IHDR", ihdr);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, raw.data(), uLong(raw.size()), 9);
    z.resize(size);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

TEST(PngRead, HandMadeGreyImage)
{
    // Each row is a filter byte 0 (no filter) followed by three samples, so the two rows hold 1,
    // 2, 3 and 4, 5, 6.
    std::vector<uint8_t> file = greyPng(3, 2, { 0, 1, 2, 3, 0, 4, 5, 6 });
    ChannelImage image;
    ASSERT_TRUE(readPng({ file.data(), file.size() }, image, "g.png"));
    ASSERT_TRUE(image.maskIs(MASK_GREY));
    EXPECT_EQ(test::packedSamples(image, { 3 }), (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6 }));
}

TEST(PngRead, HostileFilesAreRefusedBeforeTheyCostMemory)
{
    const std::vector<uint8_t> good = greyPng(3, 2, { 0, 1, 2, 3, 0, 4, 5, 6 });
    auto cut = [](std::vector<uint8_t> bytes, size_t n) {
        bytes.resize(n);
        return bytes;
    };
    auto flipped = [](std::vector<uint8_t> bytes, size_t at) {
        bytes[at] ^= 0x40;
        return bytes;
    };
    // A text chunk after the header that claims 1.8 GB: libpng would allocate that before
    // finding the file short.
    std::vector<uint8_t> hugeText(good.begin(), good.begin() + 33);
    for (uint8_t b :
        std::initializer_list<uint8_t> { 0x6E, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e' })
        hugeText.push_back(b);
    hugeText.insert(hugeText.end(), good.begin() + 33, good.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int message;
    };
    // The file is only 57 bytes: 33 for the signature and IHDR, 12 for IEND, and 12 plus the
    // deflate data for IDAT. Byte 29 is IHDR's first CRC byte. Byte 43 is the first deflate byte
    // after IDAT's 2-byte zlib header. Cutting 16 bytes removes IEND and IDAT's CRC.
    const Case cases[] = {
        { "empty", {}, str::kUnsupportedImageFormat },
        { "not a PNG", { 'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0 }, str::kUnsupportedImageFormat },
        { "signature only", cut(good, 8), str::kUnsupportedImageFormat },
        { "inside the header", cut(good, 20), str::kUnsupportedImageFormat },
        { "inside the image data", cut(good, good.size() - 16), str::kUnsupportedImageFormat },
        { "header checksum wrong", flipped(good, 29), str::kUnsupportedImageFormat },
        { "image data damaged", flipped(good, 43), str::kUnsupportedImageFormat },
        { "chunk longer than the file", hugeText, str::kUnsupportedImageFormat },
        { "width 0", greyPng(0, 1, { 0 }), str::kUnsupportedImageFormat },
        { "too little image data", greyPng(3, 2, { 0, 1, 2, 3 }), str::kUnsupportedImageFormat },
        { "width beyond the limit", greyPng(0x7FFFFFFF, 1, { 0, 0 }), str::kUnsupportedImageFormat },
        // 20000 x 20000 from a few bytes cannot be deflate data: refused before 400 MB are allocated.
        { "decompression bomb", greyPng(20000, 20000, std::vector<uint8_t>(20001, 0)),
            str::kUnsupportedImageFormat },
        // 50000 x 50000 grey is more than one block can hold.
        { "image over 2 GiB", greyPng(50000, 50000, { 0 }), str::kImageSizeInvalid },
    };
    uint64_t largest = 0;
    // The hook sees the size of every heap request while the cases run; `largest` keeps the
    // biggest, for the 1 MiB check once the old hook is back.
    HeapRefusal previous = setHeapRefusal([&](uint64_t bytes) {
        largest = std::max(largest, bytes);
        return false;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedRecordingServices services;
        ChannelImage image;
        // The path handed in must appear in the message, as the header's comment on readPng
        // requires.
        EXPECT_FALSE(readPng({ c.bytes.data(), c.bytes.size() }, image, "/tmp/bad.png"));
        EXPECT_TRUE(image.isEmpty());
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].stringId, c.message);
        EXPECT_NE(services.messages.shown[0].text.find("/tmp/bad.png"), std::string::npos);
    }
    setHeapRefusal(previous);
    EXPECT_LT(largest, uint64_t(1) << 20);
}

TEST(PngCodec, LoadAndSaveByExtension)
{
    // The codec table must be filled before saveImageFile and loadImageFile can find a codec for
    // ".png".
    registerImageFormats();
    TempFolder folder;
    platform::ScopedRecordingServices services;
    for (int mask : { MASK_BGR, MASK_BGRA, MASK_GREY, MASK_GREYA }) {
        SCOPED_TRACE(mask);
        ChannelImage image = test::randomImage(6, 5, mask, 9);
        // The extension is in capitals, and the codec must still be found for it.
        ASSERT_TRUE(saveImageFile(image, folder / "a.PNG"));
        ChannelImage back;
        ASSERT_TRUE(loadImageFile(back, folder / "a.PNG"));
        EXPECT_TRUE(test::sameBytes(back, image));
    }
    test::writeBytes(folder / "fake.png", { 'n', 'o', 't' });
    ChannelImage fake;
    // Three bytes carry no PNG signature; the load fails and its last message names the file.
    EXPECT_FALSE(loadImageFile(fake, folder / "fake.png"));
    ASSERT_FALSE(services.messages.shown.empty());
    EXPECT_NE(services.messages.shown.back().text.find(folder / "fake.png"), std::string::npos);
}

} // namespace
} // namespace pnix
