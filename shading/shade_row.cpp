#include "shading/shade_row.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pnix {
namespace {

constexpr double kInv255 = 0.00392156862745098;

inline int checkerGrey(int x, int y)
{
    return ((x ^ y) & 8) ? 150 : 180;
}

// A table position p splits into entry trunc(p) and fraction p - entry; from 1023 on the last
// pair is used fully; impossible positions (below -1, or not a number from an absurd apparent
// height) read as entry 0 and as a right angle (512).
inline void splitPosition(double p, int& index, double& fraction)
{
    p = p != p ? 512.0 : (p <= -1 ? 0.0 : std::min(p, 1023.0));
    index = std::min(int(p), 1022);
    fraction = p - index;
}

// Table positions from the surface gradients (A, B):
//   P = A^2 + B^2 + 1, d = A Lx + B Ly + Lz,
//   R = 512 - 512 d / sqrt(P)          (diffuse: 0 facing the light, 512 at a right angle)
//   S = 512 - 512 (2d / P - Lz)        (highlight: 512 (1 - z of the mirrored light))
// then per channel D, H interpolated between two entries, v = (c D + H + 127) / 255, on a device
// (a v + (255 - a) checker) / 255 with the unclamped v; clamped to 0..255 and truncated.
template <bool device>
void shadeRunPlain(const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    for (int i = 0; i < run.n; ++i) {
        const double a = run.A[i], b = run.B[i];
        const double P = a * a + b * b + 1.0;
        const double d = a * k.lx + b * k.ly + k.lz;
        int ir, is;
        double fr, fs;
        splitPosition(512.0 - 512.0 * d / std::sqrt(P), ir, fr);
        splitPosition(512.0 - 512.0 * (2.0 * d / P - k.lz), is, fs);
        const ShadeEntry& de = k.entries->diffuse[ir];
        const ShadeEntry& he = k.entries->highlight[is];
        const uint8_t* colour = run.colour + i * run.colourStep;
        const int alpha = run.alpha[i * run.alphaStep];
        const int checker = device ? checkerGrey(checkerX + i, checkerY) : 0;
        for (int c = 0; c < 3; ++c) {
            const double D = de.value[c] + de.slope[c] * fr;
            const double H = he.value[c] + he.slope[c] * fs;
            double v = (double(colour[c]) * D + H + 127.0) * kInv255;
            if constexpr (device)
                v = (double(alpha) * v + double((255 - alpha) * checker)) * kInv255;
            v = v < 255.0 ? v : 255.0;
            v = v > 0.0 ? v : 0.0;
            out[c] = uint8_t(int(v));
        }
        if constexpr (device) {
            out += 3;
        } else {
            out[3] = uint8_t(alpha);
            out += 4;
        }
    }
}

void plainToMemory(const ShadeConstants& k, const ShadeRun& run, uint8_t* out)
{
    shadeRunPlain<false>(k, run, 0, 0, out);
}

void plainToDevice(const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    shadeRunPlain<true>(k, run, checkerX, checkerY, out);
}

#if defined(__x86_64__)

// The plain kernel four pixels at a time for the positions, and per pixel the three channels in
// the lanes of one vector. Every lane does the plain kernel's operations in its order (min and
// max as written there: MINPD returns its second operand unless the first is smaller), so the
// bytes are the same.
__attribute__((target("avx2"))) inline void splitPositions(__m256d p, int32_t* index, double* fraction)
{
    const __m256d nan = _mm256_cmp_pd(p, p, _CMP_UNORD_Q);
    const __m256d below = _mm256_cmp_pd(p, _mm256_set1_pd(-1.0), _CMP_LE_OQ);
    __m256d clamped = _mm256_min_pd(p, _mm256_set1_pd(1023.0));
    clamped = _mm256_blendv_pd(clamped, _mm256_setzero_pd(), below);
    clamped = _mm256_blendv_pd(clamped, _mm256_set1_pd(512.0), nan);
    const __m128i whole = _mm_min_epi32(_mm256_cvttpd_epi32(clamped), _mm_set1_epi32(1022));
    _mm_store_si128(reinterpret_cast<__m128i*>(index), whole);
    _mm256_store_pd(fraction, _mm256_sub_pd(clamped, _mm256_cvtepi32_pd(whole)));
}

template <bool device>
__attribute__((target("avx2"))) void shadeRunAvx2(const ShadeConstants& k, const ShadeRun& run, int checkerX,
                                                   int checkerY, uint8_t* out)
{
    const __m256d lx = _mm256_set1_pd(k.lx), ly = _mm256_set1_pd(k.ly), lz = _mm256_set1_pd(k.lz);
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0), c512 = _mm256_set1_pd(512.0);
    const __m256d c127 = _mm256_set1_pd(127.0), c255 = _mm256_set1_pd(255.0), inv255 = _mm256_set1_pd(kInv255);
    const __m256d zero = _mm256_setzero_pd();
    // All positions first: their divisions and square roots then overlap instead of waiting for
    // each other behind the table reads.
    alignas(32) int32_t ir[kShadeRunMax], is[kShadeRunMax];
    alignas(32) double fr[kShadeRunMax], fs[kShadeRunMax];
    for (int i = 0; i < run.n; i += 4) {
        const __m256d a = _mm256_loadu_pd(run.A + i), b = _mm256_loadu_pd(run.B + i);
        const __m256d P = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b)), one);
        const __m256d d = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, lx), _mm256_mul_pd(b, ly)), lz);
        const __m256d R = _mm256_sub_pd(c512, _mm256_div_pd(_mm256_mul_pd(c512, d), _mm256_sqrt_pd(P)));
        const __m256d S =
            _mm256_sub_pd(c512, _mm256_mul_pd(c512, _mm256_sub_pd(_mm256_div_pd(_mm256_mul_pd(two, d), P), lz)));
        splitPositions(R, ir + i, fr + i);
        splitPositions(S, is + i, fs + i);
    }
    for (int x = 0; x < run.n; ++x) {
        const ShadeEntry& de = k.entries->diffuse[ir[x]];
        const ShadeEntry& he = k.entries->highlight[is[x]];
        const __m256d D =
            _mm256_add_pd(_mm256_load_pd(de.value), _mm256_mul_pd(_mm256_load_pd(de.slope), _mm256_set1_pd(fr[x])));
        const __m256d H =
            _mm256_add_pd(_mm256_load_pd(he.value), _mm256_mul_pd(_mm256_load_pd(he.slope), _mm256_set1_pd(fs[x])));
        int32_t pixel;
        std::memcpy(&pixel, run.colour + x * run.colourStep, 4);
        const __m256d c = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(pixel)));
        __m256d v = _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c, D), H), c127), inv255);
        const int alpha = run.alpha[x * run.alphaStep];
        if constexpr (device) {
            const double under = double((255 - alpha) * checkerGrey(checkerX + x, checkerY));
            v = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(double(alpha)), v), _mm256_set1_pd(under)),
                              inv255);
        }
        v = _mm256_max_pd(_mm256_min_pd(v, c255), zero);
        __m128i bytes = _mm256_cvttpd_epi32(v);
        bytes = _mm_packus_epi16(_mm_packus_epi32(bytes, bytes), bytes);
        uint32_t word = uint32_t(_mm_cvtsi128_si32(bytes));
        if constexpr (device) {
            std::memcpy(out + 3 * x, &word, 3);
        } else {
            word = (word & 0x00ffffffu) | uint32_t(alpha) << 24;
            std::memcpy(out + 4 * x, &word, 4);
        }
    }
}

