/*
 * Checks what copying, pasting and cutting a soft selection put on a RecordingClipboard and take
 * from it. Each test builds a 24 x 18 document of random full-channel pixels and a soft selection
 * over the box (5, 4)-(15, 12). It then calls copySelected, pasteFromClipboard, cutSelected or
 * copyPicture and compares the result pixel by pixel with formulas written out in the test. The
 * clipboard offers three formats and renders one only when it is read, so renders() tells whether
 * any bytes were produced. Undo through the CanvasModel checks that a paste or a cut forms one
 * step.
 */
#include "canvas/canvas_model.h"
#include "canvas/clipboard_renditions.h"
#include "canvas/pnix_image_stream.h"
#include "core/channel_convert.h"
#include "core/channel_image_test_util.h"
#include "document/document.h"
#include "formats/bmp.h"
#include "formats/png.h"
#include "platform/recording_services.h"
#include "shading/renderer.h"

#include <array>
#include <gtest/gtest.h>

namespace pnix {
namespace {

using test::bytesOf;
using test::randomImage;

class ClipboardTest : public testing::Test {
protected:
    static constexpr int kWidth = 24;
    static constexpr int kHeight = 18;

    ClipboardTest()
    {
        EXPECT_TRUE(doc.allocatePlanes(kWidth, kHeight));
        doc.leaveNoImageState();
        doc.image() = randomImage(kWidth, kHeight, MASK_FULL, 3);
        model.initialUpdate();
    }

    // A soft selection over (5, 4)-(15, 12) with random values, some 0 and some 255.
    void softSelection()
    {
        // Seed 9 gives random values; the loop then forces a 0 on each row's diagonal cell and a
        // 255 on its anti-diagonal cell, so the selection is sure to hold both extremes.
        ChannelImage grey = randomImage(10, 8, MASK_GREY, 9);
        for (int i = 0; i < 8; ++i) {
            grey.mutableBits()[i * grey.stride() + i] = 0;
            grey.mutableBits()[i * grey.stride() + 9 - i] = 255;
        }
        // The diagonal zeroed (0, 0); setting it to 255 keeps column 0 and row 0 nonzero. With the
        // anti-diagonal's 255s in row 0, column 9 and row 7, the assertion below can expect the
        // bounds to span the whole 10 x 8 box.
        grey.mutableBits()[0] = 255; // keeps the bounds' corner
        grey.mutableBits()[7 * grey.stride() + 9] = 255;
        ASSERT_TRUE(model.selection().loadAsSelection(
            [&] {
                // A full-size grey plane, zero outside the box, with grey row y copied into plane
                // row y + 4 from column 5.
                ChannelImage plane;
                plane.allocate(kWidth, kHeight, MASK_GREY);
                std::fill(plane.mutableBits(), plane.mutableBits() + plane.byteCount(), uint8_t(0));
                for (int y = 0; y < 8; ++y)
                    std::copy(grey.pixel(0, y), grey.pixel(0, y) + 10,
                        plane.mutableBits() + (y + 4) * plane.stride() + 5);
                return plane;
            }(),
            false));
        ASSERT_EQ(model.selection().display().bounds(), (Rect { 5, 4, 15, 12 }));
    }

    // The selection is grey, so one byte per pixel is the selection value at (x, y).
    uint8_t sel(int x, int y) const { return *doc.selection().pixel(x, y); }

