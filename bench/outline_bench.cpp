// One step of the selection's marching outlines in the real main window on Qt's offscreen
// platform: the phase advanced and the viewport's paint of the tiles holding outline pixels
// (composed from the shaded cache, outlines drawn, copied to the window), in a 1024 x 768
// viewport over a 1600 x 1200 document at the zoom of the argument (percent), for
// - SoftEllipse: an ellipse of radii 480 x 360, all of it in the viewport at 1:1 and one half,
//   with a feathered edge 32 pixels wide, both outlines shown;
// - Checkerboard: a one-pixel checkerboard of 255 and 0, where every selected pixel is on the
//   full outline and every tile of the viewport holds outline pixels (1:1, one half, 4 times).
#include "canvas/ui/canvas_view.h"
#include "document/document.h"
#include "platform/test_environment.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace pnix {
namespace {

constexpr int kWidth = 1600, kHeight = 1200;

// Counts paint events of the viewport.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void outlineStep(benchmark::State& state, const std::function<int(int x, int y)>& value)
{
    PnixApplication app;
    if (!app.startUp({})) {
        state.SkipWithError("start-up failed");
        return;
    }
    CMainFrame* frame = app.mainFrame();
    CPnixView* view = app.view();
    frame->showNormal();
    frame->resize(1200, 900);
    QCoreApplication::processEvents();
    // The frame around the viewport stays as it is: size the window for a 1024 x 768 viewport.
    const QSize around = frame->size() - view->viewport()->size();
    frame->resize(QSize(1024, 768) + around);
    QCoreApplication::processEvents();
    const double zoom = double(state.range(0)) / 100;
    view->setZoom(zoom);
    // The image's centre in the viewport's centre.
    view->setScroll({ int(kWidth * zoom - 1024) / 2, int(kHeight * zoom - 768) / 2 });
    ChannelImage grey;
    grey.allocate(kWidth, kHeight, MASK_GREY);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            grey.mutableBits()[int64_t(y) * grey.stride() + x] = uint8_t(value(x, y));
    view->model().selection().loadAsSelection(grey, false);
    view->viewport()->repaint();
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        view->outlineTick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    if (counter.paints < int(state.iterations()))
        state.SkipWithError("a step painted nothing");
    state.counters["viewport"] = double(view->viewport()->width()) * view->viewport()->height();
    view->viewport()->removeEventFilter(&counter);
    app.shutDown();
}

void SoftEllipse(benchmark::State& state)
{
    outlineStep(state, [](int x, int y) {
        const double dx = (x - kWidth / 2) / 480.0, dy = (y - kHeight / 2) / 360.0;
        const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * 360.0 / 32.0; // edge widths inside
        return inside >= 1 ? 255 : inside <= 0 ? 0 : int(inside * 255);
    });
}
BENCHMARK(SoftEllipse)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

void Checkerboard(benchmark::State& state)
{
    outlineStep(state, [](int x, int y) { return (x + y) & 1 ? 255 : 0; });
}
BENCHMARK(Checkerboard)->Arg(100)->Arg(50)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pnix

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pnix::test::ScopedTestEnvironment environment;
    {
        const std::filesystem::path settings = environment.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << pnix::kWidth
                                << "\nNewDocHeight=dword:" << pnix::kHeight << "\nRegVersion=\"4\"\n";
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
