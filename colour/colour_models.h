#pragma once
// Conversions between RGB and the six other colour models that filters and the colour windows
// ask for. Everything goes through a working RGB of three doubles on the 0..255 scale; only the
// components handed out (fromRgb) are limited and truncated.
#include <cstdint>
#include <optional>

namespace pnix {

// Model numbers as the filter interface numbers them.
enum ColourModel : int {
    COLOUR_RGB = 0, // c0 R, c1 G, c2 B
    COLOUR_HSB = 1, // c0 hue 0..359 degrees, c1 saturation, c2 brightness
    COLOUR_CMYK = 2, // c0..c2 the channels scaled so the largest is 255, c3 that largest channel
    COLOUR_LAB = 3, // c0 L* x 255 / 100, c1 a* + 128, c2 b* + 128
    COLOUR_GREY = 4, // c0 level
    COLOUR_HLS = 5, // c0 hue 0..359 degrees, c1 saturation, c2 lightness
    COLOUR_XYZ = 6, // c0 X, c1 Y, c2 Z on the 0..255 scale
};
inline constexpr int kColourModelCount = 7;

// The filter interface's colour record. Unused components are 0 on output and ignored on input.
struct ColourComponents {
    int16_t c0 = 0;
    int16_t c1 = 0;
    int16_t c2 = 0;
    int16_t c3 = 0;

    bool operator==(const ColourComponents&) const = default;
};

// Nominally 0..255 per channel; conversions into RGB do not limit it.
struct WorkingRgb {
    double r = 0;
    double g = 0;
    double b = 0;

    bool operator==(const WorkingRgb&) const = default;
};

// Components of `model` as working RGB; nothing for a model outside 0..6. Input components are
// taken as they are (no limits); CMYK uses integer divisions, every other model real ones.
std::optional<WorkingRgb> toRgb(int model, const ColourComponents& components);

// Working RGB as components of `model` (-1 counts as RGB); nothing for any other model outside
// 0..6. Every component is limited to 0..255 (a hue to 0..359) and then truncated towards zero;
// a NaN becomes 0.
std::optional<ColourComponents> fromRgb(int model, const WorkingRgb& rgb);

// The colour adjustment window's pair: HLS components in model 5's order (c0 hue, c1 S, c2 L),
// limited and truncated as fromRgb does; and back to working RGB, which the caller truncates.
ColourComponents hlsFromRgb(const WorkingRgb& rgb);
WorkingRgb rgbFromHls(const ColourComponents& hls);

} // namespace pnix
