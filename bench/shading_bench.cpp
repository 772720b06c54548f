// Shading throughput: a whole 4096 x 4096 full image into memory, and one 64 x 64 tile.
#include <benchmark/benchmark.h>

#include <cmath>

#include "shading/renderer.h"

namespace pnix {
namespace {

LightSettings benchLight()
{
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    return light;
}

// Rolling hills with colour, every pixel opaque.
ChannelImage hills(int size)
{
    ChannelImage image;
    image.allocate(size, size, MASK_FULL);
    for (int y = 0; y < size; ++y) {
        uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
        for (int x = 0; x < size; ++x, p += 5) {
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(127.5 + 127.5 * std::sin(x * 0.013) * std::cos(y * 0.021));
            p[4] = 255;
        }
    }
    return image;
}

void BM_RenderWholeImage(benchmark::State& state)
{
    static ChannelImage image = hills(4096);
    LightSettings light = benchLight();
    ChannelImage out;
    out.allocate(4096, 4096, MASK_BGRA);
    ShadeRequest request;
    image.describe(request.source);
    out.describeMutable(request.output);
    request.toMemory = true;
    request.sourceRect = image.bounds();
    request.light = &light;
    for (auto _ : state)
        renderShading(request);
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * 4096 * 4096 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tile of a partial redraw after the whole picture was drawn with the same light. Rough:
// random heights, whose gradients are mostly too steep for the lit table.
void BM_RenderOneTile(benchmark::State& state)
{
    static ChannelImage smooth = hills(4096);
    ChannelImage rough;
    if (state.range(0)) {
        rough.allocate(1024, 1024, MASK_FULL);
        uint32_t seed = 1;
        for (int64_t i = 0; i < rough.byteCount(); ++i)
            rough.mutableBits()[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    const ChannelImage& image = state.range(0) ? rough : smooth;
    LightSettings light = benchLight();
    ChannelImage out;
    out.allocate(image.width(), image.height(), MASK_BGRA);
    ShadeRequest request;
    image.describe(request.source);
    out.describeMutable(request.output);
    request.toMemory = true;
    request.sourceRect = image.bounds();
    request.light = &light;
    renderShading(request);
    request.sourceRect = {512, 512, 576, 576};
    request.destination = {512, 512};
    for (auto _ : state)
        renderShading(request);
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * 64 * 64 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOneTile)->ArgName("rough")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The field of shade_vs_imagemagick.sh: a grey 4096 x 4096 height field into memory.
void BM_RenderGreyField(benchmark::State& state)
{
    static ChannelImage field = [] {
        ChannelImage image;
        image.allocate(4096, 4096, MASK_GREY);
        for (int y = 0; y < 4096; ++y) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
            for (int x = 0; x < 4096; ++x)
                p[x] = uint8_t(int(127.5 + 127.5 * std::sin(x * 0.013) * std::cos(y * 0.021)));
        }
        return image;
    }();
    LightSettings light = benchLight();
    ChannelImage out;
    out.allocate(4096, 4096, MASK_BGRA);
    ShadeRequest request;
    field.describe(request.source);
    out.describeMutable(request.output);
    request.toMemory = true;
    request.sourceRect = field.bounds();
    request.light = &light;
    for (auto _ : state)
        renderShading(request);
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * 4096 * 4096 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderGreyField)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pnix
