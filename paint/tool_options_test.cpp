/*
 * Checks the tool and shape tables and the option rules against fixed expectations with gtest. The
 * tests cover table order and ids, per-tool defaults, which stored values each page has, and the
 * resets and shape bounding done on load. They also cover the stroke-start queries, clamping into
 * a StrokeContext and the pressure curve arithmetic. Each test builds its own ToolOptions and
 * shares no state with the others, and most loop over a Case table, tagging failures with the tool
 * or case name.
 */
#include "paint/tool_options.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(ToolOptions, TablesHaveOneRowPerToolAndShapeInOrder)
{
    // Command ids and keys in ToolIndex order; any reordering of kToolRows fails here.
    const int commands[] = { 151, 153, 155, 166, 211, 1171, 158, 200, 1172, 156 };
    const char* keys[]
        = { "Paint", "Select", "Bump", "Smooth", "Erase", "Finger", "Path", "Filter", "Warp", "Slide" };
    for (int tool = 0; tool < kToolTableSize; ++tool) {
        EXPECT_EQ(kToolRows[size_t(tool)].commandId, commands[tool]);
        EXPECT_EQ(kToolRows[size_t(tool)].key, keys[tool]);
    }
    // Spot-checks the first shape row, the whole-image row and the last row.
    EXPECT_EQ(kShapeRows[0].id, 1048);
    EXPECT_EQ(kShapeRows[10].id, 1085);
    EXPECT_EQ(kShapeRows[15].id, 1126);
    EXPECT_EQ(toolRow(TOOL_SELECT).editTarget, TARGET_SELECTION);
    EXPECT_EQ(toolRow(TOOL_PATH).editTarget, TARGET_NONE);
    EXPECT_EQ(shapeFlags(SHAPE_ELLIPSE_FRAME), SHAPE_STROKED | SHAPE_SQUARE | SHAPE_CENTRE);
    // 99 is outside the table, so shapeFlags returns 0 instead of indexing the array.
    EXPECT_EQ(shapeFlags(99), 0);
}

TEST(ToolOptions, DefaultsByTool)
{
    struct Case {
        int tool;
        int shape;
        int density;
    };
    // Shape defaults follow each row's defaultShape, with filter's -1 raised to 0 and slide forced
    // to move; only finger has density 64.
    const Case cases[] = {
        { TOOL_PAINT, 0, 128 },
        { TOOL_SELECT, 7, 128 },
        { TOOL_BUMP, 7, 128 },
        { TOOL_SMOOTH, 7, 128 },
        { TOOL_ERASE, 0, 128 },
        { TOOL_FINGER, 0, 64 },
        { TOOL_PATH, 2, 128 },
        { TOOL_FILTER, 0, 128 },
        { TOOL_WARP, 0, 128 },
        { TOOL_SLIDE, 11, 128 },
    };
    for (const Case& k : cases) {
        const ToolOptions o = defaultToolOptions(k.tool);
        EXPECT_EQ(o.shape, k.shape) << k.tool;
        EXPECT_EQ(o.colourDensity, k.density) << k.tool;
        EXPECT_EQ(o.heightDensity, k.density) << k.tool;
        // These do not vary by tool, so they hold for every case.
        EXPECT_EQ(o.selectionDensity, 128);
        EXPECT_EQ(o.blurStrength, 3);
        EXPECT_EQ(o.warpType, 2);
        EXPECT_EQ(o.warpLevel, 40);
    }
}

TEST(ToolOptions, StoredValuesExistOnlyWithTheirControls)
{
    struct Case {
        int tool;
        const char* name;
        bool has;
    };
    // Each case follows the tool row's controls; e.g. bump has PAGE_HEIGHT_DENSITY but no height
    // combo, so BumpTransparent is present and BumpCalc is not. Filter lacks PAGE_SHAPES and slide
    // has no controls, so neither stores a shape. Tool 42 returns false even though toolRow would
    // map it to paint.
    const Case cases[] = {
        { TOOL_PAINT, "ColorCalc", true },
        { TOOL_PAINT, "SelectCalc", false },
        { TOOL_PAINT, "SmoothSize", false },
        { TOOL_SELECT, "SelectTransparent", true },
        { TOOL_SELECT, "ColorCalc", false },
        { TOOL_BUMP, "BumpTransparent", true },
        { TOOL_BUMP, "BumpCalc", false },
        { TOOL_SMOOTH, "SeamlessMode", true },
        { TOOL_ERASE, "ColorTransparent", true },
        { TOOL_ERASE, "ColorCalc", false },
        { TOOL_FILTER, "Shape", false },
        { TOOL_FILTER, "ChannelBump", true },
        { TOOL_SLIDE, "Shape", false },
        { TOOL_WARP, "WarpLevel", true },
        { TOOL_FINGER, "ProtectTransparency", true },
        { TOOL_PAINT, "Pressure", true },
        { TOOL_SELECT, "PressureCurve", true },
        { TOOL_ERASE, "Pressure", true },
        { TOOL_BUMP, "Pressure", false },
        { TOOL_FILTER, "PressureCurve", false },
        { TOOL_PAINT, "NoSuchValue", false },
        { 42, "Shape", false },
    };
    for (const Case& k : cases)
        EXPECT_EQ(toolHasValue(k.tool, k.name), k.has) << k.tool << " " << k.name;
}

