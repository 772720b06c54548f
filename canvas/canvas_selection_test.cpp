/*
 * Exercises the selection operations through a canvas model on a 40 by 30 document of random
 * pixels. Each test sets the plane directly or through strokes and menu commands, compares the
 * plane's bytes with an expectation, and checks that the kept display matches one built afresh
 * from the plane. Undo and redo go through the model, so each action must be a single history step
 * that gives back the recorded bytes exactly. Further tests cover presses that move or clear the
 * selection, the cursor shown over it, painting through it, a re-framed plane, the slide, and a
 * long random mix of actions.
 */
#include "canvas/canvas_model.h"
#include "canvas/canvas_selection.h"
#include "canvas/canvas_test_util.h"
#include "core/channel_image_test_util.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "platform/recording_services.h"

#include <array>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace pnix {
namespace {

using test::bytesOf;

// A document of random pixels under a canvas model with every tool at its defaults and a
// 5-pixel pen; the selection starts empty.
class CanvasSelectionTest : public testing::Test {
protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    // Fills the image from a fixed seed so every run sees the same pixels, and only then hands the
    // tools to the model and runs its initial update.
    CanvasSelectionTest()
    {
        options = test::defaultToolTable();
        test::makeFivePixelPen(pen, *tips);
        EXPECT_TRUE(doc.allocatePlanes(kWidth, kHeight));
        doc.leaveNoImageState();
        std::mt19937 random(5);
        for (int i = 0; i < doc.image().byteCount(); ++i)
            doc.image().mutableBits()[i] = uint8_t(random());
        test::useTools(model, options, pen, *tips);
        CanvasModel::Listener listener;
        // Collects the rectangles the selection listener reports; tests that install their own
        // listener stop filling it.
        listener.selectionChanged = [this](const Rect& r) { told.push_back(r); };
        model.setListener(std::move(listener));
        model.initialUpdate();
    }

