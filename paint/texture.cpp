/*
 * Reads texture image files converted for their record's image type, keeps the last few reads,
 * builds the pictures shown for textures, and prepares the current tool's colour and height
 * images. Preparation has two stages: prepareTextures loads files (through a TextureFileCache when
 * one is given) into loadedColour and loadedHeight, then prepareColour and prepareHeight derive
 * preparedColour and preparedHeight from them by tinting and raising heights.
 * rebuildPreparedTextures repeats only the second stage. TexturePreparation registers hooks with
 * DrawingColours: prepareNow runs both stages, while drawing changes are merged into a pending
 * rebuild that flush runs once.
 */
#include "paint/texture.h"

#include "core/channel_convert.h"
#include "core/image_files.h"
#include "core/texture_prep.h"
#include "platform/report.h"
#include "resources/string_ids.h"
#include "shading/renderer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pnix {

namespace fs = std::filesystem;

namespace {

// A colour type takes a grey image as colour, shares the whole image when the type contains all of
// MASK_BGRH, and otherwise keeps the colour and alpha channels the image has. A height type takes
// MASK_GREY from an image that has all of MASK_BGRH, and any other image as grey.
bool convertForType(ChannelImage& out, const ChannelImage& image, int32_t imageType)
{
    const int mask = image.mask();
    if (imageType & MASK_BGR) {
        if ((mask & MASK_BGR) == 0)
            return greyToColour(out, image);
        // Types 15 and 31 keep the heights (a five-channel image registered as "色と高さ").
        if ((imageType & MASK_BGRH) == MASK_BGRH)
            return out.shareFrom(image);
        // Masking with the image's own channels keeps only channels that exist, so an image
        // without alpha yields colour alone.
        return extract(out, image, mask & MASK_BGRA);
    }
    if ((mask & MASK_BGRH) == MASK_BGRH)
        return extract(out, image, MASK_GREY);
    return toGrey(out, image);
}

// When a fifth image is stored, the one used least recently is dropped.
constexpr size_t kCacheEntries = 4;

// The loaded and prepared images are released together, so a prepared image is never left without
// the image it came from.
void dropColour(TextureImages& images)
{
    images.loadedColour.release();
    images.preparedColour.release();
}

void dropHeight(TextureImages& images)
{
    images.loadedHeight.release();
    images.preparedHeight.release();
}

// With no cache the file is read on every call.
bool loadWith(TextureFileCache* cache, TextureRecord& record, ChannelImage& out)
{
    return cache ? cache->load(record, out) : loadTextureImage(record, out);
}

// preparedColour starts as a share of loadedColour and is then tinted or raised. An empty load
// leaves it empty and stops here.
void prepareColour(DrawingColours& colours)
{
    TextureImages& images = colours.textureImages();
    images.preparedColour.shareFrom(images.loadedColour);
    if (images.loadedColour.isEmpty())
        return;
    const ToolDrawing& entries = colours.entries(colours.currentTool());
    const int32_t bias = entries.colourTexture.biasColour;
    if (bias != 0) {
        // Both bits: the whites take the foreground, the transparent parts the background.
        const int32_t a = bias == (TEXTURE_TINT_WHITISH | TEXTURE_FILL_TRANSPARENT) ? entries.foregroundColour
                                                                                    : colours.drawingColour();
        tintTexture(images.preparedColour.mutableView(), images.loadedColour.view(), bias, uint32_t(a),
            uint32_t(entries.backgroundColour));
    }
    // Heights are raised only when this texture supplies the stroke's heights and has a height
    // channel. Passing target as both source and destination raises the already tinted result.
    if (entries.heightSource == HEIGHT_FROM_COLOUR_TEXTURE && entries.colourTexture.biasBump
        && images.loadedColour.hasChannels(CHANNEL_HEIGHT)) {
        PlaneView target = images.preparedColour.mutableView();
        raiseHeights(target, target, entries.drawingHeight);
    }
}

// Same pattern for the height texture, raised from the loaded image into the prepared one.
void prepareHeight(DrawingColours& colours)
{
    TextureImages& images = colours.textureImages();
    images.preparedHeight.shareFrom(images.loadedHeight);
    if (images.loadedHeight.isEmpty())
        return;
    const ToolDrawing& entries = colours.entries(colours.currentTool());
    if (entries.heightTexture.biasBump)
        raiseHeights(images.preparedHeight.mutableView(), images.loadedHeight.view(), entries.drawingHeight);
}

} // namespace

