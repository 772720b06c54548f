#pragma once
// The native document ".pnx": the magic "PNix", a version, then chunks, each a 32-bit tag
// (little-endian like every integer here) followed by its data, closed by tag 0:
//
//   1  paths  byte count n, n bytes of 56-byte path records (only when there are paths)
//   2  light  byte count n, n bytes of the ".lit" light encoding
//   3  image  the raw image chunk of writeImageChunk (encoding 0, length, width,
//             height, mask, rows as stored)
//
// Versions 0 and 1 are read (version 0 paths are dropped); 1 is written.
#include "core/byte_io.h"
#include "core/channel_image.h"
#include "core/memory_block.h"
#include "shading/light_settings.h"

#include <cstdint>
#include <string>

namespace pnix {

inline constexpr char kNativeMagic[4] = { 'P', 'N', 'i', 'x' };
inline constexpr int32_t kNativeVersion = 1;

enum NativeTag : uint32_t {
    NATIVE_END = 0,
    NATIVE_PATHS = 1,
    NATIVE_LIGHT = 2,
    NATIVE_IMAGE = 3,
};

// What a document file holds.
struct NativeContent {
    ChannelImage image; // MASK_FULL
    MemoryBlock paths; // path records; empty without paths
    LightSettings light;
};

// Reads a container. `content.light` comes in as the light to keep when the file has no light
// chunk or one that does not decode (that chunk's message is shown and reading goes on).
// Refusals: a wrong magic silently; a newer version with the version text after `name`; a file
// that ends before its end tag, an image chunk whose length is not the byte count of its width,
// height and mask, an image of another encoding or of channels that cannot become a document
// image, or no image at all, with the unsupported-format text after `name`. A path chunk that is
// not a readable record sequence is dropped like a damaged light. On failure `content` may be
// partly filled; callers take it only on success.
bool decodeNative(ByteReader& in, NativeContent& content, const std::string& name);

// Writes a container; false when the image is empty or the writer fails.
bool encodeNative(
    ByteWriter& out, const ChannelImage& image, const MemoryBlock& paths, const LightSettings& light);

// Files. Reading shows the system error after the path when the file cannot be opened; writing
// goes through a temporary file (the old file is untouched on failure).
bool readNativeFile(const std::string& path, NativeContent& content);
bool writeNativeFile(
    const std::string& path, const ChannelImage& image, const MemoryBlock& paths, const LightSettings& light);

} // namespace pnix
