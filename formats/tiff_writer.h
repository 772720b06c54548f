#pragma once
// TIFF export: one uncompressed little-endian image of 8-bit chunky samples in strips of about
// 8 KB. Height and opacity become extra samples, and their names go into a Photoshop
// image-resource block (resource 1006) so that programs that keep extra channels show them.
#include "core/channel_image.h"
#include "core/memory_block.h"

namespace pnix {

// Encodes a whole file into `out`. Takes the masks 7 (colour), 15 (colour, height), 23 (colour,
// opacity), 31 (all five), 8 (height alone, as grey) and 24 (height as grey with opacity). Samples
// are red, green, blue, opacity, height in that order where present; opacity is declared as
// unassociated alpha (ExtraSamples 2). Refuses other masks with kTiffWriteBug, and a file that
// would be larger than kMaxBlockBytes with the system's "file too large" text.
bool encodeTiff(const ChannelImage& image, MemoryBlock& out);

} // namespace pnix