// `out` is released first, so every false return leaves it empty. An empty name fails before any
// busy status is shown.
bool loadTextureImage(TextureRecord& record, ChannelImage& out)
{
    out.release();
    if (record.fileName.empty())
        return false;
    BusyStatus busy(str::kOpeningTextureImage);
    ChannelImage image;
    if (!loadImageFile(image, record.fileName) || !convertForType(out, image, record.imageType)) {
        out.release();
        return false;
    }
    record.width = out.width();
    record.height = out.height();
    return true;
}

// The key is path, image type, file size and modification time. If the size or time cannot be
// read, the cache is skipped for both lookup and storing, and the file is read.
bool TextureFileCache::load(TextureRecord& record, ChannelImage& out)
{
    std::error_code ec;
    // Errors go into `ec` instead of throwing. An empty name gives size 0 without touching the
    // filesystem.
    const uint64_t size = record.fileName.empty() ? 0 : fs::file_size(record.fileName, ec);
    const bool known = !record.fileName.empty() && !ec;
    const int64_t modified
        = known ? int64_t(fs::last_write_time(record.fileName, ec).time_since_epoch().count()) : 0;
    if (known && !ec) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            if (e.path == record.fileName && e.imageType == record.imageType && e.size == size
                && e.modified == modified) {
                // Moves entry i to the front and keeps the others in order: a hit at i = 2 turns
                // [A, B, C, D] into [C, A, B, D].
                std::rotate(m_entries.begin(), m_entries.begin() + long(i), m_entries.begin() + long(i) + 1);
                record.width = e.image.width();
                record.height = e.image.height();
                return out.shareFrom(m_entries.front().image);
            }
        }
    }
    // Counts only reads that reach the file; hits do not count.
    ++m_reads;
    if (!loadTextureImage(record, out))
        return false;
    // A new entry goes in front; with more than kCacheEntries the last one is removed.
    if (known && !ec) {
        Entry entry { record.fileName, record.imageType, size, modified, ChannelImage() };
        entry.image.shareFrom(out);
        m_entries.insert(m_entries.begin(), std::move(entry));
        if (m_entries.size() > kCacheEntries)
            m_entries.pop_back();
    }
    return true;
}

// An empty image or a side <= 0 fails. Otherwise the image is reduced or centre-cropped, tiled to
// side x side, shaded if it has heights, and composited.
bool buildTexturePicture(
    const ChannelImage& image, int side, bool reduce, const LightSettings& previewLight, ChannelImage& out)
{
    out.release();
    if (image.isEmpty() || side <= 0)
        return false;
    // Grey with alpha is shown as the height it would give.
    const bool heightOnly = (image.mask() & MASK_BGR) == 0;
    ChannelImage source;
    if (!(heightOnly ? toGrey(source, image) : source.shareFrom(image)))
        return false;
    ChannelImage reduced;
    double scale = 1.0;
    if (reduce) {
        if (!scaleToFit(reduced, source, side, side, true, &scale))
            return false;
    } else {
        // Centre crop: a 100 x 40 image with side 32 gives w = 32, h = 32, left = 34, top = 4.
        // Smaller images are then repeated by tile.
        const int w = std::min(source.width(), side);
        const int h = std::min(source.height(), side);
        const int left = (source.width() - w) / 2, top = (source.height() - h) / 2;
        if (!extract(reduced, source, 0, Rect { left, top, left + w, top + h }))
            return false;
    }
    ChannelImage tiled, lit;
    if (!tile(tiled, reduced, side, side))
        return false;
    if (tiled.hasChannels(CHANNEL_HEIGHT)) {
        // A reduced relief looks as steep as the whole image.
        const int flags = SHADE_PREVIEW_LIGHT | (heightOnly ? SHADE_GREY_AS_RELIEF : 0);
        // The shading factor undoes the reduction: scale 0.25 gives 4.0. A non-positive scale
        // falls back to 1.0.
        if (!renderToImage(tiled, lit, flags, previewLight, scale > 0 ? 1.0 / scale : 1.0))
            return false;
    } else if (tiled.hasChannels(CHANNEL_ALPHA)) {
        lit.shareFrom(tiled);
    } else if (!addAlpha(lit, tiled)) {
        return false;
    }
    // Colour pictures pass -1 as the background.
    return compositeOnBackground(out, lit, heightOnly ? kHeightThumbnailBackground : -1);
}

