#pragma once
// A plain view of a ChannelImage's pixels for kernels: no ownership, passed by value. A default
// view (no data) stands for an empty image; kernels given one fail.
#include "core/rect.h"

#include <bit>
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
    bool isEmpty() const { return data == nullptr; }
    Rect bounds() const { return { 0, 0, width, height }; }
    // Bytes after the pixels of each row.
    int64_t padding() const { return int64_t(stride) - int64_t(width) * bytesPerPixel; }
    bool hasChannels(int m) const { return !isEmpty() && (mask & m) == m; }
    bool maskIs(int m) const { return !isEmpty() && mask == m; }
    // The byte position of channel 1 << bitNumber (channels are stored in bit order), or -1.
    int channelIndex(int bitNumber) const
    {
        if (isEmpty() || bitNumber < 0 || bitNumber >= 5 || !(mask & (1 << bitNumber)))
            return -1;
        return std::popcount(unsigned(mask) & ((1u << bitNumber) - 1));
    }
    operator BasicPlaneView<const uint8_t>() const requires(!std::is_const_v<Byte>)
    {
        return { width, height, data, stride, bytesPerPixel, mask };
    }
};

using PlaneView = BasicPlaneView<uint8_t>;
using ConstPlaneView = BasicPlaneView<const uint8_t>;

} // namespace pnix
