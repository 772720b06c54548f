#pragma once
// The shading renderer: colour lit by one directional light falling on the height field, drawn
// in 64 x 64 tiles onto a device or into a 32-bit image.
#include "core/channel_image.h"
#include "core/plane_view.h"
#include "core/rect.h"
#include "shading/light_settings.h"

#include <cstdint>
#include <optional>

namespace pnix {

inline constexpr int kShadeTileSize = 64;

// Where device output goes: the canvas implements it with its window.
class ShadeDevice {
public:
    virtual ~ShadeDevice() = default;
    // Whether any of the rectangle (device coordinates) can be seen; hidden tiles are skipped.
    virtual bool isVisible(const Rect& r) const = 0;
    // Copies a top-down block of 24-bit pixels (blue, green, red; rows padded to 4 bytes) to
    // `topLeft` in device coordinates.
    virtual void blit24(Point topLeft, int width, int height, const uint8_t* rows, int stride) = 0;
    // Whether isVisible and blit24 may be called from several threads at once for disjoint
    // tiles (a device in memory); large renders are then spread over the cores.
    virtual bool takesTilesFromHelpers() const { return false; }
    // A device holding 32-bit pixels (blue, green, red, 255) in memory may give where the block
    // at `r` (device coordinates) lies, its rows `stride` bytes apart; shaded tiles are then
    // written there, with the bytes blit24 would have copied, and told by wrote32 instead of
    // blit24. Null: the device takes blocks through blit24.
    virtual uint8_t* pixels32(const Rect& /*r*/, int64_t& /*stride*/) { return nullptr; }
    virtual void wrote32(const Rect& /*r*/) { }
};

// Composes the floating image onto a region of the source image: `buffer` (five bytes per
// pixel: blue, green, red, height, opacity) receives the region `region` of the source as the
// user would see it with the floating image on top.
class FloatComposer {
public:
    virtual ~FloatComposer() = default;
    virtual void compose(const Rect& region, PlaneView buffer) = 0;
    // The image rectangle compose may change: tiles whose neighbourhood lies outside it are shaded
    // straight from the source, with the same bytes.
    virtual Rect changedArea() const { return { -(1 << 30), -(1 << 30), 1 << 30, 1 << 30 }; }
    // Whether compose may run on several threads at once for different regions (it reads only
    // its own state and writes only `buffer`); large renders are then spread over the cores.
    virtual bool composesOnHelpers() const { return false; }
};

struct ShadeRequest {
    ConstPlaneView source; // mask 31, 15, 8 or 23
    PlaneView output; // to-memory: four bytes per pixel (blue, green, red, opacity)
    FloatComposer* composeFloat = nullptr;
    ShadeDevice* device = nullptr;
    Rect sourceRect; // in source pixels
    Point destination; // where the rectangle's top-left pixel lands
    bool toMemory = false;
    bool wrapEdges = false; // neighbours beyond an edge come from the opposite edge
                            // of the source (not seen through composeFloat)
    const LightSettings* light = nullptr;
    double heightScale = 1.0; // multiplies maxApparentHeight (reduced previews)
};

// Renders the request's rectangle. Any rectangle renders exactly the pixels a render of the
// whole image gives: only pixels on the image border use the edge gradient.
void renderShading(const ShadeRequest& request);

// Flags of the convenience renderers.
enum ShadeFlags : int {
    SHADE_WRAP_EDGES = 2, // also: mask 8 shown on the button-face ramp when not shaded
    SHADE_PREVIEW_LIGHT = 4, // the caller passes the preview light
    SHADE_GREY_AS_RELIEF = 8, // shade mask 8 instead of showing it as grey
};

// Draws an image at `topLeft` of a device: masks 31, 15, 23 (and 8 with SHADE_GREY_AS_RELIEF)
// shaded with `light`, mask 7 copied, mask 8 shown through a grey palette.
void renderImageToDevice(const ChannelImage& image, ShadeDevice& device, Point topLeft, int flags,
    const LightSettings& light, double heightScale = 1.0, std::optional<Rect> rect = std::nullopt,
    uint8_t buttonFaceRed = 192);

// Renders an image (mask 31, 15 or 8) into a new MASK_BGRA image of the rectangle's size;
// false for other masks or when the result cannot be allocated.
bool renderToImage(const ChannelImage& image, ChannelImage& out, int flags, const LightSettings& light,
    double heightScale = 1.0, std::optional<Rect> rect = std::nullopt);

} // namespace pnix