// The thumbnail is released first, so a failed load or picture leaves it empty. miniThumbnail
// chooses reduce over centre crop.
bool buildTextureThumbnail(TextureRecord& record, const LightSettings& previewLight)
{
    BusyStatus busy(str::kBuildingTextureThumbnail);
    record.thumbnail.release();
    ChannelImage image, picture;
    if (!loadTextureImage(record, image)
        || !buildTexturePicture(image, kTextureThumbnailSide, record.miniThumbnail, previewLight, picture))
        return false;
    return record.thumbnail.shareFrom(picture);
}

// Null records and records without a name are skipped.
void buildToolTextureThumbnails(DrawingColours& colours, const LightSettings& previewLight)
{
    for (int tool = 0; tool < kToolCount; ++tool) {
        for (TextureKind kind : { TextureKind::Colour, TextureKind::Height }) {
            TextureRecord* record = colours.toolTexture(tool, kind);
            if (record && !record->fileName.empty() && !buildTextureThumbnail(*record, previewLight))
                record->fileName.clear();
        }
    }
}

// imageType is left as it was.
void clearTextureRecord(TextureRecord& record)
{
    record.fileName.clear();
    record.width = 0;
    record.height = 0;
    record.thumbnail.release();
    record.position = TEXTURE_FIXED;
    record.biasColour = 0;
    record.biasBump = false;
    record.miniThumbnail = true;
}

// The colour texture is handled first because its outcome can change heightSource, and
// heightSource then decides the height branch. A colour source that is off, or a colour texture
// that fails to read, takes height source 2 down to drawing height. So does a colour texture that
// loads without a height channel.
void prepareTextures(DrawingColours& colours, TextureFileCache* cache)
{
    TextureImages& images = colours.textureImages();
    const int tool = colours.currentTool();
    if (!DrawingColours::hasTextures(tool)) {
        dropColour(images);
        dropHeight(images);
        return;
    }
    if (colours.colourSource() != COLOUR_FROM_TEXTURE) {
        dropColour(images);
        // The colour texture's heights are gone with it.
        if (colours.heightSource() == HEIGHT_FROM_COLOUR_TEXTURE)
            colours.setHeightSource(HEIGHT_FROM_DRAWING);
    } else if (!loadWith(cache, colours.colourTexture(), images.loadedColour)) {
        dropColour(images);
        clearTextureRecord(colours.colourTexture());
        colours.setColourSource(COLOUR_FROM_DRAWING);
        if (colours.heightSource() == HEIGHT_FROM_COLOUR_TEXTURE)
            colours.setHeightSource(HEIGHT_FROM_DRAWING);
    } else if (colours.heightSource() == HEIGHT_FROM_COLOUR_TEXTURE
        && !images.loadedColour.hasChannels(CHANNEL_HEIGHT)) {
        colours.setHeightSource(HEIGHT_FROM_DRAWING);
    }
    // Runs on every path; after a drop, loadedColour is empty and prepareColour returns early with
    // an empty prepared image.
    prepareColour(colours);

    if (colours.heightSource() != HEIGHT_FROM_TEXTURE) {
        dropHeight(images);
    } else if (!loadWith(cache, colours.heightTexture(), images.loadedHeight)) {
        dropHeight(images);
        clearTextureRecord(colours.heightTexture());
        colours.setHeightSource(HEIGHT_FROM_DRAWING);
    }
    prepareHeight(colours);
}

