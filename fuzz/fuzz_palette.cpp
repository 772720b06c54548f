// libFuzzer target: the "palette.dat" reader. It must accept exactly the files of version 0 whose
// count fits in what follows the header, read those colours with their high bytes dropped and
// leave its output untouched otherwise; what it read, written and read again, must give the
// same colours and the same bytes.
#include "colour/palette.h"
#include "core/byte_io.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace pnix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const std::vector<uint32_t> untouched = { 0xFEDCBA98 };
    std::vector<uint32_t> colours = untouched;
    MemoryReader in(bytes);
    const bool ok = readPaletteFile(in, colours);

    const bool header = size >= 8;
    const int32_t version = header ? int32_t(loadLE32(data)) : -1;
    const int32_t count = header ? int32_t(loadLE32(data + 4)) : -1;
    const bool acceptable = header && version == 0 && count >= 0 && uint64_t(count) <= (size - 8) / 4;
    if (ok != acceptable)
        std::abort();
    if (!ok) {
        if (colours != untouched)
            std::abort();
        return 0;
    }

    if (colours.size() != size_t(count))
        std::abort();
    for (size_t i = 0; i < colours.size(); ++i) {
        if (colours[i] != (loadLE32(data + 8 + 4 * i) & 0xFFFFFF))
            std::abort();
    }

    VectorWriter out;
    if (!writePaletteFile(out, colours) || out.bytes.size() != 8 + 4 * colours.size())
        std::abort();
    std::vector<uint32_t> back;
    MemoryReader again(out.bytes);
    if (!readPaletteFile(again, back) || back != colours)
        std::abort();
    VectorWriter second;
    if (!writePaletteFile(second, back) || second.bytes != out.bytes)
        std::abort();
    return 0;
}
