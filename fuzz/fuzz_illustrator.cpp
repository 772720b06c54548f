// libFuzzer target: the Adobe Illustrator text reader, then the writers over what it read.
#include "paths/illustrator.h"
#include "paths/path_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace pnix;

namespace {

// Sub-path and point counts per level, which a write and a second read must keep.
bool sameShape(const PathSet& a, const PathSet& b)
{
    if (a.subPaths.size() != b.subPaths.size() || a.groups.size() != b.groups.size())
        return false;
    for (size_t i = 0; i < a.subPaths.size(); ++i)
        if (a.subPaths[i].points.size() != b.subPaths[i].points.size()
            || a.subPaths[i].closed != b.subPaths[i].closed)
            return false;
    for (size_t i = 0; i < a.groups.size(); ++i)
        if (!sameShape(a.groups[i], b.groups[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    PathSet set;
    if (!readIllustrator(set, text, 100, 50))
        return 0;

    PathSet fromRecords;
    if (!readPathRecords(pathRecords(set), fromRecords) || !(fromRecords == set))
        std::abort();

    PathSet back;
    if (!readIllustrator(back, writeIllustrator(set, 100, 50, IllustratorSelection::All), 100, 50))
        std::abort();
    if (!sameShape(set, back))
        std::abort();

    PathSet cut = set;
    cutIllustrator(cut, 100, 50);
    return 0;
}
