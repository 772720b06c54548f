// The floating picture on the real canvas: shown as composing it writes it, also after it moves
// and after undo.
#include "canvas/ui/canvas_view.h"
#include "core/channel_image_test_util.h"
#include "document/document.h"
#include "paint/tool_options.h"
#include "platform/clipboard.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shell/ui/application.h"
#include "shell/ui/canvas_app_fixture.h"
#include "shell/ui/main_frame.h"

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pnix {
namespace {

// Taken from the fixture so that the pixel loops and the packed index arithmetic below use the
// canvas size without repeating it.
constexpr int kWidth = test::kCanvasAppWidth, kHeight = test::kCanvasAppHeight;

// Equal images, or where the first difference lies.
testing::AssertionResult samePicture(const QImage& a, const QImage& b)
{
    // The size check comes first, so the pixel loop never reads b outside its bounds. Pixels are
    // scanned row by row, so the failure names the first difference in row-major order, with both
    // values in hex.
    if (a.size() != b.size())
        return testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return testing::AssertionFailure()
                    << "first difference at " << x << "," << y << ": " << std::hex << a.pixel(x, y)
                    << " against " << b.pixel(x, y);
    return testing::AssertionSuccess();
}

// Each helper that reads or acts on the view first loops until viewIdle returns false. This makes
// sure pending background work has finished before the test looks at or changes the canvas.
class CanvasFloatingTest : public test::CanvasAppFixture {
protected:
    // A random picture under a soft selection, and a random picture with a soft mask floating
    // over part of it.
    void randomImage()
    {
        // Written into the stroke base too, as if a stroke had left it, so undo keeps it.
        for (ChannelImage* plane : { &app->document().image(), &app->document().strokeBase() }) {
            // A plane whose size differs from the canvas is left as it is, so the row copy below
            // can never write past its end.
            if (plane->width() != kWidth || plane->height() != kHeight)
                continue;
            // Both planes get seed 7 and their own mask, so the image and the stroke base receive
            // the same picture in each plane's channel layout.
            const ChannelImage random = test::randomImage(kWidth, kHeight, plane->mask(), 7);
            // The copy goes row by row through the stride. It writes width times bytes per pixel,
            // so any bytes between the end of a row and the next stride are untouched.
            for (int y = 0; y < kHeight; ++y)
                std::copy_n(random.pixel(0, y), kWidth * plane->bytesPerPixel(),
                    plane->mutableBits() + int64_t(y) * plane->stride());
        }
        // The bits were written directly and not through the view, so the view must re-render
        // everything before shown() reflects them.
        view->renderAll();
    }
    void floatOverRandomImage()
    {
        randomImage();
        PastedPicture picture;
        // Seed 8 differs from the background's 7, so the floating picture differs from what lies
        // beneath it. The document image's mask keeps the channels alike.
        picture.picture = test::randomImage(20, 14, app->document().image().mask(), 8);
        ASSERT_TRUE(picture.mask.allocate(20, 14, MASK_GREY));
        // The mask is a ramp of 12*x+9*y capped at 255. For example, (0,0) gets 0, (10,5) gets 165
        // and (19,13) gets 255. The picture therefore blends gradually rather than with a hard
        // edge.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 20; ++x)
                picture.mask.mutableBits()[int64_t(y) * picture.mask.stride() + x]
                    = uint8_t(std::min(255, 12 * x + 9 * y));
        // At (11,9), the 20 by 14 picture covers columns 11 to 30 and rows 9 to 22.
        picture.x = 11;
        picture.y = 9;
        ASSERT_TRUE(view->model().floating().paste(PASTE_IMAGE, std::move(picture), false));
        ASSERT_TRUE(view->model().floating().exists());
    }
    void undo()
    {
        // Undo must not start while the view is still working, or a later snapshot could mix
        // states.
        while (view->viewIdle()) { }
        // Undo goes through the main frame's command, the same path a user takes, rather than
        // through the model.
        app->mainFrame()->runCommand(cmd::EditUndo);
    }
    // The shaded picture as the view keeps it, brought up to date.
    QImage shown()
    {
        while (view->viewIdle()) { }
        // This is called only to bring the cache up to date; its result is dropped. Level 0 is
        // then copied, so a later render cannot change the saved picture.
        view->cachedPicture();
        return view->shadedLevel(0).copy();
    }

    // What undo must bring back: the image, the selection and the floating picture.
    struct Snapshot {
        // Raw bytes are compared, so equal snapshots mean a bit-exact restore. When nothing
        // floats, the float data is empty and the position is default, so two such snapshots
        // compare equal.
        std::vector<uint8_t> image, selection, floating;
        Point position;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot()
    {
        while (view->viewIdle()) { }
        const FloatingImage& floating = view->model().floating();
        return { test::bytesOf(app->document().image()), test::bytesOf(app->document().selection()),
            floating.exists() ? test::bytesOf(floating.image()) : std::vector<uint8_t> {},
            floating.exists() ? floating.position() : Point {} };
    }
    // This builds a canvas-sized grey mask: 100+x inside the box and 0 outside. The selection is
    // therefore graded, not uniform; for example, x=6 gets 106.
    void select(const Rect& box)
    {
        ChannelImage grey;
        ASSERT_TRUE(grey.allocate(kWidth, kHeight, MASK_GREY));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                grey.mutableBits()[int64_t(y) * grey.stride() + x]
                    = box.contains(x, y) ? uint8_t(100 + x) : 0;
        ASSERT_TRUE(view->model().selection().loadAsSelection(grey, false));
    }
    void press(Qt::Key key)
    {
        while (view->viewIdle()) { }
        // Control is held, so the C, V and X keys reach the view as the copy, paste and cut
        // shortcuts.
        QTest::keyClick(view->viewport(), key, Qt::ControlModifier);
    }
    // This reads the enabled state as the view reports it for that command id.
    bool enabled(int id) { return view->commandState(id).enabled; }
};

TEST_F(CanvasFloatingTest, TheFloatingPictureShowsAsComposingWritesIt)
{
    randomImage();
    const QImage plain = shown();
    floatOverRandomImage();
    const QImage floating = shown();
    // This check guards the rest of the test. If the float did not show, the equality after
    // compose would prove nothing.
    EXPECT_FALSE(samePicture(floating, plain)) << "the floating picture shows";
    const std::vector<uint8_t> before = test::bytesOf(app->document().image());

    // Compose writes the picture into the image and ends the float, which the next two lines
    // check.
    ASSERT_TRUE(view->model().floating().compose());
    ASSERT_FALSE(view->model().floating().exists());
    EXPECT_NE(test::bytesOf(app->document().image()), before);
    // The composed image must look exactly as the image with the float over it did.
    EXPECT_TRUE(samePicture(shown(), floating));

    // The first undo only un-composes. The float returns over the original bytes, and the display
    // must not change.
    undo();
    ASSERT_TRUE(view->model().floating().exists());
    EXPECT_EQ(test::bytesOf(app->document().image()), before);
    EXPECT_TRUE(samePicture(shown(), floating));
    // The second undo takes back the paste itself, leaving the plain picture.
    undo();
    EXPECT_FALSE(view->model().floating().exists());
    EXPECT_TRUE(samePicture(shown(), plain));
}

TEST_F(CanvasFloatingTest, AMovedPictureIsRedrawnWhereItWasAndWhereItGoes)
{
    floatOverRandomImage();
    const QImage floating = shown();
    FloatingImage& picture = view->model().floating();
    struct Move {
        int dx, dy;
    };
    // Moves are relative and include negative and zero parts. The position goes (11,9), then
    // (14,11), then (7,12), then (7,7).
    for (const Move move : { Move { 3, 2 }, Move { -7, 1 }, Move { 0, -5 } }) {
        SCOPED_TRACE(testing::Message() << move.dx << "," << move.dy);
        ASSERT_TRUE(picture.move(move.dx, move.dy));
        const QImage moved = shown();
        EXPECT_FALSE(samePicture(moved, floating));
        // A full render from scratch is compared with the partly redrawn result. Stale pixels left
        // at the old place would show up as a difference.
        view->renderAll();
        EXPECT_TRUE(samePicture(shown(), moved)) << "the redrawn parts equal a whole render";
    }
    const QImage moved = shown();
    ASSERT_TRUE(picture.compose());
    EXPECT_TRUE(samePicture(shown(), moved));
    // The first undo takes back the compose, and the loop takes back the three moves. This returns
    // the float to (11,9).
    undo();
    for (int step = 0; step < 3; ++step)
        undo();
    ASSERT_TRUE(picture.exists());
    EXPECT_TRUE(samePicture(shown(), floating));
}

TEST_F(CanvasFloatingTest, CopyPasteComposeAndUndoToEachEarlierState)
{
    // The test clears the clipboard and checks what copy leaves there, so the clipboard must
    // exist.
    ASSERT_NE(app->clipboard(), nullptr);
    app->clipboard()->clear();
    randomImage();
    EXPECT_FALSE(enabled(cmd::EditCopy)) << "nothing selected";
    EXPECT_FALSE(enabled(cmd::EditPaste)) << "nothing on the clipboard";
    // The box is 20 by 14 at (6,5), the size the crop test expects from it.
    select({ 6, 5, 26, 19 });
    const Snapshot selected = snapshot();
    EXPECT_TRUE(enabled(cmd::EditCopy));

    press(Qt::Key_C);
    // A non-null own source means the clipboard holds this application's own copy.
    EXPECT_NE(app->clipboard()->ownSource(), nullptr);
    EXPECT_TRUE(enabled(cmd::EditPaste)) << "the format list followed the copy";
    EXPECT_TRUE(snapshot() == selected) << "copying changes nothing";

    press(Qt::Key_V);
    ASSERT_TRUE(view->model().floating().exists());
    // The paste lands at the box's top-left corner. The move then takes it to (15,12).
    EXPECT_EQ(view->model().floating().position(), (Point { 6, 5 })) << "where it was copied from";
    const Snapshot pasted = snapshot();
    ASSERT_TRUE(view->model().floating().move(9, 7));
    const Snapshot moved = snapshot();
    ASSERT_TRUE(view->model().floating().compose());
    const Snapshot composed = snapshot();
    EXPECT_NE(composed.image, selected.image);
    EXPECT_TRUE(composed.floating.empty());

    const QImage composedShown = shown();
    // Undoing the compose brings the float back at (15,12). The display is the same as the
    // composed one.
    undo();
    EXPECT_TRUE(snapshot() == moved);
    EXPECT_TRUE(samePicture(shown(), composedShown)) << "shown composed before and after the undo";
    // Each undo goes back exactly one step, from moved to pasted to selected. The copy added no
    // step, since the third undo already reaches the selected state.
    undo();
    EXPECT_TRUE(snapshot() == pasted);
    undo();
    EXPECT_TRUE(snapshot() == selected);
    EXPECT_FALSE(view->model().floating().exists());

    // Clearing the clipboard leaves nothing to paste.
    app->mainFrame()->runCommand(cmd::ClearClipboard);
    EXPECT_FALSE(enabled(cmd::EditPaste));
}

TEST_F(CanvasFloatingTest, CutErasesTheSelectedPartInOneStepAndPastesItBack)
{
    app->clipboard()->clear();
    randomImage();
    select({ 6, 5, 26, 19 });
    const Snapshot selected = snapshot();

    // A cut both erases the selected pixels and drops the selection.
    press(Qt::Key_X);
    const Snapshot cut = snapshot();
    EXPECT_FALSE(view->model().selectionExists());
    EXPECT_NE(cut.image, selected.image);
    EXPECT_EQ(std::vector<uint8_t>(cut.image.begin(), cut.image.begin() + 5 * 6),
        std::vector<uint8_t>(selected.image.begin(), selected.image.begin() + 5 * 6))
        << "nothing outside the selection is erased";
    EXPECT_TRUE(enabled(cmd::EditPaste));

    // Undo and redo each cross the whole cut at once.
    undo();
    EXPECT_TRUE(snapshot() == selected);
    app->mainFrame()->runCommand(cmd::EditRedo);
    EXPECT_TRUE(snapshot() == cut);

    // The cut picture pastes back at the corner it was cut from.
    press(Qt::Key_V);
    ASSERT_TRUE(view->model().floating().exists());
    EXPECT_EQ(view->model().floating().position(), (Point { 6, 5 }));
    // Undoing the paste goes back to the state after the cut, not before it.
    undo();
    EXPECT_TRUE(snapshot() == cut);
}

TEST_F(CanvasFloatingTest, ACtrlDragMovesThePictureAlongAndRecordsOneMoveAtTheRelease)
{
    floatOverRandomImage();
    const Snapshot floated = snapshot();
    const Point at = view->model().floating().position();
    // The select tool with the move shape is chosen, so a Control-drag starting on the float moves
    // it.
    app->mainFrame()->runCommand(toolCommandId(TOOL_SELECT));
    app->toolOptions(TOOL_SELECT).shape = SHAPE_MOVE;

    QWidget* target = view->viewport();
    // The press is at image point (20,15), which lies inside the float's area of 11 to 30 by 9 to
    // 22.
    QTest::mousePress(target, Qt::LeftButton, Qt::ControlModifier, view->viewportPoint({ 20, 15 }));
    EXPECT_EQ(view->dragMode(), DRAG_MOVE_FLOAT);
    // Moving to (23,17) is a delta of (3,2) from the press, and the float follows it live.
    QTest::mouseMove(target, view->viewportPoint({ 23, 17 }));
    EXPECT_EQ(view->model().floating().position(), (Point { at.x + 3, at.y + 2 }))
        << "it follows the pointer";
    const QImage following = shown();
    view->renderAll();
    EXPECT_TRUE(samePicture(shown(), following)) << "shown where it goes during the drag";
    // Releasing at (25,13) makes the total delta (5,-2).
    QTest::mouseMove(target, view->viewportPoint({ 25, 13 }));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::ControlModifier, view->viewportPoint({ 25, 13 }));
    EXPECT_EQ(view->dragMode(), DRAG_IDLE);
    const Snapshot moved = snapshot();
    EXPECT_EQ(moved.position, (Point { at.x + 5, at.y - 2 }));
    EXPECT_EQ(moved.selection, floated.selection) << "the stencil stays";
    EXPECT_EQ(moved.image, floated.image);
    const QImage released = shown();
    view->renderAll();
    EXPECT_TRUE(samePicture(shown(), released)) << "the drag left no stale pixels";
    EXPECT_FALSE(samePicture(released, following));

    // The whole drag undoes as a single step, and redo restores the released position.
    undo();
    EXPECT_TRUE(snapshot() == floated) << "one step back to where the drag started";
    app->mainFrame()->runCommand(cmd::EditRedo);
    EXPECT_TRUE(snapshot() == moved);
}

TEST_F(CanvasFloatingTest, ImageToolsAreRefusedWhileAPictureFloats)
{
    floatOverRandomImage();
    const Snapshot floated = snapshot();
    for (const int tool : { TOOL_PAINT, TOOL_SMOOTH, TOOL_ERASE }) {
        SCOPED_TRACE(tool);
        // The message record is cleared for each tool, so exactly one message is counted per
        // refused attempt.
        services->messages.shown.clear();
        app->mainFrame()->runCommand(toolCommandId(tool));
        // A filled rectangle shape means the drag would paint a large area if it were allowed.
        app->toolOptions(tool).shape = SHAPE_RECTANGLE_FILL;
        QWidget* target = view->viewport();
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 2, 2 }));
        QTest::mouseMove(target, view->viewportPoint({ 40, 30 }));
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 40, 30 }));
        EXPECT_EQ(view->dragMode(), DRAG_IDLE);
        ASSERT_EQ(services->messages.shown.size(), 1u);
        // The refusal shows exactly one message, with this string id.
        EXPECT_EQ(services->messages.shown[0].stringId, 90007);
        EXPECT_TRUE(snapshot() == floated) << "nothing painted";
    }
}

