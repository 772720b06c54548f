// A 4096 x 4096 normal map in memory beside the shading of the same image: both are one pass of
// the same gradients over the height field, so the map should cost no more than the lit picture.
#include "shading/normal_map.h"
#include "shading/renderer.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace pnix {
namespace {

constexpr int kSide = 4096;

LightSettings benchLight()
{
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    return light;
}

// Rolling hills with colour, every pixel opaque (as shading_bench's whole image).
const ChannelImage& hills()
{
    static const ChannelImage image = [] {
        ChannelImage made;
        made.allocate(kSide, kSide, MASK_FULL);
        for (int y = 0; y < kSide; ++y) {
            uint8_t* p = made.mutableBits() + int64_t(y) * made.stride();
            for (int x = 0; x < kSide; ++x, p += 5) {
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
                p[3] = uint8_t(127.5 + 127.5 * std::sin(x * 0.013) * std::cos(y * 0.021));
                p[4] = 255;
            }
        }
        return made;
    }();
    return image;
}

void perPixel(benchmark::State& state)
{
    state.counters["Mpx/s"]
        = benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void BM_ShadeIntoMemory(benchmark::State& state)
{
    const ChannelImage& image = hills();
    const LightSettings light = benchLight();
    ChannelImage out;
    for (auto _ : state)
        renderToImage(image, out, 0, light);
    perPixel(state);
}
BENCHMARK(BM_ShadeIntoMemory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_NormalMap(benchmark::State& state)
{
    const ChannelImage& image = hills();
    const LightSettings light = benchLight();
    ChannelImage out;
    const NormalMapOptions options { NormalGreen::Up, state.range(0) != 0 };
    for (auto _ : state)
        renderNormalMap(image, out, light, options);
    perPixel(state);
}
BENCHMARK(BM_NormalMap)
    ->ArgName("seamless")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
} // namespace pnix
