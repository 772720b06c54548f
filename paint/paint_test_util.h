#pragma once
// Small fixtures shared by the painting engine's tests: planes written out as byte lists.
#include "core/channel_image.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <new>
#include <random>
#include <vector>

namespace pnix::test {

// A w x h image of `mask` whose pixel bytes, row after row, are `bytes` (any padding 0).
inline ChannelImage image(int w, int h, int mask, std::initializer_list<int> bytes)
{
    ChannelImage out;
    EXPECT_TRUE(out.allocate(w, h, mask));
    std::memset(out.mutableBits(), 0, size_t(out.byteCount()));
    const int rowBytes = w * out.bytesPerPixel();
    EXPECT_EQ(int(bytes.size()), rowBytes * h);
    auto it = bytes.begin();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes && it != bytes.end(); ++i)
            out.mutableBits()[y * out.stride() + i] = uint8_t(*it++);
    return out;
}

// Every pixel of a new w x h image of `mask` is `pixel`.
inline ChannelImage filled(int w, int h, int mask, std::vector<int> pixel)
{
    ChannelImage out;
    EXPECT_TRUE(out.allocate(w, h, mask));
    std::memset(out.mutableBits(), 0, size_t(out.byteCount()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < out.bytesPerPixel(); ++i)
                out.mutableBits()[y * out.stride() + x * out.bytesPerPixel() + i] = uint8_t(pixel[size_t(i)]);
    return out;
}

inline ChannelImage randomImage(int w, int h, int mask, uint32_t seed)
{
    ChannelImage out;
    EXPECT_TRUE(out.allocate(w, h, mask));
    std::mt19937 random(seed);
    for (int i = 0; i < out.byteCount(); ++i)
        out.mutableBits()[i] = uint8_t(random());
    return out;
}

// Pixel bytes row after row without padding.
inline std::vector<int> bytesOf(const ChannelImage& image)
{
    std::vector<int> out;
    const int rowBytes = image.width() * image.bytesPerPixel();
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < rowBytes; ++i)
            out.push_back(image.bits()[y * image.stride() + i]);
    return out;
}

inline std::vector<int> pixelOf(const ChannelImage& image, int x, int y)
{
    const uint8_t* p = image.pixel(x, y);
    return std::vector<int>(p, p + image.bytesPerPixel());
}

inline PlaneView viewOf(ChannelImage& image)
{
    PlaneView v;
    EXPECT_TRUE(image.describeMutable(v));
    return v;
}

inline ConstPlaneView constViewOf(const ChannelImage& image)
{
    ConstPlaneView v;
    EXPECT_TRUE(image.describe(v));
    return v;
}

// Counts operator new calls in this test binary while a scope is open (no kernel may allocate).
// AddressSanitizer keeps its own operator new, so under it nothing is counted.
#if defined(__SANITIZE_ADDRESS__)
#define PNIX_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PNIX_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef PNIX_COUNTS_ALLOCATIONS
#define PNIX_COUNTS_ALLOCATIONS 1
#endif

struct AllocationCount {
    static constexpr bool supported = PNIX_COUNTS_ALLOCATIONS;
    static inline thread_local int count = 0;
    static inline thread_local bool active = false;
    AllocationCount() { count = 0, active = true; }
    ~AllocationCount() { active = false; }
    int allocations() const { return count; }
};

} // namespace pnix::test
