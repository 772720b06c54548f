#pragma once
// The textures a new user starts with, made by a deterministic generator of tileable patterns
// (no shipped images): the default image "deftexture.tif" (colour and height, used by both
// default tool records) and the list "default.gte" with its images in the Texture folder.
#include "core/channel_image.h"
#include "paint/texture_record.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pnix {

struct LightSettings;

struct GeneratedTexture {
    std::string fileName; // the image's file name inside the Texture folder
    ChannelImage image;
    TextureRecord record; // file name empty; type, position, tinting and added height set
};

// Colour and height, 128 x 128, tiling without seams.
ChannelImage defaultTextureImage();
// About a dozen textures: tintable colour, colour with height, height only, colour with alpha.
std::vector<GeneratedTexture> defaultTextureSet();

// Writes "deftexture.tif" into `presetFolder` and the images and "default.gte" into
// `textureFolder` (thumbnails shaded with `thumbnailLight` when given). Each file is written
// only when `overwrite` or missing. Needs the ".tif" codec registered.
bool writeDefaultTextures(const std::filesystem::path& presetFolder,
    const std::filesystem::path& textureFolder, const LightSettings* thumbnailLight, bool overwrite);

// Makes sure the user's folders hold "Preset/deftexture.tif" and "Texture/default.gte" with its
// images: missing files are copied from the shipped data folder when it has them, else written
// by the generator. Runs before the drawing colours are read, whose default records need the
// image. False when a file is missing and cannot be made.
bool ensureDefaultTextureFiles(const LightSettings* thumbnailLight);

} // namespace pnix