    CanvasSelection& selection() { return model.selection(); }
    std::vector<uint8_t> plane() const { return bytesOf(doc.selection()); }
    // A reference to the plane's byte at (x, y), stepping rows by the plane's stride rather than
    // by kWidth.
    uint8_t& at(int x, int y) { return doc.selection().mutableBits()[y * doc.selection().stride() + x]; }
    // Writes values into the plane as if something had made them, without an undo step.
    void setPlane(const std::function<uint8_t(int x, int y)>& value)
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                at(x, y) = value(x, y);
        // Writing bytes bypasses every operation, so the display is rebuilt here; without this the
        // kept outlines and bounds would still describe the old plane.
        selection().refreshSelection();
    }
    // A soft disc with a fully selected core around (cx, cy).
    void softDisc(int cx, int cy, int radius)
    {
        setPlane([&](int x, int y) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const int r2 = radius * radius;
            // Zero outside the radius, 255 within half of it (d2 * 4 < r2), and a falling ramp
            // between: for radius 9 a pixel at distance 6 gives 255 - 254 * 36 / 81 = 143, and d2
            // = 80 gives 5, so every pixel inside the radius stays above 0.
            return uint8_t(d2 >= r2 ? 0 : d2 * 4 < r2 ? 255 : 255 - 254 * d2 / r2);
        });
    }

    // The kept display state equals the plane: regions and bounds from the plane itself, masks
    // and the rest from a display built afresh.
    void expectDisplayFollowsPlane()
    {
        const SelectionDisplay& kept = selection().display();
        // A second display built from the same plane with the same outline toggles; the kept masks
        // and hit tests are compared against it.
        SelectionDisplay fresh;
        fresh.setOutlines(kept.showFull(), kept.showSelected());
        fresh.rebuild(doc.selection().view());
        Rect box;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t v = *doc.selection().pixel(x, y);
                // Any value above 0 lies in the selected region, while only 255 lies in the full
                // region.
                ASSERT_EQ(kept.inSelected(x, y), v > 0) << x << "," << y;
                ASSERT_EQ(kept.inFull(x, y), v == 255) << x << "," << y;
                ASSERT_EQ(kept.hitTest(x, y), fresh.hitTest(x, y)) << x << "," << y;
                for (bool fullMask : { true, false }) {
                    const OutlineMask a = fullMask ? kept.fullOutline() : kept.selectedOutline();
                    const OutlineMask b = fullMask ? fresh.fullOutline() : fresh.selectedOutline();
                    // A mask must be empty in both displays or in neither, and bits are compared
                    // only when it is not empty.
                    ASSERT_EQ(a.isEmpty(), b.isEmpty());
                    if (!a.isEmpty()) {
                        ASSERT_EQ(a.bit(x, y), b.bit(x, y))
                            << x << "," << y << (fullMask ? " full" : " selected");
                    }
                }
                // The box around every value above 0 gives the expected bounds; with nothing
                // selected the bounds must be the plane's own bounds.
                if (v > 0)
                    box = box.united({ x, y, x + 1, y + 1 });
            }
        EXPECT_EQ(kept.active(), !box.isEmpty());
        EXPECT_EQ(kept.bounds(), box.isEmpty() ? doc.selection().bounds() : box);
        // The model's view of whether a selection exists must agree with the display's.
        EXPECT_EQ(model.selectionExists(), kept.active());
    }

    // The plane `plane` moved by (dx, dy), cleared where nothing moved in.
    std::vector<uint8_t> moved(const std::vector<uint8_t>& before, int dx, int dy)
    {
        std::vector<uint8_t> out(before.size(), 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // 64-bit arithmetic so that an offset such as INT_MIN cannot overflow when it is
                // subtracted.
                const int64_t sx = int64_t(x) - dx, sy = int64_t(y) - dy;
                if (sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight)
                    out[size_t(y * kWidth + x)] = before[size_t(sy * kWidth + sx)];
            }
        return out;
    }

    platform::ScopedRecordingServices services;
    History history;
    CPnixDoc doc;
    std::array<ToolOptions, kToolTableSize> options;
    Pen pen;
    std::unique_ptr<PenTips> tips = std::make_unique<PenTips>();
    CanvasModel model { doc, history };
    std::vector<Rect> told;
};

