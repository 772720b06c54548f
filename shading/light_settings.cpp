/*
 * Keeps a LightSettings ready for shading. resetLight marks the fields unset, and normaliseLight
 * gives unset or out-of-range fields their defaults; normaliseLight and copyLight then recompute
 * the light direction and both shade tables. updateLightDirection turns the position or a
 * direction preset into a unit vector. buildShadeTables samples each angle curve through
 * sampleCurve and folds in the colours and brightnesses. The direction and tables are derived
 * values, so a change to the stored fields takes effect only after normaliseLight or copyLight.
 */
#include "shading/light_settings.h"

#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pnix {
namespace {

// Above the 256 limit that normaliseLight checks, so a reset position always becomes -50.
constexpr int32_t kUnsetPosition = 1000;
constexpr int32_t kWhite = 0xFFFFFF;

// Takes one byte: in a 0x00BBGGRR colour, shift 0 gives red, 8 gives green and 16 gives blue.
int component(int32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

Vec2 midpoint(Vec2 a, Vec2 b)
{
    return { (a.x + b.x) / 2, (a.y + b.y) / 2 };
}

struct Cubic {
    Vec2 p0, p1, p2, p3;
};

// de Casteljau at t = 1/2.
void halve(const Cubic& piece, Cubic& left, Cubic& right)
{
    const Cubic c = piece; // left may be the piece itself
    // The two halves share the point mid and together trace exactly the original curve.
    Vec2 a = midpoint(c.p0, c.p1), b = midpoint(c.p1, c.p2), d = midpoint(c.p2, c.p3);
    Vec2 ab = midpoint(a, b), bd = midpoint(b, d);
    Vec2 mid = midpoint(ab, bd);
    left = { c.p0, a, ab, mid };
    right = { mid, bd, d, c.p3 };
}

// Not a number (halving a curve that reaches near the largest doubles overflows) takes slot 0
// like any x left of the square.
int slotOf(double x)
{
    if (!(x > 0))
        return 0;
    // Any x from 1 up takes the last slot; x = 0.5 takes slot int(0.5 × (kShadeTableSize − 1)).
    return int(std::min(x, 1.0) * (kShadeTableSize - 1));
}

} // namespace

void resetLight(LightSettings& light)
{
    // Sentinels that normaliseLight recognises: the position is above 256, the other fields are
    // negative and the curves are empty.
    light.positionX = kUnsetPosition;
    light.positionY = kUnsetPosition;
    light.maxApparentHeight = -1.0;
    light.ambientColour = -1;
    light.ambientBrightness = -1;
    light.lightColour = -1;
    light.lightBrightness = -1;
    light.highlightBrightness = -1;
    light.highlightSize = -1;
    light.directionPreset = 0;
    for (MemoryBlock& curve : light.angleCurves)
        curve.release();
}

void normaliseLight(LightSettings& light)
{
    // Only positions that are too large are replaced; far negative positions are kept and later
    // pulled onto the rim by updateLightDirection.
    if (light.positionX > 256)
        light.positionX = -50;
    if (light.positionY > 256)
        light.positionY = -50;
    if (light.ambientColour < 0)
        light.ambientColour = kWhite;
    if (light.ambientBrightness < 0)
        light.ambientBrightness = 0;
    if (light.lightColour < 0)
        light.lightColour = kWhite;
    if (light.lightBrightness < 0)
        light.lightBrightness = 100;
    if (light.highlightBrightness < 0)
        light.highlightBrightness = 100;
    // Zero is kept as it is: only negative values become 30, and values of 1024 or more become
    // 1023.
    if (light.highlightSize >= 1024)
        light.highlightSize = 1023;
    else if (light.highlightSize < 0)
        light.highlightSize = 30;
    // The negated test also catches NaN, which fails every comparison.
    if (!(light.maxApparentHeight >= 0))
        light.maxApparentHeight = 16.0;
    for (int i = 0; i < kCurveCount; ++i)
        if (light.angleCurves[size_t(i)].isEmpty())
            light.angleCurves[size_t(i)] = defaultCurve(i);
    // The derived parts are built last, once every field they read has its final value.
    updateLightDirection(light);
    buildShadeTables(light);
}

void copyLight(LightSettings& target, const LightSettings& source)
{
    if (&target == &source)
        return;
    target.positionX = source.positionX;
    target.positionY = source.positionY;
    target.ambientColour = source.ambientColour;
    target.ambientBrightness = source.ambientBrightness;
    target.lightColour = source.lightColour;
    target.lightBrightness = source.lightBrightness;
    target.highlightBrightness = source.highlightBrightness;
    target.highlightSize = source.highlightSize;
    target.maxApparentHeight = source.maxApparentHeight;
    target.directionPreset = source.directionPreset;
    // The curve blocks are assigned, but the direction and tables are rebuilt from them below
    // instead of being taken from source.
    target.angleCurves = source.angleCurves;
    updateLightDirection(target);
    buildShadeTables(target);
}

void updateLightDirection(LightSettings& light)
{
    double px = light.positionX, py = light.positionY;
    double r = std::hypot(px, py);
    // f is the side of a square whose diagonal is r, so diagonal presets keep the distance:
    // position (-50, -50) with preset 4 gives r ≈ 70.7 and (50, 50).
    double f = r / std::sqrt(2.0);
    double x = 0, y = 0;
    // Preset 0 uses the position as it is, and 1 to 8 keep only its distance; any other value
    // leaves x and y at 0, which points the light straight out of the picture.
    switch (light.directionPreset) {
    case 0:
        x = px;
        y = py;
        break;
    case 1:
        x = -r;
        y = 0;
        break;
    case 2:
        x = -f;
        y = f;
        break;
    case 3:
        x = 0;
        y = r;
        break;
    case 4:
        x = f;
        y = f;
        break;
    case 5:
        x = r;
        y = 0;
        break;
    case 6:
        x = f;
        y = -f;
        break;
    case 7:
        x = 0;
        y = -r;
        break;
    case 8:
        x = -f;
        y = -f;
        break;
    default:
        break;
    }
    // A position beyond the disk (from a file, the settings or a preset of a far position) is
    // pulled onto its rim: the light then lies in the picture plane.
    double radius = std::hypot(x, y);
    if (radius > kLightDiskRadius) {
        x = x * kLightDiskRadius / radius;
        y = y * kLightDiskRadius / radius;
    }
    double lx = x / kLightDiskRadius, ly = y / kLightDiskRadius;
    light.direction[0] = lx;
    light.direction[1] = ly;
    // z makes the vector unit length, and it is 0 on the rim; the max keeps rounding from taking
    // the square root of a negative number.
    light.direction[2] = std::sqrt(std::max(0.0, 1 - lx * lx - ly * ly));
}

bool sampleCurve(std::span<const CurvePoint> points, std::span<double, kShadeTableSize> values)
{
    // Slots that no anchor or piece reaches stay at 0.
    std::fill(values.begin(), values.end(), 0.0);
    constexpr int kStackSize = 32;
    constexpr double kSlotWidth = 1.0 / kShadeTableSize;
    // The stack bounds the depth, not the work: a curve from a file that reaches far beyond the
    // unit square would need up to 2^32 pieces. Curves inside it need a few thousand.
    constexpr int64_t kMaxHalvings = int64_t(1) << 20;
    int64_t halvings = 0;
    // Segments join consecutive points, so fewer than two points leave the whole table at 0.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CurvePoint& p = points[i];
        const CurvePoint& q = points[i + 1];
        values[size_t(slotOf(p.anchor.x))] = p.anchor.y;
        values[size_t(slotOf(q.anchor.x))] = q.anchor.y;
        Cubic stack[kStackSize];
        int pending = 0;
        Cubic piece { p.anchor, p.outgoing, q.incoming, q.anchor };
        for (;;) {
            // A piece wider than one slot is split: the left half is worked on at once and the
            // right half waits on the stack, so pieces finish from left to right.
            if (std::fabs(piece.p3.x - piece.p0.x) > kSlotWidth) {
                // Both limits end the sampling at once with a message and a return of false.
                if (pending == kStackSize || ++halvings > kMaxHalvings) {
                    platform::showMessage(str::kCurveBufferOverflow);
                    return false;
                }
                halve(piece, piece, stack[pending]);
                ++pending;
                continue;
            }
            // Only the end of each narrow piece is sampled, and a slot reached by several pieces
            // keeps the highest y.
            double& slot = values[size_t(slotOf(piece.p3.x))];
            slot = std::max(slot, piece.p3.y);
            if (pending == 0)
                break;
            piece = stack[--pending];
        }
    }
    return true;
}

