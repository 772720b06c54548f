/*
 * Reads and writes the tagged byte form of a LightSettings and the files that hold it. encodeLight
 * writes the version, then tag and value pairs, one entry per curve and the end tag. decodeLight
 * checks the version and lets readTags fill a freshly reset light through integerField, readDouble
 * and the curve records. It then normalises that light and copies it to the caller only on
 * success. readLightFile and writeLightFile resolve names in the Light folder, and
 * loadProcessLights fills a LightStore once from the Preset folder.
 */
#include "shading/light_file.h"

#include "core/byte_io.h"
#include "core/file_io.h"
#include "paths/path_records.h"
#include "platform/open_file.h"
#include "platform/program_folders.h"
#include "platform/report.h"
#include "resources/string_ids.h"

#include <cstring>
#include <optional>

namespace pnix {
namespace {

// Curves are counted and copied in records of this size; version 0 data has the first six doubles
// (48 bytes) of each record scaled.
constexpr size_t kRecordBytes = 56;

// readTags fails the whole light on any tag not listed here, so an unknown tag cannot be skipped.
enum LightTag : int32_t {
    TagEnd = 0,
    TagPositionX = 2,
    TagPositionY = 3,
    TagLightColour = 4,
    TagLightBrightness = 5,
    TagAmbientColour = 6,
    TagAmbientBrightness = 7,
    TagHighlightBrightness = 8,
    TagHighlightSize = 9,
    TagApparentHeight = 10,
    TagCurve = 11,
};

// Writes the value low byte first on any host; casting to unsigned first keeps the shifts of a
// negative value well defined.
void putI32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void putDouble(std::vector<uint8_t>& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
}

// Puts the eight bytes back together low byte first, matching putDouble; on a short read v is left
// untouched and false is returned.
bool readDouble(ByteReader& in, double& v)
{
    uint8_t b[8];
    if (!in.read(b, 8))
        return false;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | b[i];
    std::memcpy(&v, &bits, 8);
    return true;
}

// Gives the int32 field that a tag sets, or null for the double and curve tags and for unknown
// tags, which the caller handles separately.
int32_t* integerField(LightSettings& light, int32_t tag)
{
    switch (tag) {
    case TagPositionX:
        return &light.positionX;
    case TagPositionY:
        return &light.positionY;
    case TagLightColour:
        return &light.lightColour;
    case TagLightBrightness:
        return &light.lightBrightness;
    case TagAmbientColour:
        return &light.ambientColour;
    case TagAmbientBrightness:
        return &light.ambientBrightness;
    case TagHighlightBrightness:
        return &light.highlightBrightness;
    case TagHighlightSize:
        return &light.highlightSize;
    default:
        return nullptr;
    }
}

// Version 0 stored curve coordinates in 1/1024 units: scale anchor and both controls.
void scaleOldRecords(MemoryBlock& records)
{
    uint8_t* bytes = records.mutableBits();
    if (!bytes)
        return;
    // Only whole records are scaled, and a shorter tail is left as read; an anchor stored as (512,
    // 1024) becomes (0.5, 1).
    for (size_t r = 0; r + kRecordBytes <= records.size(); r += kRecordBytes)
        for (size_t d = 0; d < 6; ++d) {
            double v;
            std::memcpy(&v, bytes + r + 8 * d, 8);
            v *= 1.0 / 1024;
            std::memcpy(bytes + r + 8 * d, &v, 8);
        }
}

// The tagged body after the version; fills `light` (already reset). Little-endian host assumed
// for the records, which are copied as they are.
bool readTags(MemoryReader& in, int32_t version, LightSettings& light)
{
    // Tags may come in any order and may repeat, with a later value overwriting an earlier one;
    // running out of data before the end tag fails.
    for (;;) {
        int32_t tag;
        if (!in.readI32(tag))
            return false;
        if (tag == TagEnd)
            return true;
        if (int32_t* field = integerField(light, tag)) {
            if (!in.readI32(*field))
                return false;
        } else if (tag == TagApparentHeight) {
            if (!readDouble(in, light.maxApparentHeight))
                return false;
        } else if (tag == TagCurve) {
            int32_t index, count;
            // The count is checked against the bytes left before anything is allocated, and the
            // 64-bit product keeps count × 56 from overflowing, so a count of 0x7FFFFFFF fails
            // here.
            if (!in.readI32(index) || !in.readI32(count) || index < 0 || index >= kCurveCount || count < 0
                || uint64_t(count) * kRecordBytes > in.remaining())
                return false;
            MemoryBlock& curve = light.angleCurves[size_t(index)];
            // A repeated curve tag replaces the earlier curve; a count of zero leaves the curve
            // empty, and normaliseLight later puts the default curve there.
            curve.release();
            if (count > 0) {
                if (!curve.allocate(uint64_t(count) * kRecordBytes)
                    || !in.read(curve.mutableBits(), curve.size()))
                    return false;
            }
            // The records must form a path; a damaged curve fails the whole light.
            PathSet path;
            // For version 0 this check runs on the records as stored, before scaleOldRecords
            // changes their coordinates.
            if (count > 0 && !readPathRecords({ curve.bits(), curve.size() }, path))
                return false;
            // Version 0 data has no end tag: reading stops once the last curve index has been
            // read, even if earlier curves were never given.
            if (version == 0) {
                scaleOldRecords(curve);
                if (index == kCurveCount - 1)
                    return true;
            }
        } else {
            return false;
        }
    }
}

void showLightFileMessage(const std::string& fileName)
{
    ReportFormattedError(str::kLightFileVersion, fileName);
}

std::filesystem::path inLightFolder(const std::filesystem::path& name)
{
    return ResolveBesideProgram(name, "Light");
}

} // namespace

std::vector<uint8_t> encodeLight(const LightSettings& light)
{
    std::vector<uint8_t> out;
    putI32(out, kLightVersion);
    // Eight fields at 8 bytes each, plus the version (4), the apparent height (12) and the end tag
    // (4), make the 84 fixed bytes of a version 1 encoding.
    const std::pair<int32_t, int32_t> fields[] = {
        { TagPositionX, light.positionX },
        { TagPositionY, light.positionY },
        { TagAmbientColour, light.ambientColour },
        { TagAmbientBrightness, light.ambientBrightness },
        { TagLightColour, light.lightColour },
        { TagLightBrightness, light.lightBrightness },
        { TagHighlightBrightness, light.highlightBrightness },
        { TagHighlightSize, light.highlightSize },
    };
    for (auto [tag, value] : fields) {
        putI32(out, tag);
        putI32(out, value);
    }
    putI32(out, TagApparentHeight);
    putDouble(out, light.maxApparentHeight);
    // Every curve is written, an empty one with a count of zero; a size that is not a multiple of
    // 56 drops its partial last record.
    for (int i = 0; i < kCurveCount; ++i) {
        const MemoryBlock& curve = light.angleCurves[size_t(i)];
        const size_t count = curve.size() / kRecordBytes;
        putI32(out, TagCurve);
        putI32(out, i);
        putI32(out, int32_t(count));
        if (count)
            out.insert(out.end(), curve.bits(), curve.bits() + count * kRecordBytes);
    }
    putI32(out, TagEnd);
    return out;
}

bool decodeLight(std::span<const uint8_t> bytes, LightSettings& light, const std::string& fileName)
{
    if (bytes.empty()) {
        if (!fileName.empty())
            showLightFileMessage(fileName);
        return false;
    }
    MemoryReader in(bytes);
    int32_t version = 0;
    // A first byte of zero marks version 0, whose version takes that single byte; any other start
    // is a four-byte version, and fewer than four bytes count as damaged.
    if (bytes[0] == 0)
        in.skip(1);
    else if (!in.readI32(version))
        version = -1;
    // A newer version is refused only when a file name is given; without a name the tags are read
    // as far as they are known.
    if (version < 0 || (version > kLightVersion && !fileName.empty())) {
        if (!fileName.empty())
            showLightFileMessage(fileName);
        return false;
    }
    // Decoding into a separate reset light keeps the caller's light unchanged on any failure;
    // fields the data leaves out keep their unset values until normaliseLight fills them.
    LightSettings decoded;
    resetLight(decoded);
    if (!readTags(in, version, decoded)) {
        if (!fileName.empty())
            showLightFileMessage(fileName);
        return false;
    }
    normaliseLight(decoded);
    light = std::move(decoded);
    return true;
}

bool readLightFile(LightSettings& light, const std::filesystem::path& name)
{
    BusyStatus busy(str::kOpeningFile);
    std::string path = inLightFolder(name).string();
    MemoryBlock file;
    if (!readWholeFile(path, file))
        return false;
    // The resolved path is passed as the name, so a failure message shows that path and not the
    // bare name.
    return decodeLight({ file.bits(), file.size() }, light, path);
}

bool writeLightFile(const LightSettings& light, const std::filesystem::path& name)
{
    BusyStatus busy(str::kSavingFile);
    std::vector<uint8_t> bytes = encodeLight(light);
    return writeFileAtomically(inLightFolder(name).string(), bytes);
}

void loadProcessLights(LightStore& store)
{
    // loaded is set before any work is done, so a second call does nothing even if a file could
    // not be read or written.
    if (store.loaded)
        return;
    store.loaded = true;
    for (auto [file, light] : { std::pair { "preset.lit", &store.presetLight },
             std::pair { "preview.lit", &store.previewLight } }) {
        std::filesystem::path target = ResolveBesideProgram(file, "Preset");
        std::error_code ec;
        // The shipped file is used only when the user has no file; a file that exists but is
        // damaged is replaced by the defaults below.
        if (!std::filesystem::exists(target, ec)) {
            std::filesystem::path shipped = sharedDataFolder() / "Preset" / file;
            if (!sharedDataFolder().empty() && std::filesystem::is_regular_file(shipped, ec))
                std::filesystem::copy_file(shipped, target, ec);
        }
        // No message for a missing or damaged preset: it is replaced by the defaults.
        std::string text;
        // No file name is passed here, so a preset with a newer version is read as far as its tags
        // are known instead of being refused.
        if (readRegularFile(target.string(), text)
            && decodeLight(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), *light))
            continue;
        // The defaults are written back so that the next start finds a readable file; a failed
        // write is ignored.
        resetLight(*light);
        normaliseLight(*light);
        writeFileAtomically(target.string(), encodeLight(*light));
    }
}

} // namespace pnix
