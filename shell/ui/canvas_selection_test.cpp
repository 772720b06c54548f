// The selection on the real canvas: gestures of the selection tool and of the whole shape, the
// marching outlines in the grabbed viewport, the outline toggles across a restart, the timer's
// conditions, and saving and loading the selection as a grey image.
#include "canvas/ui/canvas_view.h"
#include "core/channel_convert.h"
#include "core/channel_image_test_util.h"
#include "document/document.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "widgets/control_host.h"

#include <QAction>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pnix {
namespace {

// Canvas size written into the settings; every Plane below is kWidth * kHeight bytes, row-major
// with no padding.
constexpr int kWidth = 64, kHeight = 48;

using Plane = std::vector<uint8_t>;

// Index is y * kWidth + x; the value is cast to uint8_t, so callers keep it in 0..255.
Plane planeOf(const std::function<int(int x, int y)>& value)
{
    Plane plane(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            plane[size_t(y) * kWidth + x] = uint8_t(value(x, y));
    return plane;
}

// A rect {l, t, r, b} as used here contains r - l by b - t pixels and excludes r and b: a drag
// ending at (14, 12) gives {2, 2, 15, 13}.
Plane boxes(std::initializer_list<Rect> rects)
{
    return planeOf([&](int x, int y) {
        for (const Rect& r : rects)
            if (r.contains(x, y))
                return 255;
        return 0;
    });
}

// app and services live in optionals so that restart can destroy and rebuild them, while env, with
// the configuration directory, stays for the whole test so settings saved at shutdown reach the
// next start.
class CanvasSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written before the first start so that the new document is kWidth x kHeight.
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << kWidth
                                << "\nNewDocHeight=dword:" << kHeight << "\nRegVersion=\"4\"\n";
        start();
    }
    // Shuts down whichever instance is current, including one rebuilt by restart.
    void TearDown() override
    {
        if (app)
            app->shutDown();
    }
    void start()
    {
        // The application is emplaced before the recording services, so that the services,
        // declared after it, take the place of the application's own.
        app.emplace();
        services.emplace();
        ASSERT_TRUE(app->startUp({}));
        // The view is taken again on every start, because restart replaces the application that
        // owns it.
        view = app->view();
        ASSERT_NE(view, nullptr);
        app->mainFrame()->resize(500, 400);
        app->mainFrame()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainFrame()));
        // Lets pending show and layout events run before the test reads the viewport.
        QCoreApplication::processEvents();
    }
    void restart()
    {
        // Shuts down before anything is destroyed, then resets services before app, the reverse of
        // start's order.
        app->shutDown();
        services.reset();
        app.reset();
        start();
    }
    void useTool(int tool, int shape)
    {
        app->mainFrame()->runCommand(toolCommandId(tool));
        // The shape is set only after the tool command has made this tool current.
        ASSERT_EQ(view->currentTool(), tool);
        app->toolOptions(tool).shape = shape;
    }
    void drag(Point from, Point to, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QWidget* target = view->viewport();
        // Image pixels are mapped to widget points with viewportPoint; there is one move between
        // press and release.
        QTest::mousePress(target, Qt::LeftButton, keys, view->viewportPoint(from));
        QTest::mouseMove(target, view->viewportPoint(to));
        QTest::mouseRelease(target, Qt::LeftButton, keys, view->viewportPoint(to));
        // Calls viewIdle until it returns false, so idle work queued by the gesture is done before
        // the plane is read.
        while (view->viewIdle()) { }
    }
    Plane plane() { return test::bytesOf(app->document().selection()); }
    void setPlane(const Plane& values)
    {
        ChannelImage grey;
        // Rows are copied one at a time because the grey image's stride may be wider than kWidth.
        ASSERT_TRUE(grey.allocate(kWidth, kHeight, MASK_GREY));
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(
                values.data() + size_t(y) * kWidth, kWidth, grey.mutableBits() + int64_t(y) * grey.stride());
        ASSERT_TRUE(view->model().selection().loadAsSelection(grey, false));
        // Checks that the loaded selection reads back exactly as given, so later comparisons start
        // from known bytes.
        ASSERT_EQ(plane(), values);
    }
    // The viewport as shown, cut to the image.
    QImage imageShown()
    {
        // repaint paints synchronously, so the grab holds the current outline phase and drag
        // state.
        view->viewport()->repaint();
        const QImage all = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return all.copy(view->viewportRect(app->document().image().bounds()));
    }
    QImage pictureShown()
    {
        return view->cachedPicture().copy(view->viewportRect(app->document().image().bounds()));
    }
    // The outline timer depends on which window is in front, so tests that read it bring the main
    // window forward and wait for it first.
    void activate()
    {
        app->mainFrame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainFrame()));
    }

    test::ScopedTestEnvironment env;
    std::optional<PnixApplication> app;
    // After the application, whose own services it stands in for.
    std::optional<platform::ScopedRecordingServices> services;
    CPnixView* view = nullptr;
};

