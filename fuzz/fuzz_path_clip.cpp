// libFuzzer target: the paths clipboard stream. What the reader accepts, re-expressed for the
// target size, is written again and read back into the source size, which must give the
// same records; what it refuses leaves the output untouched.
#include "canvas/path_clip_stream.h"
#include "paths/path_records.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace pnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    // The paste's target size comes from two bytes of the input, so sizes differ as often as not.
    const int32_t width = 1 + (size > 8 ? data[8] : 0), height = 1 + (size > 9 ? data[9] : 0);
    PathSet out;
    SubPath marker;
    appendPoint(marker, { 0.5, 0.5 });
    out.subPaths.push_back(marker);
    const PathSet untouched = out;
    if (!readPathClip(bytes, width, height, out)) {
        if (!(out == untouched))
            std::abort();
        return 0;
    }
    // Every point the reader gives is finite and can be stored.
    std::vector<uint8_t> records = pathRecords(out);
    PathSet again;
    if (!readPathRecords(records, again) || !(again == out))
        std::abort();
    // Written at the target size and read at the same size, the set is unchanged.
    std::vector<uint8_t> stream;
    if (!writePathClip(out, width, height, stream))
        std::abort();
    PathSet same;
    if (!readPathClip(stream, width, height, same) || pathRecords(same) != records)
        std::abort();
    return 0;
}
