// The canvas view's zoom in the real main window: the point under the pointer, the picture at
// other zooms, the shaded cache after strokes and the dab positions of magnified strokes.
#include "canvas/ui/canvas_view.h"
#include "document/document.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace pnix {
namespace {

class CanvasZoomTest : public ::testing::Test {
protected:
    void start(int width, int height)
    {
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << width
                                << "\nNewDocHeight=dword:" << height << "\nRegVersion=\"4\"\n";
        ASSERT_TRUE(app.startUp({}));
        view = app.view();
        ASSERT_NE(view, nullptr);
        // Fixing the frame at 700 by 520 fixes the viewport, so the fitting zoom and the scroll
        // limits come out the same on every run.
        app.mainFrame()->resize(700, 520);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
        // Lets pending show, layout and resize events reach the view before a test reads its
        // transform.
        QCoreApplication::processEvents();
    }
    void TearDown() override { app.shutDown(); }

    // Runs viewIdle until it returns false, with no sleep between calls, so queued stroke and
    // rendering work is done before anything is compared.
    void finishIdle()
    {
        while (view->viewIdle()) { }
    }
    // A relief worth shading: a few filled rectangles, each a raised step.
    void paintRelief()
    {
        // This shape stays set on the paint tool after the helper returns, so a later stroke must
        // choose its own shape, as the four-times test does.
        app.toolOptions(TOOL_PAINT).shape = SHAPE_RECTANGLE_FILL;
        QWidget* target = view->viewport();
        // Rect is read as left, top, right, bottom. The three rectangles overlap, so their steps
        // meet and cross, and all of them fit inside the 64 by 48 image.
        for (Rect r : { Rect { 3, 4, 20, 30 }, Rect { 11, 9, 50, 21 }, Rect { 30, 25, 61, 46 } }) {
            // Press and release points go through viewportPoint, so the same image rectangles are
            // painted at any zoom.
            QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ r.left, r.top }));
            QTest::mouseMove(target, view->viewportPoint({ r.right, r.bottom }));
            QTest::mouseRelease(
                target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ r.right, r.bottom }));
        }
        finishIdle();
    }
    // The viewport as shown, cut to the image.
    QImage imageShown()
    {
        // repaint paints at once rather than scheduling it, so the grab below shows the view as it
        // stands now.
        view->viewport()->repaint();
        // Converting to RGB32 lets pixels be compared with one another and with qRgb values
        // whatever format the grab comes in.
        const QImage all = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Keeps only the image's rectangle in viewport pixels, so the size is the image size times
        // the zoom: 64 by 48 gives 128 by 96 at 2 and 32 by 24 at 0.5.
        return all.copy(view->viewportRect(app.document().image().bounds()));
    }
    void wheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers)
    {
        // The angle delta is vertical and 120 is one wheel notch; the pixel delta is empty.
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
            modifiers, Qt::NoScrollPhase, false);
        // sendEvent delivers the event at once, so the zoom or scroll has changed by the time
        // wheel returns.
        QCoreApplication::sendEvent(view->viewport(), &event);
    }

    test::ScopedTestEnvironment env;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    CPnixView* view = nullptr;
};

TEST_F(CanvasZoomTest, CtrlWheelKeepsTheImagePointUnderThePointer)
{
    // The image is large enough that the scroll position set next lies well inside it.
    start(3000, 2000);
    view->setScroll({ 1200, 800 });
    const QPointF pointer(211.0, 143.0);
    const ViewPointF before = view->transform().viewportToImage({ pointer.x(), pointer.y() });
    // Three notches in, four out and one in make a net of zero. Each notch must change the zoom,
    // and the last check expects 1.0 again.
    for (int delta : { 120, 120, 120, -120, -120, -120, -120, 120 }) {
        const double zoom = view->zoom();
        wheel(pointer, delta, Qt::ControlModifier);
        EXPECT_NE(view->zoom(), zoom);
        const ViewPointF now = view->transform().viewportToImage({ pointer.x(), pointer.y() });
        // The tolerance is half a viewport pixel in image units, capped at half an image pixel
        // when magnified: at zoom 2 it is 0.5, and at zoom 0.5 it is 1.0.
        EXPECT_NEAR(now.x, before.x, 0.5 / std::min(1.0, view->zoom())) << view->zoom();
        EXPECT_NEAR(now.y, before.y, 0.5 / std::min(1.0, view->zoom())) << view->zoom();
        // The frame's zoom text is the zoom as a rounded percentage, for example 2.0 gives "200%".
        EXPECT_EQ(app.mainFrame()->zoomText(), QStringLiteral("%1%").arg(std::lround(view->zoom() * 100)));
    }
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0) << "as many steps in as out";
    // Without Ctrl the wheel scrolls and leaves the zoom.
    const int scrolled = view->transform().scroll().y;
    // A negative delta without Ctrl must move the scroll position down, to a larger y, and must
    // not change the zoom.
    wheel(pointer, -120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
    EXPECT_GT(view->transform().scroll().y, scrolled);
}

