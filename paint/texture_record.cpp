/*
 * Builds a texture kind's default record, tells which image types suit a kind, and exchanges a
 * record with the settings store. The exchange uses the default record's values as fallbacks and
 * converts the file name between absolute and program-relative form around the store calls. On
 * load it limits position, image type and bias colour to values the texture code handles.
 */
#include "paint/texture_record.h"

#include "platform/program_folders.h"

namespace pnix {

TextureRecord defaultTextureRecord(TextureKind kind)
{
    TextureRecord record;
    // Resolved beside the program, so the default record holds the absolute form a record keeps in
    // memory.
    record.fileName = ResolveBesideProgram(std::string(kDefaultTextureFile), kDefaultTextureFolder).string();
    record.imageType = kind == TextureKind::Colour ? MASK_BGR : MASK_GREY;
    record.biasColour = kind == TextureKind::Colour ? TEXTURE_TINT_WHITISH : 0;
    return record;
}

bool isTextureTypeFor(int32_t imageType, TextureKind kind)
{
    // Grey (8) is the only height type, and it is refused for colour, which accepts 7, 15, 23 and
    // 31.
    if (kind == TextureKind::Height)
        return imageType == MASK_GREY;
    return imageType == MASK_BGR || imageType == MASK_BGRH || imageType == MASK_BGRA
        || imageType == MASK_FULL;
}

void exchangeTextureRecord(SettingsStore& store, Direction direction, std::string_view section,
    TextureRecord& record, TextureKind kind)
{
    // These fallbacks mean an empty store reads back as exactly defaultTextureRecord(kind).
    const TextureRecord defaults = defaultTextureRecord(kind);

    // Stored relative to the program folder so the settings survive the folder moving.
    std::string storedName;
    // An empty file name is saved as an empty string, not made relative; on load storedName starts
    // empty and the exchange fills it.
    if (direction == Direction::Save && !record.fileName.empty())
        storedName = MakeRelativeToProgram(record.fileName).string();
    ProfileExchange(
        store, direction, section, "FileName", storedName, MakeRelativeToProgram(defaults.fileName).string());
    ProfileExchange(store, direction, section, "ImageType", record.imageType, defaults.imageType);
    ProfileExchange(store, direction, section, "BiasColor", record.biasColour, defaults.biasColour);
    ProfileExchange(store, direction, section, "BiasBump", record.biasBump, defaults.biasBump);
    ProfileExchange(store, direction, section, "MiniThumbnail", record.miniThumbnail, defaults.miniThumbnail);
    ProfileExchange(store, direction, section, "Position", record.position, defaults.position);
    if (direction == Direction::Save)
        return;

    // An empty stored name stays empty, keeping "no texture".
    record.fileName = storedName.empty() ? std::string() : ResolveBesideProgram(storedName).string();
    // A hand-edited or damaged store must not hand the texture code a mode it has no branch for.
    if (record.position < 0 || record.position >= kTexturePositionCount)
        record.position = TEXTURE_FIXED;
    if (!isTextureTypeFor(record.imageType, kind))
        record.imageType = defaults.imageType;
    // Only bits 1 and 2 survive; a stored 7 becomes 3, a stored 12 becomes 0.
    record.biasColour &= TEXTURE_TINT_WHITISH | TEXTURE_FILL_TRANSPARENT;
}

} // namespace pnix