    platform::ScopedRecordingServices services;
    History history;
    CPnixDoc doc;
    CanvasModel model { doc, history };
    RecordingClipboard clipboard;
};

// A copy with a soft selection: the stream holds the picture unchanged and the selection as its
// mask; the PNG and the BMP follow their rules pixel for pixel.
TEST_F(ClipboardTest, RenditionsOfASoftCopy)
{
    softSelection();
    // The three formats are offered in this order: the pnix stream first, then PNG, then BMP.
    ASSERT_TRUE(copySelected(model, doc, CopyKind::All, clipboard));
    EXPECT_EQ(clipboard.formats(), (std::vector<std::string> { kPnixImageMime, kPngMime, kBmpMime }));
    EXPECT_EQ(clipboard.renders(), 0); // nothing rendered before someone asks

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(clipboard.read(kPnixImageMime, bytes));
    PnixImageData stream;
    ASSERT_TRUE(readPnixImage(bytes, stream));
    // The stream keeps the box's top-left corner, so a paste of it can float where the copy came
    // from.
    EXPECT_EQ(stream.x, 5);
    EXPECT_EQ(stream.y, 4);
    ChannelImage box, boxSelection;
    ASSERT_TRUE(extract(box, doc.image(), MASK_FULL, Rect { 5, 4, 15, 12 }));
    ASSERT_TRUE(extract(boxSelection, doc.selection(), MASK_GREY, Rect { 5, 4, 15, 12 }));
    // The stream's picture equals the image box byte for byte: the selection travels only as the
    // separate mask and is not multiplied into the picture.
    EXPECT_EQ(bytesOf(stream.picture), bytesOf(box));
    EXPECT_EQ(bytesOf(stream.mask), bytesOf(boxSelection));

    ASSERT_TRUE(clipboard.read(kPngMime, bytes));
    ChannelImage png;
    ASSERT_TRUE(readPng(bytes, png, "png"));
    // The PNG keeps its colour and carries the image's alpha times the selection value, floored.
    // For example, alpha 200 under m = 128 gives 200 * 128 / 255 = 100.
    ASSERT_TRUE(png.maskIs(MASK_BGRA));
    std::vector<uint8_t> bmpBytes;
    ASSERT_TRUE(clipboard.read(kBmpMime, bmpBytes));
    ASSERT_GE(bmpBytes.size(), 14u);
    EXPECT_EQ(bmpBytes[0], 'B');
    EXPECT_EQ(bmpBytes[1], 'M');
    ChannelImage bmp;
    ASSERT_TRUE(readBitmapFile(bmpBytes, bmp, "bmp"));
    // The BMP has no alpha, so each pixel is laid over white twice: first by its own alpha, then
    // by the selection value.
    ASSERT_TRUE(bmp.maskIs(MASK_BGR));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint8_t* s = doc.image().pixel(x + 5, y + 4);
            const uint32_t m = sel(x + 5, y + 4);
            const uint8_t* p = png.pixel(x, y);
            ASSERT_EQ(std::vector<uint8_t>(p, p + 4),
                (std::vector<uint8_t> { s[0], s[1], s[2], uint8_t(s[4] * m / 255) }))
                << x << "," << y;
            for (int c = 0; c < 3; ++c) {
                // overWhite is 255 + a * (c - 255) / 255. Adding 65025 before dividing keeps the
                // numerator non-negative: a = 255 gives c, a = 0 gives 255, and a = 128, c = 0
                // gives (-32640 + 65025) / 255 = 127.
                const int overWhite = (s[4] * (s[c] - 255) + 65025) / 255;
                // The same blend with m in place of the alpha: m = 0 turns the pixel white and m =
                // 255 keeps overWhite.
                ASSERT_EQ(bmp.pixel(x, y)[c], uint8_t((m * (overWhite - 255) + 65025) / 255))
                    << x << "," << y;
            }
        }
    // Each format is rendered once and kept.
    ASSERT_TRUE(clipboard.read(kPngMime, bytes));
    EXPECT_EQ(clipboard.renders(), 4);
}

TEST_F(ClipboardTest, AHeightCopyIsGreyTimesTheSelection)
{
    softSelection();
    // CopyKind::Height copies only the height, as one grey channel.
    ASSERT_TRUE(copySelected(model, doc, CopyKind::Height, clipboard));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(clipboard.read(kPngMime, bytes));
    ChannelImage png;
    ASSERT_TRUE(readPng(bytes, png, "png"));
    ASSERT_TRUE(png.maskIs(MASK_GREY));
    ASSERT_TRUE(clipboard.read(kBmpMime, bytes));
    ChannelImage bmp;
    ASSERT_TRUE(readBitmapFile(bytes, bmp, "bmp"));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // Channel 3 of a full pixel is the height; it is multiplied by the selection and
            // floored, so height 200 under m = 128 gives 100. The BMP repeats the value in its
            // first channel, the only one checked.
            const uint8_t expected = uint8_t(doc.image().pixel(x + 5, y + 4)[3] * sel(x + 5, y + 4) / 255);
            ASSERT_EQ(*png.pixel(x, y), expected) << x << "," << y;
            ASSERT_EQ(bmp.pixel(x, y)[0], expected) << x << "," << y;
        }
}

// A shaded copy is the box of the whole image's shading.
TEST_F(ClipboardTest, AShadedCopyIsTheBoxOfTheWholeShading)
{
    softSelection();
    PastedPicture copy;
    // copyPicture takes the selection's display bounds directly and writes into a PastedPicture
    // without going through the clipboard.
    ASSERT_TRUE(copyPicture(doc, model.selection().display().bounds(), CopyKind::Shaded, copy));
    ChannelImage whole, box;
    ASSERT_TRUE(renderToImage(doc.image(), whole, 0, doc.lightSettings()));
    // The whole image is shaded first and the box cut out afterwards; equality shows the copy is
    // that cut and not a shading of the box on its own.
    ASSERT_TRUE(extract(box, whole, MASK_BGRA, Rect { 5, 4, 15, 12 }));
    EXPECT_EQ(bytesOf(copy.picture), bytesOf(box));
}

