// The floating picture on the real canvas (Qt offscreen platform), in a 1024 x 768 viewport at
// 1:1 over a 2048 x 2048 relief:
// - Redraw/0: the viewport's part of the image shaded again and painted, nothing floating;
// - Redraw/1: the same with a 900 x 700 picture (all five channels, opaque, smooth hills like the
//   relief's) floating under a feathered elliptic stencil in the viewport, shown composed;
// - CtrlDragStep: one pointer step of a Ctrl-drag of that picture (the stencil's area shaded again
//   with the picture moved 3 x 2 pixels, and painted).
// Times are wall-clock; the CPU column counts every thread (the shading spreads over the cores).
#include "canvas/ui/canvas_view.h"
#include "document/document.h"
#include "paint/tool_options.h"
#include "platform/test_environment.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace pnix {
namespace {

constexpr int kSide = 2048;
constexpr int kPictureWidth = 900, kPictureHeight = 700;
constexpr Point kPictureAt { 80, 40 };

// The application with a relief in a 1024 x 768 viewport at its top-left corner; null when the
// start failed.
CPnixView* startRelief(PnixApplication& app, benchmark::State& state)
{
    if (!app.startUp({})) {
        state.SkipWithError("start-up failed");
        return nullptr;
    }
    CMainFrame* frame = app.mainFrame();
    CPnixView* view = app.view();
    frame->showNormal();
    frame->resize(1200, 900);
    QCoreApplication::processEvents();
    frame->resize(QSize(1024, 768) + frame->size() - view->viewport()->size());
    QCoreApplication::processEvents();
    view->setZoom(1);
    view->setScroll({ 0, 0 });
    for (ChannelImage* plane : { &app.document().image(), &app.document().strokeBase() }) {
        if (plane->mask() != MASK_FULL)
            continue;
        for (int y = 0; y < kSide; ++y) {
            uint8_t* p = plane->mutableBits() + int64_t(y) * plane->stride();
            for (int x = 0; x < kSide; ++x, p += 5) {
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
                p[3] = uint8_t(127.5 + 127.5 * std::sin(x * 0.013) * std::cos(y * 0.021));
                p[4] = 255;
            }
        }
    }
    view->renderAll();
    view->viewport()->repaint();
    return view;
}

// An opaque picture of other colours and hills under a feathered ellipse, floating at kPictureAt.
bool floatPicture(CPnixView* view)
{
    PastedPicture pasted;
    if (!pasted.picture.allocate(kPictureWidth, kPictureHeight, MASK_FULL)
        || !pasted.mask.allocate(kPictureWidth, kPictureHeight, MASK_GREY))
        return false;
    for (int y = 0; y < kPictureHeight; ++y) {
        uint8_t* p = pasted.picture.mutableBits() + int64_t(y) * pasted.picture.stride();
        uint8_t* m = pasted.mask.mutableBits() + int64_t(y) * pasted.mask.stride();
        for (int x = 0; x < kPictureWidth; ++x, p += 5) {
            p[0] = uint8_t(255 - x);
            p[1] = uint8_t(x + y);
            p[2] = uint8_t(y);
            // Opaque and smooth like the relief, so that both shade alike and the difference is
            // the composing.
            p[3] = uint8_t(127.5 + 127.5 * std::sin(x * 0.017) * std::cos(y * 0.011));
            p[4] = 255;
            const double dx = (x - kPictureWidth / 2.0) / (kPictureWidth / 2.0);
            const double dy = (y - kPictureHeight / 2.0) / (kPictureHeight / 2.0);
            const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * 12; // a feathered edge
            m[x] = uint8_t(inside >= 1 ? 255 : inside <= 0 ? 0 : int(inside * 255));
        }
    }
    pasted.x = kPictureAt.x;
    pasted.y = kPictureAt.y;
    return view->model().floating().paste(PASTE_IMAGE, std::move(pasted), false);
}

void Redraw(benchmark::State& state)
{
    PnixApplication app;
    CPnixView* view = startRelief(app, state);
    if (!view)
        return;
    if (state.range(0) && !floatPicture(view)) {
        state.SkipWithError("the paste failed");
        app.shutDown();
        return;
    }
    const Rect shown { 0, 0, view->viewport()->width(), view->viewport()->height() };
    for (auto _ : state) {
        view->invalidateImageRect(shown);
        view->viewport()->repaint();
    }
    state.counters["pixels"] = double(shown.right) * shown.bottom;
    app.shutDown();
}
BENCHMARK(Redraw)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void CtrlDragStep(benchmark::State& state)
{
    PnixApplication app;
    CPnixView* view = startRelief(app, state);
    if (!view)
        return;
    if (!floatPicture(view)) {
        state.SkipWithError("the paste failed");
        app.shutDown();
        return;
    }
    app.mainFrame()->runCommand(toolCommandId(TOOL_SELECT));
    app.toolOptions(TOOL_SELECT).shape = SHAPE_MOVE;
    QWidget* target = view->viewport();
    const QPoint start = view->viewportPoint({ 500, 400 });
    QTest::mousePress(target, Qt::LeftButton, Qt::ControlModifier, start);
    if (view->dragMode() != DRAG_MOVE_FLOAT) {
        state.SkipWithError("the Ctrl-drag did not start");
        app.shutDown();
        return;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    bool away = false;
    for (auto _ : state) {
        away = !away;
        const QPoint at = away ? start + QPoint(3, 2) : start;
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
            Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &move);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::ControlModifier, start);
    app.shutDown();
}
BENCHMARK(CtrlDragStep)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pnix

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pnix::test::ScopedTestEnvironment environment;
    {
        const std::filesystem::path settings = environment.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << pnix::kSide
                                << "\nNewDocHeight=dword:" << pnix::kSide << "\nRegVersion=\"4\"\n";
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