TEST_F(CanvasFloatingTest, ImageMenuCommandsMoveThePixelsAndUndoInOneStep)
{
    randomImage();
    select({ 6, 5, 26, 19 });
    const Snapshot before = snapshot();
    const int bytes = app->document().image().bytesPerPixel();
    struct Row {
        int command;
        // Each row maps a target pixel to the pixel it must come from.
        std::function<Point(int x, int y)> from; // where a pixel comes from
    };
    // For example, the half shift across on a width of 100 would make pixel 60 come from pixel 10,
    // since (60+50)%100 is 10.
    const Row rows[] = {
        { cmd::ImageFlipHorizontal,
            [](int x, int y) {
                return Point { kWidth - 1 - x, y };
            } },
        { cmd::ImageFlipVertical,
            [](int x, int y) {
                return Point { x, kHeight - 1 - y };
            } },
        { cmd::ImageRotate180,
            [](int x, int y) {
                return Point { kWidth - 1 - x, kHeight - 1 - y };
            } },
        { cmd::ImageShiftHalfAcross,
            [](int x, int y) {
                return Point { (x + kWidth / 2) % kWidth, y };
            } },
        { cmd::ImageShiftHalfDown,
            [](int x, int y) {
                return Point { x, (y + kHeight / 2) % kHeight };
            } },
    };
    // Every command starts from the same state, because the undo at the end of each pass restores
    // it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        ASSERT_TRUE(enabled(row.command));
        app->mainFrame()->runCommand(row.command);
        const Snapshot after = snapshot();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Point from = row.from(x, y);
                // Both byte arrays are indexed as packed rows: bytes per pixel for the image and
                // one byte per pixel for the selection. The selection must move with the pixels.
                ASSERT_TRUE(std::equal(after.image.begin() + (y * kWidth + x) * bytes,
                    after.image.begin() + (y * kWidth + x + 1) * bytes,
                    before.image.begin() + (from.y * kWidth + from.x) * bytes))
                    << x << "," << y;
                ASSERT_EQ(after.selection[size_t(y * kWidth + x)],
                    before.selection[size_t(from.y * kWidth + from.x)]);
            }
        const QImage changed = shown();
        view->renderAll();
        EXPECT_TRUE(samePicture(shown(), changed)) << "redrawn whole";
        undo();
        // One undo must restore both the pixels and the selection.
        EXPECT_TRUE(snapshot() == before);
    }
}

