// The image commands on a 4096 x 4096 five-channel image through the engine functions the menu
// runs, each with its history entry (zlib level 1): the two flips, the 180-degree turn, the two
// half shifts, extending the canvas by 100 pixels a side and cropping to the middle 2048 x 2048
// (their undo outside the timing), and a 2048 x 2048 selection copied and pasted, and composed.
// bench/image_commands_vs_imagemagick.sh times ImageMagick beside the first seven.
#include "canvas/canvas_model.h"
#include "canvas/clipboard_renditions.h"
#include "canvas/image_commands.h"
#include "document/document.h"
#include "document/history.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace pnix {
namespace {

constexpr int kSide = 4096;

// One document, its history and its canvas model, shared by every benchmark in this file. The
// history is attached before the planes are allocated, and the model is built only after the image
// is filled.
struct Bench {
    History history;
    CPnixDoc doc;
    std::unique_ptr<CanvasModel> model;

    Bench()
    {
        history.setCompressLevel(1);
        doc.setHistory(&history);
        doc.allocatePlanes(kSide, kSide);
        doc.leaveNoImageState();
        ChannelImage& image = doc.image();
        for (int y = 0; y < kSide; ++y) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
            for (int x = 0; x < kSide; ++x, p += 5) {
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
                // A banded relief, for example x = 32, y = 64 gives 2 + 2 = 4.
                p[3] = uint8_t(((x >> 4) + (y >> 5)) & 255);
                p[4] = 255;
            }
        }
        model = std::make_unique<CanvasModel>(doc, history);
        model->initialUpdate();
    }
    // Clears the document's pointer to the history before the members are destroyed.
    ~Bench() { doc.setHistory(nullptr); }
};

Bench& bench()
{
    // Built on the first call and kept, so about 80 MiB are filled once, and each benchmark sees
    // the image as the previous one left it.
    static Bench b;
    return b;
}

// With undoAfter, each iteration's change is undone outside the timing, so every run starts from
// the 4096 x 4096 image. Without it, each iteration works on the previous one's result.
template <class Action> void timeCommand(benchmark::State& state, Action action, bool undoAfter)
{
    Bench& b = bench();
    for (auto _ : state) {
        action(b);
        if (undoAfter) {
            state.PauseTiming();
            b.model->undo();
            // Clearing after each undo keeps the history from growing across iterations.
            b.history.clearAll();
            state.ResumeTiming();
        }
    }
    // The next benchmark starts with an empty history.
    b.history.clearAll();
}

void BM_FlipLeftRight(benchmark::State& state)
{
    timeCommand(
        state, [](Bench& b) { flipImage(*b.model, b.doc, true, false); }, false);
}
void BM_FlipUpDown(benchmark::State& state)
{
    timeCommand(
        state, [](Bench& b) { flipImage(*b.model, b.doc, false, true); }, false);
}
void BM_Turn180(benchmark::State& state)
{
    timeCommand(
        state, [](Bench& b) { flipImage(*b.model, b.doc, true, true); }, false);
}
void BM_HalfShiftAcross(benchmark::State& state)
{
    timeCommand(
        state, [](Bench& b) { halfShift(*b.model, b.doc, true); }, false);
}
void BM_HalfShiftDown(benchmark::State& state)
{
    timeCommand(
        state, [](Bench& b) { halfShift(*b.model, b.doc, false); }, false);
}
void BM_Extend100(benchmark::State& state)
{
    timeCommand(
        state,
        [](Bench& b) {
            // Rectangles are left, top, right, bottom here: 100 pixels more on each side gives
            // 4296 x 4296.
            applyCanvasRect(*b.model, b.doc, { -100, -100, kSide + 100, kSide + 100 });
        },
        true);
}
void BM_CropMiddle(benchmark::State& state)
{
    timeCommand(
        state,
        [](Bench& b) {
            // The middle 2048 x 2048 of the 4096 x 4096 image.
            applyCanvasRect(*b.model, b.doc, { 1024, 1024, 3072, 3072 });
        },
        true);
}

// A 2048 x 2048 selection copied and pasted as a floating image, then composed.
void BM_CopyPaste2048(benchmark::State& state)
{
    Bench& b = bench();
    RecordingClipboard clipboard;
    for (auto _ : state) {
        // Selecting is not timed; only the copy and the paste are.
        state.PauseTiming();
        b.model->selection().selectRect(Rect { 1024, 1024, 3072, 3072 });
        state.ResumeTiming();
        copySelected(*b.model, b.doc, CopyKind::All, clipboard);
        pasteFromClipboard(*b.model, b.doc, PASTE_IMAGE, clipboard, true);
        state.PauseTiming();
        // The paste is discarded and the selection dropped, untimed, so the next iteration starts
        // with nothing floating.
        b.model->floating().discard();
        b.model->selection().deselect();
        b.history.clearAll();
        state.ResumeTiming();
    }
}

void BM_Compose2048(benchmark::State& state)
{
    Bench& b = bench();
    RecordingClipboard clipboard;
    for (auto _ : state) {
        state.PauseTiming();
        // Everything up to and including the 17 x 9 move is set-up, so only compose is timed, with
        // the picture offset from where it was copied.
        b.model->selection().selectRect(Rect { 1024, 1024, 3072, 3072 });
        copySelected(*b.model, b.doc, CopyKind::All, clipboard);
        pasteFromClipboard(*b.model, b.doc, PASTE_IMAGE, clipboard, true);
        b.model->floating().move(17, 9);
        state.ResumeTiming();
        b.model->floating().compose();
        state.PauseTiming();
        // Undo puts the composed pixels back before the next iteration.
        b.model->undo();
        b.model->floating().discard();
        b.model->selection().deselect();
        b.history.clearAll();
        state.ResumeTiming();
    }
}

// Times are wall-clock.
BENCHMARK(BM_FlipLeftRight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipUpDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Turn180)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HalfShiftAcross)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HalfShiftDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Extend100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropMiddle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPaste2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compose2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace pnix