TEST(ToolOptions, LimitingStoredValues)
{
    struct Case {
        const char* name;
        int tool;
        int storedShape;
        int expectedShape;
    };
    // Shapes 20 and -3 both become 7, slide ignores its stored 3, and filter resets to its default
    // 0 because its page lacks the shape control.
    const Case cases[] = {
        { "in range", TOOL_PAINT, 5, 5 },
        { "above 15", TOOL_PAINT, 20, 7 },
        { "negative would index before the table", TOOL_PAINT, -3, 7 },
        { "slide is always move", TOOL_SLIDE, 3, 11 },
        { "not stored for the filter", TOOL_FILTER, 9, 0 },
    };
    for (const Case& k : cases) {
        ToolOptions o = defaultToolOptions(k.tool);
        o.shape = k.storedShape;
        limitStoredOptions(k.tool, o);
        EXPECT_EQ(o.shape, k.expectedShape) << k.name;
    }
    // Values whose control the page lacks take their defaults; the others are kept as stored.
    ToolOptions o;
    o.colourMode = 5;
    o.selectionMode = 2;
    o.blurStrength = 0;
    o.colourDensity = 300;
    // Paint's page has the colour combo and density, so 5 and 300 stay; selection mode and blur
    // strength are hidden and reset to 0 and 3.
    limitStoredOptions(TOOL_PAINT, o);
    EXPECT_EQ(o.colourMode, 5);
    EXPECT_EQ(o.selectionMode, 0);
    EXPECT_EQ(o.blurStrength, 3);
    EXPECT_EQ(o.colourDensity, 300);
}

TEST(ToolOptions, QueriesAtStrokeStart)
{
    ToolOptions o = defaultToolOptions(TOOL_PAINT);
    o.colourMode = 1;
    o.colourDensity = 77;
    o.heightMode = 2;
    o.heightDensity = 55;
    // Mode 1 on paint's colour combo zeroes the colour density; height mode 2 leaves 55.
    EXPECT_EQ(colourDensityOf(TOOL_PAINT, o), 0);
    EXPECT_EQ(heightDensityOf(TOOL_PAINT, o), 55);
    // Luminance to height has no height combo: a stored mode 1 does not zero its density.
    o.heightMode = 1;
    EXPECT_EQ(heightModeOf(TOOL_BUMP, o), 0);
    EXPECT_EQ(heightDensityOf(TOOL_BUMP, o), 55);
    // The eraser's strength is its colour density; it has no colour combo.
    EXPECT_EQ(colourDensityOf(TOOL_ERASE, o), 77);

    o.square = o.fromCentre = 1;
    o.shape = SHAPE_RECTANGLE_FILL;
    // Rectangle fill carries SHAPE_SQUARE and SHAPE_CENTRE and lasso carries neither, so the boxes
    // count only for the first.
    EXPECT_TRUE(squareOf(o));
    EXPECT_TRUE(fromCentreOf(o));
    o.shape = SHAPE_LASSO;
    EXPECT_FALSE(squareOf(o));
    EXPECT_FALSE(fromCentreOf(o));

    ToolOptions f = defaultToolOptions(TOOL_FILTER);
    // Filter defaults have blue, green and red on, height off, and colour on without protection,
    // giving 23. With protection on, bit 16 drops even though channelColour is still 1.
    EXPECT_EQ(filterChannelMask(f), 1 | 2 | 4 | 16);
    f.protectTransparency = 1;
    f.channelGreen = 0;
    f.channelHeight = 1;
    EXPECT_EQ(filterChannelMask(f), 1 | 4 | 8);
}

