// libFuzzer target: the plug-in cache ("pluglist.dat") reader. It reads whole entries only; what
// it read, written and read again, must give the same entries and the same bytes.
#include "plugins/plugin_list.h"

#include <cstdlib>

using namespace pnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryReader in(std::span<const uint8_t>(data, size));
    PluginList list;
    list.pixia.push_back({ "stale", "stale", "stale", 1 });
    const CacheReadResult result = readPluginCache(in, list);
    if (result == CacheReadResult::WrongVersion && !list.empty())
        std::abort();
    // Each entry takes at least 32 (Photoshop) or 16 (Pixia) bytes of the input.
    if (uint64_t(list.photoshop.size()) * 32 + uint64_t(list.pixia.size()) * 16 > size)
        std::abort();
    VectorWriter out;
    if (!writePluginCache(out, list))
        std::abort();
    MemoryReader again(out.bytes);
    PluginList back;
    if (readPluginCache(again, back) != CacheReadResult::Read || !(back == list))
        std::abort();
    VectorWriter second;
    writePluginCache(second, back);
    if (second.bytes != out.bytes)
        std::abort();
    return 0;
}