TEST_F(CanvasSelectionTest, RectanglesSelectShiftAddsAndCtrlExcludes)
{
    // The select tool's default selectionMode is 0, which the first drag uses to replace the
    // selection.
    useTool(TOOL_SELECT, SHAPE_RECTANGLE_FILL);
    ASSERT_EQ(app->toolOptions(TOOL_SELECT).selectionMode, 0);
    const std::vector<uint8_t> image = test::bytesOf(app->document().image());
    // Drags longer than the drag distance (10 pixels here).
    drag({ 2, 2 }, { 14, 12 });
    EXPECT_EQ(plane(), boxes({ { 2, 2, 15, 13 } })) << "a rectangle from press to release, both included";
    // With Shift the second rectangle is added to the first.
    drag({ 20, 4 }, { 40, 16 }, Qt::ShiftModifier);
    EXPECT_EQ(plane(), boxes({ { 2, 2, 15, 13 }, { 20, 4, 41, 17 } }));
    // With Ctrl the rectangle {6, 0, 31, 9} is taken out of both earlier boxes.
    drag({ 6, 0 }, { 30, 8 }, Qt::ControlModifier);
    EXPECT_EQ(plane(), planeOf([](int x, int y) {
        const bool kept = Rect { 2, 2, 15, 13 }.contains(x, y) || Rect { 20, 4, 41, 17 }.contains(x, y);
        return kept && !Rect { 6, 0, 31, 9 }.contains(x, y) ? 255 : 0;
    }));
    EXPECT_EQ(test::bytesOf(app->document().image()), image) << "selecting paints nothing";
    // Each gesture is one undo step.
    app->mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_EQ(plane(), boxes({ { 2, 2, 15, 13 }, { 20, 4, 41, 17 } }));
}

TEST_F(CanvasSelectionTest, APressInsideDragsThePlaneAndOneOutsideClearsIt)
{
    useTool(TOOL_SELECT, SHAPE_RECTANGLE_FILL);
    // Values inside {8, 6, 20, 18} run from 54 at (8, 6) to 76 at (19, 17), so the press at (10,
    // 10) lands on a non-zero value.
    const Plane soft = planeOf([](int x, int y) {
        return Rect { 8, 6, 20, 18 }.contains(x, y) ? 40 + x + y : 0;
    });
    setPlane(soft);
    const QImage before = pictureShown();

    // While dragging, the outline shows where the selection would go, inverting the picture.
    QWidget* target = view->viewport();
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 10, 10 }));
    // A press on a selected pixel starts a move of the selection rather than a new rectangle.
    EXPECT_EQ(view->dragMode(), DRAG_MOVE_SELECTION);
    EXPECT_FALSE(view->outlineTimerRunning()) << "no animation during a drag";
    QTest::mouseMove(target, view->viewportPoint({ 15, 13 }));
    const QImage dragged = imageShown();
    // The moved outline's top-right corner lies on no outline of the selection where it is.
    EXPECT_EQ(dragged.pixel(19 + 5, 6 + 3), before.pixel(19 + 5, 6 + 3) ^ 0x00FFFFFFu);
    EXPECT_EQ(dragged.pixel(19 + 6, 6 + 3), before.pixel(19 + 6, 6 + 3));
    EXPECT_EQ(dragged.pixel(40, 40), before.pixel(40, 40));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 15, 13 }));
    EXPECT_EQ(view->dragMode(), DRAG_IDLE);
    // The plane moves by (5, 3); for example the new (13, 9) holds soft's (8, 6) = 54, and columns
    // below 5 and rows below 3 are 0.
    EXPECT_EQ(plane(), planeOf([&](int x, int y) {
        return x >= 5 && y >= 3 ? soft[size_t(y - 3) * kWidth + size_t(x - 5)] : 0;
    })) << "moved by exactly the drag";

    // A press outside clears it and paints nothing.
    drag({ 50, 40 }, { 60, 45 });
    // The whole plane is zero and no selection exists.
    EXPECT_EQ(plane(), Plane(size_t(kWidth) * kHeight, 0));
    EXPECT_FALSE(view->model().selectionExists());
    EXPECT_EQ(pictureShown(), before);
}

