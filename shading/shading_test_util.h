#pragma once
// Small fixtures shared by the shading tests.
#include <random>

#include "core/channel_image.h"
#include "shading/light_settings.h"

namespace pnix::test {

inline LightSettings defaultLight()
{
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    return light;
}

// A w x h image of the mask with seeded random bytes.
inline ChannelImage randomImage(int w, int h, int mask, uint32_t seed)
{
    ChannelImage image;
    image.allocate(w, h, mask);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * image.bytesPerPixel(); ++i)
            image.mutableBits()[int64_t(y) * image.stride() + i] = uint8_t(random());
    return image;
}

}  // namespace pnix::test
