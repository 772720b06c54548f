// A 2000-pixel freehand stroke on a 2048 x 2048 image through the whole stroke pipeline: pointer
// queue, walking, stamping, batching, the tool's kernel, shading every finished rectangle into
// memory and the history commit (zlib level 1); for the selection tool also the selection's
// display state. Counters: dabs per second end to end; the longest single idleStep in
// milliseconds (the pointer waits at most that long), each step taken at its fastest over the
// iterations (max_idle_ms) and as measured (max_idle_raw_ms, which includes whatever else the
// machine did at that moment); the time of the release (release_ms). The history's block is
// compressed on a helper thread after the release, beside the next stroke in use; here the untimed
// emptying of the history after each stroke waits for it (compress_wait_ms, what remained of it).
//
// BM_PaintStrokePressure: the same paint stroke with size by pressure (argument 1) or size and
// density (3) under a pressure that swells and fades along the stroke between 0.3 and 1; its
// dabs/s is to be compared with BM_PaintStroke's at the same pen size.
//
// BM_DiagonalRelease: a freehand stroke corner to corner of a square image (512, 2048, 8192)
// with a 32-pixel pen, timing the pen lift alone (release_ms): the cost of recording a stroke
// whose bounding box is the whole image.
#include "canvas/selection_display.h"
#include "canvas/stroke_pipeline.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "document/history.h"
#include "shading/light_settings.h"
#include "shading/renderer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace pnix {
namespace {

constexpr int kSide = 2048;

// Every idleStep of a stroke, timed. A stroke repeats the same steps in every iteration, so the
// fastest time of each step over all iterations is its own cost, free of the interruptions a
// shared machine adds now and then; the slowest of those is the longest the pointer waits.
struct IdleTimes {
    std::vector<double> best; // per step index, milliseconds
    double longestRaw = 0;
    size_t index = 0;

    bool step(StrokePipeline& pipeline)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        const bool worked = pipeline.idleStep();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (index == best.size())
            best.push_back(ms);
        best[index] = std::min(best[index], ms);
        ++index;
        longestRaw = std::max(longestRaw, ms);
        return worked;
    }
};

// Pointer positions of a fast hand: about 6 pixels apart, a gentle wave of 2000 pixels in all.
std::vector<Point> pointerPath()
{
    std::vector<Point> points;
    double length = 0, x = 100, y = 1024, previousX = x, previousY = y;
    for (int i = 0; length < 2000; ++i) {
        x = 100 + 5.0 * i;
        y = 1024 + 300 * std::sin(i * 0.02);
        length += std::hypot(x - previousX, y - previousY);
        previousX = x;
        previousY = y;
        points.push_back({ int(std::lround(x)), int(std::lround(y)) });
    }
    return points;
}

struct Bench {
    History history;
    CPnixDoc doc;
    StrokePipeline pipeline { doc, history };
    ChannelImage screen;
    LightSettings light;
    ShadeRequest shade;
    SelectionDisplay display; // follows the selection tool's batches, as the canvas's does
    Pen pen;
    std::unique_ptr<PenTips> tips = std::make_unique<PenTips>();

    explicit Bench(int penSize, int side = kSide, bool shaded = true)
    {
        doc.allocatePlanes(side, side);
        doc.leaveNoImageState();
        std::mt19937 random(7);
        uint8_t* bits = doc.image().mutableBits();
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                uint8_t* p = bits + int64_t(y) * doc.image().stride() + x * 5;
                p[0] = uint8_t(random());
                p[1] = uint8_t(random());
                p[2] = uint8_t(random());
                p[3] = uint8_t(128 + (x + y) % 64);
                p[4] = 255;
            }
        clear(doc.selection().mutableView());
        history.setCompressLevel(1);
        pen.size = penSize;
        pen.spacing = 20; // one pixel
        pen.applyDefaults();
        pen.buildTips(*tips);
        if (!shaded)
            return;
        resetLight(light);
        normaliseLight(light);
        screen.allocate(side, side, MASK_BGRA);
        doc.image().describe(shade.source);
        screen.describeMutable(shade.output);
        shade.toMemory = true;
        shade.light = &light;
        pipeline.setListener({ [this](const Rect& r) {
                                  shade.sourceRect = r;
                                  shade.destination = { r.left, r.top };
                                  renderShading(shade);
                              },
            [this](const Rect& r) { display.updateRect(doc.selection().view(), r); }, {}, {} });
        display.rebuild(doc.selection().view());
        // The renderer's first call prepares its tables: not part of any stroke.
        shade.sourceRect = { 0, 0, side, side };
        renderShading(shade);
    }
};

// The pen pressure at pointer position i: between 0.3 and 1, a few swells over the stroke.
double pressureAt(size_t i)
{
    return 0.65 + 0.35 * std::sin(double(i) * 0.03);
}