TEST_F(CanvasFloatingTest, FloatingMenuCommandsNeedAPictureAndUndoInOneStep)
{
    const int commands[]
        = { cmd::FloatFlipHorizontal, cmd::FloatFlipVertical, cmd::FloatRotate180, cmd::FloatMerge };
    // Nothing floats yet, so every command in the list must be disabled.
    for (const int command : commands)
        EXPECT_FALSE(enabled(command)) << command;
    floatOverRandomImage();
    const Snapshot floated = snapshot();
    const QImage floatedShown = shown();
    for (const int command : commands) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(enabled(command));
        app->mainFrame()->runCommand(command);
        const Snapshot after = snapshot();
        EXPECT_FALSE(after == floated);
        // Merge ends the float. The other commands change only the floating picture, so the image
        // bytes stay the same.
        if (command == cmd::FloatMerge)
            EXPECT_TRUE(after.floating.empty());
        else
            EXPECT_EQ(after.image, floated.image) << "only the floating picture turns";
        const QImage changed = shown();
        view->renderAll();
        EXPECT_TRUE(samePicture(shown(), changed)) << "redrawn whole";
        if (command != cmd::FloatMerge) {
            // Turned twice, it is back.
            app->mainFrame()->runCommand(command);
            EXPECT_TRUE(snapshot() == floated);
            undo();
        }
        undo();
        EXPECT_TRUE(snapshot() == floated);
        EXPECT_TRUE(samePicture(shown(), floatedShown));
    }
}

