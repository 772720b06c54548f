/*
 * Checks the streamed readers and conversion against the whole-file code they must match. PNG
 * streaming must give readPng's picture and mask for intact files, and for damaged ones either the
 * same picture or NotStreamed, without showing a message. Interlaced files and sinks that stop
 * early end the stream. convertImageFileStreamed must write the same bytes as reading the file
 * whole, widening it with expandToFull and encoding it again, in every direction between PNG and
 * TIFF. On damaged input it must leave the target and the folder untouched.
 */
#include "core/channel_convert.h"
#include "core/channel_image_test_util.h"
#include "formats/format_test_util.h"
#include "formats/image_stream.h"
#include "formats/png.h"
#include "formats/row_band_test_util.h"
#include "formats/tiff_reader.h"
#include "formats/tiff_writer.h"
#include "platform/recording_services.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace pnix {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TempFolder;

// EXPECT rather than ASSERT: a failed encode is reported, and the bytes are still returned so the
// test can go on.
Bytes pngOf(const ChannelImage& image)
{
    MemoryBlock block;
    EXPECT_TRUE(writePng(image, block));
    return Bytes(block.bits(), block.bits() + block.size());
}

Bytes tiffOf(const ChannelImage& image)
{
    MemoryBlock block;
    EXPECT_TRUE(encodeTiff(image, block));
    return Bytes(block.bits(), block.bits() + block.size());
}