TEST_F(ClipboardTest, PasteTakesOurOwnCopySharedAndForeignPicturesAtTheOrigin)
{
    softSelection();
    ASSERT_TRUE(copySelected(model, doc, CopyKind::All, clipboard));
    // Pasting our own copy of the image as a picture.
    ASSERT_TRUE(pasteFromClipboard(model, doc, PASTE_IMAGE, clipboard, false));
    // ownSource is the source this model put on the clipboard; the paste takes its copy instead of
    // reading bytes.
    const auto* own = dynamic_cast<PictureSource*>(clipboard.ownSource());
    ASSERT_NE(own, nullptr);
    // The same bits pointer proves the floating image shares the copy's pixels, with no encode or
    // decode in between.
    EXPECT_EQ(model.floating().image().bits(), own->copy().picture.bits()); // nothing serialised
    // The float sits at the origin the copy recorded.
    EXPECT_EQ(model.floating().position(), (Point { 5, 4 }));
    EXPECT_EQ(clipboard.renders(), 0);

    // Another program's PNG floats at (0, 0) in a rectangle of its size.
    MemoryBlock png;
    ASSERT_TRUE(writePng(randomImage(7, 5, MASK_BGRA, 4), png));
    // Putting foreign PNG bytes leaves no own source to take, so the next paste must decode the
    // PNG.
    clipboard.put(kPngMime, std::vector<uint8_t>(png.bits(), png.bits() + png.size()));
    ASSERT_TRUE(pasteFromClipboard(model, doc, PASTE_IMAGE, clipboard, false));
    EXPECT_TRUE(model.floating().image().maskIs(MASK_BGRA));
    EXPECT_EQ(model.floating().position(), (Point { 0, 0 }));
    // No mask came with the PNG, so the selection becomes the picture's 7 x 5 rectangle at (0, 0).
    EXPECT_EQ(model.selection().display().bounds(), (Rect { 0, 0, 7, 5 }));
}

// A paste that reads nothing changes nothing: the floating image is not composed, the selection
// not cleared, no undo step made.
TEST_F(ClipboardTest, AnUnreadablePasteChangesNothing)
{
    softSelection();
    ASSERT_TRUE(copySelected(model, doc, CopyKind::All, clipboard));
    // This paste creates a float; it is the one undo step the end of the test expects.
    ASSERT_TRUE(pasteFromClipboard(model, doc, PASTE_IMAGE, clipboard, false));
    const std::vector<uint8_t> image = bytesOf(doc.image()), selection = bytesOf(doc.selection());
    std::vector<uint8_t> bytes;
    for (const char* format : { kPnixImageMime, kPngMime, kBmpMime }) {
        SCOPED_TRACE(format);
        // Seventeen bytes that none of the three readers accepts are offered under each format in
        // turn.
        clipboard.put(format, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 });
        EXPECT_FALSE(pasteFromClipboard(model, doc, PASTE_IMAGE, clipboard, false));
        // The float from the earlier paste is neither composed nor dropped by the refused paste.
        EXPECT_TRUE(model.floating().exists());
        EXPECT_EQ(bytesOf(doc.image()), image);
        EXPECT_EQ(bytesOf(doc.selection()), selection);
    }
    clipboard.clear();
    // An empty clipboard fails as well, here for a height paste.
    EXPECT_FALSE(pasteFromClipboard(model, doc, PASTE_HEIGHT, clipboard, false));
    EXPECT_TRUE(model.floating().exists());
    ASSERT_TRUE(model.undo()); // the paste itself
    // Had any refused paste made an undo step, this undo would have undone that step instead, and
    // the float would still exist.
    EXPECT_FALSE(model.floating().exists());
}

// Cut is one step: the selection values erase the picture under them and the selection goes;
// undo gives everything back.
TEST_F(ClipboardTest, CutErasesThroughTheSelectionInOneStep)
{
    softSelection();
    const std::vector<uint8_t> image = bytesOf(doc.image()), selection = bytesOf(doc.selection());
    ChannelImage before;
    // A full copy of the image before the cut, used both for the unchanged pixels and for the
    // clipboard's box.
    ASSERT_TRUE(extract(before, doc.image(), MASK_FULL, doc.image().bounds()));
    ASSERT_TRUE(cutSelected(model, doc, clipboard));
    EXPECT_FALSE(model.selection().active());
    EXPECT_NE(bytesOf(doc.image()), image);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The selection bytes are packed one per pixel with rows of kWidth, so y * kWidth + x
            // indexes them.
            const bool inside = selection[size_t(y * kWidth + x)] > 0;
            if (!inside) {
                // Pixels outside the selection keep all five channels.
                ASSERT_EQ(std::vector<uint8_t>(doc.image().pixel(x, y), doc.image().pixel(x, y) + 5),
                    std::vector<uint8_t>(before.pixel(x, y), before.pixel(x, y) + 5))
                    << x << "," << y;
            } else if (selection[size_t(y * kWidth + x)] == 255) {
                // Fully selected pixels lose all their alpha; partly selected ones are not checked
                // here.
                ASSERT_EQ(doc.image().pixel(x, y)[4], 0) << x << "," << y;
            }
        }
    PastedPicture pasted;
    // The clipboard holds the box as it was before the erase, so the copy is taken before the cut
    // erases.
    ASSERT_TRUE(readClipboardPicture(clipboard, pasted));
    ChannelImage box;
    ASSERT_TRUE(extract(box, before, MASK_FULL, Rect { 5, 4, 15, 12 }));
    EXPECT_EQ(bytesOf(pasted.picture), bytesOf(box));
    // A single undo restores both the image and the selection, which shows the cut is one step.
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(bytesOf(doc.image()), image);
    EXPECT_EQ(bytesOf(doc.selection()), selection);
}

} // namespace
} // namespace pnix
