#pragma once
// The compositing kernels: a coverage plane applied to the image (colour, height, alpha) or to
// the selection. They read `before` and the mask and write the output, never reading their own
// output, so any rectangle may be recomposed any number of times while the mask grows and gives
// the same pixels as one pass at the end. No kernel allocates.
#include "paint/stroke_context.h"

#include <cstdint>

namespace pnix {

inline constexpr uint32_t kColourScale = 255u * 255u * 255u; // K = 16 581 375
inline constexpr uint32_t kHeightScale = 255u * 255u * 128u; // Kh = 8 323 200
inline constexpr uint32_t kSelectionScale = 255u * 128u; // Ks = 32 640

// Colour, height and alpha over ctx.rect of a five-byte image (see composite.cpp for the rules).
void compositeStroke(const StrokeContext& ctx);
// The scalar reference of compositeStroke, one pixel at a time: the normal modes have a faster
// path that must give exactly the same bytes (tests compare the two).
void compositeStrokeScalar(const StrokeContext& ctx);
// Luminance to height: compositeStroke with colour mode none and height mode 16.
void luminanceToHeight(const StrokeContext& ctx);
// The selection: reads ctx.before (the selection as it was), writes ctx.selection.
void compositeSelection(const StrokeContext& ctx);
// Removes from the selection every pixel of ctx.rect whose colour texture pixel (tiled from its
// origin) has exactly the drawing colour: compositeSelection in exclude mode at density 128 with
// coverage 255 there and 0 elsewhere. ctx.before may be the selection itself.
void deselectColour(const StrokeContext& ctx);

// 114 B + 587 G + 299 R (0..255 000) of a pixel whose first three bytes are B, G, R.
inline uint32_t luminance1000(const uint8_t* pixel)
{
    return 114u * pixel[0] + 587u * pixel[1] + 299u * pixel[2];
}
// min(65025, 2 max(0, v - 32513)) for v = m s in 0..65025.
inline uint32_t thresholdCoverage(uint32_t v)
{
    return v <= 32513u ? 0u : (v - 32513u) * 2u > 65025u ? 65025u : (v - 32513u) * 2u;
}
// truncate(2 sqrt((65025 - v) v)) for v in 0..65025: 0 at both ends, most at half coverage.
uint32_t hollowCoverage(uint32_t v);

// Paint-like mix of two colours (bytes B, G, R) with weight w of the source, 0..K (limited to
// K). A linear mix kept at 255 times the precision, rescaled so that its largest channel is the
// linear mix of the two largest channels: complementary colours do not darken towards grey.
void mixColour(const uint8_t* dst, const uint8_t* src, uint32_t w, uint8_t* out);

// Nonlinear add (or subtract) of height b onto a under coverage m (0..255) and q = s hd
// (0..32 640), in double precision; approaches 255 (or 0) smoothly instead of clipping.
uint8_t smoothHeight(uint32_t a, uint32_t b, uint32_t m, uint32_t q, bool add);

} // namespace pnix