// Nothing is read from disk; only the prepared images named in `which` are rebuilt from the loaded
// ones.
void rebuildPreparedTextures(DrawingColours& colours, TextureRebuild which)
{
    if (which.colourTexture)
        prepareColour(colours);
    if (which.heightTexture)
        prepareHeight(colours);
}

// The hooks capture `this`. The destructor clears them and unsubscribes, so the colours hold
// nothing that points at a destroyed object.
TexturePreparation::TexturePreparation(DrawingColours& colours)
    : m_colours(colours)
{
    m_colours.setTextureHooks([this] { prepareNow(); }, [this] { flush(); });
    m_colours.subscribe(this);
}

TexturePreparation::~TexturePreparation()
{
    m_colours.unsubscribe(this);
    m_colours.setTextureHooks({}, {});
}

// A full preparation covers any pending rebuild, so the pending flags are cleared first.
void TexturePreparation::prepareNow()
{
    m_pending = {};
    prepareTextures(m_colours, &m_cache);
    if (m_prepared)
        m_prepared();
}

bool TexturePreparation::flush()
{
    if (!pending())
        return false;
    // Pending is cleared before the rebuild runs.
    const TextureRebuild which = std::exchange(m_pending, {});
    rebuildPreparedTextures(m_colours, which);
    ++m_rebuilds;
    if (m_prepared)
        m_prepared();
    return true;
}

// Changes are merged with any pending ones. m_wake is called only when the first change arrives,
// so several changes before the idle pass ask for one pass.
void TexturePreparation::drawingColoursChanged(int tool, DrawingChange what)
{
    (void)tool;
    const TextureRebuild stale = m_colours.texturesToRebuild(what);
    if (!stale.colourTexture && !stale.heightTexture)
        return;
    const bool wasPending = pending();
    m_pending.colourTexture = m_pending.colourTexture || stale.colourTexture;
    m_pending.heightTexture = m_pending.heightTexture || stale.heightTexture;
    if (!wasPending && m_wake)
        m_wake();
}

// Copies the record field by field, sharing its thumbnail. A type with a colour bit replaces the
// colour texture, and any other type replaces the height texture. The sources are then switched as
// the header describes.
bool giveTexture(DrawingColours& colours, const TextureRecord& record)
{
    if (!DrawingColours::hasTextures(colours.currentTool()))
        return false;
    TextureRecord copy;
    copy.fileName = record.fileName;
    copy.width = record.width;
    copy.height = record.height;
    copy.thumbnail.shareFrom(record.thumbnail);
    copy.position = record.position;
    copy.imageType = record.imageType;
    copy.biasColour = record.biasColour;
    copy.biasBump = record.biasBump;
    copy.miniThumbnail = record.miniThumbnail;
    if (record.imageType & MASK_BGR) {
        colours.colourTexture() = std::move(copy);
        colours.setColourSource(COLOUR_FROM_TEXTURE);
        if ((record.imageType & MASK_BGRH) == MASK_BGRH)
            colours.setHeightSource(HEIGHT_FROM_COLOUR_TEXTURE);
        else if (colours.heightSource() == HEIGHT_FROM_COLOUR_TEXTURE)
            colours.setHeightSource(HEIGHT_FROM_DRAWING);
    } else {
        colours.heightTexture() = std::move(copy);
        if (colours.heightSource() == HEIGHT_FROM_COLOUR_TEXTURE)
            colours.setColourSource(COLOUR_FROM_DRAWING);
        colours.setHeightSource(HEIGHT_FROM_TEXTURE);
    }
    return true;
}

} // namespace pnix
