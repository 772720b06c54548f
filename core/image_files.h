#pragma once
// Image file codecs chosen by extension. The file-format library registers its readers and
// writers at start-up; loadImageFile/saveImageFile dispatch through this table.
#include "core/channel_image.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pnix {

struct ImageCodec {
    std::vector<std::string> extensions; // lower case with the dot: ".tif", ".tiff"
    // Decodes a whole file; shows its own message (naming the file) and fails on bad input.
    std::function<bool(std::span<const uint8_t> file, ChannelImage& out, const std::string& name)> decode;
    // Encodes into a block that is then written to disk; shows its own message on failure.
    std::function<bool(const ChannelImage& image, MemoryBlock& out)> encode;
};

void registerImageCodec(ImageCodec codec);
const ImageCodec* findImageCodec(const std::string& path);
// Removes every codec (tests).
void clearImageCodecs();

// Reads or writes an image file through the codec registered for its extension, showing the
// busy text; messages for the user are shown here. A failed load leaves the image as it was.
bool loadImageFile(ChannelImage& image, const std::string& path);
bool saveImageFile(const ChannelImage& image, const std::string& path);

} // namespace pnix
