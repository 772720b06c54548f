/*
 * Checks SelectionDisplay in three ways. Small planes drawn as characters are checked against the
 * masks, bounds, flags and hit tests they should give. Hundreds of random rectangle updates are
 * checked against the plane itself and against a display rebuilt from scratch. The marching
 * animation is checked for its phase order and outline patterns. planeOf and masksOf turn planes
 * and masks into rows of characters, so expected results read as small pictures.
 */
#include "canvas/selection_display.h"
#include "core/channel_image.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace pnix {
namespace {

// Plane rows written as characters: '.' 0, '1' 1, 's' 128, 'e' 254, '#' 255.
ChannelImage planeOf(const std::vector<std::string>& rows)
{
    // EXPECT rather than ASSERT: gtest's fatal assertions only compile in functions returning
    // void, and this one returns the plane.
    ChannelImage plane;
    // The width comes from the first row, so every row of a case must have the same length.
    EXPECT_TRUE(plane.allocate(int(rows[0].size()), int(rows.size()), MASK_GREY));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            // Rows are addressed through the stride because a row may hold more bytes than the
            // plane is wide.
            plane.mutableBits()[y * size_t(plane.stride()) + x] = c == '#' ? 255
                : c == 'e'                                                 ? 254
                : c == 's'                                                 ? 128
                : c == '1'                                                 ? 1
                                                                           : 0;
        }
    return plane;
}

