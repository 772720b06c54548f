// libFuzzer target: the BMP reader in both forms (file and clipboard), then the writer over what
// it read and a second read, which must give the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/allocator.h"
#include "formats/bmp.h"

using namespace pnix;

namespace {

// Pictures up to 2 GB are legal, but a few bytes of run-length data may declare one: the heap
// refuses more than 64 MB, so such inputs take the out-of-memory path instead of the time.
const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(64) << 20); });
    return true;
}();

void checkRoundTrip(const ChannelImage& image)
{
    if (!image.maskIs(MASK_BGR))
        std::abort();
    MemoryBlock written;
    if (!writeBitmapFile(image, written)) {
        if (written.isEmpty() && image.byteCount() > (32 << 20))
            return;  // the file would not fit under the heap limit above
        std::abort();
    }
    ChannelImage again;
    if (!readBitmapFile({written.bits(), written.size()}, again, "again") || !again.maskIs(MASK_BGR) ||
        again.width() != image.width() || again.height() != image.height() ||
        std::memcmp(again.bits(), image.bits(), size_t(image.byteCount())) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    ChannelImage image;
    if (readBitmapFile(bytes, image, "fuzz.bmp"))
        checkRoundTrip(image);
    if (readBitmap(bytes, image, "clipboard"))
        checkRoundTrip(image);
    return 0;
}
