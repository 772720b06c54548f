// Throughput of the whole-plane operations on a 4096 x 4096 document image, against a plain
// memcpy of the same byte count. Bytes processed = the target image's byte count per call.
#include "core/channel_convert.h"
#include "core/channel_image.h"
#include "core/memory_block.h"
#include "core/plane_difference.h"
#include "core/plane_fill.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

namespace pnix {
namespace {

// Five bytes per pixel in the full layout make one 4096 x 4096 image 4096 * 4096 * 5 = 83,886,080
// bytes, the same 80 MiB for every benchmark here.
constexpr int kSide = 4096;

// Fills the image a 32-bit word at a time from a fixed seed, so each run sees the same pixels; if
// allocation fails the empty image is returned and the caller's later calls fail instead.
ChannelImage randomImage(int mask, uint32_t seed)
{
    ChannelImage image;
    if (!image.allocate(kSide, kSide, mask))
        return image;
    std::mt19937 rng(seed);
    uint32_t* words = reinterpret_cast<uint32_t*>(image.mutableBits());
    for (int i = 0; i < image.byteCount() / 4; ++i)
        words[i] = rng();
    return image;
}

// Takes the full-layout byte count from the layout alone, with no allocation, so both memcpy
// baselines and the expansion count the same bytes as the planes.
int64_t fullBytes()
{
    return ChannelLayout::compute(kSide, kSide, MASK_FULL).byteCount;
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = size_t(fullBytes());
    // Both vectors are written when built, so their pages are already mapped before the timed
    // copies begin.
    std::vector<uint8_t> from(n, 1), to(n, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// The same copy into a block allocated for each call, as difference and expandToFull must do:
// shows what first-touch page faults of fresh memory cost on this machine.
void BM_MemcpyIntoFreshBlock(benchmark::State& state)
{
    const size_t n = size_t(fullBytes());
    std::vector<uint8_t> from(n, 1);
    for (auto _ : state) {
        // Built inside the loop and released at its end, so every iteration pays for the
        // allocation and for touching fresh pages.
        MemoryBlock block;
        if (!block.allocate(n))
            state.SkipWithError("allocation failed");
        std::memcpy(block.mutableBits(), from.data(), n);
        benchmark::DoNotOptimize(block.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Fill(benchmark::State& state)
{
    ChannelImage image = randomImage(MASK_FULL, 1);
    for (auto _ : state) {
        // Each call writes the whole plane; its byte count is reported so the rate lines up with
        // the memcpy rows.
        if (!fill(image.mutableView(), std::nullopt, 255, 255, 255, 0, 0))
            state.SkipWithError("fill failed");
        benchmark::DoNotOptimize(image.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * image.byteCount());
}

void BM_Blit(benchmark::State& state)
{
    const ChannelImage source = randomImage(MASK_FULL, 2);
    ChannelImage target = randomImage(MASK_FULL, 3);
    for (auto _ : state) {
        if (!blit(target.mutableView(), source.view(), 0, 0))
            state.SkipWithError("blit failed");
        benchmark::DoNotOptimize(target.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * target.byteCount());
}

void BM_Difference(benchmark::State& state)
{
    const ChannelImage after = randomImage(MASK_FULL, 4);
    const ChannelImage before = randomImage(MASK_FULL, 5);
    for (auto _ : state) {
        // A fresh block for each call, as difference needs, so this row includes the same
        // fresh-memory cost as the fresh-block copy.
        MemoryBlock block;
        if (!difference(block, after.view(), before.view()))
            state.SkipWithError("difference failed");
        benchmark::DoNotOptimize(block.bits());
    }
    // Only one image's bytes are counted, though two images are read per call.
    state.SetBytesProcessed(int64_t(state.iterations()) * after.byteCount());
}

void BM_ApplyDifference(benchmark::State& state)
{
    ChannelImage image = randomImage(MASK_FULL, 6);
    const ChannelImage other = randomImage(MASK_FULL, 7);
    MemoryBlock block;
    // The difference is taken once, outside the timing; the loop measures only applying it.
    if (!difference(block, image.view(), other.view())) {
        state.SkipWithError("difference failed");
        return;
    }
    bool subtract = false;
    for (auto _ : state) {
        if (!applyDifference(image.mutableView(), subtract, block, image.bounds()))
            state.SkipWithError("applyDifference failed");
        // Flipping the flag makes successive iterations apply the block in alternating directions
        // rather than always in one.
        subtract = !subtract;
        benchmark::DoNotOptimize(image.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * image.byteCount());
}

void BM_ExpandToFull(benchmark::State& state)
{
    const ChannelImage source = randomImage(MASK_BGRA, 8);
    ChannelImage full;
    for (auto _ : state) {
        if (!expandToFull(full, source))
            state.SkipWithError("expandToFull failed");
        benchmark::DoNotOptimize(full.bits());
    }
    // Counted as the full-layout bytes written, not the smaller four-channel source read.
    state.SetBytesProcessed(int64_t(state.iterations()) * fullBytes());
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntoFreshBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Difference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyDifference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandToFull)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pnix