TEST_F(CanvasSelectionTest, TheSelectionToolsCursorFollowsTheSelection)
{
    useTool(TOOL_SELECT, SHAPE_RECTANGLE_FILL);
    QWidget* target = view->viewport();
    QTest::mouseMove(target, view->viewportPoint({ 12, 12 }));
    // Three cursors: a cross with nothing selected, a move cursor over selected pixels, and the
    // tool's own bitmap cursor elsewhere.
    EXPECT_EQ(target->cursor().shape(), Qt::CrossCursor) << "nothing selected";
    setPlane(boxes({ { 10, 10, 20, 16 } }));
    QTest::mouseMove(target, view->viewportPoint({ 13, 12 }));
    EXPECT_EQ(target->cursor().shape(), Qt::SizeAllCursor) << "over the selection";
    QTest::mouseMove(target, view->viewportPoint({ 30, 30 }));
    EXPECT_EQ(target->cursor().shape(), Qt::BitmapCursor) << "the selection tool's own, outside";
}

TEST_F(CanvasSelectionTest, TheWholeShapeOfThePaintToolMovesTheSelection)
{
    setPlane(boxes({ { 10, 10, 20, 16 } }));
    useTool(TOOL_PAINT, SHAPE_WHOLE);
    const QImage before = pictureShown();
    // The press at (40, 30) is outside the selection, yet the offset (-4, +3) moves {10, 10, 20,
    // 16} to {6, 13, 16, 19}.
    drag({ 40, 30 }, { 36, 33 });
    EXPECT_EQ(plane(), boxes({ { 6, 13, 16, 19 } }));
    EXPECT_EQ(pictureShown(), before) << "nothing painted";
}

TEST_F(CanvasSelectionTest, ApplyToAllWithTheSelectionToolReplacesTheSelectionInOneStep)
{
    const Plane soft = planeOf([](int x, int y) { return (x * 7 + y * 3) % 200; });
    setPlane(soft);
    useTool(TOOL_SELECT, SHAPE_WHOLE);
    // Selects every pixel at 255, replacing the soft plane; a single undo restores it.
    view->applyToAll();
    EXPECT_EQ(plane(), Plane(size_t(kWidth) * kHeight, 255));
    app->mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_EQ(plane(), soft);
}

