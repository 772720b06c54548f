#pragma once
// Small helpers shared by the kernels (internal to paint/).
#include "core/channel_image.h"
#include "core/plane_view.h"
#include "core/rect.h"

#include <array>
#include <cstdint>

namespace pnix {

// X(v) = 16 - (65536 - g^2)^(1/4) with g = 256 v / 255 in double precision, for v = 0..255: the
// curve of the smooth overlap and the smooth height modes (stamp.cpp).
const std::array<double, 256>& smoothTable();

// A PlaneView converts to ConstPlaneView, so these take both.
inline Rect boundsOf(const ConstPlaneView& v)
{
    return { 0, 0, v.width, v.height };
}

// A plane of full pixels (B, G, R, height, alpha), as the colour kernels read and write them.
inline bool isFullImage(const ConstPlaneView& v)
{
    return v.data && v.bytesPerPixel >= 5;
}

inline bool isTexture(const ConstPlaneView& v)
{
    return v.data && v.width > 0 && v.height > 0 && v.bytesPerPixel > 0;
}

// v mod n taken non-negative (n > 0), in 64 bits so that far origins cannot overflow.
inline int wrapIndex(int64_t v, int n)
{
    const int64_t r = v % n;
    return int(r < 0 ? r + n : r);
}

// A texture tiled over the image plane: texture pixel (0, 0) lies at image position `origin`.
struct Texture {
    ConstPlaneView view;
    Point origin;
    const uint8_t* data = nullptr;

    Texture() = default;
    Texture(ConstPlaneView v, Point o)
        : view(v)
        , origin(o)
        , data(v.data)
    {
    }
    const uint8_t* at(int x, int y) const
    {
        return view.pixel(
            wrapIndex(int64_t(x) - origin.x, view.width), wrapIndex(int64_t(y) - origin.y, view.height));
    }
};

// Walks one image row over a tiled texture: one division at the row start, then a wrap test per
// pixel.
struct TextureWalker {
    const uint8_t* row = nullptr;
    const uint8_t* pixel = nullptr;
    int bpp = 0;
    int width = 0;
    int x = 0;

    void start(const Texture& t, int imageX, int imageY)
    {
        bpp = t.view.bytesPerPixel;
        width = t.view.width;
        x = wrapIndex(int64_t(imageX) - t.origin.x, width);
        row = t.view.row(wrapIndex(int64_t(imageY) - t.origin.y, t.view.height));
        pixel = row + int64_t(x) * bpp;
    }
    void next()
    {
        if (++x == width) {
            x = 0;
            pixel = row;
        } else {
            pixel += bpp;
        }
    }
};

} // namespace pnix
