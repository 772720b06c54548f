#include "shading/normal_map.h"

#include "core/helper_threads.h"
#include "platform/report.h"
#include "resources/string_ids.h"
#include "shading/surface_gradients.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace pnix {
namespace {

// Steeper than this the normals lie flat to a byte; keeps A^2 + B^2 finite for any stored light.
constexpr double kMaxStepHeight = 1e6;

// Bytes of n pixels from their surface gradients (blue nz, green, red nx; three bytes a pixel):
// round((n + 1) * 127.5) for n in [-1, 1] is the truncation of (n + 1) * 127.5 + 0.5.
// `greenSign` is -1 for y toward the top (the gradients' y runs down), 1 toward the bottom.
__attribute__((target_clones("avx2", "default"))) void normalBytes(
    const double* __restrict A, const double* __restrict B, int n, double greenSign, uint8_t* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const double inv = 1.0 / std::sqrt(A[i] * A[i] + B[i] * B[i] + 1.0);
        out[3 * i] = uint8_t(int((inv + 1.0) * 127.5 + 0.5));
        out[3 * i + 1] = uint8_t(int((greenSign * B[i] * inv + 1.0) * 127.5 + 0.5));
        out[3 * i + 2] = uint8_t(int((A[i] * inv + 1.0) * 127.5 + 0.5));
    }
}

// The rows of tiles taken from `nextBand` until none is left, each tile as the renderer takes it.
void renderBands(ConstPlaneView src, int heightOffset, PlaneView dst, double k,
    const NormalMapOptions& options, std::atomic<int>& nextBand)
{
    const int W = src.width, H = src.height;
    const EdgeHeights edges { src, heightOffset };
    const double greenSign = options.green == NormalGreen::Up ? -1.0 : 1.0;
    TileHeights heights;
    alignas(32) double A[kShadeTileSize], B[kShadeTileSize];
    int32_t gx[kShadeTileSize], gy[kShadeTileSize];
    const int bands = (H + kShadeTileSize - 1) / kShadeTileSize;
    for (int band; (band = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;) {
        const int top = band * kShadeTileSize;
        for (int left = 0; left < W; left += kShadeTileSize) {
            const Rect tile { left, top, std::min(left + kShadeTileSize, W),
                std::min(top + kShadeTileSize, H) };
            loadTileHeights(src, { 0, 0 }, heightOffset, tile, W, H, heights);
            for (int y = tile.top; y < tile.bottom; ++y) {
                const GradientSplit split
                    = tileRowGradients(heights, tile, y, W, H, options.wrapEdges, edges, k, gx, gy, A, B);
                for (int i = split.inner; i < split.innerEnd; ++i) {
                    A[i] = k * double(gx[i]);
                    B[i] = k * double(gy[i]);
                }
                normalBytes(A, B, tile.width(), greenSign, dst.pixel(tile.left, y));
            }
        }
    }
}

} // namespace

bool renderNormalMap(
    const ChannelImage& image, ChannelImage& out, const LightSettings& light, const NormalMapOptions& options)
{
    out.release();
    ConstPlaneView src;
    if (!image.hasChannels(CHANNEL_HEIGHT) || !image.describe(src))
        return false;
    BusyStatus busy(str::kConvertingImage);
    PlaneView dst;
    if (!out.allocate(image.width(), image.height(), MASK_BGR) || !out.describeMutable(dst)) {
        out.release();
        return false;
    }
    // The shading's apparent height per height step (see surface_gradients.h).
    double k = light.maxApparentHeight / 1530;
    k = std::isnan(k) ? 0.0 : std::clamp(k, -kMaxStepHeight, kMaxStepHeight);
    const int heightOffset = src.channelIndex(3);
    std::atomic<int> nextBand { 0 };
    const auto job = [&] { renderBands(src, heightOffset, dst, k, options, nextBand); };
    if (image.height() > kShadeTileSize)
        runOnHelpers(job);
    else
        job();
    return true;
}

} // namespace pnix