TEST_F(CanvasSelectionTest, OutlinePixelsFollowThePatternsAndATickChangesNothingElse)
{
    // A feathered disc (soft edge, hard core) and a hard rectangle.
    const Plane selection = planeOf([](int x, int y) {
        // The hard rectangle takes precedence; elsewhere a disc around (20, 24) is 255 up to
        // radius 10 and fades to radius 15, for example d2 = 150 gives 155 and d2 = 225 gives 5.
        if (Rect { 40, 8, 58, 20 }.contains(x, y))
            return 255;
        const int d2 = (x - 20) * (x - 20) + (y - 24) * (y - 24);
        return d2 <= 100 ? 255 : d2 <= 225 ? 255 - (d2 - 100) * 2 : 0;
    });
    setPlane(selection);
    const SelectionDisplay& display = view->model().selection().display();
    ASSERT_FALSE(display.fullOutline().isEmpty());
    ASSERT_FALSE(display.selectedOutline().isEmpty());
    const QImage picture = pictureShown();
    QImage shown[2];
    for (int step = 0; step < 2; ++step) {
        const int phase = display.phase();
        // Starts at phase 0; one outlineTick in this test moves it to 7.
        EXPECT_EQ(phase, step == 0 ? 0 : 7);
        shown[step] = imageShown();
        ASSERT_EQ(shown[step].size(), QSize(kWidth, kHeight));
        int outlined = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                QRgb expected = picture.pixel(x, y);
                // Full-outline pixels are checked first, so they win where both outline bits are
                // set; those pixels are opaque fullOutlineColour, selected-outline pixels are
                // black or white, and all other pixels match the picture.
                if (display.fullOutline().bit(x, y))
                    expected = 0xFF000000u | fullOutlineColour(x, y, phase);
                else if (display.selectedOutline().bit(x, y))
                    expected = selectedOutlineBlack(x, y, phase) ? 0xFF000000u : 0xFFFFFFFFu;
                outlined += expected != picture.pixel(x, y);
                ASSERT_EQ(shown[step].pixel(x, y), expected) << x << "," << y << " phase " << phase;
            }
        }
        // More than 100 pixels must differ from the picture, so the check covers real outline
        // pixels and not only the picture.
        EXPECT_GT(outlined, 100);
        view->outlineTick();
    }
    // Each pixel that changes between the two phases must lie on one of the two outlines, so a
    // tick changes nothing else.
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (shown[0].pixel(x, y) != shown[1].pixel(x, y)) {
                ++changed;
                ASSERT_TRUE(display.fullOutline().bit(x, y) || display.selectedOutline().bit(x, y))
                    << x << "," << y;
            }
    EXPECT_GT(changed, 0);
}

TEST_F(CanvasSelectionTest, OutlinesAtOtherZoomsAreOneDevicePixelWide)
{
    setPlane(boxes({ { 10, 10, 14, 13 } }));
    // At zoom 4 with scroll (0, 0), the 4 x 3 pixel box covers 16 x 12 device pixels, as asserted
    // below.
    view->setZoom(4);
    view->setScroll({ 0, 0 });
    const QImage picture = view->cachedPicture().copy();
    view->viewport()->repaint();
    const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect box = view->viewportRect({ 10, 10, 14, 13 });
    ASSERT_EQ(box.size(), QSize(16, 12));
    // The pattern counts device pixels from the image's corner.
    const QPoint corner = view->viewportRect(app->document().image().bounds()).topLeft();
    // Scans two device pixels beyond the box on each side: only the one-device-pixel ring shows
    // the outline, while the inside and the margin keep the picture.
    for (int y = box.top() - 2; y <= box.bottom() + 2; ++y) {
        for (int x = box.left() - 2; x <= box.right() + 2; ++x) {
            const bool edge = box.contains(x, y)
                && (x == box.left() || x == box.right() || y == box.top() || y == box.bottom());
            const QRgb expected = edge ? 0xFF000000u | fullOutlineColour(x - corner.x(), y - corner.y(), 0)
                                       : picture.pixel(x, y);
            ASSERT_EQ(shown.pixel(x, y), expected) << x << "," << y;
        }
    }
    // Reduced to one half, each device pixel covers 2 x 2 pixels, all of them on the outline
    // here but the inner two of the middle row, which share device pixels with outline pixels.
    view->setZoom(0.5);
    const QImage reducedPicture = view->cachedPicture().copy();
    view->viewport()->repaint();
    const QImage reduced = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = view->viewportRect(app->document().image().bounds()).topLeft();
    // Checks dx and dy from 3 to 8: only the 2 x 2 device pixels at 5..6 carry phase 0 outline
    // colours.
    for (int y = origin.y() + 3; y < origin.y() + 9; ++y) {
        for (int x = origin.x() + 3; x < origin.x() + 9; ++x) {
            const int dx = x - origin.x(), dy = y - origin.y();
            const bool on = dx >= 5 && dx <= 6 && dy >= 5 && dy <= 6;
            ASSERT_EQ(reduced.pixel(x, y),
                on ? 0xFF000000u | fullOutlineColour(dx, dy, 0) : reducedPicture.pixel(x, y))
                << dx << "," << dy;
        }
    }
}

