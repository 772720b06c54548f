// Reading and writing a native document of a 4096 x 4096 five-channel image (80 MiB of pixels,
// with a light and no paths), in memory and through a temporary file, beside memcpy of the same
// bytes. Bytes processed = the image's byte count per call; rates are per wall-clock second.
#include "core/byte_io.h"
#include "core/channel_image.h"
#include "core/memory_block.h"
#include "formats/native_document.h"
#include "shading/light_file.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace pnix {
namespace {

constexpr int kSide = 4096;

struct Fixture {
    ChannelImage image;
    LightSettings light;
    std::vector<uint8_t> encoded;
    std::string path;

    Fixture()
    {
        image.allocate(kSide, kSide, MASK_FULL);
        std::mt19937 rng(7);
        uint32_t* words = reinterpret_cast<uint32_t*>(image.mutableBits());
        for (int i = 0; i < image.byteCount() / 4; ++i)
            words[i] = rng();
        resetLight(light);
        normaliseLight(light);
        std::string folder = (std::filesystem::temp_directory_path() / "pnix-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()))
            path = folder + "/bench.pnx";
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ec);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().image.byteCount());
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t n = size_t(fixture().image.byteCount());
    std::vector<uint8_t> to(n, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), fixture().image.bits(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

// What a reader that allocates its image must at least pay: a fresh block, then the copy.
void BM_MemcpyIntoFreshBlock(benchmark::State& state)
{
    const size_t n = size_t(fixture().image.byteCount());
    for (auto _ : state) {
        MemoryBlock block;
        if (!block.allocate(n))
            state.SkipWithError("allocation failed");
        std::memcpy(block.mutableBits(), fixture().image.bits(), n);
        benchmark::DoNotOptimize(block.bits());
    }
    setBytes(state);
}

void BM_PnxEncodeInMemory(benchmark::State& state)
{
    VectorWriter out;
    out.bytes.reserve(size_t(fixture().image.byteCount()) + 4096);
    for (auto _ : state) {
        out.bytes.clear();
        if (!encodeNative(out, fixture().image, {}, fixture().light))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.bytes.data());
    }
    fixture().encoded = out.bytes;
    setBytes(state);
}

void BM_PnxDecodeInMemory(benchmark::State& state)
{
    if (fixture().encoded.empty()) {
        VectorWriter out;
        encodeNative(out, fixture().image, {}, fixture().light);
        fixture().encoded = std::move(out.bytes);
    }
    for (auto _ : state) {
        MemoryReader in(fixture().encoded);
        NativeContent content;
        if (!decodeNative(in, content, "bench.pnx"))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(content.image.bits());
    }
    setBytes(state);
}

// A whole save: temporary file, buffered chunks, the pixels in one write, fsync, rename.
void BM_PnxWriteFile(benchmark::State& state)
{
    for (auto _ : state) {
        if (!writeNativeFile(fixture().path, fixture().image, {}, fixture().light))
            state.SkipWithError("write failed");
    }
    setBytes(state);
}

// Reading back from the page cache (the file was just written).
void BM_PnxReadFile(benchmark::State& state)
{
    if (!std::filesystem::exists(fixture().path))
        writeNativeFile(fixture().path, fixture().image, {}, fixture().light);
    for (auto _ : state) {
        NativeContent content;
        if (!readNativeFile(fixture().path, content))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(content.image.bits());
    }
    setBytes(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyIntoFreshBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PnxEncodeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PnxDecodeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PnxWriteFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PnxReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace pnix
