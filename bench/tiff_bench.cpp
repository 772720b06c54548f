// Reading and writing a 4096 x 4096 five-channel uncompressed TIFF in memory, beside memcpy of the
// same bytes. Throughput counts the file's bytes (80 MB).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "core/channel_image.h"
#include "formats/tiff_reader.h"
#include "formats/tiff_writer.h"

namespace pnix {
namespace {

constexpr int kSide = 4096;

struct Picture {
    ChannelImage image;
    MemoryBlock file;
    Picture()
    {
        image.allocate(kSide, kSide, MASK_FULL);
        std::mt19937 random(1);
        uint8_t* bits = image.mutableBits();
        for (int i = 0; i < image.byteCount(); i += 4) {
            uint32_t r = random();
            std::memcpy(bits + i, &r, 4);
        }
        encodeTiff(image, file);
    }
};

Picture& picture()
{
    static Picture p;
    return p;
}

void BM_TiffRead(benchmark::State& state)
{
    const MemoryBlock& file = picture().file;
    for (auto _ : state) {
        ChannelImage image;
        bool ok = decodeTiff({file.bits(), file.size()}, image);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
}
BENCHMARK(BM_TiffRead)->Unit(benchmark::kMillisecond);

void BM_TiffWrite(benchmark::State& state)
{
    const ChannelImage& image = picture().image;
    uint32_t size = 0;
    for (auto _ : state) {
        MemoryBlock file;
        bool ok = encodeTiff(image, file);
        size = file.size();
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(file.bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_TiffWrite)->Unit(benchmark::kMillisecond);

// The yardstick: copying the file's bytes into a buffer that is already there.
void BM_MemcpyFileBytes(benchmark::State& state)
{
    const MemoryBlock& file = picture().file;
    MemoryBlock target;
    target.allocate(file.size());
    std::memset(target.mutableBits(), 0, file.size());
    for (auto _ : state) {
        std::memcpy(target.mutableBits(), file.bits(), file.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
}
BENCHMARK(BM_MemcpyFileBytes)->Unit(benchmark::kMillisecond);

// For comparison with reading, which fills a fresh image: the copy into a fresh block.
void BM_MemcpyIntoFreshBlock(benchmark::State& state)
{
    const MemoryBlock& file = picture().file;
    for (auto _ : state) {
        MemoryBlock target;
        target.allocate(file.size());
        std::memcpy(target.mutableBits(), file.bits(), file.size());
        benchmark::DoNotOptimize(target.bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
}
BENCHMARK(BM_MemcpyIntoFreshBlock)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pnix
