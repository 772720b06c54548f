/*
 * Holds the tool and shape tables and turns one tool's stored option values into what a stroke
 * uses. kToolOptionFields ties each stored value to a page control. loadToolOptions starts from
 * defaultToolOptions and overwrites each field found in the tool's settings section.
 * limitStoredOptions then resets every field the tool's page lacks to its default and bounds the
 * shape. At stroke start, the *Of queries and fillStrokeContext read the values again, gating each
 * by the tool's page controls and clamping it into the ranges a StrokeContext carries.
 */
#include "paint/tool_options.h"

#include "platform/settings_store.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pnix {
namespace {

// Builds a ToolRow::shapes mask with bit s set for each listed shape, e.g. {1, 3} gives 0b1010 =
// 10; shapes must stay below 32 for the shift to be defined.
constexpr uint32_t shapeBits(std::initializer_list<int> shapes)
{
    uint32_t bits = 0;
    for (int s : shapes)
        bits |= 1u << s;
    return bits;
}

// Shapes 0..10, freehand through whole image, give bits 0..10 set, 0x7FF.
constexpr uint32_t kElevenShapes = shapeBits({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
// The page controls shared by paint and finger; smooth and warp add their own pages on top.
constexpr uint32_t kColourPage = PAGE_SHAPES | PAGE_COLOUR_COMBO | PAGE_HEIGHT_COMBO | PAGE_COLOUR_DENSITY
    | PAGE_HEIGHT_DENSITY | PAGE_SQUARE_CENTRE | PAGE_PROTECT | PAGE_PRESSURE;

// Combo sizes by tool: colour modes, height modes (0: no combo). The effect tools have their
// own short tables.
struct ComboSizes {
    int colour;
    int height;
};
// Number of entries in each combo; fillStrokeContext uses them as upper bounds for stored modes,
// with 0 raised to 1 so only mode 0 passes. Tools not listed here (select, bump, path, filter,
// slide) get 0 for both.
ComboSizes comboSizes(int tool)
{
    switch (tool) {
    case TOOL_PAINT:
    case TOOL_WARP:
        return { 11, 15 };
    case TOOL_SMOOTH:
        return { 2, 6 };
    case TOOL_ERASE:
        return { 0, 2 };
    case TOOL_FINGER:
        return { 3, 3 };
    default:
        return { 0, 0 };
    }
}

// True when the tool's page has any bit of `control`; a tool outside the table is checked against
// paint's row, because toolRow falls back to it.
bool has(int tool, uint32_t control)
{
    return (toolRow(tool).controls & control) != 0;
}

// Maps a stored index outside 0..count-1 to 0, e.g. 4 with count 4 gives 0.
int32_t inRangeOrZero(int32_t value, int count)
{
    return value >= 0 && value < count ? value : 0;
}

} // namespace

// One row per ToolIndex, in enum order, since the array position is the tool index. The last field
// is defaultShape: -1 for filter and slide means their shape is not stored, though
// defaultToolOptions still gives slide SHAPE_MOVE.
const std::array<ToolRow, kToolTableSize> kToolRows = { {
    { 151, "Paint", TOOL_COLOUR | TOOL_TEXTURES | TOOL_SHAPES | TOOL_PEN, TARGET_IMAGE, kColourPage,
        kElevenShapes, 0 },
    { 153, "Select", TOOL_SHAPES | TOOL_PEN, TARGET_SELECTION,
        PAGE_SHAPES | PAGE_SELECTION_COMBO | PAGE_SELECTION_DENSITY | PAGE_SQUARE_CENTRE | PAGE_PRESSURE,
        kElevenShapes | shapeBits({ 11 }), 7 },
    { 155, "Bump", TOOL_SHAPES, TARGET_IMAGE, PAGE_SHAPES | PAGE_HEIGHT_DENSITY | PAGE_SQUARE_CENTRE,
        shapeBits({ 1, 3, 5, 7, 9, 10 }), 7 },
    { 166, "Smooth", TOOL_SHAPES | TOOL_PEN, TARGET_IMAGE, kColourPage | PAGE_BLUR, kElevenShapes, 7 },
    { 211, "Erase", TOOL_SHAPES | TOOL_PEN, TARGET_IMAGE,
        PAGE_SHAPES | PAGE_HEIGHT_COMBO | PAGE_COLOUR_DENSITY | PAGE_SQUARE_CENTRE | PAGE_PRESSURE,
        kElevenShapes, 0 },
    { 1171, "Finger", TOOL_SHAPES | TOOL_PEN, TARGET_IMAGE, kColourPage, shapeBits({ 0, 2, 6, 4, 8 }), 0 },
    { 158, "Path", TOOL_SHAPES | TOOL_PATHS, TARGET_NONE, PAGE_SHAPES | PAGE_SQUARE_CENTRE,
        shapeBits({ 2, 6, 4, 11, 12, 13, 14, 15 }), 2 },
    { 200, "Filter", TOOL_COLOUR, TARGET_IMAGE, PAGE_CHANNELS | PAGE_PROTECT, 0, -1 },
    { 1172, "Warp", TOOL_COLOUR | TOOL_TEXTURES | TOOL_SHAPES | TOOL_PEN, TARGET_IMAGE,
        kColourPage | PAGE_WARP, kElevenShapes, 0 },
    { 156, "Slide", TOOL_SLIDE_DRAG, TARGET_IMAGE, 0, shapeBits({ 11 }), -1 },
} };

// Indexed by ShapeIndex; only rows carrying SHAPE_SQUARE or SHAPE_CENTRE let squareOf and
// fromCentreOf return true.
const std::array<ShapeRow, kShapeCount> kShapeRows = { {
    { 1048, "PL", SHAPE_STROKED },
    { 1051, "PF", 0 },
    { 1049, "LL", SHAPE_STROKED },
    { 1053, "LF", 0 },
    { 1054, "C", SHAPE_STROKED | SHAPE_SQUARE | SHAPE_CENTRE },
    { 1056, "CF", SHAPE_SQUARE | SHAPE_CENTRE },
    { 1058, "B", SHAPE_STROKED | SHAPE_SQUARE | SHAPE_CENTRE },
    { 1059, "BF", SHAPE_SQUARE | SHAPE_CENTRE },
    { 1065, "PT", SHAPE_STROKED | SHAPE_ON_PATHS | SHAPE_EXECUTE },
    { 1067, "PTF", SHAPE_ON_PATHS | SHAPE_EXECUTE },
    { 1085, "ALL", SHAPE_EXECUTE },
    { 1086, "MOV", 0 },
    { 1128, "ADD", 0 },
    { 1124, "DEL", 0 },
    { 1088, "MVH", 0 },
    { 1126, "CUT", 0 },
} };

// Any index outside 0..9 reads row 0 (paint), so callers never read past the array.
const ToolRow& toolRow(int tool)
{
    return kToolRows[tool >= 0 && tool < kToolTableSize ? tool : 0];
}

int32_t shapeFlags(int shape)
{
    return shape >= 0 && shape < kShapeCount ? kShapeRows[shape].flags : 0;
}

// std::max raises a defaultShape of -1 to 0, so filter defaults to freehand; slide is
// special-cased to move because its row stores -1. Finger starts at density 64 for colour and
// height, half of the 0..128 range.
ToolOptions defaultToolOptions(int tool)
{
    ToolOptions o;
    const ToolRow& row = toolRow(tool);
    o.shape = tool == TOOL_SLIDE ? SHAPE_MOVE : std::max(row.defaultShape, 0);
    if (tool == TOOL_FINGER)
        o.colourDensity = o.heightDensity = 64;
    return o;
}

// Covers each of the 21 ToolOptions fields once; pairing a settings name with a member pointer
// lets the load and limit loops treat every field alike. Square and Center share one control.
const std::array<ToolOptionField, 21> kToolOptionFields = { {
    { "Shape", &ToolOptions::shape, PAGE_SHAPES },
    { "ColorCalc", &ToolOptions::colourMode, PAGE_COLOUR_COMBO },
    { "BumpCalc", &ToolOptions::heightMode, PAGE_HEIGHT_COMBO },
    { "SelectCalc", &ToolOptions::selectionMode, PAGE_SELECTION_COMBO },
    { "ColorTransparent", &ToolOptions::colourDensity, PAGE_COLOUR_DENSITY },
    { "BumpTransparent", &ToolOptions::heightDensity, PAGE_HEIGHT_DENSITY },
    { "SelectTransparent", &ToolOptions::selectionDensity, PAGE_SELECTION_DENSITY },
    { "Square", &ToolOptions::square, PAGE_SQUARE_CENTRE },
    { "Center", &ToolOptions::fromCentre, PAGE_SQUARE_CENTRE },
    { "ChannelColor", &ToolOptions::channelColour, PAGE_CHANNELS },
    { "ChannelRed", &ToolOptions::channelRed, PAGE_CHANNELS },
    { "ChannelGreen", &ToolOptions::channelGreen, PAGE_CHANNELS },
    { "ChannelBlue", &ToolOptions::channelBlue, PAGE_CHANNELS },
    { "ChannelBump", &ToolOptions::channelHeight, PAGE_CHANNELS },
    { "ProtectTransparency", &ToolOptions::protectTransparency, PAGE_PROTECT },
    { "SmoothSize", &ToolOptions::blurStrength, PAGE_BLUR },
    { "SeamlessMode", &ToolOptions::seamless, PAGE_BLUR },
    { "WarpType", &ToolOptions::warpType, PAGE_WARP },
    { "WarpLevel", &ToolOptions::warpLevel, PAGE_WARP },
    { "Pressure", &ToolOptions::pressure, PAGE_PRESSURE },
    { "PressureCurve", &ToolOptions::pressureCurve, PAGE_PRESSURE },
} };

// The backslash separates the prefix from the row key, e.g. warp gives "Option\Warp"; an unknown
// tool gets paint's section.
std::string toolOptionsSection(int tool)
{
    return "Option\\" + std::string(toolRow(tool).key);
}

namespace {

// Whether `tool`'s page shows the field's control; the shape only for a tool with shapes, and
// nothing for a tool outside the table.
bool fieldShown(int tool, const ToolOptionField& f)
{
    // Needed because has() would check an out-of-range tool against paint's row and report paint's
    // controls.
    if (tool < 0 || tool >= kToolTableSize)
        return false;
    // Path has PAGE_SHAPES and defaultShape 2, so its shape is shown; a row with defaultShape -1
    // hides the shape even if its PAGE_SHAPES bit is set.
    return has(tool, f.control) && (f.control != PAGE_SHAPES || toolRow(tool).defaultShape >= 0);
}

} // namespace

// Exact-name linear search; an unknown name returns false, the same as a hidden value.
bool toolHasValue(int tool, std::string_view name)
{
    for (const ToolOptionField& f : kToolOptionFields) {
        if (f.name == name)
            return fieldShown(tool, f);
    }
    return false;
}

void limitStoredOptions(int tool, ToolOptions& o)
{
    // Defaults come from the same tool, so reset fields match what loadToolOptions started from,
    // e.g. paint's hidden blurStrength goes back to 3. Values that are shown but out of range,
    // such as a density of 300, stay as stored; fillStrokeContext clamps them later.
    const ToolOptions d = defaultToolOptions(tool);
    for (const ToolOptionField& f : kToolOptionFields)
        if (!fieldShown(tool, f))
            o.*f.field = d.*f.field;
    // A stored shape indexes the shape table: one outside it would read past it.
    if (o.shape > 15 || o.shape < 0)
        o.shape = SHAPE_RECTANGLE_FILL;
    // Slide's page has no controls, so the loop has already set its shape to the default, move;
    // this keeps it move even after the range check above.
    if (tool == TOOL_SLIDE)
        o.shape = SHAPE_MOVE;
}

// A combo the page lacks reads as mode 0, even if a stale value is in the options.
int32_t colourModeOf(int tool, const ToolOptions& o)
{
    return has(tool, PAGE_COLOUR_COMBO) ? o.colourMode : 0;
}

int32_t heightModeOf(int tool, const ToolOptions& o)
{
    return has(tool, PAGE_HEIGHT_COMBO) ? o.heightMode : 0;
}

int32_t selectionModeOf(int tool, const ToolOptions& o)
{
    return has(tool, PAGE_SELECTION_COMBO) ? o.selectionMode : 0;
}

int32_t colourDensityOf(int tool, const ToolOptions& o)
{
    // Mode 1 zeroes the density only where the page has the combo; the eraser has no colour combo,
    // so its colour density is used as stored.
    return has(tool, PAGE_COLOUR_COMBO) && o.colourMode == 1 ? 0 : o.colourDensity;
}

int32_t heightDensityOf(int tool, const ToolOptions& o)
{
    return has(tool, PAGE_HEIGHT_COMBO) && o.heightMode == 1 ? 0 : o.heightDensity;
}

bool squareOf(const ToolOptions& o)
{
    // Both the box and the shape's SHAPE_SQUARE flag are needed; shapeFlags returns 0 for an
    // out-of-table shape, so such a shape gives false.
    return o.square != 0 && (shapeFlags(o.shape) & SHAPE_SQUARE) != 0;
}

bool fromCentreOf(const ToolOptions& o)
{
    return o.fromCentre != 0 && (shapeFlags(o.shape) & SHAPE_CENTRE) != 0;
}

int32_t filterChannelMask(const ToolOptions& o)
{
    // Bits 1, 2, 4 and 8 follow the flags directly, while 16 needs colour on and protection off.
    // E.g. the defaults give 1|2|4|16 = 23.
    int32_t mask = (o.channelBlue ? 1 : 0) | (o.channelGreen ? 2 : 0) | (o.channelRed ? 4 : 0)
        | (o.channelHeight ? 8 : 0);
    if (o.channelColour && !o.protectTransparency)
        mask |= 16;
    return mask;
}

double applyPressureCurve(int32_t curve, double pressure)
{
    // The comparison is false for NaN, so NaN and any non-positive value become 0; values above 1
    // are cut to 1.
    const double p = pressure > 0 ? std::min(pressure, 1.0) : 0.0;
    switch (curve) {
    case CURVE_SOFT:
        return std::sqrt(p);
    case CURVE_HARD:
        return p * p;
    default:
        return p;
    }
}

int32_t pressureDensityScale(int32_t curve, double pressure)
{
    // E.g. linear 0.2 gives 51.2, which rounds to 51; the result stays within 0..256 because the
    // curve output is 0..1.
    return int32_t(std::lround(kFullDensityScale * applyPressureCurve(curve, pressure)));
}

int32_t pressureTipSize(int32_t curve, double pressure, int32_t penSize)
{
    // Pens of 0 or 1 pixel return before the clamp, whose range 2..penSize would have its low end
    // above its high end.
    if (penSize < 2)
        return penSize;
    // E.g. pen 16, hard curve, p 0.2: 16 × 0.04 = 0.64 rounds to 1, which the clamp then raises to
    // 2.
    const auto s = int32_t(std::lround(penSize * applyPressureCurve(curve, pressure)));
    return std::clamp(s, 2, penSize);
}

int32_t pressureUseOf(int tool, const ToolOptions& o)
{
    // A stored use outside 0..3 reads as none, the same as a page without the pressure control.
    return has(tool, PAGE_PRESSURE) ? inRangeOrZero(o.pressure, kPressureUseCount) : PRESSURE_NONE;
}

int32_t pressureCurveOf(int tool, const ToolOptions& o)
{
    return has(tool, PAGE_PRESSURE) ? inRangeOrZero(o.pressureCurve, kPressureCurveCount) : CURVE_LINEAR;
}

void fillStrokeContext(
    int tool, const ToolOptions& o, uint32_t drawingColour, int32_t drawingHeight, StrokeContext& ctx)
{
    const ComboSizes sizes = comboSizes(tool);
    // Bounded by the tool's combo size; e.g. smooth allows colour modes 0..1, so a stored 7
    // becomes 0.
    ctx.colourMode = inRangeOrZero(colourModeOf(tool, o), std::max(sizes.colour, 1));
    ctx.heightMode = inRangeOrZero(heightModeOf(tool, o), std::max(sizes.height, 1));
    // Select's combo is bounded at four modes; other tools already pass 0 from selectionModeOf.
    ctx.selectionMode = inRangeOrZero(selectionModeOf(tool, o), 4);
    ctx.colourDensity = std::clamp(colourDensityOf(tool, o), 0, 128);
    ctx.heightDensity = std::clamp(heightDensityOf(tool, o), 0, 128);
    ctx.selectionDensity = std::clamp(o.selectionDensity, 0, 128);
    ctx.protectTransparency = has(tool, PAGE_PROTECT) && o.protectTransparency != 0;
    ctx.seamless = has(tool, PAGE_BLUR) && o.seamless != 0;
    // The radius is strength + 1 clamped to 1..5 and is taken whatever the page; warp's default
    // strength 3 gives radius 4.
    ctx.blurRadius = std::clamp(o.blurStrength + 1, 1, 5);
    ctx.warpType = inRangeOrZero(o.warpType, 4);
    // A stored 0 becomes 1.
    ctx.warpLevel = std::clamp(o.warpLevel, 1, 100);
    // Drops the top byte, e.g. 0x12345678 becomes 0x345678.
    ctx.drawingColour = drawingColour & 0xFFFFFFu;
    ctx.drawingHeight = std::clamp(drawingHeight, 0, 255);
}

ToolOptions loadToolOptions(const SettingsStore& store, int tool)
{
    // Starting from defaults means a value missing from the store keeps its tool's default.
    ToolOptions options = defaultToolOptions(tool);
    const std::string section = toolOptionsSection(tool);
    for (const ToolOptionField& f : kToolOptionFields)
        if (std::optional<int32_t> stored = store.getInt(section, f.name))
            options.*f.field = *stored;
    limitStoredOptions(tool, options);
    return options;
}

} // namespace pnix