// PNG files of every kind we write, several bands long or one row, and damage to them: streamed
// reading gives readPng's picture, or gives up without a word where readPng refuses.
TEST(PngStreaming, ReadsWhatTheWholeReaderReadsAndNothingElse)
{
    std::vector<Bytes> files = {
        pngOf(test::randomImage(1, 1, MASK_GREY, 1)),
        pngOf(test::randomImage(33, 20, MASK_GREYA, 2)),
        pngOf(test::randomImage(17, 40, MASK_BGR, 3)),
        pngOf(test::randomImage(1500, 900, MASK_BGRA, 4)), // more than one band
        pngOf(test::randomImage(9, 5, MASK_FULL, 5)),
    };
    // A fixed seed makes every damaged file the same on each run.
    std::mt19937 random(8);
    const size_t originals = files.size();
    for (size_t i = 0; i < originals; ++i) {
        for (int round = 0; round < 30; ++round) {
            Bytes file = files[i];
            // Every third round cuts the file to a random shorter length, possibly zero. The other
            // rounds XOR one byte past the 8-byte signature with 1..255, so that byte always
            // changes. 5 originals × 30 rounds gives 150 damaged files, 155 in all.
            if (round % 3 == 0)
                file.resize(random() % file.size());
            else
                file[8 + random() % (file.size() - 8)] ^= uint8_t(1 + random() % 255);
            files.push_back(file);
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        ChannelImage whole;
        bool read;
        {
            // readPng's messages are caught in their own scope, so `services` below records only
            // what streamPng shows.
            platform::ScopedRecordingServices quiet;
            read = readPng(files[i], whole, "test.png");
        }
        test::CollectedRows rows;
        platform::ScopedRecordingServices services;
        const StreamResult result = streamPng(files[i], rows);
        EXPECT_TRUE(services.messages.shown.empty());
        if (read) {
            ASSERT_EQ(result, StreamResult::Done);
            EXPECT_EQ(rows.mask, whole.mask());
            EXPECT_TRUE(rows.pixels == test::bytesOf(whole));
        } else {
            EXPECT_EQ(result, StreamResult::NotStreamed);
        }
        // Damage may or may not be readable, but every undamaged file must read.
        if (i < originals) {
            EXPECT_TRUE(read);
        }
    }
}

TEST(PngStreaming, InterlacedFilesAndStoppingSinksEndTheStream)
{
    PNIX_REQUIRE_MAGICK();
    TempFolder folder;
    test::writeBytes(folder / "plain.png", pngOf(test::randomImage(40, 30, MASK_BGR, 6)));
    // ImageMagick rewrites the file interlaced; readPng still reads it, but streaming gives it up.
    ASSERT_TRUE(test::magick(folder / "plain.png -interlace PNG " + folder / "interlaced.png"));
    ChannelImage whole;
    ASSERT_TRUE(readPng(test::readBytes(folder / "interlaced.png"), whole, "interlaced.png"));
    test::CollectedRows rows;
    EXPECT_EQ(streamPng(test::readBytes(folder / "interlaced.png"), rows), StreamResult::NotStreamed);

    test::CollectedRows first;
    // The 1500×900 picture spans more than one band, so stopping after the first band ends the
    // stream with SinkStopped.
    first.stopAfter = 1;
    EXPECT_EQ(streamPng(pngOf(test::randomImage(1500, 900, MASK_BGRA, 4)), first), StreamResult::SinkStopped);
    EXPECT_EQ(first.bands, 1);
}

// Opening a file as a document widens its picture to five channels; saving writes the format's
// whole-image writer's file. The streamed conversion must give those bytes, every way round.
TEST(ImageStreaming, ConversionGivesTheDocumentsSave)
{
    TempFolder folder;
    const ChannelImage pictures[] = {
        test::randomImage(37, 21, MASK_GREY, 11),
        test::randomImage(20, 33, MASK_GREYA, 12),
        test::randomImage(1500, 900, MASK_BGR, 13),
        test::randomImage(64, 3, MASK_BGRA, 14),
        test::randomImage(5, 70, MASK_BGRH, 15),
        test::randomImage(30, 30, MASK_FULL, 16),
    };
    for (const ChannelImage& picture : pictures) {
        for (const char* from : { ".png", ".tif" }) {
            const std::string in = folder / (std::string("in") + from);
            const bool png = std::string(from) == ".png";
            if (png && picture.hasChannels(CHANNEL_HEIGHT) && picture.hasChannels(MASK_BGR))
                continue; // PNG keeps no height: the same as the picture without it
            test::writeBytes(in, png ? pngOf(picture) : tiffOf(picture));
            ChannelImage read, full;
            // The reference is built the way opening a document builds it: read whole, then
            // widened to five channels.
            ASSERT_TRUE(png ? readPng(test::readBytes(in), read, in) : decodeTiff(test::readBytes(in), read));
            ASSERT_TRUE(expandToFull(full, read));
            for (const char* to : { ".png", ".tif" }) {
                SCOPED_TRACE(std::to_string(picture.mask()) + from + to);
                const std::string out = folder / (std::string("out") + to);
                platform::ScopedRecordingServices services;
                ASSERT_TRUE(convertImageFileStreamed(in, out));
                EXPECT_TRUE(services.messages.shown.empty());
                EXPECT_TRUE(test::readBytes(out) == (std::string(to) == ".png" ? pngOf(full) : tiffOf(full)));
            }
        }
    }
    // Only in.png, in.tif, out.png and out.tif remain after all the conversions.
    EXPECT_EQ(folder.entries().size(), 4u); // no temporary file left

    // A damaged file is left to the document's reader, and the target stays as it was.
    Bytes damaged = pngOf(test::randomImage(50, 50, MASK_BGR, 17));
    // Halving the file cuts the image data, which the streamed reader must refuse.
    damaged.resize(damaged.size() / 2);
    test::writeBytes(folder / "damaged.png", damaged);
    // A three-byte target, so any change to it shows.
    test::writeBytes(folder / "out.png", { 1, 2, 3 });
    platform::ScopedRecordingServices services;
    EXPECT_FALSE(convertImageFileStreamed(folder / "damaged.png", folder / "out.png"));
    EXPECT_TRUE(services.messages.shown.empty());
    EXPECT_TRUE(test::readBytes(folder / "out.png") == Bytes({ 1, 2, 3 }));
    // Only damaged.png has been added; the failed conversion left no temporary file.
    EXPECT_EQ(folder.entries().size(), 5u);
}

} // namespace
} // namespace pnix
