// The painting kernels as a stroke uses them: compositeStroke on one 64 x 64 batch and on a whole
// 4096 x 4096 image (a fill), the mix and smooth modes, stampDab for three tip sizes, boxBlur and
// warpStroke on a batch, a whole-image fill from a 256 x 256 texture, and the texture preparation
// (tintTexture kind 3 of a 2048 x 2048 RGBA texture, raiseHeights of 2048 x 2048 heights). Items
// are pixels (Mpx/s in the "items_per_second" column).
#include "core/channel_image.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "core/texture_prep.h"
#include "paint/composite.h"
#include "paint/default_textures.h"
#include "paint/drawing_colours.h"
#include "paint/effects.h"
#include "paint/pen.h"
#include "paint/texture.h"
#include "paint/texture_list.h"
#include "paint/texture_test_util.h"
#include "platform/settings_store.h"
#include "shading/light_settings.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace pnix {
namespace {

ChannelImage randomImage(int w, int h, int mask, uint32_t seed)
{
    ChannelImage image;
    if (!image.allocate(w, h, mask))
        return image;
    std::mt19937 rng(seed);
    uint8_t* bits = image.mutableBits();
    for (int i = 0; i < image.byteCount(); ++i)
        bits[i] = uint8_t(rng());
    return image;
}

// Planes of one document image with a stroke mask; opaque pixels as most documents have.
struct Planes {
    ChannelImage before, output, mask, selection, texture;
    StrokeContext ctx;