__attribute__((target("avx2"))) void avx2ToMemory(const ShadeConstants& k, const ShadeRun& run, uint8_t* out)
{
    shadeRunAvx2<false>(k, run, 0, 0, out);
}

__attribute__((target("avx2"))) void avx2ToDevice(const ShadeConstants& k, const ShadeRun& run, int checkerX,
                                                  int checkerY, uint8_t* out)
{
    shadeRunAvx2<true>(k, run, checkerX, checkerY, out);
}

#endif

}  // namespace

void buildShadeEntries(const ShadeTable& diffuse, const ShadeTable& highlight, ShadeEntries& out)
{
    auto build = [](const ShadeTable& table, ShadeEntry* entries) {
        for (int i = 0; i < kShadeTableSize; ++i)
            for (int c = 0; c < 4; ++c) {
                entries[i].value[c] = table[size_t(i)][size_t(c)];
                entries[i].slope[c] = i + 1 < kShadeTableSize ? table[size_t(i) + 1][size_t(c)] - table[size_t(i)][size_t(c)] : 0.0;
            }
    };
    build(diffuse, out.diffuse);
    build(highlight, out.highlight);
}

const ShadeKernels& plainShadeKernels()
{
    static const ShadeKernels plain{plainToMemory, plainToDevice};
    return plain;
}

const ShadeKernels& fastestShadeKernels()
{
#if defined(__x86_64__)
    static const ShadeKernels avx2{avx2ToMemory, avx2ToDevice};
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        return avx2;
#endif
    return plainShadeKernels();
}

}  // namespace pnix
