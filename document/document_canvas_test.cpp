/*
 * Tests CPnixDoc::changeCanvas together with its undo and redo on a 9 x 7 document whose image and
 * selection hold random bytes, so that any misplaced strip or shifted row changes the compared
 * bytes. changeCanvas records one TAG_DOCM entry, and history.undo and history.redo replay it
 * through the replayer that setHistory registers, which leads to restoreCanvas or to changeCanvas
 * again. The fixture records each rectangle passed to the host's canvasChanged, and the recording
 * services collect every message shown.
 */
#include "core/allocator.h"
#include "document/document.h"
#include "document/history.h"
#include "platform/memory.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"

#include <gtest/gtest.h>
#include <random>

namespace pnix {
namespace {

// The pixel bytes of a plane, row padding left out.
std::vector<uint8_t> planeBytes(const ChannelImage& image)
{
    // pixel(width, y) is one past the row's last pixel, so each row adds only its visible bytes
    // and the row padding is never compared.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.insert(bytes.end(), image.pixel(0, y), image.pixel(image.width(), y));
    return bytes;
}

class CanvasChangeTest : public ::testing::Test {
protected:
    CanvasChangeTest()
    {
        // Four GiB free lets checkMemoryFor pass in every case; the previous probe is kept so the
        // destructor can put it back.
        previousProbe = platform::setMemoryProbe([] { return uint64_t(1) << 32; });
        CPnixDoc::Host host;
        // Each change, undo and redo adds one rectangle here; the undo test expects four of them.
        host.canvasChanged = [this](const Rect& r) { canvases.push_back(r); };
        doc.setHost(host);
        // Registers the document's replayer for TAG_DOCM, without which undo and redo would replay
        // nothing.
        doc.setHistory(&history);
        EXPECT_TRUE(doc.OnNewDocument({ 1, 9, 7 }));
        // Distinct bytes everywhere, so that a misplaced strip shows.
        std::mt19937 random(5);
        // The selection is filled as well, so that both planes' strips are checked.
        for (ChannelImage* plane : { &doc.image(), &doc.selection() }) {
            uint8_t* bits = plane->mutableBits();
            for (int i = 0; i < plane->byteCount(); ++i)
                bits[i] = uint8_t(random());
        }
    }
    ~CanvasChangeTest() override
    {
        // Restores the real probe and lifts any heap refusal, so the next test allocates normally.
        platform::setMemoryProbe(previousProbe);
        setHeapRefusal({});
    }

