// libFuzzer target: the plug-in file reader (ELF shared objects with their `.pnix_pipl` section
// and dynamic symbols) and the PIPL description reader. The input is read both as a whole file
// and as one PIPL resource; what the readers give must keep their limits: a description section
// of at most 64 KiB, entries with a name and an entry point and no version above 4.0.
#include "plugins/plugin_file.h"

#include <cstdlib>

using namespace pnix;

namespace {

void checkEntry(const std::optional<PhotoshopFilterEntry>& e)
{
    if (e
        && (e->name.empty() || e->entryPoint.empty() || e->category.empty() || uint32_t(e->version) > 262144))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    checkEntry(readPipl(bytes, "f"));
    PluginFileInfo info;
    if (!readPluginFile(pluginBytesOf(bytes), info)) {
        if (info.hasPiplSection || !info.piplResources.empty())
            std::abort();
        return 0;
    }
    uint64_t total = 0;
    for (const auto& resource : info.piplResources) {
        total += 4 + resource.size();
        checkEntry(readPipl(resource, "f"));
    }
    if (total > kPiplSectionLimit)
        std::abort();
    return 0;
}