TEST_F(CanvasFloatingTest, CropKeepsTheSelectedBoxAndShowsIt)
{
    randomImage();
    // Crop needs a selection, so it is disabled until one exists.
    EXPECT_FALSE(enabled(cmd::ImageCrop));
    select({ 6, 5, 26, 19 });
    const Snapshot before = snapshot();
    const int bytes = app->document().image().bytesPerPixel();
    app->mainFrame()->runCommand(cmd::ImageCrop);
    const ChannelImage& image = app->document().image();
    ASSERT_EQ(image.width(), 20);
    ASSERT_EQ(image.height(), 14);
    // Row y of the result must equal source row y+5 from column 6 onward.
    for (int y = 0; y < 14; ++y)
        EXPECT_TRUE(std::equal(image.pixel(0, y), image.pixel(0, y) + 20 * bytes,
            before.image.begin() + ((y + 5) * kWidth + 6) * bytes))
            << y;
    const QImage cropped = shown();
    EXPECT_EQ(cropped.size(), QSize(20, 14));
    // The view's transform must take the new size as well as the document.
    EXPECT_EQ(view->transform().imageWidth(), 20) << "the view took the new size";
    EXPECT_EQ(view->transform().imageHeight(), 14);
    // A real viewport paint at the new size comes first, and the full render after it must agree
    // with the earlier result.
    view->viewport()->repaint();
    view->renderAll();
    EXPECT_TRUE(samePicture(shown(), cropped));
    undo();
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(shown().size(), QSize(kWidth, kHeight));
    EXPECT_EQ(view->transform().imageWidth(), kWidth);
}

