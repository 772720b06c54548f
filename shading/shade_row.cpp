/*
 * Shades runs of pixels by pairing each colour with a lighting result: a diffuse factor and a
 * highlight term per channel, taken either from a prebuilt grid indexed by integer surface
 * gradients or computed from gradients by interpolating in shade tables. The result is written as
 * blue, green, red and opacity to memory, or blended by opacity over a checker pattern for a
 * 24-bit or 32-bit device. A scalar kernel set and an AVX2 set do the same operations in the same
 * order, and the AVX2 set is picked at run time when the CPU has it. Shade entries must be built
 * before a lit grid is built or any pixel is lit, since lighting reads them through the constants.
 */
#include "shading/shade_row.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pnix {
namespace {

// Both kernels multiply by this one constant instead of dividing by 255, so their rounding
// matches.
constexpr double kInv255 = 0.00392156862745098;

// A table position p splits into entry trunc(p) and fraction p - entry; from 1023 on the last
// pair is used fully; impossible positions (below -1, or not a number from an absurd apparent
// height) read as entry 0 and as a right angle (512). The value there is entry + slope * fraction.
inline void interpolate(const ShadeEntry* entries, double p, double* out)
{
    // A NaN fails p != p only for itself. Values between -1 and 0 are kept, and int() truncates
    // them to entry 0, so they extrapolate from entry 0 with a negative fraction. For example,
    // -0.5 gives index 0 and fraction -0.5.
    p = p != p ? 512.0 : (p <= -1 ? 0.0 : std::min(p, 1023.0));
    // Capping at 1022 keeps index + 1 inside the table. At p = 1023 this gives index 1022 and
    // fraction 1, which is exactly entry 1023's value. A position of 300.25 gives index 300 and
    // fraction 0.25.
    const int index = std::min(int(p), 1022);
    const double fraction = p - index;
    for (int c = 0; c < 4; ++c)
        out[c] = entries[index].value[c] + entries[index].slope[c] * fraction;
}

// What a pixel is lit with, from its surface gradients (A, B):
//   P = A^2 + B^2 + 1, d = A Lx + B Ly + Lz,
//   R = 512 - 512 d / sqrt(P)          (diffuse: 0 facing the light, 512 at a right angle)
//   S = 512 - 512 (2d / P - Lz)        (highlight: 512 (1 - z of the mirrored light))
inline void lightPixel(const ShadeConstants& k, double a, double b, Lit& out)
{
    const double P = a * a + b * b + 1.0;
    const double d = a * k.lx + b * k.ly + k.lz;
    // With A = B = 0 and the light straight overhead (Lz = 1), P = 1 and d = 1, so R = 0 and S =
    // 512 - 512 * (2 - 1) = 0.
    interpolate(k.entries->diffuse, 512.0 - 512.0 * d / std::sqrt(P), out.diffuse);
    interpolate(k.entries->highlight, 512.0 - 512.0 * (2.0 * d / P - k.lz), out.highlight);
}

inline const Lit* tableLit(const LitTable& table, int32_t gx, int32_t gy)
{
    if (std::abs(gx) > LitTable::kReach || std::abs(gy) > LitTable::kReach)
        return nullptr;
    // Rows are indexed by gy and columns by gx, both shifted by kReach. The corner (-kReach,
    // -kReach) is therefore element 0. This layout matches how buildLitTable fills the grid.
    return &table.lit[(gy + LitTable::kReach) * LitTable::kSide + gx + LitTable::kReach];
}

void plainLighting(const ShadeConstants& k, const double* A, const double* B, int n, Lit* out)
{
    for (int i = 0; i < n; ++i)
        lightPixel(k, A[i], B[i], out[i]);
}

// Where a run goes: memory (blue, green, red, opacity), a 24-bit device, a 32-bit device.
enum class Target { Memory, Device, Device32 };

// Per channel v = (c D + H + 127) / 255, on a device (a v + (255 - a) checker) / 255 with the
// unclamped v; clamped to 0..255 and truncated.
template <Target target>
void shadeRunPlain(const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    constexpr bool device = target != Target::Memory;
    for (int i = 0; i < run.n; ++i) {
        Lit computed;
        // The grid is consulted only for integer gradients, only when a grid exists, and only
        // within its reach. Anything else is computed.
        const Lit* lit = run.gx && k.table ? tableLit(*k.table, run.gx[i], run.gy[i]) : nullptr;
        if (!lit) {
            if (run.gx)
                lightPixel(k, k.k * double(run.gx[i]), k.k * double(run.gy[i]), computed);
            else
                lightPixel(k, run.A[i], run.B[i], computed);
            lit = &computed;
        }
        // A step of 0 makes every pixel read the same colour. The same holds for alphaStep.
        const uint8_t* colour = run.colour + i * run.colourStep;
        const int alpha = run.alpha[i * run.alphaStep];
        const int checker = device ? checkerGrey(checkerX + i, checkerY) : 0;
        for (int c = 0; c < 3; ++c) {
            // The + 127 rounds the division by 255. For example, colour 200 with diffuse 255 and
            // no highlight gives (51000 + 127) / 255 ≈ 200.5, which truncates to 200.
            double v = (double(colour[c]) * lit->diffuse[c] + lit->highlight[c] + 127.0) * kInv255;
            if constexpr (device)
                v = (double(alpha) * v + double((255 - alpha) * checker)) * kInv255;
            // Min before max, written so that a NaN becomes 255. The AVX2 kernel reproduces this
            // order.
            v = v < 255.0 ? v : 255.0;
            v = v > 0.0 ? v : 0.0;
            out[c] = uint8_t(int(v));
        }
        if constexpr (target == Target::Device) {
            out += 3;
        } else {
            // Memory keeps the pixel's opacity in the fourth byte. The 32-bit device always gets
            // 255.
            out[3] = target == Target::Device32 ? uint8_t(255) : uint8_t(alpha);
            out += 4;
        }
    }
}

void plainToMemory(const ShadeConstants& k, const ShadeRun& run, uint8_t* out)
{
    // Memory output never reads the checker, so its position is passed as zero.
    shadeRunPlain<Target::Memory>(k, run, 0, 0, out);
}

void plainToDevice(const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    shadeRunPlain<Target::Device>(k, run, checkerX, checkerY, out);
}

void plainToDevice32(const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    shadeRunPlain<Target::Device32>(k, run, checkerX, checkerY, out);
}

#if defined(__x86_64__)

// The plain kernel with four pixels at a time for the positions and, per pixel, the channels in
// the lanes of one vector. Every lane does the plain kernel's operations in its order (min and
// max as written there: MINPD returns its second operand unless the first is smaller), so the
// bytes are the same.
__attribute__((target("avx2"))) inline void splitPositions(__m256d p, __m128i& index, __m256d& fraction)
{
    const __m256d nan = _mm256_cmp_pd(p, p, _CMP_UNORD_Q);
    const __m256d below = _mm256_cmp_pd(p, _mm256_set1_pd(-1.0), _CMP_LE_OQ);
    // A NaN comes out of this min as 1023 and is replaced by 512 two steps later. The result is
    // the same as the scalar ternary in interpolate.
    __m256d clamped = _mm256_min_pd(p, _mm256_set1_pd(1023.0));
    clamped = _mm256_blendv_pd(clamped, _mm256_setzero_pd(), below);
    clamped = _mm256_blendv_pd(clamped, _mm256_set1_pd(512.0), nan);
    // cvtt truncates toward zero like int(), keeping -1 < p < 0 at entry 0 with a negative
    // fraction.
    index = _mm_min_epi32(_mm256_cvttpd_epi32(clamped), _mm_set1_epi32(1022));
    fraction = _mm256_sub_pd(clamped, _mm256_cvtepi32_pd(index));
}

// _mm256_load_pd needs the entry's value and slope arrays aligned to 32 bytes.
__attribute__((target("avx2"))) inline __m256d interpolated(const ShadeEntry& entry, double fraction)
{
    return _mm256_add_pd(
        _mm256_load_pd(entry.value), _mm256_mul_pd(_mm256_load_pd(entry.slope), _mm256_set1_pd(fraction)));
}

// What four pixels with surface gradients a, b are lit with.
__attribute__((target("avx2"))) inline void lightPixels4(
    const ShadeConstants& k, __m256d a, __m256d b, Lit* out)
{
    const __m256d lz = _mm256_set1_pd(k.lz), c512 = _mm256_set1_pd(512.0);
    const __m256d P
        = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b)), _mm256_set1_pd(1.0));
    const __m256d d = _mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(a, _mm256_set1_pd(k.lx)), _mm256_mul_pd(b, _mm256_set1_pd(k.ly))), lz);
    const __m256d R = _mm256_sub_pd(c512, _mm256_div_pd(_mm256_mul_pd(c512, d), _mm256_sqrt_pd(P)));
    const __m256d S = _mm256_sub_pd(c512,
        _mm256_mul_pd(c512, _mm256_sub_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), d), P), lz)));
    __m128i ir, is;
    __m256d fr, fs;
    splitPositions(R, ir, fr);
    splitPositions(S, is, fs);
    // Each lane names a different table entry, so the four entries are read one lane at a time
    // through these stored arrays.
    alignas(16) int32_t entries[2][4];
    alignas(32) double fractions[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(entries[0]), ir);
    _mm_store_si128(reinterpret_cast<__m128i*>(entries[1]), is);
    _mm256_store_pd(fractions[0], fr);
    _mm256_store_pd(fractions[1], fs);
    for (int j = 0; j < 4; ++j) {
        _mm256_store_pd(out[j].diffuse, interpolated(k.entries->diffuse[entries[0][j]], fractions[0][j]));
        _mm256_store_pd(out[j].highlight, interpolated(k.entries->highlight[entries[1][j]], fractions[1][j]));
    }
}

