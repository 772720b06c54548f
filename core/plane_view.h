#pragma once
// A plain view of a ChannelImage's pixels for kernels: no ownership, passed by value.
#include <cstdint>
#include <type_traits>

namespace pnix {

template <class Byte> struct BasicPlaneView {
    int32_t width = 0;
    int32_t height = 0;
    Byte* data = nullptr;
    int32_t stride = 0;
    int32_t bytesPerPixel = 0;
    int32_t mask = 0;

    Byte* pixel(int x, int y) const { return data + int64_t(y) * stride + int64_t(x) * bytesPerPixel; }
    Byte* row(int y) const { return data + int64_t(y) * stride; }
    operator BasicPlaneView<const uint8_t>() const requires(!std::is_const_v<Byte>)
    {
        return { width, height, data, stride, bytesPerPixel, mask };
    }
};

using PlaneView = BasicPlaneView<uint8_t>;
using ConstPlaneView = BasicPlaneView<const uint8_t>;

} // namespace pnix
