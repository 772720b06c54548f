// Stamping a phase tip into the stroke mask.
#include "paint/kernel_util.h"
#include "paint/pen.h"

#include <algorithm>
#include <cmath>

namespace pnix {

const std::array<double, 256>& smoothTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t {};
        for (int v = 0; v < 256; ++v) {
            const double g = 256.0 * v / 255;
            t[size_t(v)] = 16 - std::pow(65536 - g * g, 0.25);
        }
        return t;
    }();
    return table;
}

namespace {

// The overlap modes, one function each; stampRows is instantiated once per mode.
struct CompareOverlap {
    uint8_t operator()(uint8_t m, uint8_t f) const { return m > f ? m : f; }
};
struct IncreaseOverlap {
    // The sum is at most 65 152, so 16-bit lanes hold it and the loop vectorises.
    uint8_t operator()(uint8_t m, uint8_t f) const
    {
        const auto sum = uint16_t((255u - f) * m + 255u * f + 127u);
        return uint8_t(sum / uint16_t(255));
    }
};
struct AddOverlap {
    uint8_t operator()(uint8_t m, uint8_t f) const
    {
        const unsigned sum = unsigned(m) + f;
        return uint8_t(sum > 255u ? 255u : sum);
    }
};
// smoothCombine of every pair (m, f), computed once: stamping is then a lookup per pixel.
const std::array<uint8_t, 65536>& smoothPairs()
{
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t {};
        for (int m = 0; m < 256; ++m)
            for (int f = 0; f < 256; ++f)
                t[size_t(m << 8 | f)] = smoothCombine(uint8_t(m), uint8_t(f));
        return t;
    }();
    return table;
}

struct SmoothOverlap {
    const uint8_t* pairs = smoothPairs().data();
    uint8_t operator()(uint8_t m, uint8_t f) const { return pairs[m << 8 | f]; }
};

// Rows of the clipped tip: the tip value goes through the fade table first when fading.
template <class Overlap>
void stampRows(uint8_t* dst, int64_t dstStride, const uint8_t* tip, int tipStride, int width, int height,
    const uint8_t* fade, Overlap overlap = {})
{
    for (int y = 0; y < height; ++y, dst += dstStride, tip += tipStride) {
        uint8_t* d = dst;
        const uint8_t* f = tip;
        if (fade) {
            for (int x = 0; x < width; ++x, ++d, ++f)
                *d = overlap(*d, fade[*f]);
        } else {
            for (int x = 0; x < width; ++x, ++d, ++f)
                *d = overlap(*d, *f);
        }
    }
}

} // namespace

uint8_t smoothCombine(uint8_t m, uint8_t f)
{
    if (m == 0)
        return f;
    if (f == 0)
        return m;
    const auto& x = smoothTable();
    double y = 16 - std::sqrt(x[m] * x[m] + x[f] * x[f]);
    y = y < 0 ? 0 : y * y;
    return uint8_t(std::sqrt(65536 - y * y) * 255 / 256);
}

DabPlacement placeDab(int32_t quarterX, int32_t quarterY, int32_t size)
{
    // >> on a negative value is floor division in C++20; & 3 is the non-negative remainder.
    return { (quarterX >> 2) - size / 2, (quarterY >> 2) - size / 2, quarterX & 3, quarterY & 3 };
}

void stampDab(PlaneView strokeMask, const PenTips& tips, const DabStamp& dab)
{
    stampDab(strokeMask, tips.phaseTips.data(), std::clamp(tips.size, 0, kMaxPenSize), dab);
}

void stampDab(PlaneView strokeMask, const uint8_t* phaseTips, int32_t size, const DabStamp& dab)
{
    const int s = size;
    if (s <= 0 || s > kMaxPenSize || !phaseTips || !strokeMask.data)
        return;
    const int fadeCount = dab.fadeCount;
    const int stamped = std::max(0, dab.dabsStamped);
    if (fadeCount > 0 && stamped >= fadeCount)
        return; // faded out: (F - k) f / F would be negative

    // Clip in 64 bits: a dab may hang over any edge.
    const int64_t left = std::max<int64_t>(0, dab.at.x), top = std::max<int64_t>(0, dab.at.y);
    const int64_t right = std::min<int64_t>(strokeMask.width, int64_t(dab.at.x) + s);
    const int64_t bottom = std::min<int64_t>(strokeMask.height, int64_t(dab.at.y) + s);
    if (right <= left || bottom <= top)
        return;

    // Pressure first, f := (f s + 128) >> 8, then the fade, f := (F - k) f / F in integer
    // division (the first dab is at full strength); both through one table.
    uint8_t fadeTable[256];
    const uint8_t* fade = nullptr;
    const auto scale = uint32_t(std::clamp(dab.densityScale, 0, 256));
    const bool fading = fadeCount > 0 && stamped > 0;
    if (fading || scale != 256) {
        for (uint32_t f = 0; f < 256; ++f) {
            uint32_t v = (f * scale + 128) >> 8;
            if (fading)
                v = uint32_t(fadeCount - stamped) * v / uint32_t(fadeCount);
            fadeTable[f] = uint8_t(v);
        }
        fade = fadeTable;
    }

    const int phase = 4 * (dab.at.phaseY & 3) + (dab.at.phaseX & 3);
    const uint8_t* tip = phaseTips + phase * s * s + (top - dab.at.y) * s + (left - dab.at.x);
    uint8_t* dst = strokeMask.pixel(int(left), int(top));
    const int w = int(right - left), h = int(bottom - top);
    switch (OverlapMode(dab.overlapMode)) {
    case OverlapMode::Compare:
        stampRows<CompareOverlap>(dst, strokeMask.stride, tip, s, w, h, fade);
        break;
    case OverlapMode::Increase:
        stampRows<IncreaseOverlap>(dst, strokeMask.stride, tip, s, w, h, fade);
        break;
    case OverlapMode::Add:
        stampRows<AddOverlap>(dst, strokeMask.stride, tip, s, w, h, fade);
        break;
    case OverlapMode::Smooth:
        stampRows<SmoothOverlap>(dst, strokeMask.stride, tip, s, w, h, fade);
        break;
    }
}

} // namespace pnix
