// The program's own start and redraw costs, with the real main window on Qt's offscreen platform:
// - StartToFirstPaint: the application's start-up with a 2048 x 2048 document named on the
//   command line, up to the end of the canvas's first paint (the process and toolkit start are
//   measured once, separately, and printed before the table);
// - RedrawWholeCanvas: shading the whole visible canvas again and painting it, with the window
//   large enough to show all of the 2048 x 2048 image, and at 1024 x 768.
#include "canvas/ui/canvas_view.h"
#include "document/document.h"
#include "formats/formats.h"
#include "platform/test_environment.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace pnix {
namespace {

const auto g_processStart = std::chrono::steady_clock::now();

std::filesystem::path g_document;

// Waits until the widget has finished a paint event.
class PaintWatcher : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_seen = true;
        return false;
    }
    void waitForPaint()
    {
        while (!painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_seen)
                painted = true; // processEvents returned after the paint was handled
        }
    }

private:
    bool m_seen = false;
};

// A 2048 x 2048 document with a relief worth shading: a height ramp and coloured bands.
void writeDocument(const std::filesystem::path& path)
{
    CPnixDoc doc;
    registerImageFormats();
    doc.allocatePlanes(2048, 2048);
    ChannelImage& image = doc.image();
    for (int y = 0; y < 2048; ++y) {
        uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
        for (int x = 0; x < 2048; ++x, p += 5) {
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(((x / 64 + y / 64) & 1) ? 200 : 40);
            p[4] = 255;
        }
    }
    writeNativeDocument(path.string(), doc);
}

void StartToFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        PnixApplication app;
        PaintWatcher watcher;
        if (!app.startUp(QString::fromStdString(g_document.string()))) {
            state.SkipWithError("start-up failed");
            return;
        }
        app.view()->viewport()->installEventFilter(&watcher);
        watcher.waitForPaint();
        state.PauseTiming();
        app.shutDown();
        state.ResumeTiming();
    }
}
BENCHMARK(StartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void RedrawWholeCanvas(benchmark::State& state)
{
    PnixApplication app;
    if (!app.startUp(QString::fromStdString(g_document.string()))) {
        state.SkipWithError("start-up failed");
        return;
    }
    CMainFrame* frame = app.mainFrame();
    frame->showNormal();
    frame->resize(int(state.range(0)), int(state.range(1)));
    QCoreApplication::processEvents();
    CPnixView* view = app.view();
    for (auto _ : state) {
        view->renderAll();
        view->viewport()->repaint();
    }
    const QSize shown = view->viewport()->size();
    state.counters["pixels"] = double(std::min(shown.width(), 2048)) * std::min(shown.height(), 2048);
    state.counters["Mpixel/s"]
        = benchmark::Counter(state.counters["pixels"], benchmark::Counter::kIsIterationInvariantRate);
    app.shutDown();
}
BENCHMARK(RedrawWholeCanvas)->Args({ 1024, 768 })->Args({ 2100, 2200 })->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pnix

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pnix::test::ScopedTestEnvironment environment;
    QApplication app(argc, argv);
    const double toolkitMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pnix::g_processStart)
              .count();
    std::printf("process start to toolkit ready: %.1f ms\n", toolkitMs);
    pnix::g_document = environment.root() / "big.pnx";
    pnix::writeDocument(pnix::g_document);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