TEST_F(CanvasZoomTest, MagnifiedPixelsAreCopiesAndReducedOnesTwoByTwoMeans)
{
    start(64, 48);
    paintRelief();
    const QImage one = imageShown();
    // At zoom 1 the shown picture is exactly the image size, so it can serve as the reference for
    // both other zooms.
    ASSERT_EQ(one.size(), QSize(64, 48));

    app.mainFrame()->runCommand(cmd::ViewZoomIn);
    ASSERT_DOUBLE_EQ(view->zoom(), 2.0);
    const QImage two = imageShown();
    ASSERT_EQ(two.size(), QSize(128, 96));
    // At 2x each shown pixel must equal the 1:1 pixel at half its coordinates, so every image
    // pixel becomes a 2 by 2 block of copies.
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x)
            ASSERT_EQ(two.pixel(x, y), one.pixel(x / 2, y / 2)) << x << "," << y;

    view->setZoom(0.5);
    const QImage half = imageShown();
    ASSERT_EQ(half.size(), QSize(32, 24));
    for (int y = 0; y < half.height(); ++y) {
        for (int x = 0; x < half.width(); ++x) {
            const QRgb p[4] = { one.pixel(2 * x, 2 * y), one.pixel(2 * x + 1, 2 * y),
                one.pixel(2 * x, 2 * y + 1), one.pixel(2 * x + 1, 2 * y + 1) };
            // Adding 2 before dividing by 4 rounds to nearest: channels 10, 11, 11 and 11 sum to
            // 43, and 45 / 4 gives 11.
            const auto mean = [&](int (*channel)(QRgb)) {
                return (channel(p[0]) + channel(p[1]) + channel(p[2]) + channel(p[3]) + 2) / 4;
            };
            ASSERT_EQ(half.pixel(x, y), qRgb(mean(qRed), mean(qGreen), mean(qBlue))) << x << "," << y;
        }
    }

    app.mainFrame()->runCommand(cmd::ViewZoomActual);
    // Returning to 1:1 must give the first picture bit for bit, so nothing is left over from the
    // other zooms.
    EXPECT_EQ(imageShown(), one) << "back at 1:1 the same picture";
}

TEST_F(CanvasZoomTest, AStrokeAtFourTimesLeavesTheCacheAndPyramidAsBuiltFromScratch)
{
    start(160, 120);
    paintRelief();
    view->setZoom(4);
    // copy() makes a deep copy, so this reference keeps the unpainted level 0 while the view goes
    // on drawing into its own.
    const QImage unpainted = view->shadedLevel(0).copy();
    app.toolOptions(TOOL_PAINT).shape = SHAPE_FREEHAND;
    QWidget* target = view->viewport();
    // These are viewport points, not image points. Twelve moves of (17, 9) end at (234, 148),
    // which is where the release happens.
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(target, QPoint(30 + 17 * i, 40 + 9 * i));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(234, 148));
    finishIdle();
    // Undo followed by redo sends the stroke's area through the incremental cache update twice
    // more before the comparison.
    app.mainFrame()->runCommand(cmd::EditUndo);
    app.mainFrame()->runCommand(cmd::EditRedo);
    finishIdle();

    ASSERT_NE(view->shadedLevel(0), unpainted) << "the stroke shows";
    std::vector<QImage> kept;
    for (int level = 0; level < view->shadedLevelCount(); ++level)
        kept.push_back(view->shadedLevel(level).copy());
    ASSERT_EQ(kept.size(), 5u) << "1:1 and four halvings down to 1/16";
    // renderAll builds every level from scratch. Each level must then equal the copy kept from the
    // incremental path.
    view->renderAll();
    for (int level = 0; level < view->shadedLevelCount(); ++level)
        EXPECT_EQ(view->shadedLevel(level), kept[size_t(level)]) << "level " << level;
}

TEST_F(CanvasZoomTest, DabsOfAStrokeAtThreeTimesLieAtTheQuarterPixelsUnderThePointer)
{
    start(96, 64);
    // At zoom 3 one image pixel covers 3 by 3 viewport pixels.
    view->setZoom(3);
    app.toolOptions(TOOL_PAINT).shape = SHAPE_FREEHAND;
    std::vector<Point> dabs;
    // From here until recordDabs(nullptr), the pipeline appends the position of each dab to this
    // vector.
    view->pipeline().recordDabs(&dabs);
    QWidget* target = view->viewport();
    std::vector<QuarterPoint> expected;
    // Every device pixel of image pixel (20, 15), and two pixels further on.
    const QPoint base = view->viewportRect({ 20, 15, 21, 16 }).topLeft();
    // The first four offsets stay inside the 3 by 3 block of one image pixel.
    for (QPoint offset : { QPoint(0, 0), QPoint(1, 0), QPoint(2, 1), QPoint(2, 2), QPoint(7, 7) }) {
        const QPoint at = base + offset;
        expected.push_back(view->transform().quarterAt({ double(at.x()), double(at.y()) }));
        // Each press and release is a one-point stroke. Its first dab is the entry at the old size
        // of the vector.
        const size_t before = dabs.size();
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
        finishIdle();
        ASSERT_GT(dabs.size(), before);
        // The recorded dab must equal the quarter point the transform gives for the pointer, so
        // dabs are recorded in quarter-pixel units.
        EXPECT_EQ(dabs[before], (Point { expected.back().x, expected.back().y }));
    }
    view->pipeline().recordDabs(nullptr);
    // Within one image pixel the positions differ, each inside the pixel the pointer is over.
    EXPECT_EQ(expected[0].pixel(), expected[1].pixel());
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[1], expected[2]);
    EXPECT_EQ(expected[0].pixel(), (Point { 20, 15 }));
    // imagePoint at the block's corner must be the same pixel the quarter points belong to.
    EXPECT_EQ(view->imagePoint(base), (Point { 20, 15 }));
}

