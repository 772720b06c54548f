// libFuzzer target: the PNG reader (libpng behind our limits), then the writer over what it read
// and a second read, which must give the same pixels; and the streamed reading, which must give
// the reader's picture whenever both read the file.
#include "core/allocator.h"
#include "formats/png.h"
#include "formats/row_band_test_util.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>
#include <zlib.h>

using namespace pnix;

namespace {

// The reader refuses image data that the file cannot inflate to; the heap limit keeps what is
// left (up to 1032 times the input) to the size of a fast run.
const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(16) << 20); });
    return true;
}();

// Mutations almost never keep a chunk's CRC right, and libpng stops at the first wrong one: the
// checksums are recomputed so that mutated chunks reach the decoder. Inputs that are not a PNG
// (or whose chunk lengths run past the end) keep their bytes from there on.
std::vector<uint8_t> withChecksums(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (size < 8 || std::memcmp(data, signature, 8) != 0)
        return bytes;
    size_t at = 8;
    while (size - at >= 12) {
        uint64_t length
            = uint64_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        if (length > size - at - 12)
            break;
        uLong crc = crc32(0, bytes.data() + at + 4, uInt(length + 4));
        for (int i = 0; i < 4; ++i)
            bytes[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file = withChecksums(data, size);
    ChannelImage image;
    test::CollectedRows streamed;
    const bool whole = streamPng(file, streamed) == StreamResult::Done;
    if (!readPng(file, image, "fuzz.png"))
        return 0;
    if (whole && !streamed.samePicture(image))
        std::abort();
    const int mask = image.mask();
    if (mask != MASK_GREY && mask != MASK_GREYA && mask != MASK_BGR && mask != MASK_BGRA)
        std::abort();
    MemoryBlock written;
    if (!writePng(image, written))
        return 0; // only when the heap limit refuses the output buffer
    ChannelImage again;
    if (!readPng({ written.bits(), written.size() }, again, "again") || again.mask() != mask
        || again.width() != image.width() || again.height() != image.height()
        || std::memcmp(again.bits(), image.bits(), size_t(image.byteCount())) != 0)
        std::abort();
    return 0;
}
