#include "formats/native_document.h"

#include "core/atomic_file.h"
#include "core/channel_convert.h"
#include "core/file_io.h"
#include "core/image_chunk.h"
#include "paths/path_records.h"
#include "platform/report.h"
#include "resources/string_ids.h"
#include "shading/light_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace pnix {
namespace {

// Reads a counted block: the count must fit in what is left of the input.
bool readCounted(ByteReader& in, MemoryBlock& out)
{
    out.release();
    uint32_t n = 0;
    if (!in.readU32(n) || n > in.remaining())
        return false;
    if (n == 0)
        return true;
    return out.allocate(n) && in.read(out.mutableBits(), n);
}

bool readImage(ByteReader& in, ChannelImage& image)
{
    ChannelImage stored;
    if (!readImageChunk(in, stored))
        return false;
    // Documents hold five channels; an image of fewer becomes one as an imported image does.
    return stored.maskIs(MASK_FULL) ? image.shareFrom(stored) : expandToFull(image, stored);
}

} // namespace

bool decodeNative(ByteReader& in, NativeContent& content, const std::string& name)
{
    // Past the magic the file is ours: anything missing or out of bounds is damage (often a
    // copy cut short), not a format we do not know.
    auto damaged = [&] {
        ReportFormattedError(str::kDocumentDamaged, name);
        return false;
    };
    char magic[4];
    if (!in.read(magic, 4))
        return damaged();
    if (std::memcmp(magic, kNativeMagic, 4) != 0)
        return false;
    int32_t version = 0;
    if (!in.readI32(version))
        return damaged();
    if (version > kNativeVersion || version < 0) {
        ReportFormattedError(str::kDocumentFileVersion, name);
        return false;
    }
    content.image.release();
    content.paths.release();
    // Tags are read until the end tag; running out of input first is damage, so the loop ends.
    for (;;) {
        uint32_t tag = 0;
        if (!in.readU32(tag))
            return damaged();
        switch (tag) {
        case NATIVE_END:
            return content.image.isEmpty() ? damaged() : true;
        case NATIVE_PATHS: {
            MemoryBlock block;
            if (!readCounted(in, block))
                return damaged();
            PathSet check;
            bool readable = readPathRecords({ block.bits(), block.size() }, check);
            content.paths = version == 0 || !readable ? MemoryBlock() : block;
            break;
        }
        case NATIVE_LIGHT: {
            MemoryBlock block;
            if (!readCounted(in, block))
                return damaged();
            // A light that does not decode has told the user and leaves the light as it was.
            decodeLight({ block.bits(), block.size() }, content.light, name);
            break;
        }
        case NATIVE_IMAGE:
            if (!readImage(in, content.image))
                return damaged();
            break;
        default:
            break; // no length field: the next word is the next tag
        }
    }
}

bool encodeNative(
    ByteWriter& out, const ChannelImage& image, const MemoryBlock& paths, const LightSettings& light)
{
    if (image.isEmpty())
        return false;
    if (!out.write(kNativeMagic, 4) || !out.writeI32(kNativeVersion))
        return false;
    if (!paths.isEmpty()) {
        if (!out.writeU32(NATIVE_PATHS) || !out.writeU32(paths.size())
            || !out.write(paths.bits(), paths.size()))
            return false;
    }
    std::vector<uint8_t> lightBytes = encodeLight(light);
    if (!out.writeU32(NATIVE_LIGHT) || !out.writeU32(uint32_t(lightBytes.size()))
        || !out.write(lightBytes.data(), lightBytes.size()))
        return false;
    return out.writeU32(NATIVE_IMAGE) && writeImageChunk(out, image) && out.writeU32(NATIVE_END);
}

bool readNativeFile(const std::string& path, NativeContent& content)
{
    BusyStatus busy(str::kOpeningFile);
    int fd = openFileForReading(path);
    if (fd < 0)
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
    if (!file) {
        ReportSystemError(errno, path);
        ::close(fd);
        return false;
    }
    FileReader in(file.get());
    return decodeNative(in, content, path);
}

bool writeNativeFile(
    const std::string& path, const ChannelImage& image, const MemoryBlock& paths, const LightSettings& light)
{
    BusyStatus busy(str::kSavingFile);
    AtomicFileWriter out; // removes its temporary file unless committed
    return out.open(path) && encodeNative(out, image, paths, light) && out.commit();
}

} // namespace pnix
