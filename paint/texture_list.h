#pragma once
// Texture lists: the .gte files and the list the selection window shows.
//
// .gte: 32-bit little-endian integers. Version 4, the selected index, the count n, then n records
// of (tag, value) pairs: 2 width, 3 height, 4 position, 5 image type, 6 name byte count c and c
// bytes (UTF-8 with its terminating zero, relative to the list's folder), 7 bias colour, 8 bias
// bump, 9 mini thumbnail, 10 (value 0) a thumbnail image chunk, 1 the record's end. Tag 0 ends
// the list early (the record being read is dropped). The writer closes with 0, 0.
#include "paint/settings_file_list.h"
#include "paint/texture_record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pnix {

class ByteReader;
class ByteWriter;
class DrawingColours;
struct LightSettings;

inline constexpr int32_t kTextureFileVersion = 4;
inline constexpr size_t kMaxTextureNameLength = 259; // characters, without the terminator

enum class TextureReadStatus {
    Ok,
    ListEnd, // tag 0
    BadTag, // message 61318
    Damaged, // the file ends inside the record, or a length does not fit: 61318
};

// One record; on anything but Ok the record is to be dropped. Fields are limited as the settings
// exchange limits them; `absolute` turns the stored name into a path.
TextureReadStatus readTexture(
    ByteReader& in, TextureRecord& record, const std::function<std::string(const std::string&)>& absolute);
bool writeTexture(
    ByteWriter& out, const TextureRecord& record, const std::string& storedName, bool withThumbnail);

struct TextureListContents {
    int32_t selected = -1;
    std::vector<TextureRecord> textures;
};

enum class TextureListStatus {
    Ok,
    BadVersion, // 61317, nothing read
    Damaged, // 61318; the records read before the fault are kept
};

// Reads a whole list; `out` is replaced unless the version is refused or the header is short.
// The count is checked against what is left before anything is kept; the selected index is
// limited to the list (-1 when outside).
TextureListStatus readTextureList(
    ByteReader& in, TextureListContents& out, const std::function<std::string(const std::string&)>& absolute);
bool writeTextureList(ByteWriter& out, const TextureListContents& contents,
    const std::function<std::string(const std::string&)>& relative, bool withThumbnails);

// The texture list: kind "Texture", file "default.gte", remembered under "Texture".
SettingsFileKind textureListKind();

class TextureList final : public OwnedItemList<TextureRecord> {
public:
    // `thumbnailLight` (the preview light) shades missing thumbnails; null leaves them empty.
    // `colours` receives chosen items; it may be null.
    TextureList(SettingsStore* store, const LightSettings* thumbnailLight, DrawingColours* colours);
    ~TextureList() override;

    void setSavePreview(bool on) { m_savePreview = on; }
    // Called after an item was given to the current tool (the owner prepares the textures).
    void setChosen(std::function<void()> chosen) { m_chosen = std::move(chosen); }

    // "設定変更" (and a double click) asks for the settings dialog of the current item.
    void setEditRequest(std::function<void(int index)> request) { m_editRequest = std::move(request); }
    void editCurrentItem() override
    {
        if (m_editRequest && item(m_selected))
            m_editRequest(m_selected);
    }
    // The item becomes `record` (its thumbnail rebuilt); the current item is given to the tool
    // again.
    void changeItem(int i, const TextureRecord& record);
    TextureListContents contents() const;

    int currentIndex() const override { return m_selected; }
    void selectItem(int index) override;
    const ChannelImage* thumbnail(int index) const override;
    Point displaySize(int index) const override;

protected:
    bool readList(ByteReader& in) override;
    bool writeList(ByteWriter& out) override;
    std::unique_ptr<TextureRecord> cloneItem(const TextureRecord& record) const override;
    // A copy of the current tool's colour texture when its colour source is 1, else of its
    // height texture.
    std::unique_ptr<TextureRecord> newItem() override;
    void itemInserted(int i) override;
    void itemRemoved(int i) override;
    void selectAfterChange(int i) override { m_selected = i; }
    void clearItems() override;

private:
    const LightSettings* m_light;
    DrawingColours* m_colours;
    bool m_savePreview = true;
    int32_t m_selected = -1;
    std::function<void()> m_chosen;
    std::function<void(int)> m_editRequest;
};

} // namespace pnix
