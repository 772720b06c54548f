#pragma once
// The tool table, the shape table and one tool's option values (ToolOptions) as the tool options
// window keeps them, with the rules that turn them into a StrokeContext. Plain data and free
// functions: the window, the canvas and pnixtool all read the same rows.
#include "paint/stroke_context.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pnix {

class SettingsStore;

enum ToolIndex : int32_t {
    TOOL_PAINT = 0,
    TOOL_SELECT = 1,
    TOOL_BUMP = 2, // luminance to height
    TOOL_SMOOTH = 3, // blur
    TOOL_ERASE = 4,
    TOOL_FINGER = 5,
    TOOL_PATH = 6,
    TOOL_FILTER = 7,
    TOOL_WARP = 8,
    TOOL_SLIDE = 9,
};
inline constexpr int kToolTableSize = 10;
// The same count as the settings and drawing colours use it: tools 0..9, paint .. slide image.
inline constexpr int32_t kToolCount = kToolTableSize;

enum ShapeIndex : int32_t {
    SHAPE_FREEHAND = 0,
    SHAPE_LASSO = 1,
    SHAPE_LINE = 2,
    SHAPE_POLYGON_FILL = 3,
    SHAPE_ELLIPSE_FRAME = 4,
    SHAPE_ELLIPSE_FILL = 5,
    SHAPE_RECTANGLE_FRAME = 6,
    SHAPE_RECTANGLE_FILL = 7,
    SHAPE_PATH = 8,
    SHAPE_PATH_FILL = 9,
    SHAPE_WHOLE = 10,
    SHAPE_MOVE = 11,
    SHAPE_ADD_POINT = 12,
    SHAPE_DELETE_POINT = 13,
    SHAPE_CHANGE_HANDLE = 14,
    SHAPE_SPLIT_LINE = 15,
};
inline constexpr int kShapeCount = 16;

// Tool capability flags.
enum ToolFlag : int32_t {
    TOOL_COLOUR = 1, // drawing colour and drawing height apply
    TOOL_TEXTURES = 2,
    TOOL_SHAPES = 4, // the canvas is used with shapes
    TOOL_PATHS = 8,
    TOOL_PEN = 16,
    TOOL_SLIDE_DRAG = 256,
};

// What a tool edits (also the "VIEW" difference target kinds 1..3).
enum EditTargetKind : int32_t {
    TARGET_NONE = 0,
    TARGET_IMAGE = 1,
    TARGET_SELECTION = 2,
    TARGET_FLOATING = 3
};

// The controls a tool's page has; a value without its control is neither read nor written and
// always has its default.
enum PageControl : uint32_t {
    PAGE_SHAPES = 1u << 0,
    PAGE_COLOUR_COMBO = 1u << 1,
    PAGE_HEIGHT_COMBO = 1u << 2,
    PAGE_SELECTION_COMBO = 1u << 3,
    PAGE_COLOUR_DENSITY = 1u << 4,
    PAGE_HEIGHT_DENSITY = 1u << 5,
    PAGE_SELECTION_DENSITY = 1u << 6,
    PAGE_SQUARE_CENTRE = 1u << 7,
    PAGE_CHANNELS = 1u << 8,
    PAGE_PROTECT = 1u << 9,
    PAGE_BLUR = 1u << 10, // strength and seamless
    PAGE_WARP = 1u << 11, // warp type and level
    PAGE_PRESSURE = 1u << 12, // what pen pressure changes, and its curve
};

struct ToolRow {
    int32_t commandId; // also the page id and the tool's name text id
    std::string_view key; // settings section "Option\<key>"
    int32_t flags; // ToolFlag
    int32_t editTarget; // EditTargetKind
    uint32_t controls; // PageControl
    uint32_t shapes; // bit s: shape s has a button on the page
    int32_t defaultShape; // -1: the shape is not stored
};
extern const std::array<ToolRow, kToolTableSize> kToolRows;

// Shape flag bits.
enum ShapeFlag : int32_t {
    SHAPE_ON_PATHS = 8,
    SHAPE_STROKED = 16, // the outline is stroked with dabs
    SHAPE_EXECUTE = 32, // applied to a prepared area ("実行")
    SHAPE_SQUARE = 64,
    SHAPE_CENTRE = 128,
};
struct ShapeRow {
    int32_t id; // button command id, bitmap id and tool tip text id
    std::string_view button;
    int32_t flags; // ShapeFlag
};
extern const std::array<ShapeRow, kShapeCount> kShapeRows;

// A tool's row; tools outside the table get paint's.
const ToolRow& toolRow(int tool);
// A shape's flags, 0 outside the table.
int32_t shapeFlags(int shape);

