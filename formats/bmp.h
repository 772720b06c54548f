#pragma once
// Windows bitmaps: files (".bmp", ".dib") and the packed device-independent bitmap of the
// clipboard (information header, colour table, pixels; no file header).
//
// Reading understands the 12-byte core header and the 40, 52, 56, 108 and 124-byte headers,
// 1, 4 and 8-bit palettes (also run-length coded, 8 and 4 bit), 16 and 32-bit pixels with or
// without bit-field masks, 24-bit pixels, bottom-up and top-down rows. The result is always a
// MASK_BGR image: height and transparency never come from a bitmap.
//
// Writing produces a 24-bit colour bitmap (images with colour; transparency is put over white) or
// an 8-bit bitmap with a grey palette (images without colour: their height channel, or their one
// channel), bottom row first.
#include "core/channel_image.h"
#include "core/image_files.h"
#include "core/memory_block.h"

#include <cstdint>
#include <span>
#include <string>

namespace pnix {

// A file with its 14-byte "BM" header. `name` only goes into the messages: a file without "BM"
// is refused with the not-a-bitmap text, anything damaged or unsupported with the DIB format
// text, an image too large for one block with the image-size text. Run-length codes may end the
// bitmap early; a picture larger than its codes' runs could paint is taken for damaged unless its
// bottom row's codes are whole, stay inside the picture and end or fill that row. On failure `out`
// is empty.
bool readBitmapFile(std::span<const uint8_t> file, ChannelImage& out, const std::string& name);
// A packed bitmap without file header (clipboard).
bool readBitmap(std::span<const uint8_t> dib, ChannelImage& out, const std::string& name);

// The file form (14-byte header, pixels at offset 54 or 1078) and the packed form (pixels at 40
// or 1064 from its start). False, with `out` empty, for an image without colour and without a
// single grey channel, or when the block cannot be allocated.
bool writeBitmapFile(const ChannelImage& image, MemoryBlock& out);
bool writeBitmap(const ChannelImage& image, MemoryBlock& out);

// The clipboard's packed bitmap: writeBitmap / readBitmap under the names the canvas uses.
bool toDib(const ChannelImage& image, MemoryBlock& dib);
bool fromDib(ChannelImage& image, const MemoryBlock& dib, const std::string& name = {});

// ".bmp" and ".dib" for the codec table; decoding names the file being loaded in its messages.
ImageCodec bmpCodec();

} // namespace pnix
