// libFuzzer target: the BMP reader in both forms (file and clipboard), then the writer over what
// it read and a second read, which must give the same pixels.
#include "core/allocator.h"
#include "core/byte_io.h"
#include "formats/bmp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

using namespace pnix;

namespace {

// Pictures up to 2 GB are legal, but a few bytes of run-length data may declare one: the heap
// refuses more than 16 MB, so such inputs take the out-of-memory path instead of the time.
const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(16) << 20); });
    return true;
}();

void checkRoundTrip(const ChannelImage& image)
{
    if (!image.maskIs(MASK_BGR))
        std::abort();
    MemoryBlock written;
    if (!writeBitmapFile(image, written)) {
        if (image.byteCount() > (8 << 20))
            return; // the file would not fit under the heap limit above
        std::abort();
    }
    ChannelImage again;
    if (!readBitmapFile({ written.bits(), written.size() }, again, "again") || !again.maskIs(MASK_BGR)
        || again.width() != image.width() || again.height() != image.height()
        || std::memcmp(again.bits(), image.bits(), size_t(image.byteCount())) != 0)
        std::abort();
}

// Legal pictures of more than 1 M pixels only make the run slow (run-length data of a few bytes
// may declare them); pictures too large for one block stay in, their refusal costs nothing.
bool slowSize(std::span<const uint8_t> dib)
{
    if (dib.size() < 12)
        return false;
    const uint8_t* p = dib.data();
    const bool core = loadLE32(p) == 12;
    if (!core && dib.size() < 12 + 4)
        return false;
    int64_t w = core ? int64_t(loadLE16(p + 4)) : int64_t(int32_t(loadLE32(p + 4)));
    int64_t h = core ? int64_t(loadLE16(p + 6)) : int64_t(int32_t(loadLE32(p + 8)));
    h = h < 0 ? -h : h;
    return w > 0 && h > 0 && w > (int64_t(1) << 20) / h && ChannelLayout::compute(w, h, MASK_BGR).fits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    ChannelImage image;
    if (!slowSize(bytes.subspan(std::min<size_t>(size, 14))) && readBitmapFile(bytes, image, "fuzz.bmp"))
        checkRoundTrip(image);
    if (!slowSize(bytes) && readBitmap(bytes, image, "clipboard"))
        checkRoundTrip(image);
    return 0;
}