// The values of one tool options page (int32 each, booleans 0/1).
struct ToolOptions {
    int32_t shape = 0;
    int32_t colourMode = 0; // "ColorCalc"
    int32_t heightMode = 0; // "BumpCalc"
    int32_t selectionMode = 0; // "SelectCalc"
    int32_t colourDensity = 128; // "ColorTransparent", 0..128
    int32_t heightDensity = 128; // "BumpTransparent", 0..128
    int32_t selectionDensity = 128; // "SelectTransparent", 0..128
    int32_t square = 0; // "Square"
    int32_t fromCentre = 0; // "Center"
    int32_t channelColour = 1; // "ChannelColor"
    int32_t channelRed = 1; // "ChannelRed"
    int32_t channelGreen = 1; // "ChannelGreen"
    int32_t channelBlue = 1; // "ChannelBlue"
    int32_t channelHeight = 0; // "ChannelBump"
    int32_t protectTransparency = 0; // "ProtectTransparency"
    int32_t blurStrength = 3; // "SmoothSize", 0..4; the radius is strength + 1
    int32_t seamless = 0; // "SeamlessMode"
    int32_t warpType = 2; // "WarpType", WarpType
    int32_t warpLevel = 40; // "WarpLevel", 1..100
    int32_t pressure = 0; // "Pressure", PressureUse
    int32_t pressureCurve = 0; // "PressureCurve", PressureCurve

    friend bool operator==(const ToolOptions&, const ToolOptions&) = default;
};

// A tool's values before anything is stored.
ToolOptions defaultToolOptions(int tool);

// The stored values: settings name, field, and the page control that shows it.
struct ToolOptionField {
    std::string_view name;
    int32_t ToolOptions::*field;
    uint32_t control; // PageControl
};
extern const std::array<ToolOptionField, 21> kToolOptionFields;

// The settings section of a tool's values: "Option\<key>".
std::string toolOptionsSection(int tool);

// A tool's stored values as far as its page has them (limitStoredOptions applied); defaults for
// the rest.
ToolOptions loadToolOptions(const SettingsStore& store, int tool);

// A stored value, by its settings name, as the page takes it: whether `tool`'s page has the
// control. Values the page lacks keep their defaults.
bool toolHasValue(int tool, std::string_view settingsName);

// Applies the page's rules to values read from the settings store: values whose control the page
// lacks take their defaults; a shape above 15 (or below 0, which would index past the table)
// becomes 7. The slide tool's shape is always move.
void limitStoredOptions(int tool, ToolOptions& options);

// --- the canvas's queries at stroke start -------------------------------------------------------

// The mode of a combo the page has, else 0.
int32_t colourModeOf(int tool, const ToolOptions& options);
int32_t heightModeOf(int tool, const ToolOptions& options);
int32_t selectionModeOf(int tool, const ToolOptions& options);
// 0 when the page has the combo and its mode is 1 ("なし"), else the density (0..128).
int32_t colourDensityOf(int tool, const ToolOptions& options);
int32_t heightDensityOf(int tool, const ToolOptions& options);
// The square and centre options: only when the box is on and the shape allows them.
bool squareOf(const ToolOptions& options);
bool fromCentreOf(const ToolOptions& options);
// The plug-in filters' channel mask: 1 blue, 2 green, 4 red, 8 height, + 16 with "色" on and
// protect transparency off.
int32_t filterChannelMask(const ToolOptions& options);

// --- pen pressure ------------------------------------------------------------------------------

// What a pen's pressure changes; the default leaves strokes as they were without a tablet.
enum PressureUse : int32_t { PRESSURE_NONE = 0, PRESSURE_SIZE = 1, PRESSURE_DENSITY = 2, PRESSURE_BOTH = 3 };
// Pressure p (0..1) becomes p^γ with γ 1, 0.5 and 2.
enum PressureCurve : int32_t { CURVE_LINEAR = 0, CURVE_SOFT = 1, CURVE_HARD = 2 };
inline constexpr int kPressureUseCount = 4;
inline constexpr int kPressureCurveCount = 3;
// A dab's density scale at full pressure: tip values f become (f s + 128) >> 8.
inline constexpr int32_t kFullDensityScale = 256;

// p clamped to 0..1 (NaN counts as 0) through the curve (one outside the table is linear).
double applyPressureCurve(int32_t curve, double pressure);
// The density scale of a dab at `pressure`: round(256 curve(p)), 0..256.
int32_t pressureDensityScale(int32_t curve, double pressure);
// The tip size of a dab at `pressure` for a pen of `penSize`: round(penSize curve(p)) within
// 2..penSize; a pen below 2 keeps its size.
int32_t pressureTipSize(int32_t curve, double pressure, int32_t penSize);
// The pressure use and curve of the page's values, each within its table (none and linear
// outside it, and for a page without the control).
int32_t pressureUseOf(int tool, const ToolOptions& options);
int32_t pressureCurveOf(int tool, const ToolOptions& options);

// Fills the modes, densities, protect transparency, seamless, blur radius, warp type and level,
// drawing colour (0x00BBGGRR) and height of `ctx` for `tool`. Densities are kept within 0..128,
// the blur radius within 1..5 and the warp level within 1..100, so that values out of range in
// the settings store never reach a kernel. Planes, rectangle, sources and origins are left alone.
void fillStrokeContext(
    int tool, const ToolOptions& options, uint32_t drawingColour, int32_t drawingHeight, StrokeContext& ctx);

} // namespace pnix
