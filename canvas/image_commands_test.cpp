/*
 * Tests the image commands (flips, half shift, canvas rectangle, crop, background removal and
 * float alpha) against a recorded history. The fixture fills a 21 x 14 document with random
 * pixels, loads a soft selection held inside a box, and then resets the history so that no test
 * starts with an undo step. floatPicture adds a floating picture over that selection. State
 * snapshots the image, the selection and any floating picture, so one comparison covers everything
 * the commands touch. The remaining tests pin the arithmetic: double flips, odd half shifts,
 * mirroring within the box, path points kept in place, the unblend rule, and refusals that leave
 * the document, the base and the history as they were.
 */
#include "canvas/canvas_model.h"
#include "canvas/image_commands.h"
#include "core/channel_image_test_util.h"
#include "document/document.h"
#include "paths/path_records.h"
#include "platform/memory.h"
#include "platform/recording_services.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace pnix {
namespace {

using test::bytesOf;
using test::randomImage;

// A 21 x 14 document of random pixels with a soft selection in (4, 3)-(13, 10), recorded by the
// history like the application's.
class ImageCommandsTest : public testing::Test {
protected:
    static constexpr int kWidth = 21;
    static constexpr int kHeight = 14;

    ImageCommandsTest()
    {
        doc.setHistory(&history);
        // The listener lets undo and redo set and clear the document's modified flag, which the
        // floating-flip test reads.
        history.setModifiedListener([this](bool modified) { doc.setModified(modified); });
        EXPECT_TRUE(doc.allocatePlanes(kWidth, kHeight));
        doc.leaveNoImageState();
        // Seed 7 fills every channel of MASK_FULL; initialUpdate follows so the model starts from
        // these pixels.
        doc.image() = randomImage(kWidth, kHeight, MASK_FULL, 7);
        model.initialUpdate();
        ChannelImage plane = randomImage(kWidth, kHeight, MASK_GREY, 8);
        // Zeroes every selection value outside columns 4..12 and rows 3..9, so no selected pixel
        // lies past (4, 3)-(13, 10).
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (x < 4 || y < 3 || x >= 13 || y >= 10)
                    plane.mutableBits()[y * plane.stride() + x] = 0;
        // Full values on two opposite corners make the bounds exactly the box, whatever random
        // values fell there; floatPicture asserts those bounds.
        plane.mutableBits()[3 * plane.stride() + 4] = 255;
        plane.mutableBits()[9 * plane.stride() + 12] = 255;
        EXPECT_TRUE(model.selection().loadAsSelection(plane, false));
        // Clearing the history after setup means the loaded selection cannot be undone and canUndo
        // starts false.
        history.reset();
        doc.setModified(false);
    }

    // Floats a picture of 5 x 4 at (7, 5) in a soft selection over (4, 3)-(13, 10).
    void floatPicture(int mask = MASK_FULL)
    {
        // The pasted picture is 9 x 7 at (4, 3), exactly the box, and its mask corners at 255 keep
        // the selection bounds on it.
        PastedPicture p;
        p.picture = randomImage(9, 7, MASK_FULL, 30);
        p.mask = randomImage(9, 7, MASK_GREY, 32);
        p.mask.mutableBits()[0] = 255;
        p.mask.mutableBits()[6 * p.mask.stride() + 8] = 255;
        p.x = 4;
        p.y = 3;
        ASSERT_TRUE(model.floating().createFloat(PASTE_IMAGE, std::move(p)));
        // replace swaps in a 5 x 4 picture of the requested mask at (7, 5), while the selection
        // bounds stay those of the paste.
        model.floating().replace(randomImage(5, 4, mask, 31), { 7, 5 });
        ASSERT_TRUE(model.floating().exists());
        ASSERT_EQ(model.selection().display().bounds(), (Rect { 4, 3, 13, 10 }));
    }

