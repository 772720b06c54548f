#include "paint/composite.h"

#include "core/plane_ops.h"
#include "paint/kernel_util.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pnix {

const std::array<ModeRow<ColorCalc>, 11> kColorCalcs = { {
    { ColorCalc::Normal, str::kCalcNormal },
    { ColorCalc::None, str::kCalcNone },
    { ColorCalc::Lighter, str::kColorCalcLighter },
    { ColorCalc::Darker, str::kColorCalcDarker },
    { ColorCalc::LighterHeightLinked, str::kColorCalcLighterHeightLinked },
    { ColorCalc::DarkerHeightLinked, str::kColorCalcDarkerHeightLinked },
    { ColorCalc::Flat, str::kCalcFlat },
    { ColorCalc::Threshold, str::kCalcThreshold },
    { ColorCalc::Hollow, str::kCalcHollow },
    { ColorCalc::Mix, str::kColorCalcMix },
    { ColorCalc::Background, str::kColorCalcBackground },
} };

const std::array<ModeRow<BumpCalc>, 15> kBumpCalcs = { {
    { BumpCalc::Normal, str::kCalcNormal },
    { BumpCalc::None, str::kCalcNone },
    { BumpCalc::Higher, str::kBumpCalcHigher },
    { BumpCalc::Lower, str::kBumpCalcLower },
    { BumpCalc::HigherColourLinked, str::kBumpCalcHigherColourLinked },
    { BumpCalc::LowerColourLinked, str::kBumpCalcLowerColourLinked },
    { BumpCalc::Add, str::kCalcAdd },
    { BumpCalc::Subtract, str::kBumpCalcSubtract },
    { BumpCalc::SmoothAdd, str::kBumpCalcSmoothAdd },
    { BumpCalc::SmoothSubtract, str::kBumpCalcSmoothSubtract },
    { BumpCalc::Invert, str::kCalcInvert },
    { BumpCalc::Flat, str::kCalcFlat },
    { BumpCalc::Threshold, str::kCalcThreshold },
    { BumpCalc::Hollow, str::kCalcHollow },
    { BumpCalc::IncreaseDecrease, str::kBumpCalcIncreaseDecrease },
} };

const std::array<ModeRow<SelectCalc>, 4> kSelectCalcs = { {
    { SelectCalc::New, str::kSelectCalcNew },
    { SelectCalc::Add, str::kCalcAdd },
    { SelectCalc::Exclude, str::kSelectCalcExclude },
    { SelectCalc::Invert, str::kCalcInvert },
} };

const std::array<ModeRow<WarpType>, 4> kWarpTypes = { {
    { WarpType::DilateByHeight, str::kWarpDilateByHeight },
    { WarpType::ErodeByHeight, str::kWarpErodeByHeight },
    { WarpType::DilateByDensity, str::kWarpDilateByDensity },
    { WarpType::ErodeByDensity, str::kWarpErodeByDensity },
} };