    platform::ScopedRecordingServices services;
    platform::MemoryProbe previousProbe;
    History history;
    CPnixDoc doc;
    std::vector<Rect> canvases;
};

struct CanvasCase {
    const char* what;
    Rect r;
};

TEST_F(CanvasChangeTest, UndoRestoresAndRedoRepeatsEveryPlaneByteForByte)
{
    // E.g. "crop and extend" {-3, 2, 5, 12} gives an 8 x 10 canvas; the kept part is {0, 2, 5, 7},
    // and the recorded strips are top {0, 0, 9, 2} and right {5, 2, 9, 7}. "reversed edges"
    // normalises to the same rectangle as "crop inside".
    const CanvasCase cases[] = {
        { "crop inside", { 2, 1, 6, 5 } },
        { "crop wholly outside", { 20, 20, 25, 24 } },
        { "extend 10 on every side", { -10, -10, 19, 17 } },
        { "crop and extend", { -3, 2, 5, 12 } },
        { "reversed edges", { 6, 5, 2, 1 } },
        { "cut a right strip only", { 0, 0, 4, 7 } },
    };
    // Each case ends with an undo, so the next one starts again from the 9 x 7 planes.
    for (const CanvasCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's entry and zeroes modCount, so undo and redo replay only this
        // case's entry.
        history.reset();
        canvases.clear();
        std::vector<uint8_t> image = planeBytes(doc.image()), selection = planeBytes(doc.selection());
        Point size = doc.image().size();

        ASSERT_TRUE(doc.changeCanvas(c.r));
        // Normalised here as changeCanvas does, so "reversed edges" expects a 4 x 4 plane.
        Rect r = c.r.normalized();
        EXPECT_EQ(doc.image().size(), (Point { r.width(), r.height() }));
        EXPECT_EQ(doc.selection().size(), doc.image().size());
        EXPECT_EQ(doc.strokeBase().size(), doc.image().size());
        EXPECT_EQ(doc.strokeMask().size(), doc.image().size());
        std::vector<uint8_t> changedImage = planeBytes(doc.image()),
                             changedSelection = planeBytes(doc.selection());

        // Undo passes undo = true to applyCanvasEntry, which reaches restoreCanvas and rebuilds
        // the old size from the kept part and the recorded strips.
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(doc.image().size(), size);
        EXPECT_EQ(planeBytes(doc.image()), image);
        EXPECT_EQ(planeBytes(doc.selection()), selection);
        EXPECT_EQ(doc.strokeMask().size(), size);

        // Redo reads the recorded rectangle and calls changeCanvas while the history is replaying,
        // so no second entry is made.
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(planeBytes(doc.image()), changedImage);
        EXPECT_EQ(planeBytes(doc.selection()), changedSelection);
        // A second undo shows that the entry was left readable again after redo.
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(planeBytes(doc.image()), image);
        ASSERT_EQ(canvases.size(), 4u);
        EXPECT_EQ(canvases[0], r);
        // The undo's rectangle places the old plane in the new coordinates: "crop inside" {2, 1,
        // 6, 5} on 9 x 7 gives {-2, -1, 7, 6}.
        EXPECT_EQ(canvases[1], (Rect { -r.left, -r.top, size.x - r.left, size.y - r.top }));
    }
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(CanvasChangeTest, ExtendingClearsTheBorderAndRecordsNoStrips)
{
    // The new plane is 29 x 27; the kept part is the whole old plane, so no strip is visited and
    // the entry holds only the size and the rectangle.
    ASSERT_TRUE(doc.changeCanvas({ -10, -10, 19, 17 }));
    const uint8_t* corner = doc.image().pixel(0, 0);
    // (0, 0) lies in the new border, and a cleared full-mask pixel reads like a new document's.
    EXPECT_EQ((std::vector<int> { corner[0], corner[1], corner[2], corner[3], corner[4] }),
        (std::vector<int> { 255, 255, 255, 0, 0 }));
    // (28, 26) is the bottom-right corner, also in the border.
    EXPECT_EQ(doc.selection().pixel(28, 26)[0], 0);
    EXPECT_TRUE(doc.isModified() == false) << "the document flag is the view's business";
    EXPECT_EQ(history.modCount(), 1);
    EXPECT_TRUE(history.canUndo());
}

TEST_F(CanvasChangeTest, CroppingOutsideGivesACleanCanvas)
{
    // The kept part is empty, so the whole old plane is recorded as one image and the 5 x 4 result
    // holds cleared pixels only.
    ASSERT_TRUE(doc.changeCanvas({ 20, 20, 25, 24 }));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(doc.image().pixel(x, y)[0], 255);
}

TEST_F(CanvasChangeTest, EmptyOrUnaffordableRectanglesChangeNothing)
{
    std::vector<uint8_t> image = planeBytes(doc.image());
    // A zero-width rectangle is refused before any check that shows a message.
    EXPECT_FALSE(doc.changeCanvas({ 3, 3, 3, 8 }));
    // With 1000 bytes free, checkMemoryFor fails and the system error is the only message.
    platform::setMemoryProbe([] { return uint64_t(1000); });
    EXPECT_FALSE(doc.changeCanvas({ 0, 0, 4, 4 }));
    EXPECT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(planeBytes(doc.image()), image);
    EXPECT_FALSE(history.canUndo());
}

// 32767 x 32767 passes the memory check of a large machine but is no block: refused with the
// allocator's message while strokeBase and strokeMask are still there.
TEST_F(CanvasChangeTest, APlaneTooLargeForABlockIsRefusedBeforeAnythingIsReleased)
{
    platform::setMemoryProbe([] { return uint64_t(1) << 40; });
    const std::vector<uint8_t> image = planeBytes(doc.image());
    // ChannelLayout::compute reports no fit, so the refusal comes before the stroke planes are
    // released.
    EXPECT_FALSE(doc.changeCanvas({ 0, 0, 32767, 32767 }));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown.back().stringId, str::kCanvasStuck);
    EXPECT_EQ(planeBytes(doc.image()), image);
    EXPECT_FALSE(doc.strokeBase().isEmpty());
    EXPECT_FALSE(doc.strokeMask().isEmpty());
    EXPECT_FALSE(history.canUndo());
}

TEST_F(CanvasChangeTest, StuckPlanesAreReportedAfterTheReframe)
{
    // 5 x 3 planes of 3 rows of 28 bytes: the image gets the first, the stroke base would get the
    // second.
    int fullPlanes = 0;
    // The entry is added before reallocateStrokePlanes runs, so the undo below still has something
    // to replay.
    setHeapRefusal([&](uint64_t n) { return n == 84 && ++fullPlanes == 2; });
    EXPECT_FALSE(doc.changeCanvas({ 0, 0, 5, 3 }));
    EXPECT_EQ(doc.image().size(), (Point { 5, 3 })) << "image and selection are already re-framed";
    EXPECT_TRUE(doc.strokeBase().isEmpty());
    ASSERT_FALSE(services.messages.shown.empty());
    EXPECT_EQ(services.messages.shown.back().stringId, str::kCanvasStuck);
    setHeapRefusal({});
    // With the refusal lifted, restoreCanvas allocates the stroke planes again at 9 x 7.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(doc.image().size(), (Point { 9, 7 }));
    EXPECT_FALSE(doc.strokeBase().isEmpty());
}

TEST_F(CanvasChangeTest, AMismatchedEntryLeavesThePlanesAlone)
{
    // Kind 0 replayed with undo = true goes to restoreCanvas.
    HistoryEntry broken(TAG_DOCM, 0, true);
    broken.putSize(9, 7);
    broken.putRect({ 2, 2, 4, 4 });
    broken.putInt(3); // an image was expected
    std::vector<uint8_t> image = planeBytes(doc.image());
    // With {2, 2, 4, 4} inside 9 x 7, the first strip's getImage finds an IntItem where a size was
    // expected, so neither plane is replaced.
    EXPECT_FALSE(doc.applyCanvasEntry(true, broken));
    EXPECT_EQ(planeBytes(doc.image()), image);
}

} // namespace
} // namespace pnix