__attribute__((target("avx2"))) void avx2Lighting(
    const ShadeConstants& k, const double* A, const double* B, int n, Lit* out)
{
    // Loads and stores four at a time. A, B and out must therefore be usable up to n rounded up to
    // a multiple of four, which buildLitTable guarantees by padding.
    for (int i = 0; i < n; i += 4)
        lightPixels4(k, _mm256_loadu_pd(A + i), _mm256_loadu_pd(B + i), out + i);
}

template <Target target>
__attribute__((target("avx2"))) void shadeRunAvx2(
    const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    constexpr bool device = target != Target::Memory;
    // What every pixel is lit with first, looked up or computed: the divisions and square roots
    // of computed ones then overlap instead of waiting behind the table reads.
    const Lit* where[kShadeRunMax];
    // Groups run four pixels at a time. The run's inputs must be readable up to run.n rounded up
    // to a multiple of four, and that count must fit in kShadeRunMax.
    Lit computed[kShadeRunMax];
    const __m128i reach = _mm_set1_epi32(LitTable::kReach);
    const __m256d scale = _mm256_set1_pd(k.k);
    for (int i = 0; i < run.n; i += 4) {
        __m256d a, b;
        if (run.gx) {
            const __m128i gx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.gx + i));
            const __m128i gy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.gy + i));
            const __m128i outside = _mm_or_si128(
                _mm_cmpgt_epi32(_mm_abs_epi32(gx), reach), _mm_cmpgt_epi32(_mm_abs_epi32(gy), reach));
            // A group uses the grid only when all four pixels are in reach. Otherwise all four are
            // computed, including those inside the grid.
            if (k.table && _mm_testz_si128(outside, outside)) {
                // The same row-major index as tableLit: (gy + kReach) * kSide + gx + kReach.
                const __m128i index = _mm_add_epi32(
                    _mm_mullo_epi32(_mm_add_epi32(gy, reach), _mm_set1_epi32(LitTable::kSide)),
                    _mm_add_epi32(gx, reach));
                alignas(16) int32_t indices[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(indices), index);
                for (int j = 0; j < 4; ++j)
                    where[i + j] = &k.table->lit[indices[j]];
                continue;
            }
            a = _mm256_mul_pd(scale, _mm256_cvtepi32_pd(gx));
            b = _mm256_mul_pd(scale, _mm256_cvtepi32_pd(gy));
        } else {
            a = _mm256_loadu_pd(run.A + i);
            b = _mm256_loadu_pd(run.B + i);
        }
        lightPixels4(k, a, b, computed + i);
        for (int j = 0; j < 4; ++j)
            where[i + j] = &computed[i + j];
    }

    const __m256d c127 = _mm256_set1_pd(127.0), c255 = _mm256_set1_pd(255.0),
                  inv255 = _mm256_set1_pd(kInv255);
    const __m256d zero = _mm256_setzero_pd();
    // Blue, green, red and an unused lane of pixel x as ints.
    const auto colourOf = [&](int x) __attribute__((target("avx2")))
    {
        int32_t pixel;
        // Four bytes are read per pixel, so a fourth byte must exist after the three channels. The
        // fourth lane is computed but later masked, overwritten or shuffled away.
        std::memcpy(&pixel, run.colour + x * run.colourStep, 4);
        const __m256d c = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(pixel)));
        const Lit& lit = *where[x];
        __m256d v = _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c, _mm256_load_pd(lit.diffuse)),
                                                    _mm256_load_pd(lit.highlight)),
                                      c127),
            inv255);
        if constexpr (device) {
            const int alpha = run.alpha[x * run.alphaStep];
            // The integer product is formed before conversion, exactly as in the scalar kernel.
            const double under = double((255 - alpha) * checkerGrey(checkerX + x, checkerY));
            v = _mm256_mul_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(double(alpha)), v), _mm256_set1_pd(under)),
                inv255);
        }
        // After clamping, every lane lies in 0..255, so the unsigned packs below change no value.
        return _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(v, c255), zero));
    };
    const auto alphaOf = [&](int x) { return int32_t(run.alpha[x * run.alphaStep]); };

    // Four pixels at a time: their channels packed to bytes together, opacity in the fourth.
    const __m128i colourBytes = _mm_set1_epi32(0x00ffffff);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xff000000u));
    // Keeps the three channel bytes of each pixel, and the -1 entries zero the last four bytes.
    const __m128i threeOfFour = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= run.n; x += 4) {
        const __m128i q01 = _mm_packus_epi32(colourOf(x), colourOf(x + 1));
        const __m128i q23 = _mm_packus_epi32(colourOf(x + 2), colourOf(x + 3));
        const __m128i bytes = _mm_packus_epi16(q01, q23);
        if constexpr (target == Target::Device32) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_or_si128(bytes, opaque));
        } else if constexpr (device) {
            const __m128i packed = _mm_shuffle_epi8(bytes, threeOfFour);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x), packed);
            // Dword 2 holds bytes 8 to 11, so the 8-byte and 4-byte stores cover exactly the
            // twelve bytes of four 24-bit pixels.
            const int32_t last = _mm_extract_epi32(packed, 2);
            std::memcpy(out + 3 * x + 8, &last, 4);
        } else {
            const __m128i alpha = _mm_slli_epi32(
                _mm_setr_epi32(alphaOf(x), alphaOf(x + 1), alphaOf(x + 2), alphaOf(x + 3)), 24);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                _mm_or_si128(_mm_and_si128(bytes, colourBytes), alpha));
        }
    }
    for (; x < run.n; ++x) {
        // Packing the pixel with itself leaves its four channel bytes in the low dword.
        const __m128i bytes
            = _mm_packus_epi16(_mm_packus_epi32(colourOf(x), colourOf(x)), _mm_setzero_si128());
        uint32_t word = uint32_t(_mm_cvtsi128_si32(bytes));
        if constexpr (target == Target::Device32) {
            word |= 0xff000000u;
            std::memcpy(out + 4 * x, &word, 4);
        } else if constexpr (device) {
            std::memcpy(out + 3 * x, &word, 3);
        } else {
            // On little-endian x86-64 the top byte of the word is the fourth byte in memory, which
            // is where opacity goes.
            word = (word & 0x00ffffffu) | uint32_t(alphaOf(x)) << 24;
            std::memcpy(out + 4 * x, &word, 4);
        }
    }
}