namespace {

constexpr uint32_t K = kColourScale;
constexpr uint32_t Kh = kHeightScale;
constexpr uint32_t Ks = kSelectionScale;

// --- the mode tables: each mode is a row of small facts, read once per call -----------------------

enum class Coverage : uint8_t { Plain, Flat, Threshold, Hollow };
enum class Blend : uint8_t { None, Normal, Background, Mix };
enum class Test : uint8_t { None, Above, Below }; // lighter / higher, darker / lower

struct ColourRule {
    Blend blend;
    Coverage coverage;
    Test test;
    bool linked; // a failed test leaves the whole pixel as it was
};

constexpr ColourRule kColourRules[11] = {
    { Blend::Normal, Coverage::Plain, Test::None, false }, // 0 normal
    { Blend::None, Coverage::Plain, Test::None, false }, // 1 none
    { Blend::Normal, Coverage::Plain, Test::Above, false }, // 2 lighter
    { Blend::Normal, Coverage::Plain, Test::Below, false }, // 3 darker
    { Blend::Normal, Coverage::Plain, Test::Above, true }, // 4 lighter, height linked
    { Blend::Normal, Coverage::Plain, Test::Below, true }, // 5 darker, height linked
    { Blend::Normal, Coverage::Flat, Test::None, false }, // 6 flat
    { Blend::Normal, Coverage::Threshold, Test::None, false }, // 7 threshold
    { Blend::Normal, Coverage::Hollow, Test::None, false }, // 8 hollow
    { Blend::Mix, Coverage::Plain, Test::None, false }, // 9 mix
    { Blend::Background, Coverage::Plain, Test::None, false }, // 10 background
};

enum class Target : uint8_t {
    Unchanged,
    Source,
    Add,
    Subtract,
    Invert,
    IncreaseDecrease,
    Luminance,
    SmoothAdd,
    SmoothSubtract
};

struct HeightRule {
    Target target;
    Coverage weight;
    Test test;
    bool linked;
};

constexpr HeightRule kHeightRules[17] = {
    { Target::Source, Coverage::Plain, Test::None, false }, // 0 normal
    { Target::Unchanged, Coverage::Plain, Test::None, false }, // 1 none
    { Target::Source, Coverage::Plain, Test::Above, false }, // 2 higher
    { Target::Source, Coverage::Plain, Test::Below, false }, // 3 lower
    { Target::Source, Coverage::Plain, Test::Above, true }, // 4 higher, colour linked
    { Target::Source, Coverage::Plain, Test::Below, true }, // 5 lower, colour linked
    { Target::Add, Coverage::Plain, Test::None, false }, // 6 add
    { Target::Subtract, Coverage::Plain, Test::None, false }, // 7 subtract
    { Target::SmoothAdd, Coverage::Plain, Test::None, false }, // 8 smooth add
    { Target::SmoothSubtract, Coverage::Plain, Test::None, false }, // 9 smooth subtract
    { Target::Invert, Coverage::Plain, Test::None, false }, // 10 invert
    { Target::Source, Coverage::Flat, Test::None, false }, // 11 flat
    { Target::Source, Coverage::Threshold, Test::None, false }, // 12 threshold
    { Target::Source, Coverage::Hollow, Test::None, false }, // 13 hollow
    { Target::IncreaseDecrease, Coverage::Plain, Test::None, false }, // 14 increase/decrease
    { Target::Unchanged, Coverage::Plain, Test::None, false }, // 15 unchanged
    { Target::Luminance, Coverage::Plain, Test::None, false }, // 16 luminance to height
};

// Everything compositeStroke decides once per call.
struct StrokeSetup {
    ConstPlaneView before;
    PlaneView output;
    ConstPlaneView mask;
    ConstPlaneView selection; // data null: s = 255
    Rect area; // clipped, image coordinates
    Point outputOrigin; // image position of output pixel (0, 0)
    Texture colour; // data null: the drawing colour
    int colourAlphaAt = -1; // byte of the colour texture's alpha, -1: 255
    int colourHeightAt = -1; // byte of the colour texture's height, -1: none
    Texture height; // data null: see heightFromColour / the drawing height
    bool heightFromColour = false;
    uint8_t drawing[3] = {}; // B, G, R
    uint32_t drawingHeight = 0;
    uint32_t cd = 0, hd = 0;
    HeightRule heightRule {};
    bool protect = false;
};

inline void copyPixel(const uint8_t* b, uint8_t* o)
{
    o[0] = b[0];
    o[1] = b[1];
    o[2] = b[2];
    o[3] = b[3];
    o[4] = b[4];
}

// Coverage 0..65025 from v = m s: plain v; flat (m >= 16 ? 255 : 16 m) s; threshold and hollow
// through their curves.
template <Coverage C> inline uint32_t coverageOf(uint32_t m, uint32_t s)
{
    if constexpr (C == Coverage::Flat)
        return (m >= 16 ? 255u : 16u * m) * s;
    else if constexpr (C == Coverage::Threshold)
        return thresholdCoverage(m * s);
    else if constexpr (C == Coverage::Hollow)
        return hollowCoverage(m * s);
    else
        return m * s;
}

inline uint32_t heightCoverage(Coverage weight, uint32_t m, uint32_t s)
{
    switch (weight) {
    case Coverage::Flat:
        return 255 * s; // v_h = 255 wherever m > 0
    case Coverage::Threshold:
        return thresholdCoverage(m * s);
    case Coverage::Hollow:
        return hollowCoverage(m * s);
    default:
        return m * s;
    }
}

// One pixel of compositeStroke. b: before (B, G, R, H, A); o: output; m, s: mask and selection
// (both non-zero); src: source B, G, R; at: texture alpha; hs: source height.
//
// Colour (skipped when at = 0 or for mode none), d = before alpha, cd = colour density:
//   M = (at v cd + 64) >> 7 (0..K);  A' = (255 M + (K - M) d) ÷K rounded;
//   normal: W_dst = ((K - M) d + 127) / 255, W_src = K - W_dst;
//   background: W_src = ((255 - d) M + 127) / 255, W_dst = K - W_src;
//   c' = (c_src W_src + c_dst W_dst) ÷K rounded (÷N rounded: add floor(N / 2), then divide);
//   compare modes paint only where the before luminance is below (lighter) or above (darker) the
//   source's; mix: t = d + (at m + 127) / 255, w = min(K, (255 M + t / 2) / t), mixColour, and
//   t = 0 (a transparent pixel under very faint texture alpha) leaves the colour as it was.
// Height, h = before height, hd = height density:
//   J = v_h s hd (0..Kh);  H' = (T J + h (Kh - J)) ÷Kh rounded; smooth modes use smoothHeight.
// Protect transparency keeps alpha, and the height where the before alpha is 0.
// All products stay below 2^32 for values in range.
template <int Mode>
inline void compositePixel(const StrokeSetup& st, const uint8_t* b, uint8_t* o, uint32_t m, uint32_t s,
    const uint8_t* src, uint32_t at, uint32_t hs)
{
    constexpr ColourRule rule = kColourRules[Mode];
    const uint32_t d = b[4];
    uint32_t c0 = b[0], c1 = b[1], c2 = b[2], alpha = d;
    if constexpr (rule.blend != Blend::None) {
        if (at != 0) {
            bool paint = true;
            if constexpr (rule.test != Test::None) {
                const uint32_t lb = luminance1000(b), ls = luminance1000(src);
                paint = rule.test == Test::Above ? lb < ls : lb > ls;
                if constexpr (rule.linked) {
                    if (!paint) {
                        copyPixel(b, o);
                        return;
                    }
                }
            }
            if (paint) {
                const uint32_t v = coverageOf<rule.coverage>(m, s);
                const uint32_t M = (at * v * st.cd + 64) >> 7;
                const uint32_t rest = (K - M) * d;
                alpha = (255 * M + rest + K / 2) / K;
                if constexpr (rule.blend == Blend::Mix) {
                    const uint32_t t = d + (at * m + 127) / 255;
                    if (t != 0) {
                        uint8_t mixed[3];
                        mixColour(b, src, std::min(K, (255 * M + t / 2) / t), mixed);
                        c0 = mixed[0];
                        c1 = mixed[1];
                        c2 = mixed[2];
                    }
                } else {
                    uint32_t wSrc, wDst;
                    if constexpr (rule.blend == Blend::Background) {
                        wSrc = ((255 - d) * M + 127) / 255;
                        wDst = K - wSrc;
                    } else {
                        wDst = (rest + 127) / 255;
                        wSrc = K - wDst;
                    }
                    c0 = (src[0] * wSrc + c0 * wDst + K / 2) / K;
                    c1 = (src[1] * wSrc + c1 * wDst + K / 2) / K;
                    c2 = (src[2] * wSrc + c2 * wDst + K / 2) / K;
                }
            }
        }
    }

    const uint32_t h = b[3];
    uint32_t height = h;
    const HeightRule& hr = st.heightRule;
    if (hr.target != Target::Unchanged) {
        const bool apply = hr.test == Test::None || (hr.test == Test::Above ? hs > h : hs < h);
        if (!apply && hr.linked) {
            copyPixel(b, o);
            return;
        }
        if (apply) {
            if (hr.target == Target::SmoothAdd || hr.target == Target::SmoothSubtract) {
                height = smoothHeight(h, hs, m, s * st.hd, hr.target == Target::SmoothAdd);
            } else {
                uint32_t target = hs;
                switch (hr.target) {
                case Target::Add:
                    target = std::min(255u, h + hs);
                    break;
                case Target::Subtract:
                    target = h > hs ? h - hs : 0;
                    break;
                case Target::Invert:
                    target = hs > h ? hs - h : 0;
                    break;
                case Target::IncreaseDecrease:
                    // Source 127 is neutral: h + 2 (source - 127), limited; source 0 gives 0.
                    if (hs == 0)
                        target = 0;
                    else if (hs <= 127)
                        target = h > 254 - 2 * hs ? h - (254 - 2 * hs) : 0;
                    else
                        target = std::min(255u, h + 2 * hs - 254);
                    break;
                case Target::Luminance:
                    target = (luminance1000(b) * d + 127500) / 255000;
                    break;
                default:
                    break;
                }
                const uint32_t J = heightCoverage(hr.weight, m, s) * st.hd;
                height = (target * J + h * (Kh - J) + Kh / 2) / Kh;
            }
        }
    }

    o[0] = uint8_t(c0);
    o[1] = uint8_t(c1);
    o[2] = uint8_t(c2);
    if (st.protect) {
        o[3] = uint8_t(d != 0 ? height : h);
        o[4] = uint8_t(d);
    } else {
        o[3] = uint8_t(height);
        o[4] = uint8_t(alpha);
    }
}

template <int Mode> void compositeRows(const StrokeSetup& st)
{
    const Rect& a = st.area;
    const int bBpp = st.before.bytesPerPixel, oBpp = st.output.bytesPerPixel;
    const int mBpp = st.mask.bytesPerPixel, sBpp = st.selection.bytesPerPixel;
    const bool constantColour = !st.colour.data;
    for (int y = a.top; y < a.bottom; ++y) {
        const uint8_t* b = st.before.pixel(a.left, y);
        uint8_t* o = st.output.pixel(a.left - st.outputOrigin.x, y - st.outputOrigin.y);
        const uint8_t* m = st.mask.pixel(a.left, y);
        const uint8_t* s = st.selection.data ? st.selection.pixel(a.left, y) : nullptr;
        TextureWalker colour, height;
        if (!constantColour)
            colour.start(st.colour, a.left, y);
        if (st.height.data)
            height.start(st.height, a.left, y);
        for (int x = a.left; x < a.right; ++x, b += bBpp, o += oBpp, m += mBpp) {
            const uint32_t mv = *m;
            const uint32_t sv = s ? *s : 255u;
            if (s)
                s += sBpp;
            const uint8_t* src = st.drawing;
            uint32_t at = 255, hs = st.drawingHeight;
            if (!constantColour) {
                src = colour.pixel;
                if (st.colourAlphaAt >= 0)
                    at = src[st.colourAlphaAt];
                if (st.heightFromColour)
                    hs = src[st.colourHeightAt];
                colour.next();
            }
            if (st.height.data) {
                hs = *height.pixel;
                height.next();
            }
            if (mv == 0 || sv == 0)
                copyPixel(b, o);
            else
                compositePixel<Mode>(st, b, o, mv, sv, src, at, hs);
        }
    }
}

// --- the normal modes on runs of separate channel arrays ---------------------------------------------

// Colour mode normal with height normal, none or unchanged: the rules of compositePixel, computed
// on runs of up to 64 pixels whose channels are gathered into separate arrays, so that the
// compiler vectorises the arithmetic. Selects replace the branches: a pixel with v = m s = 0 keeps
// the before pixel, a texture alpha of 0 keeps colour and alpha. Gives exactly what
// compositeRows<0> gives.
constexpr int kRunLength = 64;

struct Run {
    uint32_t m[kRunLength], s[kRunLength], at[kRunLength], hs[kRunLength];
    uint32_t src[3][kRunLength];
    uint32_t px[5][kRunLength]; // before B, G, R, H, A; then the result
};

inline void computeNormalRun(Run& run, int n, uint32_t cd, uint32_t hd, bool height, bool protect)
{
    uint32_t* const b = run.px[0];
    uint32_t* const g = run.px[1];
    uint32_t* const r = run.px[2];
    uint32_t* const h = run.px[3];
    uint32_t* const a = run.px[4];
    // All-ones masks instead of branches, so that the loop has no control flow.
    const uint32_t heightOn = height ? ~0u : 0u, protectOn = protect ? ~0u : 0u;
    for (int i = 0; i < n; ++i) {
        const uint32_t v = run.m[i] * run.s[i];
        const uint32_t d = a[i];
        const uint32_t M = (run.at[i] * v * cd + 64) >> 7;
        const uint32_t rest = (K - M) * d;
        const uint32_t wDst = (rest + 127) / 255;
        const uint32_t wSrc = K - wDst;
        const uint32_t covered = 0u - uint32_t(v != 0);
        const uint32_t paint = covered & (0u - uint32_t(run.at[i] != 0));
        const uint32_t nb = (run.src[0][i] * wSrc + b[i] * wDst + K / 2) / K;
        const uint32_t ng = (run.src[1][i] * wSrc + g[i] * wDst + K / 2) / K;
        const uint32_t nr = (run.src[2][i] * wSrc + r[i] * wDst + K / 2) / K;
        const uint32_t na = (255 * M + rest + K / 2) / K;
        const uint32_t J = v * hd;
        const uint32_t nh = (run.hs[i] * J + h[i] * (Kh - J) + Kh / 2) / Kh;
        b[i] = (nb & paint) | (b[i] & ~paint);
        g[i] = (ng & paint) | (g[i] & ~paint);
        r[i] = (nr & paint) | (r[i] & ~paint);
        const uint32_t newAlpha = paint & ~protectOn;
        a[i] = (na & newAlpha) | (d & ~newAlpha);
        const uint32_t raise = heightOn & covered & (~protectOn | (0u - uint32_t(d != 0)));
        h[i] = (nh & raise) | (h[i] & ~raise);
    }
}

// Copies n five-byte pixels (nothing to do when the output is the before plane itself).
inline void copyPixels(const uint8_t* from, int fromBpp, uint8_t* to, int toBpp, int n)
{
    if (from == to)
        return;
    if (fromBpp == 5 && toBpp == 5) {
        std::memmove(to, from, size_t(n) * 5);
        return;
    }
    for (int i = 0; i < n; ++i, from += fromBpp, to += toBpp)
        std::memmove(to, from, 5);
}

// Built for AVX2 as well as for the baseline, chosen once at load time: eight lanes instead of four.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void compositeNormalRows(const StrokeSetup& st)
{
    const Rect& area = st.area;
    const int bBpp = st.before.bytesPerPixel, oBpp = st.output.bytesPerPixel;
    const int mBpp = st.mask.bytesPerPixel, sBpp = st.selection.bytesPerPixel;
    const bool height = st.heightRule.target == Target::Source;
    const bool fullStrength = st.cd == 128 && (!height || st.hd == 128) && !st.protect;
    Run run;
    for (int y = area.top; y < area.bottom; ++y) {
        TextureWalker colour, heightWalker;
        if (st.colour.data)
            colour.start(st.colour, area.left, y);
        if (st.height.data)
            heightWalker.start(st.height, area.left, y);
        for (int x0 = area.left; x0 < area.right; x0 += kRunLength) {
            const int n = std::min(kRunLength, area.right - x0);
            const uint8_t* before = st.before.pixel(x0, y);
            uint8_t* o = st.output.pixel(x0 - st.outputOrigin.x, y - st.outputOrigin.y);
            const uint8_t* m = st.mask.pixel(x0, y);
            for (int i = 0; i < n; ++i, m += mBpp)
                run.m[i] = *m;
            if (st.selection.data) {
                const uint8_t* s = st.selection.pixel(x0, y);
                for (int i = 0; i < n; ++i, s += sBpp)
                    run.s[i] = *s;
            } else {
                std::fill_n(run.s, n, 255u);
            }
            // A run without coverage keeps every before pixel (v = 0 selects them all).
            uint32_t anyCoverage = 0;
            for (int i = 0; i < n; ++i)
                anyCoverage |= run.m[i] * run.s[i];
            if (anyCoverage == 0) {
                for (int i = 0; i < n; ++i) {
                    if (st.colour.data)
                        colour.next();
                    if (st.height.data)
                        heightWalker.next();
                }
                copyPixels(before, bBpp, o, oBpp, n);
                continue;
            }
            // Full coverage of an opaque source at full strength: M = K and J = Kh, so every
            // pixel takes the source's colour (and height) exactly, with alpha 255.
            bool full = fullStrength;
            for (int i = 0; i < n && full; ++i)
                full = run.m[i] * run.s[i] == 255u * 255u;
            if (full && st.colour.data && st.colourAlphaAt >= 0) {
                TextureWalker probe = colour;
                for (int i = 0; i < n && full; ++i, probe.next())
                    full = probe.pixel[st.colourAlphaAt] == 255;
            }
            if (full) {
                const uint8_t* b = before;
                for (int i = 0; i < n; ++i, b += bBpp, o += oBpp) {
                    uint8_t h = b[3];
                    if (st.colour.data) {
                        const uint8_t* t = colour.pixel;
                        o[0] = t[0];
                        o[1] = t[1];
                        o[2] = t[2];
                        if (height)
                            h = st.heightFromColour ? t[st.colourHeightAt] : uint8_t(st.drawingHeight);
                        colour.next();
                    } else {
                        o[0] = uint8_t(st.drawing[0]);
                        o[1] = uint8_t(st.drawing[1]);
                        o[2] = uint8_t(st.drawing[2]);
                        if (height)
                            h = uint8_t(st.drawingHeight);
                    }
                    if (st.height.data) {
                        if (height)
                            h = *heightWalker.pixel;
                        heightWalker.next();
                    }
                    o[3] = h;
                    o[4] = 255;
                }
                continue;
            }
            if (st.colour.data) {
                for (int i = 0; i < n; ++i, colour.next()) {
                    const uint8_t* t = colour.pixel;
                    run.src[0][i] = t[0];
                    run.src[1][i] = t[1];
                    run.src[2][i] = t[2];
                    run.at[i] = st.colourAlphaAt >= 0 ? t[st.colourAlphaAt] : 255u;
                    run.hs[i] = st.heightFromColour ? t[st.colourHeightAt] : st.drawingHeight;
                }
            } else {
                for (int k = 0; k < 3; ++k)
                    std::fill_n(run.src[k], n, uint32_t(st.drawing[k]));
                std::fill_n(run.at, n, 255u);
                std::fill_n(run.hs, n, st.drawingHeight);
            }
            if (st.height.data)
                for (int i = 0; i < n; ++i, heightWalker.next())
                    run.hs[i] = *heightWalker.pixel;
            const uint8_t* b = before;
            for (int i = 0; i < n; ++i, b += bBpp)
                for (int k = 0; k < 5; ++k)
                    run.px[k][i] = b[k];
            computeNormalRun(run, n, st.cd, st.hd, height, st.protect);
            for (int i = 0; i < n; ++i, o += oBpp)
                for (int k = 0; k < 5; ++k)
                    o[k] = uint8_t(run.px[k][i]);
        }
    }
}

using RowsFunction = void (*)(const StrokeSetup&);

// Colour modes outside the table leave colour and alpha as mode none does.
RowsFunction rowsForColourMode(int32_t mode)
{
    switch (mode) {
    case 0:
        return compositeRows<0>;
    case 2:
        return compositeRows<2>;
    case 3:
        return compositeRows<3>;
    case 4:
        return compositeRows<4>;
    case 5:
        return compositeRows<5>;
    case 6:
        return compositeRows<6>;
    case 7:
        return compositeRows<7>;
    case 8:
        return compositeRows<8>;
    case 9:
        return compositeRows<9>;
    case 10:
        return compositeRows<10>;
    default:
        return compositeRows<1>;
    }
}

// The selection byte from p (as it was) and o = density m (0..32 640):
// new, add: (Ks - o) p + 255 o; exclude: (Ks - o) p; invert: (Ks - o) p + (255 - p) o;
// the byte is (r + 16 320) / 32 640.
template <SelectCalc Mode> inline uint8_t selectionByte(uint32_t p, uint32_t o)
{
    uint32_t r = (Ks - o) * p;
    if constexpr (Mode == SelectCalc::New || Mode == SelectCalc::Add)
        r += 255 * o;
    else if constexpr (Mode == SelectCalc::Invert)
        r += (255 - p) * o;
    return uint8_t((r + Ks / 2) / Ks);
}

template <SelectCalc Mode> void selectionRows(const StrokeContext& ctx, Rect a, uint32_t density)
{
    for (int y = a.top; y < a.bottom; ++y) {
        const uint8_t* p = ctx.before.pixel(a.left, y);
        const uint8_t* m = ctx.mask.pixel(a.left, y);
        uint8_t* d = ctx.selection.pixel(a.left, y);
        for (int x = a.left; x < a.right; ++x, p += ctx.before.bytesPerPixel, m += ctx.mask.bytesPerPixel,
                 d += ctx.selection.bytesPerPixel)
            *d = selectionByte<Mode>(*p, density * *m);
    }
}

} // namespace

