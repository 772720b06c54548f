/*
 * Tests brushCursorShape against a table of pen sizes, zooms and ratios, and checks each result
 * against the picture's invariants: an odd side, a centred hotspot, a side within the cap, room
 * for the whole outline and crosshair arms that stay inside the picture.
 */
#include "canvas/brush_cursor.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(BrushCursorShape, RingFollowsPenSizeAndZoomUntilTheCap)
{
    struct Case {
        int pen;
        double zoom;
        double ratio;
        double radius;
        bool crosshair;
        bool clipped;
    };
    // Worked row: pen 64 at zoom 4 is 256 device pixels across, radius 128; the half side would be
    // 130, past 255 / 2 = 127, so the picture is clipped and the crosshair comes back.
    const Case cases[] = {
        { 32, 1, 1, 16, false, false },
        { 32, 4, 1, 64, false, false },
        { 64, 1, 1, 32, false, false },
        { 2, 4, 1, 4, false, false },
        { 5, 0.25, 1, 0, true, false }, // 1.25 device pixels across: a crosshair
        { 2, 1, 1, 0, true, false },
        { 4, 1, 1, 2, false, false }, // exactly the smallest ring
        { 32, 2, 2, 32, false, false }, // the zoom already counts device pixels
        { 64, 4, 1, 128, true, true }, // past the cap: clipped ring and crosshair
        { 64, 32, 2, 1024, true, true },
        { 0, 8, 1, 0, true, false }, // a bitmap pen without a picture
        { -1, 1, 1, 0, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pen " << c.pen << " zoom " << c.zoom << " ratio " << c.ratio);
        const BrushCursorShape shape = brushCursorShape(c.pen, c.zoom, c.ratio);
        EXPECT_DOUBLE_EQ(shape.radius, c.radius);
        EXPECT_EQ(shape.crosshair, c.crosshair);
        EXPECT_EQ(shape.clipped, c.clipped);
        EXPECT_EQ(shape.side % 2, 1);
        EXPECT_EQ(shape.hotspot, shape.side / 2);
        EXPECT_LE(shape.side, kMaxBrushCursorSide);
        if (!c.clipped && shape.radius > 0) { // the whole outline fits
            EXPECT_GE(shape.hotspot, shape.radius + 2);
        }
        if (shape.crosshair) {
            EXPECT_GT(shape.hotspot, shape.armLength);
        }
    }
}

TEST(BrushCursorShape, CrosshairKeepsItsLogicalSizeAndOddRatiosAreSafe)
{
    EXPECT_EQ(brushCursorShape(2, 1, 2).armLength, 2 * brushCursorShape(2, 1, 1).armLength);
    // Zero, negative and NaN ratios all fail the ratio >= 1 test and fall back to 1, so their arms
    // match those of ratio 1.
    for (double ratio : { 0.0, -1.0, std::nan("") }) {
        const BrushCursorShape shape = brushCursorShape(2, 1, ratio);
        EXPECT_EQ(shape.armLength, brushCursorShape(2, 1, 1).armLength);
        EXPECT_GT(shape.side, 0);
    }
    // A NaN zoom fails zoom > 0 and becomes 0, giving a zero diameter and so no ring.
    const BrushCursorShape nanZoom = brushCursorShape(32, std::nan(""), 1);
    EXPECT_TRUE(nanZoom.crosshair);
    EXPECT_EQ(nanZoom.radius, 0);
}

} // namespace
} // namespace pnix