    // The observable result of a command; defaulted equality compares every field at once.
    struct State {
        int width = 0, height = 0;
        std::vector<uint8_t> image, selection, picture;
        int pictureMask = 0;
        Point position;
        bool operator==(const State&) const = default;
    };
    State state() const
    {
        // Without a float the picture fields stay empty, so two such states compare on the
        // document alone.
        State s { doc.image().width(), doc.image().height(), bytesOf(doc.image()), bytesOf(doc.selection()),
            {}, 0, {} };
        if (model.floating().exists()) {
            s.picture = bytesOf(model.floating().image());
            s.pictureMask = model.floating().image().mask();
            s.position = model.floating().position();
        }
        return s;
    }

    // Declared first, so the recording services exist before the history, document and model and
    // are destroyed after them.
    platform::ScopedRecordingServices services;
    History history;
    CPnixDoc doc;
    // Declared after doc and history, which it is built from, so both exist when it is
    // constructed.
    CanvasModel model { doc, history };
};

// Each command: snapshot, action, undo gives the snapshot back, redo the result.
TEST_F(ImageCommandsTest, EveryCommandIsUndoneAndRedone)
{
    struct Case {
        const char* name;
        int floating; // the floating picture's mask, or 0 for none
        std::function<bool()> action;
    };
    const Case cases[] = {
        { "flip left-right", 0, [&] { return flipImage(model, doc, true, false); } },
        { "flip up-down", 0, [&] { return flipImage(model, doc, false, true); } },
        { "turn 180", 0, [&] { return flipImage(model, doc, true, true); } },
        { "flip while floating", MASK_FULL, [&] { return flipImage(model, doc, true, false); } },
        { "floating left-right", MASK_FULL, [&] { return flipFloating(model, doc, true, false); } },
        { "floating up-down", MASK_FULL, [&] { return flipFloating(model, doc, false, true); } },
        { "floating 180", MASK_FULL, [&] { return flipFloating(model, doc, true, true); } },
        { "half shift across", 0, [&] { return halfShift(model, doc, true); } },
        { "half shift down", MASK_FULL, [&] { return halfShift(model, doc, false); } },
        { "extend", false,
            [&] {
                // Grows by 3 on the left, 2 above, 4 on the right and 5 below: 28 x 21.
                return applyCanvasRect(model, doc, { -3, -2, kWidth + 4, kHeight + 5 });
            } },
        { "cut and extend", true,
            [&] {
                // Cuts 2 columns on the left and 3 on the right and adds 1 row above and 2 below:
                // 16 x 17.
                return applyCanvasRect(model, doc, { 2, -1, kWidth - 3, kHeight + 2 });
            } },
        { "crop", 0, [&] { return cropToSelection(model, doc); } },
        { "crop while floating", MASK_FULL, [&] { return cropToSelection(model, doc); } },
        { "background transparent", false,
            [&] {
                // Packs the first three bytes of pixel (5, 5) high to low, so the removed colour
                // is one the image holds.
                const uint8_t* p = doc.image().pixel(5, 5);
                return removeBackground(model, doc, false, 0, uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
            } },
        { "background unblended", 0, [&] { return removeBackground(model, doc, false, 1, 0xFFFFFF); } },
        { "floating background unblended", MASK_FULL,
            [&] { return removeBackground(model, doc, true, 1, 0x808080); } },
        { "floating background from selection", MASK_FULL,
            [&] {
                // The same packing, taken from the floating picture's pixel (1, 1).
                const uint8_t* p = model.floating().image().pixel(1, 1);
                return removeBackground(model, doc, true, 2, uint32_t(p[0]) << 16 | p[1] << 8 | p[2]);
            } },
        { "floating alpha", MASK_BGRH, [&] { return addFloatAlpha(model); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.floating)
            floatPicture(c.floating);
        // Taken after floating, so undo must also bring back the floating picture.
        const State before = state();
        ASSERT_TRUE(c.action());
        const State after = state();
        // A command that changed nothing would pass undo and redo trivially, so each case must
        // change the state.
        EXPECT_NE(after, before);
        ASSERT_TRUE(model.undo());
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(model.redo());
        EXPECT_EQ(state(), after);
        // The final undo, the discard and the reset return to the fixture's document with no redo
        // step, so cases do not chain.
        ASSERT_TRUE(model.undo());
        if (model.floating().exists())
            model.floating().discard();
        history.reset();
    }
}

// Each flip applied twice restores the start. A 7-pixel row shifted by half across moves pixel x
// to (x + 3) % 7, rolling by floor(7 / 2) = 3.
TEST_F(ImageCommandsTest, FlipsTwiceAreTheIdentityAndOddHalfShiftsRollByTheFloor)
{
    const State before = state();
    for (bool lr : { false, true })
        for (bool ud : { false, true }) {
            if (!lr && !ud)
                continue;
            flipImage(model, doc, lr, ud);
            flipImage(model, doc, lr, ud);
            EXPECT_EQ(state(), before);
        }

    // Keeps only the top-left 7 x 1 row, giving an odd width to shift.
    ASSERT_TRUE(applyCanvasRect(model, doc, { 0, 0, 7, 1 }));
    const std::vector<uint8_t> row = bytesOf(doc.image());
    ASSERT_TRUE(halfShift(model, doc, true));
    const std::vector<uint8_t> shifted = bytesOf(doc.image());
    // A MASK_FULL pixel has 5 bytes, so byte c of pixel x is at x * 5 + c; for example x = 5 lands
    // at (5 + 3) % 7 = 1.
    for (int x = 0; x < 7; ++x)
        for (int c = 0; c < 5; ++c)
            ASSERT_EQ(shifted[size_t(((x + 3) % 7) * 5 + c)], row[size_t(x * 5 + c)]) << x;
}

// The entry of an image flip modifies the document also while a floating image exists.
TEST_F(ImageCommandsTest, AnImageFlipWhileFloatingModifiesTheDocument)
{
    floatPicture();
    // Clears the float's own change from the count, so the flip's entry is the only one that
    // modifies.
    history.resetModCount();
    doc.setModified(false);
    ASSERT_TRUE(flipImage(model, doc, true, false));
    EXPECT_TRUE(doc.isModified());
    ASSERT_TRUE(model.undo());
    EXPECT_FALSE(doc.isModified());
    ASSERT_TRUE(model.redo());
    EXPECT_TRUE(doc.isModified());
    // A floating flip does not.
    ASSERT_TRUE(model.undo());
    ASSERT_TRUE(flipFloating(model, doc, true, false));
    EXPECT_FALSE(doc.isModified());
}

// After a floating flip the picture tiled from its position and the selection inside the box
// are the old ones mirrored within the box, also for a box away from the origin.
TEST_F(ImageCommandsTest, FloatingFlipsMirrorWhatIsShownWithinTheBox)
{
    floatPicture();
    const Rect box { 4, 3, 13, 10 };
    // What canvas (x, y) shows: the picture tiled from its position with a non-negative modulo (x
    // - p.x = -2 with width 5 gives 3), then the selection value there.
    auto shown = [&](int x, int y) {
        const ChannelImage& pic = model.floating().image();
        const Point p = model.floating().position();
        const int px = ((x - p.x) % pic.width() + pic.width()) % pic.width();
        const int py = ((y - p.y) % pic.height() + pic.height()) % pic.height();
        std::vector<uint8_t> v(pic.pixel(px, py), pic.pixel(px, py) + pic.bytesPerPixel());
        v.push_back(*doc.selection().pixel(x, y));
        return v;
    };
    for (bool lr : { false, true })
        for (bool ud : { false, true }) {
            if (!lr && !ud)
                continue;
            std::vector<std::vector<uint8_t>> old;
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    old.push_back(shown(x, y));
            ASSERT_TRUE(flipFloating(model, doc, lr, ud));
            EXPECT_EQ(model.selection().display().bounds(), box);
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x) {
                    // Mirrors within the box: with left 4 and right 13, x = 4 maps to 12 and x =
                    // 12 maps to 4.
                    const int mx = lr ? box.left + box.right - 1 - x : x;
                    const int my = ud ? box.top + box.bottom - 1 - y : y;
                    ASSERT_EQ(shown(x, y), old[size_t((my - box.top) * box.width() + mx - box.left)])
                        << x << "," << y << " " << lr << ud;
                }
            // After a flip the position lies within one picture size of the origin: 0..4 across
            // and 0..3 down for the 5 x 4 picture.
            const Point p = model.floating().position();
            EXPECT_TRUE(!lr || (p.x >= 0 && p.x < 5)) << p.x;
            EXPECT_TRUE(!ud || (p.y >= 0 && p.y < 4)) << p.y;
        }
}

// A canvas change keeps every path point at its pixel position, and undo gives back the records
// themselves (a "PATH" entry, not a remap back).
TEST_F(ImageCommandsTest, CanvasChangesKeepPathPointsInPlace)
{
    PathSet set;
    SubPath a;
    a.points = { cornerPoint({ 0.1, 0.3 }), cornerPoint({ 0.7, 0.9 }), cornerPoint({ 1.0 / 3, 0.05 }) };
    set.subPaths = { a };
    MemoryBlock records;
    ASSERT_TRUE(pathRecords(set, records));
    ASSERT_TRUE(model.pathLists().document.loadRecords(records));
    MemoryBlock before;
    ASSERT_TRUE(model.pathLists().document.saveRecords(before));

    // Spans x -3..26 and y 2..13, so the canvas becomes 29 x 11.
    const Rect r { -3, 2, kWidth + 5, kHeight - 1 };
    ASSERT_TRUE(applyCanvasRect(model, doc, r));
    const PathSet& now = model.pathLists().document.paths();
    ASSERT_EQ(now.subPaths.size(), 1u);
    for (size_t i = 0; i < a.points.size(); ++i) {
        const PointD old = a.points[i].anchor, moved = now.subPaths[0].points[i].anchor;
        // A new fraction maps back to pixel f * 29 - 3, which must equal the old fraction * 21;
        // old x 0.1 is pixel 2.1, so the new fraction is 5.1 / 29.
        EXPECT_NEAR(moved.x * r.width() + r.left, old.x * kWidth, 1e-9) << i;
        EXPECT_NEAR(moved.y * r.height() + r.top, old.y * kHeight, 1e-9) << i;
    }
    // Undo must restore the saved records byte for byte, not recompute them.
    ASSERT_TRUE(model.undo());
    MemoryBlock after;
    ASSERT_TRUE(model.pathLists().document.saveRecords(after));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(after.bits(), after.bits() + after.size(), before.bits()));
}

TEST_F(ImageCommandsTest, BackgroundUnblendRule)
{
    uint8_t* p = doc.image().mutableBits();
    const uint8_t pixel[] = { 200, 200, 200, 9, 128 };
    // Sets the first pixel by hand; the expected bytes fix mode 1 against white, with only the
    // first three bytes changing.
    std::copy(pixel, pixel + 5, p);
    ASSERT_TRUE(removeBackground(model, doc, false, 1, 0xFFFFFF));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 5), (std::vector<uint8_t> { 146, 146, 146, 9, 128 }));
    // The selection mode is the floating image's alone.
    EXPECT_FALSE(removeBackground(model, doc, false, 2, 0xFFFFFF));
}

