// libFuzzer target: the light encoding of ".lit" files and of the document's light chunk
// (versions 1 and 0, and newer versions read as far as their tags are understood). A decoded
// light must come out normalised; encoding it and decoding that must give the same light, and
// encoding that again the same bytes.
#include "core/byte_io.h"
#include "paths/path_model.h"
#include "paths/path_records.h"
#include "shading/light_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace pnix;

namespace {

bool sameBlock(const MemoryBlock& a, const MemoryBlock& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.bits(), b.bits(), a.size()) == 0);
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Everything stored, and what is derived from it: direction and both tables.
bool sameLight(const LightSettings& a, const LightSettings& b)
{
    if (a.positionX != b.positionX || a.positionY != b.positionY || a.ambientColour != b.ambientColour
        || a.ambientBrightness != b.ambientBrightness || a.lightColour != b.lightColour
        || a.lightBrightness != b.lightBrightness || a.highlightBrightness != b.highlightBrightness
        || a.highlightSize != b.highlightSize || !sameBits(a.maxApparentHeight, b.maxApparentHeight)
        || a.directionPreset != b.directionPreset)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!sameBits(a.direction[i], b.direction[i]))
            return false;
    }
    for (int i = 0; i < kCurveCount; ++i) {
        if (!sameBlock(a.angleCurves[size_t(i)], b.angleCurves[size_t(i)]))
            return false;
    }
    return std::memcmp(a.diffuseTable->data(), b.diffuseTable->data(), sizeof(ShadeTable)) == 0
        && std::memcmp(a.highlightTable->data(), b.highlightTable->data(), sizeof(ShadeTable)) == 0;
}

// What normalising promises: every field within its limits, every curve a readable path.
bool normalised(const LightSettings& light)
{
    if (light.positionX > 256 || light.positionY > 256 || light.ambientColour < 0 || light.lightColour < 0
        || light.ambientBrightness < 0 || light.lightBrightness < 0 || light.highlightBrightness < 0
        || light.highlightSize < 0 || light.highlightSize > 1023 || !(light.maxApparentHeight >= 0)
        || light.directionPreset != 0)
        return false;
    const double* v = light.direction;
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !(v[2] >= 0)
        || std::fabs(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - 1) > 1e-9)
        return false;
    for (const MemoryBlock& curve : light.angleCurves) {
        PathSet path;
        if (curve.isEmpty() || curve.size() % kPathRecordBytes != 0
            || !readPathRecords({ curve.bits(), size_t(curve.size()) }, path))
            return false;
    }
    return true;
}

// The version the decoder sees: a first zero byte is version 0, else the first word.
int64_t versionOf(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return -1;
    if (bytes[0] == 0)
        return 0;
    if (bytes.size() < 4)
        return -1;
    return int32_t(loadLE32(bytes.data()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    LightSettings light;
    const bool decoded = decodeLight(bytes, light);
    // From a file a newer version is refused; otherwise the file reads as the bytes do.
    LightSettings fromFile;
    const bool fileDecoded = decodeLight(bytes, fromFile, "fuzz.lit");
    if (fileDecoded != (decoded && versionOf(bytes) <= kLightVersion)
        || (fileDecoded && !sameLight(light, fromFile)))
        std::abort();
    if (!decoded)
        return 0;
    if (!normalised(light))
        std::abort();

    const std::vector<uint8_t> encoded = encodeLight(light);
    uint64_t expected = 84;
    for (const MemoryBlock& curve : light.angleCurves)
        expected += 12 + curve.size();
    if (encoded.size() != expected)
        std::abort();
    LightSettings back;
    if (!decodeLight(encoded, back, "again.lit") || !sameLight(light, back) || encodeLight(back) != encoded)
        std::abort();
    return 0;
}
