#pragma once
// Small fixtures shared by the shading tests.
#include "core/channel_image.h"
#include "core/channel_image_test_util.h"
#include "shading/light_settings.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace pnix::test {

inline LightSettings defaultLight()
{
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    return light;
}

// Like randomImage, but heights are rolling hills with a little noise, so that most gradients
// are small (as on painted surfaces) and some are not.
inline ChannelImage hillyImage(int w, int h, int mask, uint32_t seed)
{
    ChannelImage image = randomImage(w, h, mask, seed);
    const int height = mask == MASK_GREY ? 0 : 3;
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double hill = 127.5 + 120 * std::sin(x * 0.05) * std::cos(y * 0.07);
            image.mutableBits()[int64_t(y) * image.stride() + int64_t(x) * image.bytesPerPixel() + height]
                = uint8_t(std::clamp(int(hill) + int(random() % 7) - 3, 0, 255));
        }
    return image;
}

} // namespace pnix::test
