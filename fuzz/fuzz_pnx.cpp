// libFuzzer target: the native document reader (chunks, the image chunk's length against its
// layout, path records, the light encoding), then the writer over what it read and a second read,
// which must give the same image and paths.
#include "core/allocator.h"
#include "core/byte_io.h"
#include "formats/native_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace pnix;

namespace {

const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(16) << 20); });
    return true;
}();

bool sameBlock(const MemoryBlock& a, const MemoryBlock& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.bits(), b.bits(), a.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryReader in(std::span(data, size));
    NativeContent content;
    resetLight(content.light);
    normaliseLight(content.light);
    if (!decodeNative(in, content, "fuzz.pnx"))
        return 0;
    if (!content.image.maskIs(MASK_FULL))
        std::abort();
    VectorWriter out;
    if (!encodeNative(out, content.image, content.paths, content.light))
        std::abort();
    MemoryReader again(out.bytes);
    NativeContent back;
    resetLight(back.light);
    normaliseLight(back.light);
    if (!decodeNative(again, back, "again") || !back.image.maskIs(MASK_FULL)
        || back.image.width() != content.image.width() || back.image.height() != content.image.height()
        || !sameBlock(back.image.storage(), content.image.storage()) || !sameBlock(back.paths, content.paths))
        std::abort();
    return 0;
}