uint32_t hollowCoverage(uint32_t v)
{
    if (v >= 65025u)
        return 0;
    return uint32_t(2 * std::sqrt(double((65025u - v) * v)));
}

// u_k = (src_k w + dst_k (K - w) + 32 512) / 65 025; b = (max(dst) (K - w) + max(src) w + 32 512)
// / 65 025; U = max u_k; each channel (b u_k + floor(255 U / 2)) / (255 U), black when U = 0.
void mixColour(const uint8_t* dst, const uint8_t* src, uint32_t w, uint8_t* out)
{
    w = std::min(w, K);
    const uint32_t rest = K - w;
    uint32_t u[3];
    for (int k = 0; k < 3; ++k)
        u[k] = (src[k] * w + dst[k] * rest + 32512) / 65025;
    const uint32_t dstMax = std::max({ dst[0], dst[1], dst[2] }),
                   srcMax = std::max({ src[0], src[1], src[2] });
    const uint32_t bright = (dstMax * rest + srcMax * w + 32512) / 65025;
    const uint32_t top = std::max({ u[0], u[1], u[2] });
    if (top == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const uint32_t scale = 255 * top;
    for (int k = 0; k < 3; ++k)
        out[k] = uint8_t((bright * u[k] + scale / 2) / scale);
}

// a' = a (add) or 255 - a (subtract); g_a = 256 a' / 255; g_b = (m / 255)(q / 32 640)(256 b / 255);
// X(g) = 16 - (65536 - g^2)^(1/4); Y = 16 - sqrt(X(g_a)^2 + X(g_b)^2), Y := Y < 0 ? 0 : Y^2;
// r = truncate(sqrt(65536 - Y^2) 255 / 256); the result is r (add) or 255 - r (subtract).
uint8_t smoothHeight(uint32_t a, uint32_t b, uint32_t m, uint32_t q, bool add)
{
    auto x = [](double g) {
        g = std::min(g, 256.0); // operands beyond their ranges saturate instead of giving NaN
        return 16 - std::pow(65536 - g * g, 0.25);
    };
    const uint32_t aa = std::min(a, 255u);
    // X(g_a) is the table's X(a'): the same double expression, computed once.
    const double xa = smoothTable()[add ? aa : 255 - aa];
    const double gb = (m / 255.0) * (q / 32640.0) * (256.0 * b / 255);
    const double xb = x(gb);
    double y = 16 - std::sqrt(xa * xa + xb * xb);
    y = y < 0 ? 0 : y * y;
    const auto r = uint32_t(std::sqrt(65536 - y * y) * 255 / 256);
    return uint8_t(add ? r : 255 - r);
}

namespace {

// Clipping: the rectangle inside the image (the before plane) and the planes that are read; with
// separate output the output buffer lies at the rectangle's corner and only the part inside the
// image is written. Sources: the drawing colour and height, or textures tiled from their origins
// (texture pixel ((x - ox) mod w, (y - oy) mod h)); an empty texture falls back to the drawing
// colour or height. Densities are limited to 0..128, so every product stays below 2^32. Then one
// table lookup picks the row loop for the colour mode; the common normal modes take the
// vectorised path.
void compositeStrokeWith(const StrokeContext& ctx, bool scalarOnly)
{
    if (!isFullImage(ctx.before) || !isFullImage(ctx.output) || !ctx.mask.data)
        return;
    StrokeSetup st;
    st.before = ctx.before;
    st.output = ctx.output;
    st.mask = ctx.mask;
    if (ctx.useSelection && ctx.selection.data)
        st.selection = ctx.selection;
    // The image is the before plane; mask and selection must cover what is read.
    Rect area = ctx.rect.intersected(boundsOf(ctx.before)).intersected(boundsOf(ctx.mask));
    if (st.selection.data)
        area = area.intersected(boundsOf(st.selection));
    if (ctx.separateOutput) {
        // A packed buffer at the rectangle: pixels outside the image are not written.
        st.outputOrigin = { ctx.rect.left, ctx.rect.top };
        area = area.intersected(boundsOf(ctx.output).translated(ctx.rect.left, ctx.rect.top));
    } else {
        area = area.intersected(boundsOf(ctx.output));
    }
    if (area.isEmpty())
        return;
    st.area = area;

    // Sources. An empty texture falls back to the drawing colour or height.
    const Bgr c = splitColour(ctx.drawingColour);
    st.drawing[0] = c.b;
    st.drawing[1] = c.g;
    st.drawing[2] = c.r;
    st.drawingHeight = uint32_t(std::clamp(ctx.drawingHeight, 0, 255));
    const ConstPlaneView& ct = ctx.colourTexture;
    const bool colourTexture = isTexture(ct) && (ct.mask & MASK_BGR) == MASK_BGR && ct.bytesPerPixel >= 3;
    if (colourTexture) {
        if (ctx.colourSource == 1) {
            st.colour = { ct, ctx.colourTextureOrigin };
            st.colourAlphaAt = (ct.mask & CHANNEL_ALPHA) ? ct.bytesPerPixel - 1 : -1;
        }
        st.colourHeightAt = (ct.mask & CHANNEL_HEIGHT) ? 3 : -1;
    }
    if (ctx.heightSource == 1 && isTexture(ctx.heightTexture)) {
        st.height = { ctx.heightTexture, ctx.heightTextureOrigin };
    } else if (ctx.heightSource == 2 && st.colourHeightAt >= 0) {
        if (st.colour.data)
            st.heightFromColour = true;
        else // the colour comes from the drawing colour: walk the texture for its height only
            st.height = { ConstPlaneView {
                              ct.width, ct.height, ct.data + 3, ct.stride, ct.bytesPerPixel, MASK_GREY },
                ctx.colourTextureOrigin };
    }

    st.cd = uint32_t(std::clamp(ctx.colourDensity, 0, 128));
    st.hd = uint32_t(std::clamp(ctx.heightDensity, 0, 128));
    st.heightRule = ctx.heightMode >= 0 && ctx.heightMode <= 16 ? kHeightRules[ctx.heightMode]
                                                                : kHeightRules[int(BumpCalc::None)];
    st.protect = ctx.protectTransparency;
    const bool plainHeight = st.heightRule.target == Target::Unchanged
        || (st.heightRule.target == Target::Source && st.heightRule.weight == Coverage::Plain
            && st.heightRule.test == Test::None);
    if (ctx.colourMode == int32_t(ColorCalc::Normal) && plainHeight && !scalarOnly)
        compositeNormalRows(st);
    else
        rowsForColourMode(ctx.colourMode)(st);
}

} // namespace

void compositeStroke(const StrokeContext& ctx)
{
    compositeStrokeWith(ctx, false);
}

void compositeStrokeScalar(const StrokeContext& ctx)
{
    compositeStrokeWith(ctx, true);
}

void luminanceToHeight(const StrokeContext& ctx)
{
    StrokeContext c = ctx;
    c.colourMode = int32_t(ColorCalc::None);
    c.heightMode = int32_t(BumpCalc::Luminance);
    compositeStroke(c);
}

// Clipped to the selection, before and mask planes; one row loop per mode (selectionByte).
void compositeSelection(const StrokeContext& ctx)
{
    if (!ctx.before.data || !ctx.mask.data || !ctx.selection.data)
        return;
    const Rect a = ctx.rect.intersected(boundsOf(ctx.selection))
                       .intersected(boundsOf(ctx.before))
                       .intersected(boundsOf(ctx.mask));
    if (a.isEmpty())
        return;
    const auto density = uint32_t(std::clamp(ctx.selectionDensity, 0, 128));
    switch (SelectCalc(ctx.selectionMode)) {
    case SelectCalc::New:
        selectionRows<SelectCalc::New>(ctx, a, density);
        break;
    case SelectCalc::Add:
        selectionRows<SelectCalc::Add>(ctx, a, density);
        break;
    case SelectCalc::Exclude:
        selectionRows<SelectCalc::Exclude>(ctx, a, density);
        break;
    case SelectCalc::Invert:
        selectionRows<SelectCalc::Invert>(ctx, a, density);
        break;
    }
}

// Coverage 255 where the tiled colour texture pixel has exactly the drawing colour's B, G and R,
// else 0; then exclude at density 128, which clears those pixels and keeps the others.
void deselectColour(const StrokeContext& ctx)
{
    if (!ctx.before.data || !ctx.selection.data)
        return;
    const Rect a = ctx.rect.intersected(boundsOf(ctx.selection)).intersected(boundsOf(ctx.before));
    if (a.isEmpty())
        return;
    const ConstPlaneView& ct = ctx.colourTexture;
    const bool texture = isTexture(ct) && ct.bytesPerPixel >= 3;
    const Bgr c = splitColour(ctx.drawingColour);
    for (int y = a.top; y < a.bottom; ++y) {
        const uint8_t* p = ctx.before.pixel(a.left, y);
        uint8_t* d = ctx.selection.pixel(a.left, y);
        TextureWalker walker;
        if (texture)
            walker.start({ ct, ctx.colourTextureOrigin }, a.left, y);
        for (int x = a.left; x < a.right;
             ++x, p += ctx.before.bytesPerPixel, d += ctx.selection.bytesPerPixel) {
            uint32_t coverage = 0;
            if (texture) {
                const uint8_t* t = walker.pixel;
                coverage = t[0] == c.b && t[1] == c.g && t[2] == c.r ? 255u : 0u;
                walker.next();
            }
            *d = selectionByte<SelectCalc::Exclude>(*p, 128 * coverage);
        }
    }
}

} // namespace pnix