// Both masks drawn as characters: 'F' full outline, 'S' selected outline, '.' neither, 'B' both
// (which never happens).
std::vector<std::string> masksOf(const SelectionDisplay& display)
{
    // A hidden outline has an empty mask, which draws as '.', so a case with an outline hidden
    // expects no letter for it.
    const OutlineMask full = display.fullOutline(), selected = display.selectedOutline();
    std::vector<std::string> rows;
    for (int y = 0; y < display.height(); ++y) {
        std::string row;
        for (int x = 0; x < display.width(); ++x) {
            // 'B' marks a pixel set in both masks; no case expects one, so a 'B' in the output
            // fails the comparison.
            const bool f = !full.isEmpty() && full.bit(x, y), s = !selected.isEmpty() && selected.bit(x, y);
            row += f && s ? 'B' : f ? 'F' : s ? 'S' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Each case fixes the options, the plane and everything the display should answer, including hits
// and misses just outside the image.
TEST(SelectionDisplay, MasksBoundsAndHitTestsOfSmallPlanes)
{
    struct Case {
        const char* name;
        std::vector<std::string> plane;
        bool showFull, showSelected;
        std::vector<std::string> masks;
        Rect bounds;
        bool active, invisible;
        std::vector<Point> hits, misses;
    } const cases[] = {
        { "one full pixel is its own outline", { "...", ".#.", "..." }, true, true, { "...", ".F.", "..." },
            { 1, 1, 2, 2 }, true, false, { { 1, 1 } }, { { 0, 0 }, { 2, 1 }, { -1, 1 }, { 3, 1 } } },
        { "a fully selected image has its outline on the border", { "####", "####", "####" }, true, true,
            { "FFFF", "F..F", "FFFF" }, { 0, 0, 4, 3 }, true, false, { { 0, 0 }, { 2, 1 } }, { { 4, 0 } } },
        { "a soft area shows only the selected outline, on its border",
            { ".....", ".sss.", ".s1s.", ".sss.", "....." }, true, true,
            { ".....", ".SSS.", ".S.S.", ".SSS.", "....." }, { 1, 1, 4, 4 }, true, false, { { 2, 2 } },
            { { 0, 2 } } },
        { "255 beside 128 is on the full outline only", { "##s", "##s", "##s" }, true, true,
            { "FFS", "FFS", "FFS" }, { 0, 0, 3, 3 }, true, false, { { 2, 1 } }, {} },
        { "254 counts as soft", { "#e" }, true, true, { "FS" }, { 0, 0, 2, 1 }, true, false, {}, {} },
        { "without the selected outline hits need the full region", { "##s", "##s", "##s" }, true, false,
            { "FF.", "FF.", "FF." }, { 0, 0, 3, 3 }, true, false, { { 1, 1 } }, { { 2, 1 } } },
        { "both outlines hidden: no hit at all", { "##s", "##s", "##s" }, false, false,
            { "...", "...", "..." }, { 0, 0, 3, 3 }, true, false, {}, { { 0, 0 }, { 1, 1 }, { 2, 2 } } },
        { "soft only with just the full outline shown is invisible", { "....", ".s1.", "...." }, true, false,
            { "....", "....", "...." }, { 1, 1, 3, 2 }, true, true, {}, { { 1, 1 } } },
        { "nothing selected: the bounds are the image", { "...", "..." }, true, true, { "...", "..." },
            { 0, 0, 3, 2 }, false, false, {}, { { 0, 0 } } },
        { "a one-pixel-wide image", { "#", "s", "." }, true, true, { "F", "S", "." }, { 0, 0, 1, 2 }, true,
            false, { { 0, 1 } }, { { 0, 2 } } },
        // Crosses word edges of the regions and byte edges of the masks.
        { "a long row",
            { "..........#############################################################s#####...." }, true,
            true, { "..........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFSFFFFF...." },
            { 10, 0, 77, 1 }, true, false, { { 10, 0 }, { 76, 0 } }, { { 9, 0 }, { 77, 0 } } },
    };
    // SCOPED_TRACE puts the case name on every failure inside the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelImage plane = planeOf(c.plane);
        SelectionDisplay display;
        // The options go in before the rebuild, with no plane, so the rebuild already builds only
        // the masks of shown outlines.
        display.setOutlines(c.showFull, c.showSelected);
        display.rebuild(plane.view());
        EXPECT_EQ(masksOf(display), c.masks);
        EXPECT_EQ(display.bounds(), c.bounds);
        EXPECT_EQ(display.active(), c.active);
        EXPECT_EQ(display.invisible(), c.invisible);
        // A mask is empty exactly when its outline is hidden, whatever the plane holds.
        EXPECT_EQ(display.fullOutline().isEmpty(), !c.showFull);
        EXPECT_EQ(display.selectedOutline().isEmpty(), !c.showSelected);
        for (Point p : c.hits)
            EXPECT_TRUE(display.hitTest(p.x, p.y)) << p.x << "," << p.y;
        for (Point p : c.misses)
            EXPECT_FALSE(display.hitTest(p.x, p.y)) << p.x << "," << p.y;
    }
}

// Random rectangles of random values, one update each: the kept state equals a display built
// from scratch, and the bounds and regions equal what the plane says.
TEST(SelectionDisplay, UpdatesOverRectanglesEqualARebuild)
{
    // A fixed seed makes every run draw the same rectangles, so a failing step number can be
    // reproduced.
    std::mt19937 random(19);
    // 70 columns need two 64-bit region words per row and 130 need three, so rectangles cross word
    // edges. The one-column image has masks one bit wide.
    for (const Point size : { Point { 70, 9 }, Point { 1, 5 }, Point { 130, 3 } }) {
        const int w = size.x, h = size.y;
        ChannelImage plane;
        ASSERT_TRUE(plane.allocate(w, h, MASK_GREY));
        // The plane starts at all zeros, matching the empty display that the first rebuild makes
        // from it.
        for (int y = 0; y < h; ++y)
            std::fill_n(plane.mutableBits() + y * plane.stride(), w, 0);
        SelectionDisplay kept;
        kept.rebuild(plane.view());
        for (int step = 0; step < 300; ++step) {
            // The left and top edges lie anywhere in the image, and the size runs from 1 to the
            // far edge, so r is never empty and never leaves the plane.
            const int x0 = int(random() % unsigned(w)), y0 = int(random() % unsigned(h));
            const Rect r { x0, y0, x0 + 1 + int(random() % unsigned(w - x0)),
                y0 + 1 + int(random() % unsigned(h - y0)) };
            // Kinds: 0 clears, 1 fills with 255, 2 fills with one soft value per pixel, and 3
            // scatters 0 and 255 so the rectangle gets many edges.
            const int kind = int(random() % 4);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    // The array is rebuilt for each pixel, so kinds 2 and 3 draw new random values
                    // at every pixel.
                    const uint8_t values[]
                        = { 0, 255, uint8_t(1 + random() % 254), uint8_t(random() % 2 ? 255 : 0) };
                    plane.mutableBits()[y * plane.stride() + x] = values[kind];
                }
            // On every 50th step the options change together with a rebuild from the plane, so
            // later updates run against masks of other outlines.
            if (step % 50 == 49)
                kept.setOutlines(random() % 2, random() % 2, plane.view());
            // Growing by one pixel can reach past the image, which tests the clipping, and it asks
            // updateRect to handle pixels that did not change.
            kept.updateRect(plane.view(), r.grown(int(random() % 2))); // sometimes more than changed
            // The reference is built from scratch with the same options, so only the incremental
            // path can differ from it.
            SelectionDisplay fresh;
            fresh.setOutlines(kept.showFull(), kept.showSelected());
            fresh.rebuild(plane.view());
            Rect box;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t v = *plane.pixel(x, y);
                    // Region bits are checked against the plane itself, not against the rebuilt
                    // display, so an error shared by both paths is still caught.
                    ASSERT_EQ(kept.inSelected(x, y), v > 0) << x << "," << y << " step " << step;
                    ASSERT_EQ(kept.inFull(x, y), v == 255) << x << "," << y << " step " << step;
                    if (v > 0)
                        box = box.united({ x, y, x + 1, y + 1 });
                }
            // The expected box is the union of the one-pixel rectangles of all pixels above 0;
            // when it is empty, the bounds fall back to the whole plane.
            ASSERT_EQ(kept.active(), !box.isEmpty());
            ASSERT_EQ(kept.bounds(), box.isEmpty() ? plane.bounds() : box) << "step " << step;
            // Masks are compared as pictures, so a failure shows which pixels differ.
            ASSERT_EQ(masksOf(kept), masksOf(fresh)) << "step " << step;
            ASSERT_EQ(kept.invisible(), fresh.invisible());
        }
    }
}