TEST_F(CanvasZoomTest, KeysAndMenuItemsStepFitAndReset)
{
    start(1000, 800);
    struct Case {
        Qt::Key key;
        // A zoom of 0 stands for the fitting zoom, which the loop reads from the transform.
        double zoom; // 0: the fitting zoom
    };
    // The keys are pressed one after another, so each expected zoom follows from the previous one:
    // two steps in, one out, then fit, then 1:1.
    for (Case c : { Case { Qt::Key_Plus, 2 }, Case { Qt::Key_Plus, 3 }, Case { Qt::Key_Minus, 2 },
             Case { Qt::Key_0, 0 }, Case { Qt::Key_1, 1 } }) {
        QTest::keyClick(view->viewport(), c.key);
        EXPECT_DOUBLE_EQ(view->zoom(), c.zoom ? c.zoom : view->transform().fitZoom()) << c.key;
    }
    // Fitted, the whole image shows and nothing scrolls.
    app.mainFrame()->runCommand(cmd::ViewZoomFit);
    // When fitted, the visible rectangle is the whole image and the scroll range is zero in both
    // directions.
    EXPECT_EQ(view->transform().visibleImageRect(), app.document().image().bounds());
    EXPECT_EQ(view->transform().scrollMax(), (Point { 0, 0 }));
    EXPECT_EQ(app.mainFrame()->zoomText(), QStringLiteral("%1%").arg(std::lround(view->zoom() * 100)));
}

TEST_F(CanvasZoomTest, FitFollowsTheWindowUntilAnotherZoomIsPicked)
{
    start(1000, 800);
    // Scroll bars shown or hidden by a new size or zoom resize the viewport in events of their own.
    const auto settle = [] {
        // Three rounds give the resize events that follow scroll bars appearing or disappearing
        // their own pass before the zoom is read.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    };
    const auto resizeWindow = [&](int width, int height) {
        app.mainFrame()->resize(width, height);
        settle();
    };
    const auto fit = [&] {
        app.mainFrame()->runCommand(cmd::ViewZoomFit);
        settle();
    };
    resizeWindow(700, 520);
    fit();
    const double small = view->zoom();
    ASSERT_DOUBLE_EQ(small, view->transform().fitZoom());
    // While fit is in force, a resize must pick the new fitting zoom by itself, without another
    // fit command.
    resizeWindow(1100, 900);
    const double large = view->zoom();
    EXPECT_GT(large, small) << "a larger window fits a larger zoom";
    EXPECT_DOUBLE_EQ(large, view->transform().fitZoom());
    EXPECT_EQ(view->transform().visibleImageRect(), app.document().image().bounds());
    EXPECT_EQ(view->transform().scrollMax(), (Point { 0, 0 }));
    EXPECT_EQ(app.mainFrame()->zoomText(), QStringLiteral("%1%").arg(std::lround(large * 100)));
    resizeWindow(700, 520);
    // Going back to the first size must give exactly the first fitting zoom.
    EXPECT_DOUBLE_EQ(view->zoom(), small) << "and the smaller one the first zoom again";

    // Any other zoom picked ends the fit: a resize then keeps it.
    const std::function<void()> picks[] = {
        [&] { app.mainFrame()->runCommand(cmd::ViewZoomIn); },
        [&] { QTest::keyClick(view->viewport(), Qt::Key_Minus); },
        [&] { wheel(QPointF(100, 100), 120, Qt::ControlModifier); },
        [&] { app.mainFrame()->runCommand(cmd::ViewZoomActual); },
    };
    // Counts the rounds only so that a failing expectation names the pick that caused it.
    int pick = 0;
    for (const std::function<void()>& choose : picks) {
        // Each round starts fitted at the small size, so every pick starts from the same zoom.
        resizeWindow(700, 520);
        fit();
        ASSERT_DOUBLE_EQ(view->zoom(), small);
        // Each pick must move the zoom away from the fitted one. That includes 1:1, since the
        // check below needs it to differ from the fit at this window size.
        choose();
        const double chosen = view->zoom();
        EXPECT_NE(chosen, small) << "pick " << pick;
        resizeWindow(1100, 900);
        // Once another zoom is picked, the larger window keeps it instead of fitting again, and
        // the check below proves it is no longer the fitting zoom.
        EXPECT_DOUBLE_EQ(view->zoom(), chosen) << "pick " << pick;
        EXPECT_NE(view->zoom(), view->transform().fitZoom()) << "pick " << pick;
        ++pick;
    }
}

} // namespace
} // namespace pnix
