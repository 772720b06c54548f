#pragma once
// LightSettings: one lighting setup — light position on the direction disk, colours and
// brightnesses, highlight, apparent height and six brightness-by-angle curves — with the
// derived light vector and the two lookup tables the renderer reads.
#include "core/memory_block.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pnix {

inline constexpr int kShadeTableSize = 1024;
inline constexpr int kLightDiskRadius = 128;
inline constexpr int kCurveCount = 6;

// Curve order: diffuse red, green, blue, then highlight red, green, blue.
enum CurveIndex { DiffuseRed = 0, DiffuseGreen, DiffuseBlue, HighlightRed, HighlightGreen, HighlightBlue };

struct Vec2 {
    double x = 0;
    double y = 0;
};

// One point of a curve with its controls resolved: a control that is not in effect is the anchor.
struct CurvePoint {
    Vec2 anchor;
    Vec2 outgoing; // towards the next point
    Vec2 incoming; // from the previous point
};

// Per table entry the three channels in pixel byte order (blue, green, red) and an unused fourth
// that keeps entries aligned for the renderer's four-wide arithmetic.
using ShadeTable = std::array<std::array<double, 4>, kShadeTableSize>;

struct LightSettings {
    double maxApparentHeight = -1.0; // dots for height 255; not >= 0 normalises to 16
    int32_t positionX = 1000; // on the disk of radius 128, x right
    int32_t positionY = 1000; // y down
    double direction[3] = { 0, 0, 1 }; // unit vector towards the light (derived)
    int32_t ambientColour = -1; // 0x00BBGGRR
    int32_t ambientBrightness = -1; // percent
    int32_t lightColour = -1;
    int32_t lightBrightness = -1;
    int32_t highlightBrightness = -1;
    int32_t highlightSize = -1; // 1..1023
    int32_t directionPreset = 0; // 0 set position, 1..8 compass, 9 front
    // The curves as flat 56-byte path records.
    std::array<MemoryBlock, kCurveCount> angleCurves;
    // Derived. Tables are never changed in place (buildShadeTables makes new ones), so copies of
    // a light share them safely.
    std::shared_ptr<const ShadeTable> diffuseTable = std::make_shared<const ShadeTable>();
    std::shared_ptr<const ShadeTable> highlightTable = std::make_shared<const ShadeTable>();
};

// Every field to its "unset" value; the tables are left as they are.
void resetLight(LightSettings& light);
// Defaults and limits, default curves for empty ones, then direction and tables.
void normaliseLight(LightSettings& light);
// target <- source (position, colours, brightnesses, highlight, height, preset, curves), then the
// direction and tables are recomputed.
void copyLight(LightSettings& target, const LightSettings& source);
// The light vector from the position and the preset. Positions outside the disk are pulled onto
// its rim so that the vector is always defined.
void updateLightDirection(LightSettings& light);
// Recomputes both tables from colours, brightnesses, highlight size and curves.
void buildShadeTables(LightSettings& light);

// Samples a curve into `values` (kShadeTableSize slots) by recursive halving with an explicit
// stack of 32 pieces. Returns false (after the message) when the stack overflows or the curve
// would need more than 2^20 halvings (it reaches far beyond the unit square); the values computed
// so far stay.
bool sampleCurve(std::span<const CurvePoint> points, std::span<double, kShadeTableSize> values);

// The points of a curve's first sub-path.
std::vector<CurvePoint> curvePoints(const MemoryBlock& records);
// The default curve: corner points (0,1),(0.5,0),(1,0) for diffuse, (0,1),(1,0) for highlight.
MemoryBlock defaultCurve(int curveIndex);

} // namespace pnix