// Every "SELE" kind: snapshot, action, undo gives the snapshot back, redo the result, and the
// display follows each step.
TEST_F(CanvasSelectionTest, EveryKindIsUndoneAndRedoneByteForByte)
{
    // Expected planes for everything selected and for nothing selected, one byte per pixel, in the
    // same layout plane() returns.
    std::vector<uint8_t> all255(size_t(kWidth * kHeight), 255), none(size_t(kWidth * kHeight), 0);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> action;
        std::function<std::vector<uint8_t>(const std::vector<uint8_t>& before)> expected;
    } const cases[] = {
        { "select all on a soft selection", [&] { softDisc(12, 10, 9); }, [&] { selection().selectAll(); },
            [&](auto&) { return all255; } },
        { "deselect", [&] { softDisc(30, 20, 12); }, [&] { selection().deselect(); },
            [&](auto&) { return none; } },
        { "invert with nothing selected selects everything", [] {}, [&] { selection().invert(false); },
            [&](auto&) { return all255; } },
        { "invert a soft selection", [&] { softDisc(5, 5, 8); }, [&] { selection().invert(false); },
            [&](const std::vector<uint8_t>& before) {
                // Without boxOnly the whole image is inverted, so every byte becomes 255 - v,
                // including the zeros outside the disc.
                std::vector<uint8_t> out = before;
                for (uint8_t& v : out)
                    v = uint8_t(255 - v);
                return out;
            } },
        { "box invert of one pixel inverts only that pixel",
            [&] { setPlane([](int x, int y) { return uint8_t(x == 7 && y == 3 ? 255 : 0); }); },
            [&] { selection().invert(true); }, [&](auto&) { return none; } },
        { "box invert inside the bounds",
            [&] {
                setPlane([](int x, int y) {
                    // Values of 200 on two thirds of x 10..19, y 5..8. Each edge row and column
                    // still holds a 200 (row 5 at x 11, column 10 at y 6, row 8 at x 11, column 19
                    // at y 6), so the bounds are exactly this rectangle. The box invert then turns
                    // its zeros into 255 and its 200s into 55.
                    return uint8_t(x >= 10 && x < 20 && y >= 5 && y < 9 && (x + y) % 3 ? 200 : 0);
                });
            },
            [&] { selection().invert(true); },
            [&](const std::vector<uint8_t>& before) {
                std::vector<uint8_t> out = before;
                // Only the bounds rectangle is inverted; bytes outside it keep their values.
                for (int y = 5; y < 9; ++y)
                    for (int x = 10; x < 20; ++x)
                        out[size_t(y * kWidth + x)] = uint8_t(255 - out[size_t(y * kWidth + x)]);
                return out;
            } },
        { "heights to selection", [&] { softDisc(20, 15, 10); }, [&] { selection().selectHeight(); },
            [&](auto&) {
                // The expected selection is byte 3 of each pixel, the height position, read before
                // the action runs.
                std::vector<uint8_t> out;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        out.push_back(doc.image().pixel(x, y)[3]);
                return out;
            } },
        { "heights all 0 leave no selection",
            [&] {
                // Zeroes byte 3 of every five-byte pixel before making the disc, so the height
                // channel yields an empty selection while the old disc still has to be cleared and
                // recorded.
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        doc.image().mutableBits()[y * doc.image().stride() + x * 5 + 3] = 0;
                softDisc(20, 15, 10);
            },
            [&] { selection().selectHeight(); }, [&](auto&) { return none; } },
        { "alpha to selection", [&] { softDisc(3, 3, 6); }, [&] { selection().selectAlpha(); },
            [&](auto&) {
                // Byte 4 of each pixel, the alpha position, is the expected selection.
                std::vector<uint8_t> out;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        out.push_back(doc.image().pixel(x, y)[4]);
                return out;
            } },
        { "a move partly out to the bottom right", [&] { softDisc(30, 22, 9); },
            [&] { selection().move(6, 5); },
            [&](const std::vector<uint8_t>& before) { return moved(before, 6, 5); } },
        { "a move partly out to the top left", [&] { softDisc(8, 6, 9); }, [&] { selection().move(-5, -4); },
            [&](const std::vector<uint8_t>& before) { return moved(before, -5, -4); } },
        { "a move by more than the image clears everything", [&] { softDisc(20, 15, 9); },
            [&] { selection().move(INT_MIN, INT_MAX); }, [&](auto&) { return none; } },
        { "clear a rectangle", [&] { softDisc(20, 15, 12); },
            [&] {
                // clearSelection is called directly here, so the test opens the group that makes
                // it one undo step; the rectangle reaches x 60, and only its part inside the image
                // can change.
                HistoryGroup group(history);
                selection().clearSelection(Rect { 15, 10, 60, 13 });
            },
            [&](const std::vector<uint8_t>& before) {
                std::vector<uint8_t> out = before;
                for (int y = 10; y < 13; ++y)
                    for (int x = 15; x < kWidth; ++x)
                        out[size_t(y * kWidth + x)] = 0;
                return out;
            } },
        { "paste partly outside, beyond the old bounds", [&] { softDisc(5, 5, 3); },
            [&] {
                // The corner at (35, 26) leaves only the top-left 5 by 4 pixels of the 12 by 9
                // image inside the plane.
                ChannelImage grey = test::randomImage(12, 9, MASK_GREY, 3);
                HistoryGroup group(history);
                EXPECT_TRUE(selection().pasteSelection(grey, kWidth - 5, kHeight - 4, true));
            },
            [&](const std::vector<uint8_t>& before) {
                // Made with the same size, mask and seed as the pasted image, so its pixels supply
                // the values the paste must leave.
                ChannelImage grey = test::randomImage(12, 9, MASK_GREY, 3);
                std::vector<uint8_t> out = before;
                for (int y = kHeight - 4; y < kHeight; ++y)
                    for (int x = kWidth - 5; x < kWidth; ++x)
                        out[size_t(y * kWidth + x)] = *grey.pixel(x - (kWidth - 5), y - (kHeight - 4));
                return out;
            } },
        { "load as selection replaces the old one", [&] { softDisc(30, 20, 9); },
            [&] {
                ChannelImage grey;
                ASSERT_TRUE(grey.allocate(4, 3, MASK_GREY));
                // Fills the 4 by 3 grey image with 100; loaded with invert it becomes 255 - 100 =
                // 155 in the plane's top-left corner, and the old disc is cleared.
                fill(grey.mutableView(), std::nullopt, 100, 0, 0, 0, 0);
                EXPECT_TRUE(selection().loadAsSelection(grey, true));
            },
            [&](auto&) {
                std::vector<uint8_t> out = none;
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 4; ++x)
                        out[size_t(y * kWidth + x)] = 155;
                return out;
            } },
    };
    // For each case: action, then undo, then redo, checking the plane's bytes and the display
    // after every step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.initialUpdate();
        c.setUp();
        const std::vector<uint8_t> before = plane();
        // The expectation is built before the action, so the height and alpha cases read the image
        // as it was.
        const std::vector<uint8_t> expected = c.expected(before);
        c.action();
        EXPECT_EQ(plane(), expected);
        expectDisplayFollowsPlane();
        ASSERT_TRUE(model.undo());
        EXPECT_EQ(plane(), before);
        expectDisplayFollowsPlane();
        // The setUp writes the plane without history, so after this undo there must be nothing
        // left to undo: the action was a single step.
        EXPECT_FALSE(model.canUndo()); // one action, one step
        ASSERT_TRUE(model.redo());
        EXPECT_EQ(plane(), expected);
        expectDisplayFollowsPlane();
        EXPECT_FALSE(doc.isModified()); // selection changes do not modify the document
    }
}

