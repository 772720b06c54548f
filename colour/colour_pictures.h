#pragma once
// The pictures of the colour windows: the all-colours planes and hue wheels, and the four-corner
// gradation. Colours are 0x00BBGGRR (red in the low byte) throughout.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pnix {

// A picture buffer: 3 bytes per pixel in the order B, G, R; rows padded to a multiple of 4 bytes.
struct BgrPicture {
    int width = 0, height = 0;
    size_t stride = 0; // bytes per row, a multiple of 4
    std::vector<uint8_t> bytes; // stride * height

    // Reallocates (and clears to black) only when the size changes; negative sizes give 0.
    void resize(int w, int h);
    // 0x00BBGGRR; 0 outside the picture.
    uint32_t colourAt(int x, int y) const;
};

// Plane types of the all-colours area, in the order of its radio buttons.
enum AllColoursType : int {
    ALL_COLOURS_RED_GREEN = 0, // "赤緑": red down, green across, blue from the slider
    ALL_COLOURS_RED_BLUE = 1, // "赤青": red down, blue across, green from the slider
    ALL_COLOURS_GREEN_BLUE = 2, // "緑青": green down, blue across, red from the slider
    ALL_COLOURS_HUE_SATURATION = 3, // "色相・彩度": white centre, slider darkens
    ALL_COLOURS_HUE_BRIGHTNESS = 4, // "色相・明度": black centre, slider whitens
};
inline constexpr int kAllColoursTypeCount = 5;

// Width of the corner swatches and of the bands of the gradation area, in pixels.
inline constexpr int kGradationSwatch = 15;

// Pure hue by sixths of 256 steps (0..1535: blue, cyan, green, yellow, red, magenta), lifted
// towards white by `whiteness` and darkened by `brightness` (both 0..255):
// each channel c becomes brightness * (255 c + (255 - c) * whiteness) / 65025, truncated.
// Arguments outside their ranges are clamped. 0x00BBGGRR.
uint32_t hueWheelColour(int hue, int whiteness, int brightness);

// The all-colours area: type 0 "赤緑", 1 "赤青", 2 "緑青", 3 "色相・彩度", 4 "色相・明度";
// slider 0..255. Type and slider outside their ranges are clamped. A wheel narrower than 2 pixels
// has no radius to scale by and is left as it is; so is an empty picture.
void renderAllColours(BgrPicture& picture, int type, int slider);

// The four-corner gradient with 15-pixel swatch bands; corners 0x00BBGGRR (top left, top right,
// bottom left, bottom right). The corner swatches show the corner colours; the bands between them
// blend two corners and the inside all four. An area narrower or lower than 31 pixels has no
// room to blend in and gets only its swatches (later corners over earlier ones where they meet);
// one narrower or lower than 2 pixels is left as it is.
void renderGradation(BgrPicture& picture, const std::array<uint32_t, 4>& corners);

} // namespace pnix
