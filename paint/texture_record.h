#pragma once
// TextureRecord: one texture as a tool or the texture list keeps it, and its exchange with the
// settings store. Plain data; loading, preparing, thumbnails and the .gte list files build on
// it in the texture code.
#include "core/channel_image.h"
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pnix {

// Where a texture's origin lies for a stroke.
enum TexturePosition : int32_t {
    TEXTURE_FIXED = 0, // centred on the image
    TEXTURE_AT_START = 1, // centred where the stroke starts, or on the filled shape's centre
    TEXTURE_SCATTERED = 2, // a random origin for every stroke
};
inline constexpr int32_t kTexturePositionCount = 3;

// Bits of TextureRecord::biasColour.
inline constexpr int32_t TEXTURE_TINT_WHITISH = 1; // min(R, G, B) takes the drawing colour
inline constexpr int32_t TEXTURE_FILL_TRANSPARENT = 2; // transparent parts filled, made opaque

// A tool's colour texture supplies colour (image type 7, 15, 23 or 31); its height texture
// supplies height only (type 8).
enum class TextureKind { Colour, Height };

// The shipped default image, in the program folder's "Preset".
inline constexpr std::string_view kDefaultTextureFile = "deftexture.tif";
inline constexpr std::string_view kDefaultTextureFolder = "Preset";

struct TextureRecord {
    std::string fileName; // absolute in memory; empty: no texture
    int32_t width = 0; // pixels, as last loaded; not stored in the settings
    int32_t height = 0;
    ChannelImage thumbnail; // 32 x 32 for the selection window, or empty; not stored either
    int32_t position = TEXTURE_FIXED;
    int32_t imageType = MASK_BGR; // channel mask: 7, 8, 15, or 23 / 31 keeping the alpha
    int32_t biasColour = TEXTURE_TINT_WHITISH;
    bool biasBump = false; // lift by the drawing height
    bool miniThumbnail = true; // thumbnail of the whole image reduced, not its centre
};

// The defaults of a record read from an empty store: the shipped image in "Preset", type 7 with
// tinting for a colour texture, type 8 without for a height texture.
TextureRecord defaultTextureRecord(TextureKind kind);

// Whether `imageType` is one that a texture of `kind` can have.
bool isTextureTypeFor(int32_t imageType, TextureKind kind);

// Exchanges "FileName", "ImageType", "BiasColor", "BiasBump", "MiniThumbnail" and "Position", in
// that order, with `section` (for a tool "Option\<key>\TextureColor" or "...\TextureBump").
// The file name is stored relative to the program folder when it lies inside it and resolved
// against it on load; an empty name stays empty. On load, values the record cannot hold are
// replaced: an unknown position by fixed, an image type that does not suit `kind` by the kind's
// default, bias colour bits other than 1 and 2 are dropped. Width, height and thumbnail are left
// as they are.
void exchangeTextureRecord(SettingsStore& store, Direction direction, std::string_view section,
    TextureRecord& record, TextureKind kind);

} // namespace pnix