TEST_F(CanvasSelectionTest, OperationsOnNothingRecordNothing)
{
    // With nothing selected, deselect and move have nothing to change and must record no step.
    selection().deselect();
    selection().move(3, -2);
    selection().invert(true);
    selection().invert(true); // the whole image twice
    // The two inverts are the only steps (the first selects the whole image, the second empties
    // it), so exactly two undos succeed.
    ASSERT_TRUE(model.undo());
    ASSERT_TRUE(model.undo());
    EXPECT_FALSE(model.canUndo());
}

// A paste outside the old bounds gets outlines, bounds and hit tests where it landed.
TEST_F(CanvasSelectionTest, APasteIsShownWhereItLands)
{
    // The radius-3 disc covers x and y 3..7, bounds (3, 3, 8, 8). The 6 by 4 paste at (30, 24)
    // covers x 30..35 and y 24..27, so the united bounds are (3, 3, 36, 28).
    softDisc(5, 5, 3);
    ChannelImage grey;
    ASSERT_TRUE(grey.allocate(6, 4, MASK_GREY));
    fill(grey.mutableView(), std::nullopt, 255, 0, 0, 0, 0);
    {
        // The group makes the recorded clear and the paste one step.
        HistoryGroup group(history);
        selection().pasteSelection(grey, 30, 24, true);
    }
    EXPECT_TRUE(selection().display().hitTest(33, 26));
    EXPECT_EQ(selection().display().bounds(), (Rect { 3, 3, 36, 28 }));
    EXPECT_TRUE(selection().display().fullOutline().bit(30, 24));
    expectDisplayFollowsPlane();
}

