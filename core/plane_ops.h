#pragma once
// Colour helpers of the plane operations (plane_ops.cpp) that the paint kernels share.
#include <cstdint>

namespace pnix {

// The blue, green and red bytes of a colour value 0x00BBGGRR.
struct Bgr {
    uint8_t b, g, r;
};

inline Bgr splitColour(uint32_t colour)
{
    return { uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour) };
}

} // namespace pnix
