#pragma once
// PNG files through libpng.
//
// Reading: every colour type and bit depth. Grey gives MASK_GREY, grey with alpha MASK_GREYA,
// RGB MASK_BGR and RGBA MASK_BGRA; palettes become RGB (RGBA when they carry transparency), a
// transparent colour (tRNS) becomes an alpha channel, 1, 2 and 4-bit samples are widened to 8
// bits and 16-bit samples keep their high byte. No gamma or colour-space conversion is applied.
//
// Writing, 8 or 16 bits per sample (16: each byte v becomes the sample v * 257, so that 255 is
// still the full scale): MASK_BGR → RGB, MASK_BGRA → RGBA, MASK_GREY → grey, MASK_GREYA →
// grey + alpha. MASK_FULL and MASK_BGRH write their colour (with the alpha when present) and drop
// the height, which PNG has no place for; other masks follow the same rule by the channels they
// hold (colour, else the height channel as grey, else a single channel as grey).
#include "core/channel_image.h"
#include "core/image_files.h"
#include "core/memory_block.h"

#include <cstdint>
#include <span>
#include <string>

namespace pnix {

// Damaged or unreadable files are refused with the unsupported-format text after `name`, images
// too large for one block with the image-size text. On failure `out` is empty.
bool readPng(std::span<const uint8_t> file, ChannelImage& out, const std::string& name);

// False, with `out` empty, for an image with no channel to write, bits other than 8 and 16, or
// when memory runs out.
bool writePng(const ChannelImage& image, MemoryBlock& out, int bitsPerSample = 8);

// ".png" for the codec table.
ImageCodec pngCodec();

} // namespace pnix