// With only the full outline shown, a soft-only stroke leaves no selection when it ends, never
// in between, and one undo brings back the selection of before.
TEST_F(CanvasSelectionTest, AnInvisibleSelectionIsClearedOnceAtTheEndOfTheStroke)
{
    // A soft selection made while both outlines showed; then only the full outline is shown.
    setPlane([](int x, int y) { return uint8_t(x >= 5 && x < 15 && y >= 5 && y < 15 ? 100 : 0); });
    // From here only the full outline is shown, so the soft 100s cannot be seen, yet nothing is
    // cleared until an action ends.
    selection().setOutlines(true, false);
    const std::vector<uint8_t> before = plane();
    // Adding at a low density keeps every value soft.
    ToolOptions& select = options[TOOL_SELECT];
    select.selectionMode = 1;
    select.selectionDensity = 32;
    select.shape = SHAPE_FREEHAND;
    model.selectTool(TOOL_SELECT);
    // Counts listener calls made while the selection is still active, showing the stroke changed
    // the plane before its end.
    int activeBetween = 0;
    CanvasModel::Listener listener;
    listener.selectionChanged = [&](const Rect&) { activeBetween += selection().active() ? 1 : 0; };
    model.setListener(std::move(listener));
    ASSERT_TRUE(model.press(PointerButton::Left, pixelCentre({ 8, 10 }), 0));
    for (int x = 9; x <= 12; ++x) {
        model.move(pixelCentre({ x, 10 }));
        // Runs the model's idle work until it reports none left, so each move's batch reaches the
        // plane.
        while (model.idle()) { }
    }
    EXPECT_GT(activeBetween, 0);
    EXPECT_TRUE(selection().active()); // nothing is cleared mid-stroke
    // Release ends the action; finishAction finds only soft values while only the full outline is
    // shown, and clears the plane inside the stroke's group.
    model.release(PointerButton::Left, pixelCentre({ 12, 10 }));
    EXPECT_FALSE(selection().display().inFull(10, 10));
    EXPECT_FALSE(selection().active());
    EXPECT_EQ(plane(), std::vector<uint8_t>(before.size(), 0));
    expectDisplayFollowsPlane();
    // One undo takes back both the stroke and the clear, because the clear was recorded in the
    // same group.
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(plane(), before);
    EXPECT_FALSE(model.canUndo());
    expectDisplayFollowsPlane();
    // Redo replays the recorded clear, so the selection is empty again without finishAction
    // running.
    ASSERT_TRUE(model.redo());
    EXPECT_FALSE(selection().active());
}

// Mode new: a press inside the selection drags it by exactly the drag, a press outside clears
// it and paints nothing; other tools move it with the whole shape.
TEST_F(CanvasSelectionTest, PressesInModeNewMoveOrClearTheSelection)
{
    model.selectTool(TOOL_SELECT);
    options[TOOL_SELECT].shape = SHAPE_RECTANGLE_FILL;
    const Point rectangle[] = { { 5, 5 }, { 14, 10 } };
    // A filled rectangle from (5, 5) to (14, 10) includes both corners, hence bounds (5, 5, 15,
    // 11).
    ASSERT_TRUE(model.drawShape(rectangle));
    EXPECT_EQ(selection().display().bounds(), (Rect { 5, 5, 15, 11 }));
    const std::vector<uint8_t> selected = plane();

    options[TOOL_SELECT].shape = SHAPE_FREEHAND;
    const std::vector<uint8_t> image = bytesOf(doc.image());
    // In mode new, a press inside the selection starts a move drag, not a stroke.
    ASSERT_TRUE(model.press(PointerButton::Left, pixelCentre({ 8, 7 }), 0));
    EXPECT_EQ(model.dragMode(), DRAG_MOVE_SELECTION);
    model.move(pixelCentre({ 12, 9 }));
    // The offset runs from the press at (8, 7) to the release at (11, 10), giving (3, 3); the move
    // to (12, 9) in between does not count.
    model.release(PointerButton::Left, pixelCentre({ 11, 10 }));
    EXPECT_EQ(plane(), moved(selected, 3, 3));
    EXPECT_EQ(selection().display().bounds(), (Rect { 8, 8, 18, 14 }));

    // Outside: cleared, nothing painted; a script's drag does the same.
    EXPECT_FALSE(model.press(PointerButton::Left, pixelCentre({ 30, 25 }), 0));
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    EXPECT_FALSE(selection().active());
    // Undo takes back only the clear, leaving the plane as moved.
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(plane(), moved(selected, 3, 3));
    const Point outside[] = { { 30, 25 }, { 35, 28 } };
    ASSERT_TRUE(model.drawShape(outside));
    EXPECT_FALSE(selection().active());
    ASSERT_TRUE(model.undo());
    // The first point (9, 9) lies inside the moved selection and the last is (9, 8), so the script
    // moves it by (0, -1), making (3, 2) in all; the middle point adds nothing.
    const Point inside[] = { { 9, 9 }, { 20, 14 }, { 9, 8 } };
    ASSERT_TRUE(model.drawShape(inside));
    EXPECT_EQ(plane(), moved(selected, 3, 2));

    // The whole shape of the paint tool moves it too.
    model.selectTool(TOOL_PAINT);
    options[TOOL_PAINT].shape = SHAPE_WHOLE;
    // The whole shape moves the selection even from (0, 0), which is outside it. Releasing at (-3,
    // 1) moves it by (-3, 1), making (0, 3) in all, and the image stays untouched.
    ASSERT_TRUE(model.press(PointerButton::Left, pixelCentre({ 0, 0 }), 0));
    EXPECT_EQ(model.dragMode(), DRAG_MOVE_SELECTION);
    model.release(PointerButton::Left, pixelCentre({ -3, 1 }));
    EXPECT_EQ(plane(), moved(selected, 0, 3));
    EXPECT_EQ(bytesOf(doc.image()), image);
}

