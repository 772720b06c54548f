#include "canvas/canvas_size_rules.h"

#include <functional>
#include <gtest/gtest.h>

namespace pnix {
namespace {

struct Sides {
    int left, top, right, bottom;
    bool operator==(const Sides&) const = default;
};
Sides sidesOf(const CanvasSizeState& s)
{
    return { s.left, s.top, s.right, s.bottom };
}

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
                s.setSide(2, 3);
                s.setWidth(18);
            },
            18, 10, 180, 100, { 4, 0, 4, 0 } },
        { "a shrink takes from the larger side first", 10, 10, 4, false,
            [](auto& s) {
                s.setSide(2, 3);
                s.setWidth(10);
            },
            10, 10, 100, 100, { 0, 0, 0, 0 } },
        // A reference of 0 cannot be: the ratio keeps a size of at least 1, and the other
        // dimension is left alone rather than divided by it.
        { "ratio switched on at the smallest size", 10, 10, 0, false,
            [](auto& s) {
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
        CanvasSizeState s = CanvasSizeState::opening(c.w, c.h, c.anchor, false);
        s.setKeepRatio(c.ratio);
        c.edit(s);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.widthPercent, c.widthPercent);
        EXPECT_EQ(s.heightPercent, c.heightPercent);
        EXPECT_EQ(sidesOf(s), c.sides);
        EXPECT_EQ(s.width, s.startWidth + s.left + s.right);
        EXPECT_EQ(s.height, s.startHeight + s.top + s.bottom);
    }
}

TEST(CanvasSizeRules, TheCanvasRectangleIsInTheOldImagesCoordinates)
{
    CanvasSizeState s = CanvasSizeState::opening(101, 50, 4, false);
    EXPECT_EQ(s.canvasRect(), (Rect { 0, 0, 101, 50 }));
    s.setWidth(104);
    EXPECT_EQ(s.canvasRect(), (Rect { -1, 0, 103, 50 }));
}

} // namespace
} // namespace pnix