TEST_F(CanvasFloatingTest, AnAlphaChannelIsAddedToAFloatingColourPictureWithoutOne)
{
    EXPECT_FALSE(enabled(cmd::AddOpacityChannel)) << "nothing floats";
    floatOverRandomImage();
    // The picture pasted with the document's mask already carries alpha.
    EXPECT_FALSE(enabled(cmd::AddOpacityChannel)) << "the picture has alpha";
    PastedPicture picture;
    // This picture is BGR without alpha, so the command becomes available.
    picture.picture = test::randomImage(9, 7, MASK_BGR, 3);
    ASSERT_TRUE(view->model().floating().paste(PASTE_IMAGE, std::move(picture), false));
    const Snapshot floated = snapshot();
    ASSERT_TRUE(enabled(cmd::AddOpacityChannel));
    app->mainFrame()->runCommand(cmd::AddOpacityChannel);
    const ChannelImage& image = view->model().floating().image();
    EXPECT_EQ(image.mask(), MASK_BGRA);
    // The alpha channel must be found in the new mask before its bytes are read.
    const int alpha = image.channelIndex(4);
    ASSERT_GE(alpha, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y)[alpha], 255) << "opaque";
    // Once the picture has alpha, the command turns off again.
    EXPECT_FALSE(enabled(cmd::AddOpacityChannel));
    undo();
    EXPECT_TRUE(snapshot() == floated);
    // Undo restores the BGR mask as well as the bytes.
    EXPECT_EQ(view->model().floating().image().mask(), MASK_BGR);
}

} // namespace
} // namespace pnix
