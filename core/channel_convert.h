#pragma once
// Conversions between channel layouts and the colour utilities of background removal and
// previews (plane_ops.h has the conventions). Those that build a new image take the target
// ChannelImage: they release its old storage first, so on failure it is empty, and the source
// may be the target itself (it is held by a sharing copy while the target is rebuilt).
#include "core/channel_image.h"

#include <cstdint>
#include <optional>

namespace pnix {

// Copies the requested channels of a source rectangle into a new image of mask `channels`
// (<= 0: the source's mask). When alpha is dropped, bytes at positions 0..2 are written over
// white with the pixel's alpha. The source's own mask without a rectangle shares the source.
bool extract(
    ChannelImage& target, const ChannelImage& source, int channels, std::optional<Rect> rect = std::nullopt);
// B, G, R, H, A from a MASK_BGR, GREY, BGRH, BGRA or GREYA source: missing colour from the grey
// byte, missing height 0, missing alpha 255. A MASK_FULL source is shared.
bool expandToFull(ChannelImage& target, const ChannelImage& source);
// One row of expandToFull: `width` pixels of a source of mask MASK_BGR, GREY, BGRH, BGRA or GREYA
// into B, G, R, H, A; false, writing nothing, for another mask.
bool expandRowToFull(uint8_t* dst, const uint8_t* src, int width, int sourceMask);
// Grey image of the source: L = (114 B + 587 G + 299 R) / 1000, over white with alpha, or L and
// alpha apart when alphaOut is given; grey sources over black. A MASK_GREY source is shared.
bool toGrey(ChannelImage& target, const ChannelImage& source, ChannelImage* alphaOut = nullptr);
// MASK_BGR image with B = G = R = the source's height/grey byte.
bool greyToColour(ChannelImage& target, const ChannelImage& source);
// Copy of a colour image without alpha, with alpha 255 appended.
bool addAlpha(ChannelImage& target, const ChannelImage& source);
// A MASK_BGRA source onto a background, giving MASK_BGR: (bg * (255 - A) + v * A) / 255.
// background < 0: the 8 x 8 checkerboard of checkerGrey; otherwise the colour's B, G, R.
bool compositeOnBackground(ChannelImage& target, const ChannelImage& source, int32_t background);

// In place on MASK_FULL: a pixel with alpha 0 takes B, G, R from its first neighbour - up,
// left, down, right - with alpha above 0.
bool bleedColour(PlaneView plane);
// Alpha 0 for every pixel of a colour-and-alpha plane whose (B << 16) + (G << 8) + R is colour.
bool clearColour(PlaneView plane, uint32_t colour);
// Reverses a blend toward the background colour with opacity A: for A > 0 each of B, G, R
// becomes bg + (v - bg) * 255 / A, clamped to 0..255.
bool unblend(PlaneView plane, uint32_t colour);

} // namespace pnix
