#pragma once
// Textures at work: a record's image read and converted for its type, the thumbnails of the
// selection window and the buttons, the current tool's prepared images (tinted with the drawing
// colours, raised by the drawing height) and the choice of a list item by a tool.
#include "core/channel_image.h"
#include "paint/drawing_colours.h"
#include "paint/texture_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pnix {

struct LightSettings;

inline constexpr int kTextureThumbnailSide = 32;
// Behind height-only thumbnails: R 180, G 180, B 220.
inline constexpr int32_t kHeightThumbnailBackground = 0xDCB4B4;

// Reads a record's file and converts it for its image type:
//   colour types (any of bits 1, 2, 4): a colour image keeps all its channels when the type
//   contains 15, else its colour and alpha; a grey image becomes colour;
//   height (8): the height channel of an image with colour and height, else its grey.
// The record takes the image's size. False (the reader's message shown, `out` empty) when the
// name is empty or the file cannot be read.
bool loadTextureImage(TextureRecord& record, ChannelImage& out);

// Loaded images kept by file name, type, size and modification time, so that switching tools
// does not read a file again while it is unchanged.
class TextureFileCache {
public:
    bool load(TextureRecord& record, ChannelImage& out);
    void clear() { m_entries.clear(); }
    int reads() const { return m_reads; }

private:
    struct Entry {
        std::string path;
        int32_t imageType = 0;
        uint64_t size = 0;
        int64_t modified = 0;
        ChannelImage image;
    };
    std::vector<Entry> m_entries; // most recent first
    int m_reads = 0;
};

// A texture image as a side x side picture (MASK_BGR): reduced to fit keeping its proportions
// (or its centre when `reduce` is off), tiled, shaded with the preview light when it has heights,
// over the checkerboard (colour) or the height background.
bool buildTexturePicture(
    const ChannelImage& image, int side, bool reduce, const LightSettings& previewLight, ChannelImage& out);

// The 32 x 32 picture of the record: the image reduced to fit (mini thumbnail) or its centre,
// tiled, shaded when it has heights, over the checkerboard (colour) or the height background.
// False leaves the thumbnail empty.
bool buildTextureThumbnail(TextureRecord& record, const LightSettings& previewLight);

// The thumbnails of every tool's two records, after they were read from the settings; a record
// whose thumbnail cannot be built loses its file name.
void buildToolTextureThumbnails(DrawingColours& colours, const LightSettings& previewLight);

// What a failed load leaves: no file, size 0, fixed, no tinting or added height, mini on.
void clearTextureRecord(TextureRecord& record);

// Loads and prepares the current tool's colour and height textures into textureImages(). A
// source off drops its images; a texture that cannot be read clears its record and turns its
// source to 0 (a height source 2 too when the colour texture fails or has no height). A tool
// without textures gets no images.
void prepareTextures(DrawingColours& colours, TextureFileCache* cache = nullptr);
// Rebuilds prepared images from the loaded ones after a drawing colour or height change.
void rebuildPreparedTextures(DrawingColours& colours, TextureRebuild which);

// Keeps the current tool's prepared textures up to date: prepares on every tool refresh (before
// the observers show the sources) and collects drawing colour and height changes into one
// rebuild, run at the next idle pass or before the next stroke, whichever comes first. Subscribe
// it after the windows, which hear of colour changes first.
class TexturePreparation final : public DrawingColoursObserver {
public:
    explicit TexturePreparation(DrawingColours& colours);
    ~TexturePreparation();
    TexturePreparation(const TexturePreparation&) = delete;
    TexturePreparation& operator=(const TexturePreparation&) = delete;

    // `wake` asks for an idle pass; `prepared` is told after the images changed.
    void setWake(std::function<void()> wake) { m_wake = std::move(wake); }
    void setPrepared(std::function<void()> prepared) { m_prepared = std::move(prepared); }

    void prepareNow();
    // The pending rebuild, if any; true when it did one.
    bool flush();
    bool pending() const { return m_pending.colourTexture || m_pending.heightTexture; }
    int rebuilds() const { return m_rebuilds; }
    TextureFileCache& cache() { return m_cache; }

    void drawingColoursChanged(int tool, DrawingChange what) override;
    void drawingToolRefreshed(int tool) override { (void)tool; }

private:
    DrawingColours& m_colours;
    TextureFileCache m_cache;
    TextureRebuild m_pending;
    int m_rebuilds = 0;
    std::function<void()> m_wake;
    std::function<void()> m_prepared;
};

// A list item given to the current tool: as its colour texture when the type has a colour bit
// (colour source 1; height source 2 when the type contains 15, else a 2 becomes 0), otherwise as
// its height texture (height source 1; a colour source goes to 0 when the height source was 2).
// False for a tool without textures. The caller prepares afterwards.
bool giveTexture(DrawingColours& colours, const TextureRecord& record);

} // namespace pnix
