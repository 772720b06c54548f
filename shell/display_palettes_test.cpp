/*
 * Checks entries of both ramps for several button-face values: both ends, a midpoint computed with
 * the same integer formula, index 1 where the floor keeps the start value, and a black face.
 */
#include "shell/display_palettes.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(DisplayPalettes, RampsRunFromTheirStartToBlack)
{
    struct Case {
        uint8_t face;
        int index;
        uint8_t grey, faceRamp;
    };
    const Case cases[] = {
        { 240, 0, 0, 240 },
        { 240, 255, 255, 0 },
        { 240, 128, 128, 240 - 128 * 240 / 255 },
        { 192, 1, 1, 192 }, // 192 - floor(192 / 255)
        { 0, 77, 77, 0 },
    };
    for (const Case& c : cases) {
        DisplayPalettes p = buildDisplayPalettes(c.face);
        EXPECT_EQ(p.grey[c.index], (PaletteEntry { c.grey, c.grey, c.grey, 0 })) << c.index;
        EXPECT_EQ(p.face[c.index].red, c.faceRamp) << int(c.face) << " at " << c.index;
    }
}

} // namespace
} // namespace pnix
