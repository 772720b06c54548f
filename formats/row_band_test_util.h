#pragma once
// Shared by the format tests and fuzz targets: a band sink that gathers streamed rows unpadded,
// to hold against the picture the whole-file reader makes.
#include "core/channel_image.h"
#include "formats/row_bands.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace pnix::test {

// The sink refuses the band after `stopAfter` bands.
class CollectedRows final : public RowBandSink {
public:
    bool begin(int w, int h, int m) override
    {
        width = w;
        height = h;
        mask = m;
        return true;
    }
    bool takeBand(const uint8_t* rows, int64_t stride, int count) override
    {
        const int64_t bytes = rowBytes();
        for (int y = 0; y < count; ++y)
            pixels.insert(pixels.end(), rows + y * stride, rows + y * stride + bytes);
        return ++bands < stopAfter;
    }
    int64_t rowBytes() const { return int64_t(width) * ChannelLayout::compute(1, 1, mask).channelCount; }
    // The same layout and, row by row, the same bytes as the image.
    bool samePicture(const ChannelImage& image) const
    {
        const int64_t bytes = rowBytes();
        if (mask != image.mask() || width != image.width() || height != image.height()
            || int64_t(pixels.size()) != bytes * image.height())
            return false;
        for (int y = 0; y < image.height(); ++y)
            if (std::memcmp(pixels.data() + y * bytes, image.pixel(0, y), size_t(bytes)) != 0)
                return false;
        return true;
    }

    int width = 0, height = 0, mask = 0, bands = 0, stopAfter = 1 << 30;
    std::vector<uint8_t> pixels;
};

} // namespace pnix::test
