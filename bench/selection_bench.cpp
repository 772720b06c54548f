// The selection's whole-image commands on a 4096 x 4096 image with a soft-edged ellipse selected,
// through the canvas model as the menu runs them: each with its display update (regions, bounds,
// both outline masks) and its history record at zlib level 1. The selection is put back between
// iterations outside the timing.
#include "canvas/canvas_model.h"
#include "document/document.h"
#include "document/history.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace pnix {
namespace {

constexpr int kSide = 4096;

struct Bench {
    History history;
    CPnixDoc doc;
    std::unique_ptr<CanvasModel> model;
    std::vector<uint8_t> ellipse; // the selection every iteration starts from

    Bench()
    {
        history.setCompressLevel(1);
        doc.allocatePlanes(kSide, kSide);
        doc.leaveNoImageState();
        // Heights rising in soft hills, so that height to selection has work of its own.
        ChannelImage& image = doc.image();
        for (int y = 0; y < kSide; ++y) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
            for (int x = 0; x < kSide; ++x, p += 5) {
                p[0] = p[1] = p[2] = uint8_t(x ^ y);
                p[3] = uint8_t(((x >> 4) + (y >> 5)) & 255);
                p[4] = 255;
            }
        }
        model = std::make_unique<CanvasModel>(doc, history);
        model->initialUpdate();
        // An ellipse of radii 1600 x 1200 about the centre with a feathered edge 64 pixels wide.
        ellipse.resize(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double dx = (x - 2048) / 1600.0, dy = (y - 2048) / 1200.0;
                const double edge = (1.0 - (dx * dx + dy * dy)) * 1200.0 / 64.0; // ~pixels inside / 64
                ellipse[size_t(y) * kSide + x] = uint8_t(edge >= 1 ? 255 : edge <= 0 ? 0 : int(edge * 255));
            }
    }

    void restore()
    {
        ChannelImage& plane = doc.selection();
        for (int y = 0; y < kSide; ++y)
            std::memcpy(
                plane.mutableBits() + int64_t(y) * plane.stride(), ellipse.data() + size_t(y) * kSide, kSide);
        model->selection().refreshSelection();
        history.clearAll();
    }
};

Bench& bench()
{
    static Bench b;
    return b;
}

void runCommand(benchmark::State& state, const std::function<void(CanvasSelection&)>& command)
{
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        b.restore();
        state.ResumeTiming();
        command(b.model->selection());
    }
}

void BM_SelectAll(benchmark::State& state)
{
    runCommand(state, [](CanvasSelection& s) { s.selectAll(); });
}
void BM_Deselect(benchmark::State& state)
{
    runCommand(state, [](CanvasSelection& s) { s.deselect(); });
}
void BM_Invert(benchmark::State& state)
{
    runCommand(state, [](CanvasSelection& s) { s.invert(false); });
}
void BM_BoxInvert(benchmark::State& state)
{
    runCommand(state, [](CanvasSelection& s) { s.invert(true); });
}
void BM_HeightToSelection(benchmark::State& state)
{
    runCommand(state, [](CanvasSelection& s) { s.selectHeight(); });
}
void BM_MovePartlyOut(benchmark::State& state)
{
    runCommand(state, [](CanvasSelection& s) { s.move(300, 200); });
}
void BM_Undo(benchmark::State& state)
{
    // Undo of the move: the strips cut off come back from their compressed blocks.
    Bench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        b.restore();
        b.model->selection().move(300, 200);
        state.ResumeTiming();
        b.model->undo();
    }
}

BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Deselect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BoxInvert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HeightToSelection)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MovePartlyOut)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace pnix