TEST_F(CanvasSelectionTest, TheTimerRunsOnlyWithASelectionInFrontAndNoDrag)
{
    activate();
    // The main window is active here, so the timer is off only because nothing is selected.
    EXPECT_FALSE(view->outlineTimerRunning()) << "nothing selected";
    app->mainFrame()->runCommand(cmd::SelectAll);
    EXPECT_TRUE(view->outlineTimerRunning());
    // A tool window's context menu holds it.
    controlServices().outlineTimer(false);
    EXPECT_FALSE(view->outlineTimerRunning());
    controlServices().outlineTimer(true);
    EXPECT_TRUE(view->outlineTimerRunning());
    {
        // A window in front that is neither the main window nor a tool window (a dialog).
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        // A plain widget in front stops the timer; leaving the scope destroys it before the main
        // window is activated again.
        EXPECT_FALSE(view->outlineTimerRunning());
    }
    activate();
    EXPECT_TRUE(view->outlineTimerRunning());
    // The timer advances the phase by itself.
    const int phase = view->model().selection().display().phase();
    // At least one tick must fire within 250 ms for the phase to move.
    QTest::qWait(250);
    EXPECT_NE(view->model().selection().display().phase(), phase);
    app->mainFrame()->runCommand(cmd::SelectNone);
    EXPECT_FALSE(view->outlineTimerRunning());
    app->mainFrame()->runCommand(cmd::EditUndo);
    // Undoing the clear brings the selection back, and with it the timer.
    EXPECT_TRUE(view->outlineTimerRunning()) << "the undone clear brings it back";
}

TEST_F(CanvasSelectionTest, CommandsAreEnabledByTheSelection)
{
    const int needSelection[]
        = { cmd::SelectNone, cmd::SelectInvert, cmd::SelectInvertBounds, cmd::ExportSelection };
    for (int id : needSelection)
        EXPECT_FALSE(view->commandState(id).enabled) << id;
    // These four are enabled with no selection.
    for (int id : { cmd::SelectAll, cmd::SelectFromHeight, cmd::SelectFromOpacity, cmd::ImportSelection })
        EXPECT_TRUE(view->commandState(id).enabled) << id;
    app->mainFrame()->runCommand(cmd::SelectAll);
    for (int id : needSelection)
        EXPECT_TRUE(view->commandState(id).enabled) << id;
    app->mainFrame()->runCommand(cmd::SelectInvert);
    // Inverting a full selection leaves every byte at 0.
    EXPECT_EQ(plane(), Plane(size_t(kWidth) * kHeight, 0));
    const ChannelImage& image = app->document().image();
    // With the plane empty, SelectFromOpacity is still run: it takes image byte 4 of each pixel,
    // and SelectFromHeight takes byte 3.
    app->mainFrame()->runCommand(cmd::SelectFromOpacity);
    EXPECT_EQ(plane(), planeOf([&](int x, int y) { return image.pixel(x, y)[4]; }));
    app->mainFrame()->runCommand(cmd::SelectFromHeight);
    EXPECT_EQ(plane(), planeOf([&](int x, int y) { return image.pixel(x, y)[3]; }));
}

TEST_F(CanvasSelectionTest, TheOutlineTogglesShowCheckMarksAndSurviveARestart)
{
    QAction* full = app->mainFrame()->action(cmd::SelectionBorderFull);
    QAction* faint = app->mainFrame()->action(cmd::SelectionBorderFaint);
    ASSERT_TRUE(full && faint);
    app->mainFrame()->updateCommandStates();
    // Both outline toggles start checked.
    EXPECT_TRUE(full->isChecked());
    EXPECT_TRUE(faint->isChecked());
    app->mainFrame()->runCommand(cmd::SelectionBorderFaint);
    EXPECT_TRUE(full->isChecked());
    EXPECT_FALSE(faint->isChecked());
    EXPECT_FALSE(view->model().selection().display().showSelected());
    // Only the faint toggle was turned off, and that state is read back after the restart through
    // the settings kept in env.
    restart();
    EXPECT_TRUE(view->model().selection().display().showFull());
    EXPECT_FALSE(view->model().selection().display().showSelected());
    app->mainFrame()->updateCommandStates();
    EXPECT_FALSE(app->mainFrame()->action(cmd::SelectionBorderFaint)->isChecked());
    // Turning full off and faint back on swaps the two flags, which the second restart shows.
    app->mainFrame()->runCommand(cmd::SelectionBorderFull);
    app->mainFrame()->runCommand(cmd::SelectionBorderFaint);
    restart();
    EXPECT_FALSE(view->model().selection().display().showFull());
    EXPECT_TRUE(view->model().selection().display().showSelected());
}

