/*
 * Reads and writes texture lists in a tagged binary format: a version, the selected index and a
 * count, then each record as int32 (tag, value) pairs closed by TagEnd, and a final 0, 0 pair. A
 * file name's value is its byte count, terminator included, and the bytes follow it. A thumbnail
 * tag is followed by an image chunk. TextureList is an OwnedItemList of records: it writes file
 * names made relative and reads them back absolute, builds missing thumbnails with the given
 * light, keeps m_selected in step with insertions and removals, and gives the selected record to
 * the drawing colours.
 */
#include "paint/texture_list.h"

#include "core/byte_io.h"
#include "core/image_chunk.h"
#include "core/utf8.h"
#include "paint/drawing_colours.h"
#include "paint/texture.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>

namespace pnix {

namespace {

// These are the tag numbers stored in the file.
enum TextureTag : int32_t {
    TagListEnd = 0,
    TagEnd = 1,
    TagWidth = 2,
    TagHeight = 3,
    TagPosition = 4,
    TagImageType = 5,
    TagFileName = 6,
    TagBiasColour = 7,
    TagBiasBump = 8,
    TagMiniThumbnail = 9,
    TagThumbnail = 10,
};

// The smallest record is its end pair.
constexpr uint64_t kSmallestRecord = 8;
// A name of 259 characters of up to four bytes each, and its terminator.
constexpr int64_t kMaxNameBytes = int64_t(kMaxTextureNameLength) * 4 + 1;

bool validType(int32_t type)
{
    return isTextureTypeFor(type, TextureKind::Colour) || isTextureTypeFor(type, TextureKind::Height);
}

// Brings read values into range: negative sizes become 0, an unknown position becomes fixed, an
// invalid type becomes MASK_BGR, and the colour bias keeps only its two known bits.
void limitRecord(TextureRecord& record)
{
    record.width = std::max(record.width, 0);
    record.height = std::max(record.height, 0);
    if (record.position < 0 || record.position >= kTexturePositionCount)
        record.position = TEXTURE_FIXED;
    if (!validType(record.imageType))
        record.imageType = MASK_BGR;
    record.biasColour &= TEXTURE_TINT_WHITISH | TEXTURE_FILL_TRANSPARENT;
}

} // namespace

// Reads pairs until TagEnd (Ok), or TagListEnd (ListEnd, no record). A short read gives Damaged;
// an unknown tag gives BadTag.
TextureReadStatus readTexture(
    ByteReader& in, TextureRecord& record, const std::function<std::string(const std::string&)>& absolute)
{
    record = TextureRecord {};
    record.biasColour = 0;
    for (;;) {
        int32_t tag = 0, value = 0;
        if (!in.readI32(tag) || !in.readI32(value))
            return TextureReadStatus::Damaged;
        switch (tag) {
        case TagListEnd:
            return TextureReadStatus::ListEnd;
        case TagEnd:
            limitRecord(record);
            return TextureReadStatus::Ok;
        case TagWidth:
            record.width = value;
            break;
        case TagHeight:
            record.height = value;
            break;
        case TagPosition:
            record.position = value;
            break;
        case TagImageType:
            record.imageType = value;
            break;
        case TagBiasColour:
            record.biasColour = value;
            break;
        case TagBiasBump:
            record.biasBump = value != 0;
            break;
        case TagMiniThumbnail:
            record.miniThumbnail = value != 0;
            break;
        case TagFileName: {
            // The byte count is checked against the name limit and the bytes left before anything
            // is allocated. A corrupt length is refused instead of allocating a huge string.
            if (value < 0 || value > kMaxNameBytes || uint64_t(value) > in.remaining())
                return TextureReadStatus::Damaged;
            std::string name(size_t(value), '\0');
            if (value > 0 && !in.read(name.data(), uint64_t(value)))
                return TextureReadStatus::Damaged;
            // Cuts at the first NUL; with no NUL, find gives npos and the whole string is kept.
            // Six bytes "a.png\0" give five characters.
            name.resize(std::min(name.size(), name.find('\0')));
            if (utf8CharacterCount(name) > kMaxTextureNameLength)
                return TextureReadStatus::Damaged;
            // The path kept must fit the limit too, or the next save would write what the next
            // read refuses.
            if (!name.empty() && absolute) {
                name = absolute(name);
                if (utf8CharacterCount(name) > kMaxTextureNameLength)
                    return TextureReadStatus::Damaged;
            }
            record.fileName = std::move(name);
            break;
        }
        case TagThumbnail:
            // The tag's value is not used; the chunk follows it directly.
            if (!readImageChunk(in, record.thumbnail))
                return TextureReadStatus::Damaged;
            break;
        default:
            return TextureReadStatus::BadTag;
        }
    }
}

// Writes in tag order and stops at the first failed write. The name's count includes its
// terminator ("a.png" is written as 6), which readTexture removes again.
bool writeTexture(
    ByteWriter& out, const TextureRecord& record, const std::string& storedName, bool withThumbnail)
{
    auto pair = [&out](int32_t tag, int32_t value) { return out.writeI32(tag) && out.writeI32(value); };
    bool ok = pair(TagWidth, record.width) && pair(TagHeight, record.height)
        && pair(TagPosition, record.position) && pair(TagImageType, record.imageType)
        && pair(TagFileName, int32_t(storedName.size() + 1))
        && out.write(storedName.c_str(), storedName.size() + 1) && pair(TagBiasColour, record.biasColour)
        && pair(TagBiasBump, record.biasBump ? 1 : 0) && pair(TagMiniThumbnail, record.miniThumbnail ? 1 : 0);
    if (withThumbnail && !record.thumbnail.isEmpty())
        ok = ok && pair(TagThumbnail, 0) && writeImageChunk(out, record.thumbnail);
    return ok && pair(TagEnd, 0);
}

// A version mismatch returns before anything else is read. A count whose smallest records (8 bytes
// each) would exceed the bytes left is Damaged. A damaged record stops the loop, but the records
// read before it are kept and still replace `out`.
TextureListStatus readTextureList(
    ByteReader& in, TextureListContents& out, const std::function<std::string(const std::string&)>& absolute)
{
    int32_t version = 0, selected = 0, count = 0;
    if (!in.readI32(version))
        return TextureListStatus::Damaged;
    if (version != kTextureFileVersion)
        return TextureListStatus::BadVersion;
    if (!in.readI32(selected) || !in.readI32(count) || count < 0
        || uint64_t(count) * kSmallestRecord > in.remaining())
        return TextureListStatus::Damaged;
    TextureListContents read;
    TextureListStatus status = TextureListStatus::Ok;
    for (int32_t i = 0; i < count; ++i) {
        TextureRecord record;
        const TextureReadStatus s = readTexture(in, record, absolute);
        if (s == TextureReadStatus::ListEnd)
            break;
        if (s != TextureReadStatus::Ok) {
            status = TextureListStatus::Damaged;
            break;
        }
        read.textures.push_back(std::move(record));
    }
    // A selection outside the records read becomes -1.
    read.selected = selected >= 0 && size_t(selected) < read.textures.size() ? selected : -1;
    out = std::move(read);
    return status;
}

bool writeTextureList(ByteWriter& out, const TextureListContents& contents,
    const std::function<std::string(const std::string&)>& relative, bool withThumbnails)
{
    // The count in the header must match the records written; readTextureList reads at most that
    // many.
    bool ok = out.writeI32(kTextureFileVersion) && out.writeI32(contents.selected)
        && out.writeI32(int32_t(contents.textures.size()));
    for (const TextureRecord& record : contents.textures) {
        if (!ok)
            break;
        ok = writeTexture(
            out, record, relative ? relative(record.fileName) : record.fileName, withThumbnails);
    }
    // The closing 0, 0 pair is TagListEnd.
    return ok && out.writeI32(0) && out.writeI32(0);
}

SettingsFileKind textureListKind()
{
    return { "Texture", "default.gte", "Texture", true };
}

TextureList::TextureList(SettingsStore* store, const LightSettings* thumbnailLight, DrawingColours* colours)
    : OwnedItemList<TextureRecord>(textureListKind(), store)
    , m_light(thumbnailLight)
    , m_colours(colours)
{
}

TextureList::~TextureList() = default;

// An invalid index is ignored. If the changed item is the selected one, it is selected again so
// the current tool gets the new record.
void TextureList::changeItem(int i, const TextureRecord& record)
{
    TextureRecord* target = mutableItem(i);
    if (!target)
        return;
    *target = record;
    if (m_light)
        buildTextureThumbnail(*target, *m_light);
    changed();
    if (i == m_selected)
        selectItem(i);
}

TextureListContents TextureList::contents() const
{
    TextureListContents c;
    c.selected = m_selected;
    for (int i = 0; i < count(); ++i)
        c.textures.push_back(*item(i));
    return c;
}

// An invalid index changes nothing. m_chosen runs only when the tool accepted the texture;
// observers are notified either way.
void TextureList::selectItem(int index)
{
    const TextureRecord* chosen = item(index);
    if (!chosen)
        return;
    m_selected = index;
    setModified();
    if (m_colours && giveTexture(*m_colours, *chosen) && m_chosen)
        m_chosen();
    notify();
}

const ChannelImage* TextureList::thumbnail(int index) const
{
    const TextureRecord* r = item(index);
    return r ? &r->thumbnail : nullptr;
}

Point TextureList::displaySize(int index) const
{
    // Shown at the thumbnail's size, whatever the image's: no size number over the picture.
    const TextureRecord* r = item(index);
    return r ? Point { kTextureThumbnailSide, kTextureThumbnailSide } : Point {};
}

// A bad version keeps the current items and returns false. A damaged list still replaces them with
// what was read. Missing thumbnails are built only for records with a name, a non-zero size and a
// light.
bool TextureList::readList(ByteReader& in)
{
    TextureListContents read;
    const TextureListStatus status
        = readTextureList(in, read, [this](const std::string& n) { return makeAbsolute(n); });
    if (status == TextureListStatus::BadVersion) {
        platform::showMessage(str::kTextureFileVersion);
        return false;
    }
    // A damaged list keeps the textures read before the fault.
    if (status == TextureListStatus::Damaged)
        platform::showMessage(str::kTextureFileCorrupt);
    std::vector<std::unique_ptr<TextureRecord>> items;
    for (TextureRecord& r : read.textures) {
        if (r.thumbnail.isEmpty() && r.width > 0 && r.height > 0 && !r.fileName.empty() && m_light)
            buildTextureThumbnail(r, *m_light);
        items.push_back(std::make_unique<TextureRecord>(std::move(r)));
    }
    replaceItems(std::move(items));
    m_selected = read.selected;
    return true;
}

bool TextureList::writeList(ByteWriter& out)
{
    return writeTextureList(
        out, contents(), [this](const std::string& n) { return makeRelative(n); }, m_savePreview);
}

// A thumbnail is built for the copy only when it has none.
std::unique_ptr<TextureRecord> TextureList::cloneItem(const TextureRecord& record) const
{
    auto copy = std::make_unique<TextureRecord>(record);
    if (copy->thumbnail.isEmpty() && m_light && !copy->fileName.empty())
        buildTextureThumbnail(*copy, *m_light);
    return copy;
}

// With drawing colours, a new item copies the current tool's colour texture when the colour source
// is the texture, otherwise its height texture.
std::unique_ptr<TextureRecord> TextureList::newItem()
{
    if (!m_colours)
        return std::make_unique<TextureRecord>(defaultTextureRecord(TextureKind::Colour));
    return cloneItem(m_colours->colourSource() == COLOUR_FROM_TEXTURE ? m_colours->colourTexture()
                                                                      : m_colours->heightTexture());
}

// An insertion at or before the selection shifts it: selected 2, inserted at 1, gives 3.
void TextureList::itemInserted(int i)
{
    if (m_selected >= i)
        ++m_selected;
}

// A removal before the selection shifts it back: selected 3, removed 1, gives 2. Removing the
// selected item leaves index i clamped to count() - 1, which is -1 for an empty list.
void TextureList::itemRemoved(int i)
{
    if (m_selected > i)
        --m_selected;
    else if (m_selected == i)
        m_selected = std::min(i, count() - 1);
}

void TextureList::clearItems()
{
    OwnedItemList<TextureRecord>::clearItems();
    m_selected = -1;
}

} // namespace pnix