// Checks the phase sequence, the pattern rows, the shift with phase, negative coordinates and the
// full-outline colours.
TEST(SelectionDisplay, PatternsMarchWithThePhaseAndStayOnTheImage)
{
    SelectionDisplay display;
    std::vector<int> phases;
    for (int i = 0; i < 9; ++i) {
        // The phase is recorded before each tick, so the list starts with 0 and ends after a whole
        // cycle.
        phases.push_back(display.phase());
        display.tick();
    }
    // Nine phases: seven decreasing steps, then back to 0.
    EXPECT_EQ(phases, (std::vector<int> { 0, 7, 6, 5, 4, 3, 2, 1, 0 }));
    // Row 0 at phase 0: four black, four white; each row below is shifted one pixel left.
    std::string row0, row1;
    for (int x = 0; x < 8; ++x) {
        row0 += selectedOutlineBlack(x, 0, 0) ? 'B' : 'w';
        row1 += selectedOutlineBlack(x, 1, 0) ? 'B' : 'w';
    }
    EXPECT_EQ(row0, "BBBBwwww");
    // Row 1 at phase 0: (x + 1) mod 8 is below 4 for x = 0..2 and for x = 7 (8 mod 8 = 0), which
    // gives BBBwwwwB.
    EXPECT_EQ(row1, "BBBwwwwB");
    // Phase p draws the pattern p pixels to the right.
    EXPECT_EQ(selectedOutlineBlack(3, 0, 7), selectedOutlineBlack(4, 0, 0));
    // Left of the image the pattern goes on with a floored modulo: -5 mod 8 = 3 is black and -4
    // mod 8 = 4 is white.
    EXPECT_TRUE(selectedOutlineBlack(-5, 0, 0));
    EXPECT_FALSE(selectedOutlineBlack(-4, 0, 0));
    const uint32_t full[] = { fullOutlineColour(0, 0, 0), fullOutlineColour(4, 0, 0),
        fullOutlineColour(5, 0, 0), fullOutlineColour(6, 0, 0), fullOutlineColour(7, 0, 0) };
    // Indexes 0, 4, 5, 6 and 7 give white, dark blue, blue, blue and dark blue, as the pattern
    // comment states.
    EXPECT_EQ(std::vector<uint32_t>(std::begin(full), std::end(full)),
        (std::vector<uint32_t> { 0xFFFFFF, 0x000080, 0x0000FF, 0x0000FF, 0x000080 }));
}

} // namespace
} // namespace pnix
