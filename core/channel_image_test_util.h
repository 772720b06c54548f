#pragma once
// Images for tests of the code above the core.
#include "core/channel_image.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace pnix::test {

// A w x h image of the mask with seeded random bytes (padding stays 0).
inline ChannelImage randomImage(int w, int h, int mask, uint32_t seed)
{
    ChannelImage image;
    EXPECT_TRUE(image.allocate(w, h, mask));
    std::mt19937 random(seed);
    uint8_t* bits = image.mutableBits();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * image.bytesPerPixel(); ++i)
            bits[int64_t(y) * image.stride() + i] = uint8_t(random());
    return image;
}

// The pixel bytes of every row, without the row padding.
inline std::vector<uint8_t> bytesOf(const ChannelImage& image)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y)
        out.insert(out.end(), image.pixel(0, y), image.pixel(0, y) + image.width() * image.bytesPerPixel());
    return out;
}

} // namespace pnix::test