void runStroke(benchmark::State& state, int tool, int heightMode, int pressureUse = PRESSURE_NONE)
{
    Bench b(int(state.range(0)));
    const std::vector<Point> path = pointerPath();
    StrokeSetup setup;
    setup.tool = tool;
    setup.options = defaultToolOptions(tool);
    setup.options.shape = SHAPE_FREEHAND;
    setup.options.heightMode = heightMode;
    setup.options.pressure = pressureUse;
    const bool pressured = pressureUse != PRESSURE_NONE;
    setup.pen = &b.pen;
    setup.tips = b.tips.get();
    setup.drawingColour = 0x3366CC;
    setup.drawingHeight = 200;
    double dabs = 0, releaseMs = 0, compressWaitMs = 0;
    IdleTimes idle;
    for (auto _ : state) {
        idle.index = 0;
        b.pipeline.begin(setup);
        if (pressured)
            b.pipeline.setPointerPressure(pressureAt(0));
        b.pipeline.press(path.front());
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            if (pressured)
                b.pipeline.setPointerPressure(pressureAt(i));
            b.pipeline.move(path[i]);
            // The application's idle loop between two pointer messages: two units of work.
            for (int k = 0; k < 2 && idle.step(b.pipeline); ++k) { }
        }
        if (pressured)
            b.pipeline.setPointerPressure(pressureAt(path.size() - 1));
        b.pipeline.move(path.back());
        while (idle.step(b.pipeline)) { }
        const auto releaseStart = std::chrono::steady_clock::now();
        b.pipeline.release(path.back());
        releaseMs
            += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - releaseStart)
                   .count();
        dabs += b.pipeline.dabCount();
        state.PauseTiming();
        const auto clearStart = std::chrono::steady_clock::now();
        b.history.clearAll();
        compressWaitMs
            += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clearStart)
                   .count();
        state.ResumeTiming();
    }
    state.counters["compress_wait_ms"]
        = benchmark::Counter(compressWaitMs, benchmark::Counter::kAvgIterations);
    state.counters["dabs/s"] = benchmark::Counter(dabs, benchmark::Counter::kIsRate);
    state.counters["dabs"] = benchmark::Counter(dabs, benchmark::Counter::kAvgIterations);
    state.counters["max_idle_ms"]
        = idle.best.empty() ? 0 : *std::max_element(idle.best.begin(), idle.best.end());
    state.counters["max_idle_raw_ms"] = idle.longestRaw;
    // The release: the last kernel pass and the commit of the touched rectangle.
    state.counters["release_ms"] = benchmark::Counter(releaseMs, benchmark::Counter::kAvgIterations);
}

void BM_PaintStroke(benchmark::State& state)
{
    runStroke(state, TOOL_PAINT, 0);
}
BENCHMARK(BM_PaintStroke)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintStrokePressure(benchmark::State& state)
{
    state.SetLabel(state.range(1) == PRESSURE_SIZE ? "size" : "size+density");
    runStroke(state, TOOL_PAINT, 0, int(state.range(1)));
}
BENCHMARK(BM_PaintStrokePressure)
    ->Args({ 32, PRESSURE_SIZE })
    ->Args({ 64, PRESSURE_SIZE })
    ->Args({ 32, PRESSURE_BOTH })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Blur with the normal height mode runs per dab on the live image; dilate (4) composes from the
// mask with the box blur.
void BM_BlurStroke(benchmark::State& state)
{
    runStroke(state, TOOL_SMOOTH, 0);
}
BENCHMARK(BM_BlurStroke)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurDilateStroke(benchmark::State& state)
{
    runStroke(state, TOOL_SMOOTH, 4);
}
BENCHMARK(BM_BlurDilateStroke)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The selection tool paints into the selection plane; every batch also updates the selection's
// regions and outline masks.
void BM_SelectStroke(benchmark::State& state)
{
    runStroke(state, TOOL_SELECT, 0);
}
BENCHMARK(BM_SelectStroke)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pen lift of a stroke from corner to corner: the drawing runs untimed, the release is the
// whole measured time. No screen is shaded, so that an 8192-pixel image fits in memory twice.
void BM_DiagonalRelease(benchmark::State& state)
{
    const int side = int(state.range(0));
    Bench b(32, side, false);
    StrokeSetup setup;
    setup.tool = TOOL_PAINT;
    setup.options = defaultToolOptions(TOOL_PAINT);
    setup.options.shape = SHAPE_FREEHAND;
    setup.pen = &b.pen;
    setup.tips = b.tips.get();
    setup.drawingColour = 0x3366CC;
    setup.drawingHeight = 200;
    std::vector<Point> path;
    for (int i = 0; i < side; i += 6)
        path.push_back({ i, i });
    path.push_back({ side - 1, side - 1 });
    double releaseMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.pipeline.begin(setup);
        b.pipeline.press(path.front());
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            b.pipeline.move(path[i]);
            while (b.pipeline.idleStep()) { }
        }
        b.pipeline.move(path.back());
        while (b.pipeline.idleStep()) { }
        state.ResumeTiming();
        const auto releaseStart = std::chrono::steady_clock::now();
        b.pipeline.release(path.back());
        releaseMs
            += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - releaseStart)
                   .count();
        state.PauseTiming();
        b.history.clearAll();
        state.ResumeTiming();
    }
    state.counters["release_ms"] = benchmark::Counter(releaseMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DiagonalRelease)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace pnix
