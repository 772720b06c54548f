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

} // namespace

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
