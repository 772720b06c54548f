// The program's own start and redraw costs, with the real main window on Qt's offscreen platform:
// - StartToFirstPaint: the application's start-up with a 2048 x 2048 document named on the
//   command line, up to the end of the canvas's first paint (the process and toolkit start are
//   measured once, separately, and printed before the table);
// - RedrawWholeCanvas: shading the whole visible canvas again and painting it, with the window
//   large enough to show all of the 2048 x 2048 image, and at 1024 x 768;
// - ReshadeWhole2048: shading the whole 2048 x 2048 image into the canvas's cache;
// - on a 4096 x 4096 document in a 1600 x 1000 viewport: FirstDisplayAtFit (shading the whole
//   image, fitting it and painting), ZoomStep and ScrollStep at fit, 1/4, 1, 4 and 16 times (one
//   step and its paint; neither shades), and Stroke2000 (a 2000-pixel freehand stroke at 1 and 4
//   times, as pointer events one image pixel apart);
// - LightPreviewFrame: one frame of a light dragged on the shading settings window's direction
//   disk (the light and its tables, the preview shaded as far as it shows and painted), on
//   2048 x 2048 documents of smooth hills and of random heights, shown whole at 1:1, in part in a
//   1024 x 768 canvas and whole fitted to it (its CPU time counts every thread).
#include "canvas/ui/canvas_view.h"
#include "document/document.h"
#include "formats/formats.h"
#include "platform/test_environment.h"
#include "shading/ui/light_direction_control.h"
#include "shading/ui/shading_settings_window.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/tool_windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace pnix {
namespace {

const auto g_processStart = std::chrono::steady_clock::now();

std::filesystem::path g_document;
std::filesystem::path g_bigDocument;
std::filesystem::path g_hillsDocument;
std::filesystem::path g_roughDocument;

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
    void restart() { painted = m_seen = false; }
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
void writeDocument(const std::filesystem::path& path, int side = 2048)
{
    CPnixDoc doc;
    registerImageFormats();
    doc.allocatePlanes(side, side);
    ChannelImage& image = doc.image();
    for (int y = 0; y < side; ++y) {
        uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
        for (int x = 0; x < side; ++x, p += 5) {
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(((x / 64 + y / 64) & 1) ? 200 : 40);
            p[4] = 255;
        }
    }
    writeNativeDocument(path.string(), doc);
}

// 2048 x 2048 documents as the shading benchmarks shade them: rolling hills with colour bands,
// every pixel opaque, or random bytes in every channel (gradients mostly too steep for the lit
// table).
void writeReliefDocument(const std::filesystem::path& path, bool rough)
{
    constexpr int kSide = 2048;
    CPnixDoc doc;
    doc.allocatePlanes(kSide, kSide);
    ChannelImage& image = doc.image();
    uint32_t seed = 1;
    for (int y = 0; y < kSide; ++y) {
        uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
        for (int x = 0; x < kSide; ++x, p += 5) {
            if (rough) {
                for (int c = 0; c < 5; ++c)
                    p[c] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
                continue;
            }
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(127.5 + 127.5 * std::sin(x * 0.013) * std::cos(y * 0.021));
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

void ReshadeWhole2048(benchmark::State& state)
{
    PnixApplication app;
    if (!app.startUp(QString::fromStdString(g_document.string()))) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state)
        app.view()->renderAll();
    app.shutDown();
}
BENCHMARK(ReshadeWhole2048)->Unit(benchmark::kMillisecond);

// A document in a window whose canvas is `width` x `height`.
CPnixView* startSized(PnixApplication& app, benchmark::State& state, const std::filesystem::path& document,
    int width, int height)
{
    if (!app.startUp(QString::fromStdString(document.string()))) {
        state.SkipWithError("start-up failed");
        return nullptr;
    }
    CMainFrame* frame = app.mainFrame();
    frame->showNormal();
    CPnixView* view = app.view();
    frame->resize(width, height);
    QCoreApplication::processEvents();
    const QSize shown = view->viewport()->size();
    frame->resize(frame->width() + width - shown.width(), frame->height() + height - shown.height());
    QCoreApplication::processEvents();
    return view;
}

// The 4096 x 4096 document in a window whose canvas is 1600 x 1000.
CPnixView* startBig(PnixApplication& app, benchmark::State& state)
{
    return startSized(app, state, g_bigDocument, 1600, 1000);
}

void FirstDisplayAtFit(benchmark::State& state)
{
    PnixApplication app;
    CPnixView* view = startBig(app, state);
    if (!view)
        return;
    for (auto _ : state) {
        view->renderAll();
        view->zoomToFit();
        view->viewport()->repaint();
    }
    app.shutDown();
}
BENCHMARK(FirstDisplayAtFit)->Unit(benchmark::kMillisecond);

// Zooms by argument: 0 fit, else the zoom in 1/4 steps (1 = 1/4, 4 = 1, 16 = 4, 64 = 16).
double zoomOfArgument(CPnixView* view, int64_t argument)
{
    return argument == 0 ? view->transform().fitZoom() : double(argument) / 4;
}

void ZoomStep(benchmark::State& state)
{
    PnixApplication app;
    CPnixView* view = startBig(app, state);
    if (!view)
        return;
    const double zoom = zoomOfArgument(view, state.range(0));
    view->setZoom(zoom);
    view->viewport()->repaint();
    const double other = zoom < 16 ? view->transform().zoomInStep() : view->transform().zoomOutStep();
    bool there = false;
    for (auto _ : state) {
        view->setZoom(there ? zoom : other);
        there = !there;
        view->viewport()->repaint();
    }
    app.shutDown();
}
BENCHMARK(ZoomStep)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void ScrollStep(benchmark::State& state)
{
    PnixApplication app;
    CPnixView* view = startBig(app, state);
    if (!view)
        return;
    view->setZoom(zoomOfArgument(view, state.range(0)));
    const Point middle { view->transform().scrollMax().x / 2, view->transform().scrollMax().y / 2 };
    int step = 0;
    for (auto _ : state) {
        // A wheel's worth down and back.
        view->setScroll({ middle.x, middle.y + (++step & 1) * 48 });
        view->viewport()->repaint();
    }
    app.shutDown();
}
BENCHMARK(ScrollStep)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void Stroke2000(benchmark::State& state)
{
    PnixApplication app;
    CPnixView* view = startBig(app, state);
    if (!view)
        return;
    app.toolOptions(TOOL_PAINT).shape = SHAPE_FREEHAND;
    view->setZoom(double(state.range(0)));
    view->setScroll({ 0, 0 });
    CanvasModel& model = view->model();
    const ViewTransform& t = view->transform();
    const double zoom = t.zoom();
    int64_t dabs = 0;
    for (auto _ : state) {
        const int32_t before = view->pipeline().dabCount();
        auto at = [&](int i) {
            return t.quarterAt(
                { (40 + i * zoom) / t.devicePixelRatio(), (60 + i * zoom / 8) / t.devicePixelRatio() });
        };
        model.press(PointerButton::Left, at(0), 0);
        for (int i = 1; i <= 2000; ++i) {
            model.move(at(i));
            model.idle();
            QCoreApplication::processEvents();
        }
        model.release(PointerButton::Left, at(2000));
        while (model.idle()) { }
        QCoreApplication::processEvents();
        dabs += view->pipeline().dabCount() - before;
        state.PauseTiming();
        model.undo();
        state.ResumeTiming();
    }
    state.counters["dabs/s"] = benchmark::Counter(double(dabs), benchmark::Counter::kIsRate);
    app.shutDown();
}
BENCHMARK(Stroke2000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

// A mouse event as the window system would send it to `widget`.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(
        type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Arguments: document (0 hills, 1 random heights), canvas width and height, and 1 to fit the whole
// image to the canvas (else it is shown at 1:1 from its top left). Each frame drags the light a
// step along a circle on the shading settings window's direction disk (whose preview is on), and
// runs the event loop until the canvas has painted the preview: the window builds the
// light and its tables, the canvas shades what shows and paints it.
void LightPreviewFrame(benchmark::State& state)
{
    PnixApplication app;
    CPnixView* view = startSized(app, state, state.range(0) ? g_roughDocument : g_hillsDocument,
        int(state.range(1)), int(state.range(2)));
    if (!view)
        return;
    if (state.range(3)) {
        view->zoomToFit();
    } else {
        view->setZoom(1);
        view->setScroll({ 0, 0 });
    }
    ShadingSettingsWindow* shading = app.toolWindows() ? app.toolWindows()->shadingWindow() : nullptr;
    if (!shading || !shading->previewOn()) {
        state.SkipWithError("no shading settings window with its preview on");
        app.shutDown();
        return;
    }
    LightDirectionControl* disk = shading->directionControl();
    const QPoint centre(disk->width() / 2, disk->height() / 2);
    PaintWatcher watcher;
    view->viewport()->installEventFilter(&watcher);
    sendMouse(disk, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    watcher.waitForPaint();
    int step = 0;
    for (auto _ : state) {
        const double angle = 0.05 * ++step;
        const QPoint at = centre
            + QPoint(int(std::lround(0.35 * disk->width() * std::cos(angle))),
                int(std::lround(0.35 * disk->height() * std::sin(angle))));
        watcher.restart();
        sendMouse(disk, QEvent::MouseMove, at, Qt::LeftButton);
        watcher.waitForPaint();
    }
    sendMouse(disk, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    // Image pixels shaded per frame.
    state.counters["pixels"] = double(view->transform().visibleImageRect().area());
    app.shutDown();
}
BENCHMARK(LightPreviewFrame)
    ->ArgNames({ "rough", "width", "height", "fit" })
    ->Args({ 0, 2100, 2100, 0 })
    ->Args({ 1, 2100, 2100, 0 })
    ->Args({ 0, 1024, 768, 0 })
    ->Args({ 1, 1024, 768, 0 })
    ->Args({ 0, 1024, 768, 1 })
    ->Args({ 1, 1024, 768, 1 })
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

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
    pnix::g_bigDocument = environment.root() / "bigger.pnx";
    pnix::writeDocument(pnix::g_bigDocument, 4096);
    pnix::g_hillsDocument = environment.root() / "hills.pnx";
    pnix::writeReliefDocument(pnix::g_hillsDocument, false);
    pnix::g_roughDocument = environment.root() / "rough.pnx";
    pnix::writeReliefDocument(pnix::g_roughDocument, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