    Planes(int w, int h, int maskValue)
    {
        before = randomImage(w, h, MASK_FULL, 1);
        uint8_t* b = before.mutableBits();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b[int64_t(y) * before.stride() + x * 5 + 4] = 255;
        output = randomImage(w, h, MASK_FULL, 2);
        mask = randomImage(w, h, MASK_GREY, 3);
        if (maskValue >= 0)
            fill(mask.mutableView(), std::nullopt, uint8_t(maskValue), 0, 0, 0, 0);
        selection = randomImage(w, h, MASK_GREY, 4);
        texture = randomImage(97, 61, MASK_FULL, 5);
        before.describe(ctx.before);
        output.describeMutable(ctx.output);
        mask.describe(ctx.mask);
        selection.describeMutable(ctx.selection);
        texture.describe(ctx.colourTexture);
        ctx.rect = { 0, 0, w, h };
        ctx.drawingColour = 0x00336699;
        ctx.drawingHeight = 140;
        ctx.colourDensity = 100;
        ctx.heightDensity = 90;
    }
};

void runComposite(benchmark::State& state, Planes& p)
{
    for (auto _ : state) {
        compositeStroke(p.ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.ctx.rect.width() * p.ctx.rect.height());
}

// Normal colour and height modes with the drawing colour: the common paint stroke.
void BM_CompositeNormalBatch(benchmark::State& state)
{
    Planes p(64, 64, -1);
    runComposite(state, p);
}
BENCHMARK(BM_CompositeNormalBatch);

// A fill of the whole image (mask 255 everywhere).
void BM_CompositeNormalWholeImage(benchmark::State& state)
{
    Planes p(4096, 4096, 255);
    runComposite(state, p);
}
BENCHMARK(BM_CompositeNormalWholeImage)->Unit(benchmark::kMillisecond);

void BM_CompositeMixBatch(benchmark::State& state)
{
    Planes p(64, 64, -1);
    p.ctx.colourMode = int32_t(ColorCalc::Mix);
    runComposite(state, p);
}
BENCHMARK(BM_CompositeMixBatch);

void BM_CompositeSmoothAddBatch(benchmark::State& state)
{
    Planes p(64, 64, -1);
    p.ctx.heightMode = int32_t(BumpCalc::SmoothAdd);
    runComposite(state, p);
}
BENCHMARK(BM_CompositeSmoothAddBatch);

// A textured stroke with the selection in use.
void BM_CompositeTexturedBatch(benchmark::State& state)
{
    Planes p(64, 64, -1);
    p.ctx.colourSource = 1;
    p.ctx.heightSource = 2;
    p.ctx.useSelection = true;
    runComposite(state, p);
}
BENCHMARK(BM_CompositeTexturedBatch);

// A fill of the whole image from a 256 x 256 colour texture with heights (height source 2).
void BM_CompositeTexturedWholeImage(benchmark::State& state)
{
    Planes p(4096, 4096, 255);
    p.texture = randomImage(256, 256, MASK_BGRH, 6);
    p.texture.describe(p.ctx.colourTexture);
    p.ctx.colourSource = 1;
    p.ctx.heightSource = 2;
    p.ctx.colourTextureOrigin = { 1920, 1920 };
    runComposite(state, p);
}
BENCHMARK(BM_CompositeTexturedWholeImage)->Unit(benchmark::kMillisecond);

// Tinting the whitish part and filling the transparent part of a 2048 x 2048 RGBA texture, as a
// drag in the colour windows does at every step.
void BM_TintTexture(benchmark::State& state)
{
    const ChannelImage source = randomImage(2048, 2048, MASK_BGRA, 7);
    ChannelImage target = randomImage(2048, 2048, MASK_BGRA, 8);
    for (auto _ : state) {
        tintTexture(target.mutableView(), source.view(), 3, 0x3366CC, 0x102030);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * 2048);
}
BENCHMARK(BM_TintTexture)->Unit(benchmark::kMillisecond);

// Lifting 2048 x 2048 heights by the drawing height.
void BM_RaiseHeights(benchmark::State& state)
{
    const ChannelImage source = randomImage(2048, 2048, MASK_GREY, 9);
    ChannelImage target = randomImage(2048, 2048, MASK_GREY, 10);
    for (auto _ : state) {
        raiseHeights(target.mutableView(), source.view(), 100);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * 2048);
}
BENCHMARK(BM_RaiseHeights)->Unit(benchmark::kMillisecond);

// What the textures add to the program's start for a user who has the shipped list: the list read
// (thumbnails stored), the tools' records given their thumbnails and the current tool prepared.
// The pictures go through a plain codec under the ".tif" name (this program has no TIFF writer).
void BM_TextureStartUp(benchmark::State& state)
{
    registerImageCodec(test::rawCodec({ ".tif" }));
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "pnix-texture-bench";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    if (!ensureDefaultTextureFiles(&light))
        state.SkipWithError("the default textures cannot be written");
    for (auto _ : state) {
        SettingsStore store;
        DrawingColours colours;
        TextureList list(&store, &light, &colours);
        list.ensureLoaded();
        colours.load(store, TOOL_PAINT);
        TexturePreparation preparation(colours);
        buildToolTextureThumbnails(colours, light);
        colours.refreshTextures();
        state.counters["textures"] = list.count();
    }
    clearImageCodecs();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_TextureStartUp)->Unit(benchmark::kMillisecond);

// One dab of a hemisphere pen of the given size into a 256 x 256 stroke mask.
void BM_StampDab(benchmark::State& state)
{
    const int size = int(state.range(0));
    const auto mode = int32_t(state.range(1));
    auto tips = std::make_unique<PenTips>();
    Pen pen;
    pen.size = size;
    pen.applyDefaults();
    pen.buildTips(*tips);
    ChannelImage mask = randomImage(256, 256, MASK_GREY, 6);
    PlaneView view;
    mask.describeMutable(view);
    int quarter = 0;
    for (auto _ : state) {
        const DabPlacement at = placeDab(400 + (quarter & 63), 500 + ((quarter >> 3) & 63), size);
        stampDab(view, *tips, DabStamp { at, mode, 0, 0 });
        ++quarter;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}
BENCHMARK(BM_StampDab)->ArgsProduct({ { 16, 32, 64 }, { 0 } })->ArgsProduct({ { 64 }, { 1, 2, 3 } });

void BM_BoxBlurRadius5Batch(benchmark::State& state)
{
    Planes p(64, 64, -1);
    p.ctx.blurRadius = 5;
    for (auto _ : state) {
        boxBlur(p.ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 64);
}
BENCHMARK(BM_BoxBlurRadius5Batch);

void BM_BoxBlurDilateBatch(benchmark::State& state)
{
    Planes p(64, 64, -1);
    p.ctx.blurRadius = 5;
    p.ctx.heightMode = 4;
    for (auto _ : state) {
        boxBlur(p.ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 64);
}
BENCHMARK(BM_BoxBlurDilateBatch);

void BM_WarpStrokeBatch(benchmark::State& state)
{
    Planes p(64, 64, -1);
    p.ctx.colourSource = 1;
    p.ctx.heightSource = 2;
    p.ctx.warpType = 1;
    p.ctx.warpLevel = 60;
    for (auto _ : state) {
        warpStroke(p.ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 64);
}
BENCHMARK(BM_WarpStrokeBatch);

} // namespace
} // namespace pnix
