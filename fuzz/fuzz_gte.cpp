// libFuzzer target: the ".gte" texture list reader (records with their names and thumbnails),
// with the texture list's own conversion of stored names to paths and back. What it reads must
// lie within the records' limits; writing it and reading that must give the same textures, and
// writing those again the same bytes.
#include "core/allocator.h"
#include "core/byte_io.h"
#include "core/utf8.h"
#include "paint/texture_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

using namespace pnix;

namespace {

const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(16) << 20); });
    // Stored names are taken relative to the list's folder, <data home>/pnix/Texture.
    setenv("XDG_DATA_HOME", "/home/someone/.local/share", 1);
    return true;
}();

// The list whose folder converts the names; it never reads or writes a file here.
TextureList& nameList()
{
    static TextureList list(nullptr, nullptr, nullptr);
    return list;
}

std::string absoluteName(const std::string& name)
{
    return nameList().makeAbsolute(name);
}

std::string relativeName(const std::string& name)
{
    return nameList().makeRelative(name);
}

bool sameImage(const ChannelImage& a, const ChannelImage& b)
{
    const MemoryBlock &x = a.storage(), &y = b.storage();
    return a.width() == b.width() && a.height() == b.height() && a.mask() == b.mask() && x.size() == y.size()
        && (x.size() == 0 || std::memcmp(x.bits(), y.bits(), x.size()) == 0);
}

bool same(const TextureRecord& a, const TextureRecord& b)
{
    return a.fileName == b.fileName && a.width == b.width && a.height == b.height && a.position == b.position
        && a.imageType == b.imageType && a.biasColour == b.biasColour && a.biasBump == b.biasBump
        && a.miniThumbnail == b.miniThumbnail && sameImage(a.thumbnail, b.thumbnail);
}

bool withinLimits(const TextureListContents& c)
{
    if (c.selected < -1 || c.selected >= int(c.textures.size()))
        return false;
    for (const TextureRecord& r : c.textures) {
        const bool typeOk = isTextureTypeFor(r.imageType, TextureKind::Colour)
            || isTextureTypeFor(r.imageType, TextureKind::Height);
        if (!typeOk || r.width < 0 || r.height < 0 || r.position < 0 || r.position >= kTexturePositionCount
            || (r.biasColour & ~3) != 0 || utf8CharacterCount(r.fileName) > kMaxTextureNameLength)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryReader in(std::span(data, size));
    TextureListContents read;
    read.selected = 12345;
    const TextureListStatus status = readTextureList(in, read, absoluteName);
    // A refused version or header leaves the output alone.
    if (status == TextureListStatus::BadVersion
        || (status == TextureListStatus::Damaged && read.selected == 12345))
        return read.textures.empty() ? 0 : (std::abort(), 0);
    if (!withinLimits(read))
        std::abort();
    VectorWriter first;
    if (!writeTextureList(first, read, relativeName, true))
        std::abort();
    MemoryReader again(first.bytes);
    TextureListContents back;
    if (readTextureList(again, back, absoluteName) != TextureListStatus::Ok
        || back.textures.size() != read.textures.size() || back.selected != read.selected)
        std::abort();
    for (size_t i = 0; i < read.textures.size(); ++i) {
        if (!same(read.textures[i], back.textures[i]))
            std::abort();
    }
    VectorWriter second;
    if (!writeTextureList(second, back, relativeName, true) || second.bytes != first.bytes)
        std::abort();
    return 0;
}
