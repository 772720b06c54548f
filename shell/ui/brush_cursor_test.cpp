// The pointer over the canvas in the real main window: the pen's outline at its size and the zoom,
// the crosshair for pens too small to outline, and the cursor following the tool, the zoom and
// the pen.
#include "canvas/ui/brush_cursor_picture.h"
#include "canvas/ui/canvas_view.h"
#include "paint/pen.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/tool_windows.h"

#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// The distance from the hotspot to the outermost pixel drawn: the ring's outer edge.
double drawnRadius(const QImage& image, QPoint hotspot)
{
    double far = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                far = std::max(far, std::hypot(x - hotspot.x(), y - hotspot.y()));
    return far;
}

double drawnRadius(const QCursor& cursor)
{
    return drawnRadius(cursor.pixmap().toImage(), cursor.hotSpot());
}

bool opaqueAt(const QCursor& cursor, QPoint offset)
{
    return qAlpha(cursor.pixmap().toImage().pixel(cursor.hotSpot() + offset)) == 255;
}

class BrushCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:160\n"
                                   "NewDocHeight=dword:80\nRegVersion=\"4\"\n";
        ASSERT_TRUE(app.startUp({}));
        view = app.view();
        ASSERT_NE(view, nullptr);
        app.mainFrame()->resize(700, 520);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
        QCoreApplication::processEvents();
        app.toolOptions(TOOL_PAINT).shape = SHAPE_FREEHAND;
        view->model().selectTool(TOOL_PAINT);
        pen.applyDefaults();
    }
    void TearDown() override { app.shutDown(); }

    QCursor cursor() const { return view->viewport()->cursor(); }
    void hover()
    {
        const QPointF at(40 + moves++, 40);
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    void usePen(int size)
    {
        pen.size = size;
        view->setPen(&pen, nullptr);
    }

    test::ScopedTestEnvironment env;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    CPnixView* view = nullptr;
    Pen pen;
    int moves = 0;
};

TEST_F(BrushCursorTest, TheOutlineIsThePenAtTheZoom)
{
    struct Case {
        int pen;
        double zoom;
    } const cases[] = { { 2, 4 }, { 32, 1 }, { 32, 4 }, { 64, 1 }, { 64, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pen " << c.pen << " zoom " << c.zoom);
        view->setZoom(c.zoom);
        usePen(c.pen);
        const QCursor shown = cursor();
        ASSERT_EQ(shown.shape(), Qt::BitmapCursor);
        // The white ring lies on the pen's edge with a black pixel outside it (whose centre is up
        // to half a pixel beyond the line's edge).
        const double radius = c.pen * c.zoom / 2;
        const double drawn = drawnRadius(shown);
        EXPECT_GE(drawn, radius + 0.5);
        EXPECT_LE(drawn, radius + 2.5);
        EXPECT_LE(shown.pixmap().width(), kMaxBrushCursorSide);
        // The centre shows through, except where a ring too large for the cursor gets a crosshair.
        EXPECT_EQ(opaqueAt(shown, { 0, 0 }), radius + 2 > kMaxBrushCursorSide / 2);
    }
}

TEST_F(BrushCursorTest, APenTooSmallToOutlineShowsTheCrosshair)
{
    view->setZoom(1);
    usePen(2);
    const QCursor shown = cursor();
    const int arm = brushCursorShape(2, 1, 1).armLength;
    EXPECT_TRUE(opaqueAt(shown, { 0, 0 }));
    for (QPoint end : { QPoint(arm, 0), QPoint(-arm, 0), QPoint(0, arm), QPoint(0, -arm) })
        EXPECT_TRUE(opaqueAt(shown, end)) << end.x() << "," << end.y();
    EXPECT_FALSE(opaqueAt(shown, { 3, 3 })) << "no ring around the pen";
    EXPECT_NEAR(drawnRadius(shown), std::hypot(arm, 1), 0.01);
}

TEST_F(BrushCursorTest, TheCursorFollowsTheToolTheZoomAndThePen)
{
    view->setZoom(1);
    usePen(32);
    EXPECT_NEAR(drawnRadius(cursor()), 17.5, 1);
    view->setZoom(2);
    EXPECT_NEAR(drawnRadius(cursor()), 33.5, 1) << "a zoom redraws the outline";

    view->model().selectTool(TOOL_SLIDE);
    EXPECT_EQ(cursor().shape(), Qt::OpenHandCursor);
    view->model().selectTool(TOOL_PAINT);
    // The application hands over the tool's own pen.
    const int toolPen = app.toolWindows()->penList().currentPen().size;
    EXPECT_NEAR(drawnRadius(cursor()), toolPen + 1.5, 1) << "the tool's outline is back";
    view->setPen(&pen, nullptr);
    // A shape the pen does not draw: the bare crosshair, shown as the pointer comes back.
    app.toolOptions(TOOL_PAINT).shape = SHAPE_RECTANGLE_FILL;
    hover();
    EXPECT_TRUE(opaqueAt(cursor(), { 0, 0 }));
    EXPECT_LT(drawnRadius(cursor()), 12);
    app.toolOptions(TOOL_PAINT).shape = SHAPE_FREEHAND;
    hover();
    EXPECT_NEAR(drawnRadius(cursor()), 33.5, 1);

    // The pen editor changes the size while the pointer is away: the next move over the canvas
    // shows the new size.
    pen.size = 10;
    hover();
    EXPECT_NEAR(drawnRadius(cursor()), 11.5, 1);
}

} // namespace
} // namespace pnix