// The selection tool's cursor: a cross without a selection, four arrows over it, its own cursor
// outside it, and the modes' cursors with the keys; the whole shape of other tools moves it.
TEST_F(CanvasSelectionTest, TheCursorFollowsTheSelectionUnderThePointer)
{
    std::vector<CursorKind> kinds;
    CanvasModel::Listener listener;
    listener.cursorChanged = [&](CanvasCursor c) { kinds.push_back(c.kind); };
    model.setListener(std::move(listener));
    model.selectTool(TOOL_SELECT);
    options[TOOL_SELECT].shape = SHAPE_RECTANGLE_FILL;
    EXPECT_EQ(model.cursor(0).kind, CursorKind::Cross);
    const Point rectangle[] = { { 5, 5 }, { 14, 10 } };
    ASSERT_TRUE(model.drawShape(rectangle));
    kinds.clear();
    // (8, 8) and (9, 8) both lie inside, so MoveAll is reported once, and (30, 8) outside gives
    // SelectNew: the listener hears only changes of cursor.
    model.move(pixelCentre({ 8, 8 }));
    model.move(pixelCentre({ 9, 8 }));
    model.move(pixelCentre({ 30, 8 }));
    EXPECT_EQ(kinds, (std::vector<CursorKind> { CursorKind::MoveAll, CursorKind::SelectNew }));
    // Shift gives the add cursor and Ctrl the exclude cursor, taken from the modifiers passed to
    // cursor().
    EXPECT_EQ(model.cursor(MODIFIER_SHIFT).kind, CursorKind::SelectAdd);
    EXPECT_EQ(model.cursor(MODIFIER_CTRL).kind, CursorKind::SelectExclude);
    // Mode 3 shows the invert cursor, and the move shape shows MoveAll even in that mode.
    options[TOOL_SELECT].selectionMode = 3;
    EXPECT_EQ(model.cursor(0).kind, CursorKind::SelectInvert);
    options[TOOL_SELECT].shape = SHAPE_MOVE;
    EXPECT_EQ(model.cursor(0).kind, CursorKind::MoveAll);
    model.selectTool(TOOL_PAINT);
    options[TOOL_PAINT].shape = SHAPE_WHOLE;
    EXPECT_EQ(model.cursor(0).kind, CursorKind::MoveAll);
    selection().deselect();
    EXPECT_EQ(kinds.back(), CursorKind::Tool); // told when the selection went
}

