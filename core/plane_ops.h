#pragma once
// Conventions and small helpers shared by the plane operations (plane_fill.h, plane_geometry.h,
// channel_convert.h, plane_difference.h, texture_prep.h) and the paint kernels.
//
// Byte arithmetic is on unsigned 8-bit values with truncating integer division; "over white" is
// (A * (c - 255) + 65025) / 255 and "over black" is c * A / 255. Colours given as one integer are
// 0x00BBGGRR. Rows are walked with pointers; offsets are 64-bit. An absent rectangle means the
// whole plane; a given one is clipped to it. No operation shows a busy text: callers that run a
// long one on the document do.
#include "core/rect.h"

#include <cstdint>
#include <optional>

namespace pnix {

// The blue, green and red bytes of a colour value 0x00BBGGRR.
struct Bgr {
    uint8_t b, g, r;
};

inline Bgr splitColour(uint32_t colour)
{
    return { uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour) };
}

inline uint8_t overWhite(int c, int alpha)
{
    return static_cast<uint8_t>((alpha * (c - 255) + 65025) / 255);
}

inline uint8_t overBlack(int c, int alpha)
{
    return static_cast<uint8_t>(c * alpha / 255);
}

// The optional rectangle clipped to bounds; the bounds when absent.
inline Rect clippedTo(const Rect& bounds, const std::optional<Rect>& rect)
{
    return rect ? bounds.intersected(*rect) : bounds;
}

} // namespace pnix