TEST(ToolOptions, FillingTheContextKeepsKernelInputsInRange)
{
    ToolOptions o = defaultToolOptions(TOOL_SMOOTH);
    o.colourMode = 7; // beyond blur's two colour modes
    o.heightMode = 5;
    o.colourDensity = 500;
    o.heightDensity = -4;
    o.blurStrength = 9;
    o.protectTransparency = 1;
    o.seamless = 1;
    StrokeContext ctx;
    // For smooth, colour mode 7 is beyond its 2 modes and becomes 0, while height mode 5 fits its
    // 6. The densities clamp to 128 and 0, and strength 9 gives 10, clamped to radius 5. The
    // colour loses its top byte and height 300 clamps to 255.
    fillStrokeContext(TOOL_SMOOTH, o, 0x12345678, 300, ctx);
    EXPECT_EQ(ctx.colourMode, 0);
    EXPECT_EQ(ctx.heightMode, 5);
    EXPECT_EQ(ctx.colourDensity, 128);
    EXPECT_EQ(ctx.heightDensity, 0);
    EXPECT_EQ(ctx.blurRadius, 5);
    EXPECT_TRUE(ctx.protectTransparency);
    EXPECT_TRUE(ctx.seamless);
    EXPECT_EQ(ctx.drawingColour, 0x345678u);
    EXPECT_EQ(ctx.drawingHeight, 255);

    ToolOptions w = defaultToolOptions(TOOL_WARP);
    w.warpLevel = 0;
    w.seamless = 1; // not on the warp page
    // Warp level 0 is raised to 1; seamless reads false because the warp page lacks PAGE_BLUR, and
    // the default strength 3 gives radius 4.
    fillStrokeContext(TOOL_WARP, w, 0, 0, ctx);
    EXPECT_EQ(ctx.warpType, 2);
    EXPECT_EQ(ctx.warpLevel, 1);
    EXPECT_FALSE(ctx.seamless);
    EXPECT_EQ(ctx.blurRadius, 4);
}

TEST(ToolOptions, PressureCurvesSizesAndDensities)
{
    struct Case {
        int curve;
        double pressure;
        int size; // of a 16-pixel pen
        int scale;
    };
    // Sizes are round(16 curve(p)) within 2..16 and scales are round(256 curve(p)); e.g. soft 0.2
    // gives sqrt 0.447, so 7.16 rounds to 7 and 114.49 to 114.
    const Case cases[] = {
        { CURVE_LINEAR, 1.0, 16, 256 }, { CURVE_LINEAR, 0.5, 8, 128 },
        { CURVE_LINEAR, 0.2, 3, 51 }, // 3.2, 51.2
        { CURVE_LINEAR, 0.0, 2, 0 }, // the smallest tip is 2 pixels
        { CURVE_SOFT, 0.25, 8, 128 }, // sqrt
        { CURVE_SOFT, 0.2, 7, 114 }, // 7.16, 114.5
        { CURVE_HARD, 0.5, 4, 64 }, // square
        { CURVE_HARD, 0.2, 2, 10 }, // 0.64 -> 2, 10.24
        { CURVE_LINEAR, 1.7, 16, 256 }, // beyond the range: clamped
        { CURVE_LINEAR, -0.5, 2, 0 }, { CURVE_LINEAR, std::nan(""), 2, 0 },
        { 9, 0.5, 8, 128 }, // an unknown curve is linear
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.curve << " " << k.pressure);
        EXPECT_EQ(pressureTipSize(k.curve, k.pressure, 16), k.size);
        EXPECT_EQ(pressureDensityScale(k.curve, k.pressure), k.scale);
    }
    // A 1-pixel pen returns its size without applying the curve.
    EXPECT_EQ(pressureTipSize(CURVE_LINEAR, 0.1, 1), 1) << "a pen below 2 keeps its size";

    // Stored values outside their tables, and tools without the control, read as none and linear.
    ToolOptions o;
    o.pressure = PRESSURE_BOTH;
    o.pressureCurve = CURVE_HARD;
    // Paint has PAGE_PRESSURE, so the stored use and curve pass; bump's page lacks it, so it reads
    // none and linear.
    EXPECT_EQ(pressureUseOf(TOOL_PAINT, o), PRESSURE_BOTH);
    EXPECT_EQ(pressureCurveOf(TOOL_PAINT, o), CURVE_HARD);
    EXPECT_EQ(pressureUseOf(TOOL_BUMP, o), PRESSURE_NONE);
    EXPECT_EQ(pressureCurveOf(TOOL_BUMP, o), CURVE_LINEAR);
    o.pressure = 4;
    o.pressureCurve = -1;
    // 4 and -1 are outside the tables of four uses and three curves, so they fall back to none and
    // linear.
    EXPECT_EQ(pressureUseOf(TOOL_PAINT, o), PRESSURE_NONE);
    EXPECT_EQ(pressureCurveOf(TOOL_PAINT, o), CURVE_LINEAR);
    EXPECT_EQ(defaultToolOptions(TOOL_PAINT).pressure, PRESSURE_NONE);
}

} // namespace
} // namespace pnix