// Strokes on the image paint through the selection exactly when one is active.
TEST_F(CanvasSelectionTest, ImageStrokesUseTheSelectionWhileItIsActive)
{
    options[TOOL_PAINT].shape = SHAPE_RECTANGLE_FILL;
    const Point rectangle[] = { { 0, 0 }, { 39, 29 } };
    const std::vector<uint8_t> original = bytesOf(doc.image());
    // Only the left half, x 0..19, is selected, while the filled rectangle covers the whole image.
    setPlane([](int x, int) { return uint8_t(x < 20 ? 255 : 0); });
    ASSERT_TRUE(model.drawShape(rectangle));
    const std::vector<uint8_t> painted = bytesOf(doc.image());
    // Row 0 starts at byte 0 and each pixel takes five bytes, so bytes 125..199 are pixels 25..39
    // (outside the selection, unchanged) and bytes 0..99 are pixels 0..19 (painted).
    EXPECT_TRUE(std::equal(painted.begin() + 25 * 5, painted.begin() + 40 * 5, original.begin() + 25 * 5));
    EXPECT_FALSE(std::equal(painted.begin(), painted.begin() + 20 * 5, original.begin()));
    selection().deselect();
    ASSERT_TRUE(model.drawShape(rectangle));
    const std::vector<uint8_t> everywhere = bytesOf(doc.image());
    // With the selection gone, the same rectangle also paints the right side.
    EXPECT_FALSE(
        std::equal(everywhere.begin() + 25 * 5, everywhere.begin() + 40 * 5, original.begin() + 25 * 5));
}

// A canvas change re-frames the plane; the display follows before anything reads it.
TEST_F(CanvasSelectionTest, AReframedPlaneIsTakenUpBeforeTheNextUse)
{
    // The radius-4 disc has bounds (2, 2, 9, 9).
    softDisc(5, 5, 4);
    // The canvas grows by 10 on the left and 5 on top, shifting the selection to (12, 7, 19, 14)
    // within a 50 by 35 plane.
    ASSERT_TRUE(doc.changeCanvas(Rect { -10, -5, kWidth, kHeight }));
    selection().sync();
    EXPECT_EQ(selection().display().bounds(), (Rect { 12, 7, 19, 14 }));
    EXPECT_TRUE(selection().display().hitTest(15, 10));
    // selectAll works on the re-framed plane and covers its new size.
    selection().selectAll();
    EXPECT_EQ(selection().display().bounds(), (Rect { 0, 0, kWidth + 10, kHeight + 5 }));
    EXPECT_EQ(plane(), std::vector<uint8_t>(size_t((kWidth + 10) * (kHeight + 5)), 255));
}

// The slide moves image and selection together as one "VIEW" kind-1 step.
TEST_F(CanvasSelectionTest, TheSlideMovesTheSelectionWithTheImage)
{
    softDisc(30, 20, 8);
    const std::vector<uint8_t> image = bytesOf(doc.image()), before = plane();
    model.selectTool(TOOL_SLIDE);
    // Dragging from (10, 10) to (17, 7) slides everything by (7, -3).
    ASSERT_TRUE(model.press(PointerButton::Left, pixelCentre({ 10, 10 }), 0));
    model.release(PointerButton::Left, pixelCentre({ 17, 7 }));
    // Image and selection move together as one history entry.
    ASSERT_EQ(history.entryCount(), 1u);
    // Wrapped around: the disc's right part comes in on the left.
    EXPECT_EQ(at((30 + 7 + 8 - 1) % kWidth, 20 - 3), before[size_t(20 * kWidth + 30 + 8 - 1)]);
    expectDisplayFollowsPlane();
    // Unlike selection changes, the slide moves image pixels, so the document counts as modified.
    EXPECT_TRUE(doc.isModified());
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(bytesOf(doc.image()), image);
    EXPECT_EQ(plane(), before);
    expectDisplayFollowsPlane();
    ASSERT_TRUE(model.redo());
    EXPECT_NE(plane(), before);
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(plane(), before);
}