__attribute__((target("avx2"))) void avx2ToMemory(const ShadeConstants& k, const ShadeRun& run, uint8_t* out)
{
    shadeRunAvx2<Target::Memory>(k, run, 0, 0, out);
}

__attribute__((target("avx2"))) void avx2ToDevice(
    const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    shadeRunAvx2<Target::Device>(k, run, checkerX, checkerY, out);
}

__attribute__((target("avx2"))) void avx2ToDevice32(
    const ShadeConstants& k, const ShadeRun& run, int checkerX, int checkerY, uint8_t* out)
{
    shadeRunAvx2<Target::Device32>(k, run, checkerX, checkerY, out);
}

#endif

} // namespace

void buildShadeEntries(const ShadeTable& diffuse, const ShadeTable& highlight, ShadeEntries& out)
{
    auto build = [](const ShadeTable& table, ShadeEntry* entries) {
        for (int i = 0; i < kShadeTableSize; ++i)
            for (int c = 0; c < 4; ++c) {
                entries[i].value[c] = table[size_t(i)][size_t(c)];
                // The slope is the step to the next entry. The last entry has slope 0 because
                // interpolate reaches it only with fraction 0, and positions past it are capped at
                // 1023 first.
                entries[i].slope[c] = i + 1 < kShadeTableSize
                    ? table[size_t(i) + 1][size_t(c)] - table[size_t(i)][size_t(c)]
                    : 0.0;
            }
    };
    build(diffuse, out.diffuse);
    build(highlight, out.highlight);
}

