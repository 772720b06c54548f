// Tablet input on the canvas in the real main window: a stylus stroke whose dabs follow the
// pressure ramp, the eraser end painting as the eraser while it touches, and mouse strokes
// unchanged by the pressure options.
#include "canvas/ui/canvas_view.h"
#include "core/channel_image_test_util.h"
#include "document/document.h"
#include "paint/pen.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace pnix {
namespace {

using test::bytesOf;

class CanvasTabletTest : public ::testing::Test {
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
        view->setZoom(1);
        app.toolOptions(TOOL_PAINT).shape = SHAPE_FREEHAND;
        app.toolOptions(TOOL_ERASE).shape = SHAPE_FREEHAND;
    }
    void TearDown() override { app.shutDown(); }

    void tablet(QEvent::Type type, const QPointingDevice& device, Point at, double pressure)
    {
        const QPointF position = view->viewportPoint(at);
        const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent event(type, &device, position, view->viewport()->mapToGlobal(position), pressure, 0, 0,
            0, 0, 0, Qt::NoModifier, button, buttons);
        QApplication::sendEvent(view->viewport(), &event);
        EXPECT_TRUE(event.isAccepted());
    }
    // A straight stroke from `from` to `to` with the pressure going from p0 to p1.
    void tabletStroke(const QPointingDevice& device, Point from, Point to, double p0, double p1)
    {
        tablet(QEvent::TabletPress, device, from, p0);
        tablet(QEvent::TabletMove, device, to, p1);
        while (view->viewIdle()) { }
        tablet(QEvent::TabletRelease, device, to, p1);
        while (view->viewIdle()) { }
    }
    void mouseStroke(Point from, Point to)
    {
        QWidget* target = view->viewport();
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint(from));
        QTest::mouseMove(target, view->viewportPoint(to));
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint(to));
        while (view->viewIdle()) { }
    }
    std::vector<uint8_t> image() { return bytesOf(app.document().image()); }

    static std::unique_ptr<QPointingDevice> stylus(QPointingDevice::PointerType end)
    {
        return std::make_unique<QPointingDevice>(QStringLiteral("stylus"), 42 + int(end),
            QInputDevice::DeviceType::Stylus, end,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    }

    test::ScopedTestEnvironment env;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    CPnixView* view = nullptr;
};

// The dabs of a straight stylus stroke carry the sizes and densities of the pressure at their
// place along it; the stroke is undone and redone byte for byte.
TEST_F(CanvasTabletTest, AStylusStrokeFollowsThePressureRampAndUndoes)
{
    // A pen of one pixel's spacing: every dab lies on a whole quarter pixel of the stroke.
    Pen round;
    round.size = 24;
    round.spacing = 20;
    round.applyDefaults();
    auto tips = std::make_unique<PenTips>();
    ASSERT_TRUE(round.buildTips(*tips));
    view->setPen(&round, tips.get());
    const int penSize = 24;
    std::vector<DabShape> dabs;
    view->pipeline().recordDabShapes(&dabs);
    const std::vector<uint8_t> before = image();
    app.toolOptions(TOOL_PAINT).pressure = PRESSURE_BOTH;
    app.toolOptions(TOOL_PAINT).pressureCurve = CURVE_LINEAR;
    const auto pen = stylus(QPointingDevice::PointerType::Pen);
    const double p0 = 0.25, p1 = 0.75;
    tabletStroke(*pen, { 20, 40 }, { 140, 40 }, p0, p1);
    view->pipeline().recordDabShapes(nullptr);
    ASSERT_GT(dabs.size(), 10u);
    const double start = dabs.front().centre.x, length = 4.0 * 120;
    EXPECT_EQ(dabs.front().centre, (Point { 4 * 20 + 2, 4 * 40 + 2 }));
    for (const DabShape& dab : dabs) {
        SCOPED_TRACE(dab.centre.x);
        const auto p = float(p0 + (p1 - p0) * ((dab.centre.x - start) / length));
        EXPECT_EQ(dab.size, pressureTipSize(CURVE_LINEAR, p, penSize));
        EXPECT_EQ(dab.densityScale, pressureDensityScale(CURVE_LINEAR, p));
    }
    EXPECT_LT(dabs.front().size, dabs.back().size) << "thin to thick";
    EXPECT_EQ(dabs.front().densityScale, 64);
    EXPECT_EQ(dabs.back().densityScale, 192);
    const std::vector<uint8_t> after = image();
    ASSERT_NE(after, before);
    app.mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_EQ(image(), before);
    app.mainFrame()->runCommand(cmd::EditRedo);
    EXPECT_EQ(image(), after);
}

// The mouse presses with full pressure: with pressure options on, its stroke has the bytes of a
// stroke without them, also right after a light stylus stroke.
TEST_F(CanvasTabletTest, MouseStrokesKeepTheirBytesUnderPressureOptions)
{
    const std::vector<uint8_t> before = image();
    mouseStroke({ 10, 10 }, { 120, 60 });
    const std::vector<uint8_t> plain = image();
    ASSERT_NE(plain, before);
    app.mainFrame()->runCommand(cmd::EditUndo);

    app.toolOptions(TOOL_PAINT).pressure = PRESSURE_BOTH;
    app.toolOptions(TOOL_PAINT).pressureCurve = CURVE_SOFT;
    const auto pen = stylus(QPointingDevice::PointerType::Pen);
    tabletStroke(*pen, { 30, 70 }, { 60, 70 }, 0.1, 0.1);
    app.mainFrame()->runCommand(cmd::EditUndo);
    ASSERT_EQ(image(), before);
    mouseStroke({ 10, 10 }, { 120, 60 });
    EXPECT_EQ(image(), plain);
}

// The eraser end erases as the eraser tool while it touches; lifting it brings back the tool in
// use, and the pen end paints with it again.
TEST_F(CanvasTabletTest, TheEraserEndErasesWhileItTouches)
{
    ASSERT_EQ(view->currentTool(), TOOL_PAINT);
    const auto pen = stylus(QPointingDevice::PointerType::Pen);
    tabletStroke(*pen, { 10, 40 }, { 150, 40 }, 1, 1);
    const std::vector<uint8_t> painted = image();

    const auto eraser = stylus(QPointingDevice::PointerType::Eraser);
    tablet(QEvent::TabletPress, *eraser, { 40, 40 }, 1);
    EXPECT_EQ(view->currentTool(), TOOL_ERASE);
    tablet(QEvent::TabletMove, *eraser, { 100, 40 }, 1);
    while (view->viewIdle()) { }
    EXPECT_EQ(view->currentTool(), TOOL_ERASE);
    tablet(QEvent::TabletRelease, *eraser, { 100, 40 }, 1);
    EXPECT_EQ(view->currentTool(), TOOL_PAINT);
    const std::vector<uint8_t> erased = image();
    ASSERT_NE(erased, painted);
    // The erased pixels lost their opacity; the painted ones beyond the eraser kept theirs.
    EXPECT_LT(app.document().image().pixel(70, 40)[4], painted[(40 * 160 + 70) * 5 + 4]);
    EXPECT_EQ(app.document().image().pixel(140, 40)[4], painted[(40 * 160 + 140) * 5 + 4]);

    app.mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_EQ(image(), painted) << "one undo step";
    tabletStroke(*pen, { 10, 20 }, { 30, 20 }, 1, 1);
    EXPECT_EQ(view->currentTool(), TOOL_PAINT);
}

} // namespace
} // namespace pnix
