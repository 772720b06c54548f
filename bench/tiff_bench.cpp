// Reading and writing a 4096 x 4096 five-channel uncompressed TIFF, in memory and through a
// temporary file (the codec registry's load and save, as the program opens and saves), beside
// memcpy of the same bytes. Throughput counts the file's bytes (80 MB).
#include "core/channel_image.h"
#include "core/image_files.h"
#include "formats/formats.h"
#include "formats/tiff_reader.h"
#include "formats/tiff_writer.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace pnix {
namespace {

constexpr int kSide = 4096;

struct Picture {
    ChannelImage image;
    MemoryBlock file;
    bool encoded = false;
    std::string path; // in a temporary folder, removed at exit
    Picture()
    {
        image.allocate(kSide, kSide, MASK_FULL);
        std::mt19937 random(1);
        uint8_t* bits = image.mutableBits();
        for (int i = 0; i < image.byteCount(); i += 4) {
            uint32_t r = random();
            std::memcpy(bits + i, &r, 4);
        }
        encoded = encodeTiff(image, file);
        registerImageFormats();
        std::string folder = (std::filesystem::temp_directory_path() / "pnix-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()))
            path = folder + "/bench.tif";
    }
    ~Picture()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ec);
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
    if (!picture().encoded) {
        state.SkipWithError("the picture could not be encoded");
        return;
    }
    for (auto _ : state) {
        ChannelImage image;
        if (!decodeTiff({ file.bits(), file.size() }, image)) {
            state.SkipWithError("decode failed");
            break;
        }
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
        if (!encodeTiff(image, file)) {
            state.SkipWithError("encode failed");
            break;
        }
        size = file.size();
        benchmark::DoNotOptimize(file.bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_TiffWrite)->Unit(benchmark::kMillisecond);

// A whole save: encode, temporary file, fsync, rename.
void BM_TiffWriteFile(benchmark::State& state)
{
    const Picture& p = picture();
    if (p.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        if (!saveImageFile(p.image, p.path)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.file.size());
}
BENCHMARK(BM_TiffWriteFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading back from the page cache (the file was just written).
void BM_TiffReadFile(benchmark::State& state)
{
    const Picture& p = picture();
    if (p.path.empty() || (!std::filesystem::exists(p.path) && !saveImageFile(p.image, p.path))) {
        state.SkipWithError("no file to read");
        return;
    }
    for (auto _ : state) {
        ChannelImage image;
        if (!loadImageFile(image, p.path)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * p.file.size());
}
BENCHMARK(BM_TiffReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: copying the file's bytes into a buffer that is already there.
void BM_MemcpyFileBytes(benchmark::State& state)
{
    const MemoryBlock& file = picture().file;
    MemoryBlock target;
    if (file.isEmpty() || !target.allocate(file.size())) {
        state.SkipWithError("no file bytes");
        return;
    }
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
        if (!target.allocate(file.size())) {
            state.SkipWithError("allocation failed");
            break;
        }
        std::memcpy(target.mutableBits(), file.bits(), file.size());
        benchmark::DoNotOptimize(target.bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
}
BENCHMARK(BM_MemcpyIntoFreshBlock)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pnix
