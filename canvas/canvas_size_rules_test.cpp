/*
 * Checks the canvas-size rules through tables of cases. Each case opens a state on a starting size
 * and anchor, then applies one edit or one preview drag. It compares the resulting size, percents
 * and four sides, and checks that the sides still account exactly for the size change. Further
 * checks cover the canvas rectangle in old-image coordinates, the part of a preview rectangle
 * under a point, and the preview-to-image scaling.
 */
#include "canvas/canvas_size_rules.h"

#include <functional>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// The defaulted == lets one EXPECT_EQ compare all four sides of a state.
struct Sides {
    int left, top, right, bottom;
    bool operator==(const Sides&) const = default;
};
Sides sidesOf(const CanvasSizeState& s)
{
    return { s.left, s.top, s.right, s.bottom };
}

// Worked cases: a 101-wide image with the centre anchor, widened to 104, gains 3; the left takes 3
// / 2 = 1 and the right the other 2, and the percent is 104 x 100 / 101 = 102.97, truncated to
// 102. Under the ratio, 200 x 100 to width 50 removes 75 on each side, and the height's 75 splits
// -37 top, -38 bottom.
TEST(CanvasSizeRules, EditsFollowEachOther)
{
    struct Case {
        const char* name;
        int w, h, anchor;
        bool ratio;
        std::function<void(CanvasSizeState&)> edit;
        int width, height, widthPercent, heightPercent;
        Sides sides;
    };
    const Case cases[] = {
        { "centre splits, left gets the half", 101, 50, 4, false, [](auto& s) { s.setWidth(104); }, 104, 50,
            102, 100, { 1, 0, 2, 0 } },
        { "ratio kept", 200, 100, 4, true, [](auto& s) { s.setWidth(50); }, 50, 25, 25, 25,
            { -75, -37, -75, -38 } },
        { "top-left anchor grows right and bottom", 10, 10, 0, true, [](auto& s) { s.setWidth(14); }, 14, 14,
            140, 140, { 0, 0, 4, 4 } },
        { "bottom-right anchor grows left and top", 10, 10, 8, false, [](auto& s) { s.setHeight(13); }, 10,
            13, 100, 130, { 0, 3, 0, 0 } },
        { "right column", 10, 10, 5, false, [](auto& s) { s.setWidth(7); }, 7, 10, 70, 100, { -3, 0, 0, 0 } },
        { "a negative size becomes 1", 10, 10, 0, false, [](auto& s) { s.setWidth(-5); }, 1, 10, 10, 100,
            { 0, 0, -9, 0 } },
        { "percent sets the size", 40, 20, 0, false, [](auto& s) { s.setWidthPercent(150); }, 60, 20, 150,
            100, { 0, 0, 20, 0 } },
        { "a side keeps the size at least 1", 10, 10, 4, false, [](auto& s) { s.setSide(0, -50); }, 1, 10, 10,
            100, { -9, 0, 0, 0 } },
        { "a side with the ratio kept", 20, 10, 4, true, [](auto& s) { s.setSide(2, 4); }, 24, 12, 120, 120,
            { 0, 1, 4, 1 } },
        { "the smaller side takes up the difference first", 10, 10, 4, false,
            [](auto& s) {
                // The right side of 3 makes the width 13. Widening to 18 adds 5: 3 of them first
                // raise the left to the right's 3, and the remaining 2 split 1 and 1, giving 4 and
                // 4.
                s.setSide(2, 3);
                s.setWidth(18);
            },
            18, 10, 180, 100, { 4, 0, 4, 0 } },
        { "a shrink takes from the larger side first", 10, 10, 4, false,
            [](auto& s) {
                // Narrowing from 13 back to 10 takes the whole 3 from the larger right side.
                s.setSide(2, 3);
                s.setWidth(10);
            },
            10, 10, 100, 100, { 0, 0, 0, 0 } },
        // A reference of 0 cannot be: the ratio keeps a size of at least 1, and the other
        // dimension is left alone rather than divided by it.
        { "ratio switched on at the smallest size", 10, 10, 0, false,
            [](auto& s) {
                // A width of 0 is raised to 1, so the ratio switches on with a reference of 1 x 10
                // before the reference width is forced to 0.
                s.setWidth(0);
                s.setKeepRatio(true);
                s.referenceWidth = 0;
                s.setWidth(30);
            },
            30, 10, 300, 100, { 0, 0, 20, 0 } },
        // 70000 x 32767 % passes 32 bits: the size stops at the spinner's 32767.
        { "64-bit percent of a wide image", 70000, 10, 0, false, [](auto& s) { s.setWidthPercent(32767); },
            32767, 10, 46, 100, { 0, 0, -37233, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state opens without the ratio and then switches it on, so the reference taken is the
        // starting size itself.
        CanvasSizeState s = CanvasSizeState::opening(c.w, c.h, c.anchor, false);
        s.setKeepRatio(c.ratio);
        c.edit(s);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        // In the 64-bit case the percent comes back from the clamped size: 32767 x 100 / 70000 =
        // 46.8, truncated to 46.
        EXPECT_EQ(s.widthPercent, c.widthPercent);
        EXPECT_EQ(s.heightPercent, c.heightPercent);
        EXPECT_EQ(sidesOf(s), c.sides);
        EXPECT_EQ(s.width, s.startWidth + s.left + s.right);
        EXPECT_EQ(s.height, s.startHeight + s.top + s.bottom);
    }
}

// Centre anchor on 101 x 50: widening to 104 puts 1 on the left and 2 on the right, so the
// rectangle runs from -1 to 101 + 2 = 103.
TEST(CanvasSizeRules, TheCanvasRectangleIsInTheOldImagesCoordinates)
{
    CanvasSizeState s = CanvasSizeState::opening(101, 50, 4, false);
    EXPECT_EQ(s.canvasRect(), (Rect { 0, 0, 101, 50 }));
    s.setWidth(104);
    EXPECT_EQ(s.canvasRect(), (Rect { -1, 0, 103, 50 }));
}

// Every drag starts from a 20 x 10 opening state. An edge ignores movement along the other axis.
// Under the ratio, a bottom-right drag of 10 gives 30 x 15, and anchor 0 puts the extra 5 at the
// bottom. Dragging the inside shifts opposite sides by opposite amounts, so the size stays.
TEST(CanvasSizeRules, PreviewDragsMoveTheirSides)
{
    struct Case {
        const char* name;
        int anchor;
        bool ratio;
        int part, dx, dy;
        int width, height;
        Sides sides;
    };
    const Case cases[] = {
        { "left edge out", 4, false, 3, -5, 9, 25, 10, { 5, 0, 0, 0 } },
        { "right edge in", 4, false, 5, -5, 9, 15, 10, { 0, 0, -5, 0 } },
        { "top edge", 0, false, 1, 7, -3, 20, 13, { 0, 3, 0, 0 } },
        { "bottom edge", 0, false, 7, 7, 4, 20, 14, { 0, 0, 0, 4 } },
        { "top-left corner", 4, false, 0, -2, -3, 22, 13, { 2, 3, 0, 0 } },
        { "bottom-right corner", 4, false, 8, 4, 6, 24, 16, { 0, 0, 4, 6 } },
        // The height follows the width by the ratio and goes onto the sides by the anchor.
        { "corner under the ratio", 0, true, 8, 10, 1, 30, 15, { 0, 0, 10, 5 } },
        { "edge under the ratio", 8, true, 3, -4, 0, 24, 12, { 4, 2, 0, 0 } },
        { "inside moves the canvas", 4, false, 4, 3, -2, 20, 10, { -3, 2, 3, -2 } },
        { "an edge stops at a size of 1", 4, false, 5, -40, 0, 1, 10, { 0, 0, -19, 0 } },
        { "no part", 4, false, -1, 5, 5, 20, 10, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasSizeState s = CanvasSizeState::opening(20, 10, c.anchor, c.ratio);
        s.dragPart(c.part, c.dx, c.dy);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(sidesOf(s), c.sides);
        EXPECT_EQ(s.width, s.startWidth + s.left + s.right);
        EXPECT_EQ(s.height, s.startHeight + s.top + s.bottom);
    }
}

// With a reach of 4, (96, 46) lies 4 off both edges and still picks corner 0, while (95, 50) and
// (150, 125) lie 5 away and pick nothing.
TEST(CanvasSizeRules, PartsOfTheRectangleInThePreview)
{
    const Rect r { 100, 50, 200, 120 };
    struct Case {
        Point p;
        int part;
    };
    const Case cases[] = {
        { { 100, 50 }, 0 },
        { { 96, 46 }, 0 },
        { { 95, 50 }, CANVAS_PART_NONE },
        { { 150, 53 }, 1 },
        { { 204, 46 }, 2 },
        { { 97, 80 }, 3 },
        { { 150, 80 }, 4 },
        { { 203, 119 }, 8 },
        { { 201, 80 }, 5 },
        { { 99, 124 }, 6 },
        { { 150, 118 }, 7 },
        { { 150, 125 }, CANVAS_PART_NONE },
        { { 250, 80 }, CANVAS_PART_NONE },
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvasPartAt(r, c.p), c.part) << c.p.x << "," << c.p.y;
    // A rectangle narrower than the reach picks its left corner first.
    EXPECT_EQ(canvasPartAt({ 10, 10, 13, 40 }, { 12, 10 }), 0);
    // -7 x 4096 / 100 = -286.72 truncates toward zero to -286; 1000000 x 70000 / 3 needs 64 bits;
    // a preview side of 0 gives 0 rather than a division.
    EXPECT_EQ(previewToImage(-7, 4096, 100), -286);
    EXPECT_EQ(previewToImage(1000000, 70000, 3), 23333333333);
    EXPECT_EQ(previewToImage(5, 100, 0), 0);
}

} // namespace
} // namespace pnix
