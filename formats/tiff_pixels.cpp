#include "formats/tiff_pixels.h"

#include <cstring>

namespace pnix {
namespace {

typedef uint8_t Lanes16 __attribute__((vector_size(16)));

// The scalar exchange, the reference for the vector loops below and their tail.
template <int N> void exchangeScalar(const uint8_t* src, uint8_t* dst, int64_t count)
{
    for (int64_t x = 0; x < count; ++x, src += N, dst += N)
        for (int i = 0; i < N; ++i)
            dst[i] = src[fileOrderSource(i, N)];
}

// Each step loads and stores 16 bytes and moves on by whole pixels (15 or 16 bytes); a step that
// would read or write past the last pixel is left to the scalar tail.
__attribute__((target_clones("avx2", "ssse3", "default"))) void exchange3(
    const uint8_t* src, uint8_t* dst, int64_t count)
{
    int64_t x = 0;
    for (; x + 6 <= count; x += 5, src += 15, dst += 15) {
        Lanes16 v;
        std::memcpy(&v, src, 16);
        v = __builtin_shufflevector(v, v, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
        std::memcpy(dst, &v, 16);
    }
    exchangeScalar<3>(src, dst, count - x);
}

__attribute__((target_clones("avx2", "ssse3", "default"))) void exchange4(
    const uint8_t* src, uint8_t* dst, int64_t count)
{
    int64_t x = 0;
    for (; x + 4 <= count; x += 4, src += 16, dst += 16) {
        Lanes16 v;
        std::memcpy(&v, src, 16);
        v = __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        std::memcpy(dst, &v, 16);
    }
    exchangeScalar<4>(src, dst, count - x);
}

__attribute__((target_clones("avx2", "ssse3", "default"))) void exchange5(
    const uint8_t* src, uint8_t* dst, int64_t count)
{
    int64_t x = 0;
    for (; x + 4 <= count; x += 3, src += 15, dst += 15) {
        Lanes16 v;
        std::memcpy(&v, src, 16);
        v = __builtin_shufflevector(v, v, 2, 1, 0, 4, 3, 7, 6, 5, 9, 8, 12, 11, 10, 14, 13, 15);
        std::memcpy(dst, &v, 16);
    }
    exchangeScalar<5>(src, dst, count - x);
}

// Widening: N source bytes (blue, green, red, then height or opacity) into red, green, blue,
// opacity, height. Fourth is the channel of the source's fourth byte: 0 none, 8 height, 16 opacity.
template <int N, int Fourth> void widenScalar(const uint8_t* src, uint8_t* dst, int64_t count)
{
    for (int64_t x = 0; x < count; ++x, src += N, dst += 5) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = Fourth == 16 ? src[3] : 255;
        dst[4] = Fourth == 8 ? src[3] : 0;
    }
}

// Four pixels a step: one 16-byte load, a shuffle, then the first 16 of the 20 bytes in one store
// and the last 4 apart. Lanes marked 16 take the constant `fill`.
template <int N, int Fourth>
__attribute__((always_inline)) inline void widen(const uint8_t* src, uint8_t* dst, int64_t count)
{
    constexpr uint8_t a = Fourth == 16 ? 3 : 16, h = Fourth == 8 ? 3 : 16;
    constexpr uint8_t opacity = Fourth == 16 ? 0 : 255;
    const Lanes16 fill = { 0, 0, 0, opacity, 0, 0, 0, 0, opacity, 0, 0, 0, 0, opacity, 0, 0 };
    // Lanes that keep the shuffled byte: colour and the source's fourth byte.
    const Lanes16 keep = { 255, 255, 255, a == 3 ? 255 : 0, h == 3 ? 255 : 0, 255, 255, 255, a == 3 ? 255 : 0,
        h == 3 ? 255 : 0, 255, 255, 255, a == 3 ? 255 : 0, h == 3 ? 255 : 0, 255 };
    int64_t x = 0;
    // A 16-byte load reads 16 / N pixels; three-byte pixels need two more after the four used.
    for (; x + 16 / N + (N == 3 ? 1 : 0) <= count; x += 4, src += 4 * N, dst += 20) {
        Lanes16 v;
        std::memcpy(&v, src, 16);
        Lanes16 w = __builtin_shufflevector(v, v, 2, 1, 0, 3, 3, N + 2, N + 1, N, N + 3, N + 3, 2 * N + 2,
            2 * N + 1, 2 * N, 2 * N + 3, 2 * N + 3, 3 * N + 2);
        w = (w & keep) | fill;
        std::memcpy(dst, &w, 16);
        dst[16] = src[3 * N + 1];
        dst[17] = src[3 * N];
        dst[18] = a == 3 ? src[3 * N + 3] : 255;
        dst[19] = h == 3 ? src[3 * N + 3] : 0;
    }
    widenScalar<N, Fourth>(src, dst, count - x);
}

// One instance of each for every instruction set (multiversioning takes no templates).
__attribute__((target_clones("avx2", "ssse3", "default"))) void widenColour(
    const uint8_t* src, uint8_t* dst, int64_t count)
{
    widen<3, 0>(src, dst, count);
}

__attribute__((target_clones("avx2", "ssse3", "default"))) void widenColourHeight(
    const uint8_t* src, uint8_t* dst, int64_t count)
{
    widen<4, 8>(src, dst, count);
}

__attribute__((target_clones("avx2", "ssse3", "default"))) void widenColourOpacity(
    const uint8_t* src, uint8_t* dst, int64_t count)
{
    widen<4, 16>(src, dst, count);
}

} // namespace

bool widenToFileOrder(const uint8_t* src, uint8_t* dst, int64_t count, int sourceMask)
{
    switch (sourceMask) {
    case 7:
        widenColour(src, dst, count);
        return true;
    case 15:
        widenColourHeight(src, dst, count);
        return true;
    case 23:
        widenColourOpacity(src, dst, count);
        return true;
    default:
        return false;
    }
}

void exchangeFileOrder(const uint8_t* src, uint8_t* dst, int64_t count, int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 3:
        exchange3(src, dst, count);
        break;
    case 4:
        exchange4(src, dst, count);
        break;
    case 5:
        exchange5(src, dst, count);
        break;
    }
}

} // namespace pnix
