#pragma once
// StrokeContext: the parameter block of every painting kernel, and the mode enumerations the
// kernels are driven by. The caller owns the context and every plane it points to; the kernels
// keep nothing between calls (the finger keeps its previous dab in a FingerState of the caller).
#include "core/plane_view.h"
#include "core/rect.h"
#include "paint/mode_row.h"

#include <array>
#include <cstdint>

namespace pnix {

// Colour calculation ("色の演算方法").
enum class ColorCalc : int32_t {
    Normal = 0,
    None = 1,
    Lighter = 2,
    Darker = 3,
    LighterHeightLinked = 4, // where not lighter the whole pixel is left as it was
    DarkerHeightLinked = 5,
    Flat = 6, // coverage min(255, 16 m)
    Threshold = 7,
    Hollow = 8,
    Mix = 9,
    Background = 10, // paints only behind, where the old pixel is transparent
};

// Height calculation ("高さの演算方法"). 15 and 16 are internal and have no text.
enum class BumpCalc : int32_t {
    Normal = 0,
    None = 1,
    Higher = 2,
    Lower = 3,
    HigherColourLinked = 4, // where not higher the whole pixel is left as it was
    LowerColourLinked = 5,
    Add = 6,
    Subtract = 7,
    SmoothAdd = 8,
    SmoothSubtract = 9,
    Invert = 10,
    Flat = 11,
    Threshold = 12,
    Hollow = 13,
    IncreaseDecrease = 14, // source 127 is neutral
    Unchanged = 15,
    Luminance = 16, // luminance to height
};

// Selection calculation ("選択の演算方法").
enum class SelectCalc : int32_t { New = 0, Add = 1, Exclude = 2, Invert = 3 };

// Warp paint ("歪ませ方").
enum class WarpType : int32_t {
    DilateByHeight = 0,
    ErodeByHeight = 1,
    DilateByDensity = 2,
    ErodeByDensity = 3
};

// Combo rows in value order. kBumpCalcs has the fifteen modes with texts.
extern const std::array<ModeRow<ColorCalc>, 11> kColorCalcs;
extern const std::array<ModeRow<BumpCalc>, 15> kBumpCalcs;
extern const std::array<ModeRow<SelectCalc>, 4> kSelectCalcs;
extern const std::array<ModeRow<WarpType>, 4> kWarpTypes;

// Densities are 0..128 (128 = 100 %); pixel values 0..255; colours 0x00BBGGRR (low byte red).
struct StrokeContext {
    // The edit target as it was when the operation began: full pixels (B, G, R, height, alpha)
    // for the colour kernels, the selection's copy for compositeSelection.
    ConstPlaneView before;
    // The edit target itself, written; same size and layout as `before`. With separateOutput a
    // packed buffer of rect-sized five-byte pixels instead.
    PlaneView output;
    // Colour source when colourSource = 1: masks 7, 15, 23 or 31, tiled from its origin.
    ConstPlaneView colourTexture;
    // Height source when heightSource = 1: its first byte per pixel, tiled from its origin.
    ConstPlaneView heightTexture;
    // One byte per pixel in image coordinates: read by the colour kernels under useSelection,
    // written by compositeSelection and deselectColour.
    PlaneView selection;
    // One byte per pixel coverage in image coordinates (the stroke mask). For the per-dab kernels
    // (crossBlur, fingerSmudge) the dab's phase tip instead, addressed from rect's top-left.
    ConstPlaneView mask;
    Point colourTextureOrigin; // image position of colour texture pixel (0, 0)
    Point heightTextureOrigin;
    Rect rect; // in image pixels; every kernel clips it to the image

    int32_t colourMode = 0; // ColorCalc (the effect tools use their own small tables)
    int32_t heightMode = 0; // BumpCalc
    int32_t selectionMode = 0; // SelectCalc
    int32_t colourSource = 0; // 0 drawing colour, 1 colour texture
    int32_t heightSource = 0; // 0 drawing height, 1 height texture, 2 colour texture's height byte
    int32_t colourDensity = 128; // 0..128
    int32_t heightDensity = 128; // 0..128
    int32_t selectionDensity = 128; // 0..128
    uint32_t drawingColour = 0; // 0x00BBGGRR
    int32_t drawingHeight = 0; // 0..255
    int32_t blurRadius = 1; // 1..5
    int32_t warpType = 0; // WarpType
    int32_t warpLevel = 1; // 1..100
    bool firstDab = false; // finger: the first dab of the stroke
    bool useSelection = false; // coverage is multiplied by the selection
    bool separateOutput = false; // output is a packed rect-sized buffer (display composition)
    bool protectTransparency = false; // alpha is never written
    bool seamless = false; // blur windows wrap around the image edges
};

} // namespace pnix
