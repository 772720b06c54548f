// libFuzzer target: the "PNix Image" clipboard stream. What the reader accepts is written again,
// which must give the bytes it was read from (trailing bytes aside); what it refuses leaves the
// output untouched.
#include "canvas/pnix_image_stream.h"
#include "core/allocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace pnix;

namespace {

// A stream's sizes are checked against its bytes, so only inputs of that size allocate; the cap
// keeps a run's memory small all the same.
const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(16) << 20); });
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    PnixImageData read;
    read.x = 17;
    if (!readPnixImage(bytes, read)) {
        if (!read.picture.isEmpty() || !read.mask.isEmpty() || read.x != 17)
            std::abort();
        return 0;
    }
    if (!pnixImageMaskAccepted(read.picture.mask()) || !read.mask.maskIs(MASK_GREY)
        || read.mask.width() != read.picture.width() || read.mask.height() != read.picture.height())
        std::abort();
    std::vector<uint8_t> written;
    if (!writePnixImage(read.picture, read.mask, read.x, read.y, written) || written.size() > size
        || std::memcmp(written.data(), data, written.size()) != 0)
        std::abort();
    (void)fitPastePosition(read.x, read.picture.width(), 4096);
    return 0;
}