TEST_F(CanvasSelectionTest, ExportThenImportGivesThePlaneOrItsInverse)
{
    // Columns 50 and beyond are 0, so the inverse is 255 there.
    const Plane soft = planeOf([](int x, int y) { return x < 50 ? (x * 5 + y * 3) % 256 : 0; });
    const Plane inverse = planeOf([&](int x, int y) { return 255 - soft[size_t(y) * kWidth + x]; });
    for (const char* name : { "s.png", "s.tif", "s.bmp" }) {
        SCOPED_TRACE(name);
        setPlane(soft);
        const std::string path = (env.root() / name).string();
        // Repeated for PNG, TIFF and BMP.
        ASSERT_TRUE(view->exportTo(cmd::ExportSelection, path));
        // SelectAll changes the plane first, so the next check proves the import itself wrote
        // soft.
        app->mainFrame()->runCommand(cmd::SelectAll);
        app->state().settings.pasteSelectMode = false;
        ASSERT_TRUE(view->importSelection(path));
        EXPECT_EQ(plane(), soft);
        // With pasteSelectMode set, the same file loads inverted.
        app->state().settings.pasteSelectMode = true;
        ASSERT_TRUE(view->importSelection(path));
        EXPECT_EQ(plane(), inverse);
        // Loading is one step that undoes to the selection before it.
        app->mainFrame()->runCommand(cmd::EditUndo);
        EXPECT_EQ(plane(), soft);
    }
    // A document gives the grey of its image, over white where it is transparent.
    useTool(TOOL_PAINT, SHAPE_RECTANGLE_FILL);
    // Painting a rectangle makes the saved document's grey differ from an untouched canvas.
    drag({ 3, 3 }, { 30, 20 });
    const std::string document = (env.root() / "d.pnx").string();
    ASSERT_TRUE(app->saveDocumentAs(QString::fromStdString(document)));
    ChannelImage grey;
    // toGrey of the document image is the plane expected when a .pnx is read as a selection.
    ASSERT_TRUE(toGrey(grey, app->document().image()));
    app->state().settings.pasteSelectMode = false;
    ASSERT_TRUE(view->importSelection(document));
    EXPECT_EQ(plane(), test::bytesOf(grey));
    setPlane(soft);
    // A file that cannot be read leaves the selection as it was.
    EXPECT_FALSE(view->importSelection((env.root() / "missing.png").string()));
    EXPECT_EQ(plane(), soft);
}

TEST_F(CanvasSelectionTest, ASelectionReadWhileAPictureFloatsComposesItFirstInTheSameStep)
{
    const Plane soft = planeOf([](int x, int y) { return (x + 2 * y) % 256; });
    setPlane(soft);
    const std::string path = (env.root() / "s.png").string();
    ASSERT_TRUE(view->exportTo(cmd::ExportSelection, path));
    PastedPicture picture;
    ASSERT_TRUE(picture.picture.allocate(8, 6, MASK_BGR));
    std::fill_n(picture.picture.mutableBits(), picture.picture.stride() * 6, uint8_t(40));
    FloatingImage& floating = view->model().floating();
    // The paste itself changes the plane, which is kept as floated for the undo check.
    ASSERT_TRUE(floating.paste(PASTE_IMAGE, std::move(picture), false));
    ASSERT_TRUE(floating.exists());
    const Plane floated = plane();
    app->state().settings.pasteSelectMode = false;
    ASSERT_TRUE(view->importSelection(path));
    // Reading a selection first composes the floating picture, so it no longer floats.
    EXPECT_FALSE(floating.exists());
    EXPECT_EQ(plane(), soft);
    // One undo restores both the floating picture and the plane from before the read, so the
    // composition and the read form one step.
    app->mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_TRUE(floating.exists());
    EXPECT_EQ(plane(), floated);
}

} // namespace
} // namespace pnix
