#pragma once
// The effect tools' kernels: blur, eraser, finger smudge, warp paint, and the slide tool's
// wrap-around offset. Every kernel clips ctx.rect to the image first and does nothing when it is
// empty; none allocates. Coverage is v = m s (s = 255 without useSelection); densities 0..128.
#include "core/channel_image.h"
#include "paint/stroke_context.h"

#include <cstdint>

namespace pnix {

// Per-dab scratch areas hold a 64 x 64 tip plus a one-pixel border.
inline constexpr int kEffectTileSide = 64;

// Per-dab blur on the live image (ctx.output): the dab rectangle plus a one-pixel border (edge
// pixels repeat) is copied, and each pixel is mixed with its four neighbours. ctx.rect is the
// dab rectangle (at most 64 x 64; a larger one is cut to 64 x 64 from its top-left), ctx.mask
// the dab's phase tip addressed from that corner. Colour modes 0 normal, 1 none; height modes
// 0 normal, 1 none, 2 higher, 3 lower (the pixel is written only where the height rises, or
// falls).
void crossBlur(const StrokeContext& ctx);

// Blur with radius ctx.blurRadius (limited to 1..5) over the stroke mask: reads ctx.before,
// writes ctx.output. Height modes 0 normal, 1 none, 2 higher, 3 lower, 4 dilate, 5 erode (the
// window averages only its highest, or lowest, pixels); with ctx.seamless the window wraps
// around the image, otherwise edge pixels repeat.
void boxBlur(const StrokeContext& ctx);

// Eraser: reads ctx.before, writes only height and alpha of ctx.output. Height mode 0 lowers the
// height with the alpha, 1 keeps it. The colour density is the strength.
void eraseStroke(const StrokeContext& ctx);

// Where the finger picked up its paint: the top-left of the previous dab rectangle.
struct FingerState {
    Point previous;
};
// Finger smudge on the live image (ctx.output): on the first dab only records the position;
// later dabs pull the pixels at the previous dab's place to this one. ctx.rect and ctx.mask as
// for crossBlur. Colour modes 0 normal, 1 none, 2 only more opaque; height modes 0 normal,
// 1 none, 2 higher.
void fingerSmudge(const StrokeContext& ctx, FingerState& state);

// Warp paint: the texture sampled at positions displaced along the gradient of the before
// image's height (warp types 0, 1) or of the stroke mask (2, 3), composed in 64 x 64 tiles by
// compositeStroke with the context's modes and densities.
void warpStroke(const StrokeContext& ctx);
// One tile of warpStroke (tile inside the image, at most 64 x 64).
void warpTile(const StrokeContext& ctx, Rect tile);

// Moves the content of the image by (dx, dy) with wrap-around (the slide tool), and the
// selection with it when one is given (same size). Any offset works; a multiple of the size
// changes nothing. When the selection cannot follow, the image is moved back and the result is
// false.
bool slideImage(ChannelImage& image, ChannelImage* selection, int dx, int dy);

// --- the window sums of boxBlur, exposed for tests ----------------------------------------------

// A coordinate of a window mapped into 0..size - 1: wrapped around with seamless, else clamped.
int edgeIndex(bool seamless, int coordinate, int size);

struct BoxWindow {
    uint32_t sumB = 0, sumG = 0, sumR = 0; // sum of colour x alpha
    uint32_t sumH = 0;
    uint32_t sumA = 0;
    uint32_t count = 0;
    int32_t extreme = 0; // dilate and erode: the window's highest (lowest) height
};
// How a window sums: every pixel, or only the pixels at the window's highest or lowest height.
enum class WindowKind { All, Highest, Lowest };
// The full (2r + 1)^2 window of `before` centred on (x, y); r is limited to 0..5.
BoxWindow windowSum(ConstPlaneView before, WindowKind kind, int x, int y, int radius, bool seamless);
// `window` centred on (x, y) becomes the window centred on (x + 1, y).
void windowSlide(
    ConstPlaneView before, WindowKind kind, BoxWindow& window, int x, int y, int radius, bool seamless);

} // namespace pnix