void buildLitTable(const ShadeKernels& kernels, const ShadeConstants& constants, LitTable& out)
{
    const double k = constants.k;
    // Rounds kSide up to a multiple of four so the AVX2 lighting kernel handles whole groups. For
    // example, a side of 9 would pad to 12.
    constexpr int kPadded = (LitTable::kSide + 3) & ~3;
    // A's padding is zeroed and B is filled to kPadded, so the extra lanes are computed from
    // defined inputs and then discarded by the copy.
    double A[kPadded] = {}, B[kPadded];
    Lit row[kPadded];
    for (int gx = -LitTable::kReach; gx <= LitTable::kReach; ++gx)
        A[gx + LitTable::kReach] = k * double(gx);
    for (int gy = -LitTable::kReach; gy <= LitTable::kReach; ++gy) {
        std::fill(B, B + kPadded, k * double(gy));
        // Uses the same k * gx and k * gy as the shading kernels' fallback, so a grid hit equals a
        // computed result. constants.entries must already be built.
        kernels.lighting(constants, A, B, kPadded, row);
        std::copy(row, row + LitTable::kSide, &out.lit[(gy + LitTable::kReach) * LitTable::kSide]);
    }
}

const ShadeKernels& plainShadeKernels()
{
    static const ShadeKernels plain { plainToMemory, plainToDevice, plainToDevice32, plainLighting };
    return plain;
}

const ShadeKernels& fastestShadeKernels()
{
#if defined(__x86_64__)
    static const ShadeKernels avx2 { avx2ToMemory, avx2ToDevice, avx2ToDevice32, avx2Lighting };
    // The CPU is queried once, on the first call, and the answer is cached for the life of the
    // process.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        return avx2;
#endif
    return plainShadeKernels();
}

} // namespace pnix
