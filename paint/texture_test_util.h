#pragma once
// A plain image format for the texture tests and benches, which need pictures on disk of any
// mask: no Qt, no gtest.
#include "core/image_files.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pnix::test {

// Width, height (16 bits each), mask, then packed pixels, under the names in `extensions`.
inline ImageCodec rawCodec(std::vector<std::string> extensions)
{
    ImageCodec codec;
    codec.extensions = std::move(extensions);
    codec.decode = [](std::span<const uint8_t> file, ChannelImage& out, const std::string&) {
        if (file.size() < 5)
            return false;
        const int w = file[0] | file[1] << 8, h = file[2] | file[3] << 8, mask = file[4];
        if (!out.allocate(w, h, mask))
            return false;
        const size_t row = size_t(w) * out.bytesPerPixel();
        if (file.size() != 5 + row * h)
            return false;
        for (int y = 0; y < h; ++y)
            std::copy_n(file.data() + 5 + y * row, row, out.mutableBits() + int64_t(y) * out.stride());
        return true;
    };
    codec.encode = [](const ChannelImage& image, MemoryBlock& out) {
        const size_t row = size_t(image.width()) * image.bytesPerPixel();
        if (!out.allocate(int64_t(5 + row * image.height())))
            return false;
        uint8_t* d = out.mutableBits();
        d[0] = uint8_t(image.width());
        d[1] = uint8_t(image.width() >> 8);
        d[2] = uint8_t(image.height());
        d[3] = uint8_t(image.height() >> 8);
        d[4] = uint8_t(image.mask());
        for (int y = 0; y < image.height(); ++y)
            std::copy_n(image.bits() + int64_t(y) * image.stride(), row, d + 5 + y * row);
        return true;
    };
    return codec;
}

} // namespace pnix::test