// A canvas too large for one plane is refused with the allocator's message, with strokeBase
// and everything else as it was and no undo step.
TEST_F(ImageCommandsTest, ACanvasTooLargeIsRefusedBeforeAnythingChanges)
{
    const State before = state();
    const std::vector<uint8_t> base = bytesOf(doc.strokeBase());
    const size_t shown = services.messages.shown.size();
    // 32767 x 32767 is refused by the allocator, which shows one message.
    EXPECT_FALSE(applyCanvasRect(model, doc, { 0, 0, 32767, 32767 }));
    EXPECT_EQ(services.messages.shown.size(), shown + 1);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(bytesOf(doc.strokeBase()), base);
    EXPECT_FALSE(model.canUndo());
    EXPECT_FALSE(applyCanvasRect(model, doc, { 0, 0, kWidth, kHeight })); // no change
    EXPECT_FALSE(model.canUndo());
    // Not enough memory: the message, and no undo step either.
    const platform::MemoryProbe previous = platform::setMemoryProbe([] { return uint64_t(1000); });
    EXPECT_FALSE(applyCanvasRect(model, doc, { -500, -500, 600, 600 }));
    platform::setMemoryProbe(previous);
    EXPECT_EQ(services.messages.shown.size(), shown + 2);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(model.canUndo());
}

} // namespace
} // namespace pnix
