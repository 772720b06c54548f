// Shading throughput: whole 4096 x 4096 images into memory (a full image, and the grey height
// field of shade_vs_imagemagick.sh), and one 64 x 64 tile of a partial redraw.
#include "shading/renderer.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace pnix {
namespace {

LightSettings benchLight()
{
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    return light;
}

// Rolling hills, as a full image with colour and every pixel opaque, or as a grey height field.
ChannelImage hills(int size, int mask)
{
    ChannelImage image;
    image.allocate(size, size, mask);
    for (int y = 0; y < size; ++y) {
        uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
        for (int x = 0; x < size; ++x, p += image.bytesPerPixel()) {
            const uint8_t height = uint8_t(127.5 + 127.5 * std::sin(x * 0.013) * std::cos(y * 0.021));
            if (mask == MASK_GREY) {
                p[0] = height;
                continue;
            }
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = height;
            p[4] = 255;
        }
    }
    return image;
}

// Random heights, whose gradients are mostly too steep for the lit table.
ChannelImage roughImage(int size)
{
    ChannelImage image;
    image.allocate(size, size, MASK_FULL);
    uint32_t seed = 1;
    for (int64_t i = 0; i < image.byteCount(); ++i)
        image.mutableBits()[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return image;
}

// A request for the whole image into `out`.
ShadeRequest wholeImage(const ChannelImage& image, ChannelImage& out, const LightSettings& light)
{
    out.allocate(image.width(), image.height(), MASK_BGRA);
    ShadeRequest request;
    image.describe(request.source);
    out.describeMutable(request.output);
    request.toMemory = true;
    request.sourceRect = image.bounds();
    request.light = &light;
    return request;
}

void renderWhole(benchmark::State& state, const ChannelImage& image)
{
    const LightSettings light = benchLight();
    ChannelImage out;
    const ShadeRequest request = wholeImage(image, out, light);
    for (auto _ : state)
        renderShading(request);
    state.counters["Mpx/s"] = benchmark::Counter(
        double(state.iterations()) * double(image.bounds().area()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_RenderWholeImage(benchmark::State& state)
{
    static const ChannelImage image = hills(4096, MASK_FULL);
    renderWhole(state, image);
}
BENCHMARK(BM_RenderWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderGreyField(benchmark::State& state)
{
    static const ChannelImage field = hills(4096, MASK_GREY);
    renderWhole(state, field);
}
BENCHMARK(BM_RenderGreyField)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tile of a partial redraw after the whole picture was drawn with the same light.
void BM_RenderOneTile(benchmark::State& state)
{
    static const ChannelImage smooth = hills(1024, MASK_FULL);
    static const ChannelImage rough = roughImage(1024);
    const LightSettings light = benchLight();
    ChannelImage out;
    ShadeRequest request = wholeImage(state.range(0) ? rough : smooth, out, light);
    renderShading(request);
    request.sourceRect = { 512, 512, 576, 576 };
    request.destination = { 512, 512 };
    for (auto _ : state)
        renderShading(request);
    state.counters["Mpx/s"]
        = benchmark::Counter(double(state.iterations()) * 64 * 64 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOneTile)->ArgName("rough")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pnix