void buildShadeTables(LightSettings& light)
{
    auto diffuse = std::make_shared<ShadeTable>();
    auto highlight = std::make_shared<ShadeTable>();
    // Table channels are in pixel byte order (blue, green, red); colours are 0x00BBGGRR.
    const int shifts[3] = { 16, 8, 0 };
    double ambient[3], lit[3];
    for (int c = 0; c < 3; ++c) {
        // In double from the start: brightnesses from a file have no upper limit, and for those
        // that fit the int product the result is the same.
        ambient[c] = double(component(light.ambientColour, shifts[c])) * light.ambientBrightness * 0.01;
        lit[c] = double(component(light.lightColour, shifts[c])) * light.lightBrightness * 0.01;
    }
    // Curves 0..2 and 3..5 are red, green, blue: table channel 2 - (index mod 3).
    std::array<double, kShadeTableSize> values;
    for (int i = 0; i < 3; ++i) {
        std::vector<CurvePoint> points = curvePoints(light.angleCurves[size_t(i)]);
        sampleCurve(points, values);
        // Negative curve values become 0, and a value of 1 maps to 1024.
        for (int e = 0; e < kShadeTableSize; ++e)
            (*diffuse)[size_t(e)][size_t(2 - i)] = (values[size_t(e)] >= 0 ? values[size_t(e)] : 0.0) * 1024;
    }
    // Only the x range of the highlight curves is narrowed: size 512 gives cos(π/4) ≈ 0.707, size
    // 1023 nearly 1 and size 0 about 0.
    const double xmax = std::cos((1 - light.highlightSize / 1024.0) * std::numbers::pi / 2);
    // The small addition keeps a product that falls just short of a whole number from losing its
    // last entry; entries from litEntries on are not written from the curves.
    const int litEntries = std::min(int((xmax + 0.000002) * 1024), kShadeTableSize);
    for (int i = 0; i < 3; ++i) {
        std::vector<CurvePoint> points = curvePoints(light.angleCurves[size_t(3 + i)]);
        for (CurvePoint& p : points) {
            p.anchor.x *= xmax;
            p.outgoing.x *= xmax;
            p.incoming.x *= xmax;
        }
        sampleCurve(points, values);
        for (int e = 0; e < litEntries; ++e)
            (*highlight)[size_t(e)][size_t(2 - i)]
                = (values[size_t(e)] >= 0 ? values[size_t(e)] : 0.0) * 1024;
    }
    for (auto& entry : *diffuse)
        for (int c = 0; c < 3; ++c)
            entry[size_t(c)] = (lit[c] * entry[size_t(c)] + 1024 * ambient[c] + 512) / 1024;
    for (auto& entry : *highlight)
        for (int c = 0; c < 3; ++c)
            entry[size_t(c)] = (lit[c] * entry[size_t(c)] * light.highlightBrightness + 512) / 1024;
    // The tables are swapped in as whole shared objects, so code still holding an old table keeps
    // a complete one.
    light.diffuseTable = std::move(diffuse);
    light.highlightTable = std::move(highlight);
}

} // namespace pnix
