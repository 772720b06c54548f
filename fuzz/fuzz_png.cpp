// libFuzzer target: the PNG reader (libpng behind our limits), then the writer over what it read
// and a second read, which must give the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/allocator.h"
#include "formats/png.h"

using namespace pnix;

namespace {

// The reader refuses image data that the file cannot inflate to; the heap limit keeps what is
// left (up to 1032 times the input) to the size of a fast run.
const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(64) << 20); });
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ChannelImage image;
    if (!readPng(std::span(data, size), image, "fuzz.png"))
        return 0;
    const int mask = image.mask();
    if (mask != MASK_GREY && mask != MASK_GREYA && mask != MASK_BGR && mask != MASK_BGRA)
        std::abort();
    MemoryBlock written;
    if (!writePng(image, written))
        return 0;  // only when the heap limit refuses the output buffer
    ChannelImage again;
    if (!readPng({written.bits(), written.size()}, again, "again") || again.mask() != mask ||
        again.width() != image.width() || again.height() != image.height() ||
        std::memcmp(again.bits(), image.bits(), size_t(image.byteCount())) != 0)
        std::abort();
    return 0;
}
