// libFuzzer target: the TIFF reader, then the writer over what it read and a second read, which
// must give the same pixels; and the streamed reading, which must give the reader's picture
// whenever it reads the file to its end.
#include "formats/row_band_test_util.h"
#include "formats/tiff_reader.h"
#include "formats/tiff_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace pnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> file(data, size);
    // Huge pictures are legal (up to 2 GB) but would only make the run slow: at most 1 M pixels.
    int64_t width = 0, height = 0;
    if (readTiffSize(file, width, height) && width > 0 && height > 0 && width > (int64_t(1) << 20) / height)
        return 0;

    ChannelImage image;
    test::CollectedRows streamed;
    const bool whole = streamTiff(file, streamed) == StreamResult::Done;
    if (!decodeTiff(file, image)) {
        if (whole)
            std::abort();
        return 0;
    }
    if (whole && !streamed.samePicture(image))
        std::abort();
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
