// libFuzzer target: the 56-byte path record reader, and everything downstream of a set it
// accepts (record round trip, hit tests, flattening, fills, both exchange writers).
#include "core/channel_image.h"
#include "paths/fill_region.h"
#include "paths/illustrator.h"
#include "paths/path_records.h"
#include "paths/photoshop_paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace pnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PathSet set;
    if (!readPathRecords(std::span(data, size), set))
        return 0;

    // An accepted block has one canonical form, which reads back to the same set.
    std::vector<uint8_t> bytes = pathRecords(set);
    if (bytes.size() != pathRecordCount(set) * kPathRecordBytes)
        std::abort();
    PathSet again;
    if (!readPathRecords(bytes, again) || !(again == set) || pathRecords(again) != bytes)
        std::abort();

    const MapRect frame { 0, 0, 64, 48 };
    for (int mode = 0; mode < 4; ++mode)
        hitTest(set, frame, { 32, 24 }, mode);
    std::vector<uint8_t> records;
    photoshopPathRecords(set, records);
    std::string text = writeIllustrator(set, 64, 48, IllustratorSelection::All);
    PathSet fromText;
    if (!readIllustrator(fromText, text, 64, 48) && pathRecordCount(set) < kMaxIllustratorItems)
        std::abort();

    // Flattening cost grows with the curves' size; keep the fuzzer fast on sane geometry.
    std::optional<BoxD> box = controlBounds(set);
    if (box && box->left > -8 && box->top > -8 && box->right < 8 && box->bottom < 8) {
        std::vector<Polyline> lines;
        flattenForStroke(set, frame, lines);
        ChannelImage mask;
        PlaneView view;
        if (mask.allocate(64, 48, MASK_GREY) && mask.describeMutable(view))
            fillPathRegion(set, frame, view);
    }
    return 0;
}