// Strokes, commands, moves, undos and redos in random order: the display kept step by step
// always equals one built from the plane, and undo then redo gives the same bytes.
TEST_F(CanvasSelectionTest, RandomSequencesKeepTheDisplayInStepWithThePlane)
{
    // A fixed seed keeps the 250-step sequence the same on every run.
    std::mt19937 random(1919);
    auto coin = [&](int n) { return int(random() % unsigned(n)); };
    // Points reach 5 pixels beyond every edge (x -5..44, y -5..34), so strokes, pastes and clears
    // also fall partly outside the image.
    auto point = [&] { return Point { coin(kWidth + 10) - 5, coin(kHeight + 10) - 5 }; };
    model.selectTool(TOOL_SELECT);
    for (int step = 0; step < 250; ++step) {
        SCOPED_TRACE(step);
        // The group counter taken before the step shows whether the step recorded anything new.
        const int groupBefore = history.group();
        const std::vector<uint8_t> before = plane();
        // Values 0 and 1 are selection strokes and 12 is an image stroke, so selection strokes
        // come twice as often as any single command.
        const int what = coin(13);
        switch (what) {
        case 0:
        case 1: { // a selection stroke in any mode and density
            options[TOOL_SELECT].shape = coin(2) ? SHAPE_FREEHAND : SHAPE_ELLIPSE_FILL;
            options[TOOL_SELECT].selectionMode = coin(4);
            options[TOOL_SELECT].selectionDensity = 1 + coin(128);
            model.selectTool(TOOL_SELECT);
            std::vector<Point> points { point(), point(), point() };
            model.drawShape(points);
            break;
        }
        case 2:
            selection().selectAll();
            break;
        case 3:
            selection().deselect();
            break;
        case 4:
            selection().invert(coin(2));
            break;
        case 5:
            coin(2) ? selection().selectHeight() : selection().selectAlpha();
            break;
        case 6:
            // dx runs from -41 to 39 and dy from -31 to 29, so some moves reach the image size and
            // clear everything.
            selection().move(coin(2 * kWidth + 1) - kWidth - 1, coin(2 * kHeight + 1) - kHeight - 1);
            break;
        case 7: {
            ChannelImage grey = test::randomImage(1 + coin(15), 1 + coin(15), MASK_GREY, uint32_t(step));
            HistoryGroup group(history);
            selection().pasteSelection(grey, point().x, point().y, true);
            break;
        }
        case 8: {
            const Point a = point(), b = point();
            HistoryGroup group(history);
            // The rectangle is normalized because the two random points can come in any order.
            selection().clearSelection(Rect { a.x, a.y, b.x, b.y }.normalized());
            break;
        }
        case 9:
            model.undo();
            break;
        case 10:
            model.redo();
            break;
        case 11:
            selection().setOutlines(coin(4) != 0, coin(4) != 0);
            break;
        default: { // a stroke on the image, through the selection
            model.selectTool(TOOL_PAINT);
            options[TOOL_PAINT].shape = SHAPE_FREEHAND;
            std::vector<Point> points { point(), point() };
            model.drawShape(points);
            model.selectTool(TOOL_SELECT);
            break;
        }
        }
        expectDisplayFollowsPlane();
        // An ASSERT inside the helper only returns from the helper, so the loop has to stop here.
        if (HasFatalFailure())
            return;
        // Undo and redo walk through existing steps and an outline toggle is not one to take back,
        // so only the other steps that opened a new group are undone and redone for comparison.
        if (what != 9 && what != 10 && what != 11 && history.group() > groupBefore) {
            const std::vector<uint8_t> after = plane();
            ASSERT_TRUE(model.undo());
            ASSERT_EQ(plane(), before) << "action " << what;
            ASSERT_TRUE(model.redo());
            ASSERT_EQ(plane(), after) << "action " << what;
        }
    }
}

} // namespace
} // namespace pnix
