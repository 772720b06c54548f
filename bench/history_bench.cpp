// Recording a stroke's difference and undoing/redoing a whole-image change.
#include "core/channel_convert.h"
#include "core/channel_image.h"
#include "core/plane_difference.h"
#include "core/plane_fill.h"
#include "document/history.h"

#include <benchmark/benchmark.h>
#include <random>

namespace pnix {
namespace {

// A 512 x 512 full image before and after a "stroke": a soft disc changing every channel.
struct StrokePair {
    // Both images are 512 x 512 with five bytes per pixel, so one full image is 512 * 512 * 5 =
    // 1,310,720 bytes.
    ChannelImage before, after;
    StrokePair()
    {
        before.allocate(512, 512, MASK_FULL);
        std::mt19937 random(1);
        // Random bytes make every channel noisy.
        for (int i = 0; i < before.byteCount(); ++i)
            before.mutableBits()[i] = uint8_t(random());
        // `after` starts from `before`'s contents; only the disc below is then written into it
        // through mutableBits.
        after.shareFrom(before);
        uint8_t* bits = after.mutableBits();
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                int dx = x - 256, dy = y - 256;
                // A disc of radius 200 around (256, 256): for example (456, 256) gives 200 * 200,
                // which is not less, so it stays unchanged. Channel c gains 40 + c, wrapping
                // modulo 256 in uint8_t.
                if (dx * dx + dy * dy < 200 * 200)
                    for (int c = 0; c < 5; ++c)
                        bits[y * after.stride() + x * 5 + c] += uint8_t(40 + c);
            }
    }
};

void BM_RecordStrokeDifference(benchmark::State& state)
{
    // Static, so the pair is built once and both compression levels diff the same bytes.
    static StrokePair pair;
    int level = int(state.range(0));
    size_t storedBytes = 0;
    for (auto _ : state) {
        MemoryBlock difference;
        // The difference of `after` against `before` over the whole image is rebuilt and stored
        // again in every iteration, so both steps are timed.
        pnix::difference(difference, pair.after.view(), pair.before.view(), pair.after.bounds());
        HistoryEntry entry(TAG_VIEW, 2, true);
        entry.putInt(1);
        entry.putRect(pair.after.bounds());
        entry.putBlock(difference, level);
        // After the loop, stored_bytes holds the last iteration's first block size, which lets
        // levels 1 and 6 be compared.
        storedBytes = entry.blocks()[0].size();
        benchmark::DoNotOptimize(storedBytes);
    }
    // Throughput counts the whole image per iteration: 1,310,720 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 5);
    state.counters["stored_bytes"] = double(storedBytes);
}
BENCHMARK(BM_RecordStrokeDifference)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// A replayer that gives every difference target the same image and does nothing after a difference
// is applied, so undo and redo only rewrite pixels.
class WholeImage final : public ViewReplayer {
public:
    ChannelImage* differenceTarget(DifferenceTarget) override { return &image; }
    void differenceApplied(DifferenceTarget, const Rect&) override { }
    bool replayView(bool, HistoryEntry&) override { return false; }
    ChannelImage image;
};

void BM_UndoRedoWholeImage(benchmark::State& state)
{
    WholeImage view;
    view.image.allocate(4096, 4096, MASK_FULL);
    fill(view.image.mutableView(), std::nullopt, 255, 255, 255, 0, 0);
    ChannelImage before;
    // `before` keeps the fully filled image, so the difference below covers only what the
    // rectangle fill changes.
    extract(before, view.image, MASK_FULL, view.image.bounds());
    fill(view.image.mutableView(), Rect { 100, 100, 4000, 4000 }, 10, 20, 30, 40, 255);
    History history;
    history.setViewReplayer(&view);
    // The argument sets the compression level (1 or 0) that putBlock uses below, through
    // limits().compressLevel.
    history.setCompressLevel(int(state.range(0)));
    {
        HistoryGroup group(history);
        MemoryBlock difference;
        pnix::difference(difference, view.image.view(), before.view(), view.image.bounds());
        auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 2, true);
        entry->putInt(1);
        entry->putRect(view.image.bounds());
        entry->putBlock(difference, history.limits().compressLevel);
        history.add(std::move(entry));
    }
    for (auto _ : state) {
        history.undo();
        history.redo();
    }
    // Undo and redo each rewrite the image: 2 * 4096 * 4096 * 5 = 167,772,160 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * view.image.byteCount());
}
BENCHMARK(BM_UndoRedoWholeImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pnix
