// libFuzzer target: the TIFF reader, then the writer over what it read and a second read, which
// must give the same pixels; and the streamed reading, which must give the reader's picture
// whenever it reads the file to its end.
#include "formats/tiff_reader.h"
#include "formats/tiff_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace pnix;

namespace {

// The streamed rows, unpadded.
class Collected final : public RowBandSink {
public:
    bool begin(int w, int, int m) override
    {
        rowBytes = int64_t(w) * ChannelLayout::compute(1, 1, m).channelCount;
        mask = m;
        return true;
    }
    bool takeBand(const uint8_t* rows, int64_t stride, int count) override
    {
        for (int y = 0; y < count; ++y)
            pixels.insert(pixels.end(), rows + y * stride, rows + y * stride + rowBytes);
        return true;
    }
    int64_t rowBytes = 0;
    int mask = 0;
    std::vector<uint8_t> pixels;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> file(data, size);
    // Huge pictures are legal (up to 2 GB) but would only make the run slow: at most 1 M pixels.
    int64_t width = 0, height = 0;
    if (readTiffSize(file, width, height) && width > 0 && height > 0 && width > (int64_t(1) << 20) / height)
        return 0;

    ChannelImage image;
    Collected streamed;
    const bool whole = streamTiff(file, streamed) == StreamResult::Done;
    if (!decodeTiff(file, image)) {
        if (whole)
            std::abort();
        return 0;
    }
    if (whole) {
        if (streamed.mask != image.mask()
            || int64_t(streamed.pixels.size()) != streamed.rowBytes * image.height())
            std::abort();
        for (int y = 0; y < image.height(); ++y)
            if (std::memcmp(streamed.pixels.data() + y * streamed.rowBytes, image.pixel(0, y),
                    size_t(streamed.rowBytes)))
                std::abort();
    }
    if (image.width() != width || image.height() != height)
        std::abort();
    const int mask = image.mask();
    if (mask != MASK_BGR && mask != MASK_BGRH && mask != MASK_BGRA && mask != MASK_FULL)
        std::abort();

    MemoryBlock written;
    if (!encodeTiff(image, written))
        std::abort();
    ChannelImage again;
    if (!decodeTiff({ written.bits(), written.size() }, again) || again.mask() != mask
        || again.byteCount() != image.byteCount()
        || std::memcmp(again.bits(), image.bits(), size_t(image.byteCount())) != 0)
        std::abort();
    return 0;
}
