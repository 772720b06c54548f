/*
 * Builds two 256-entry palettes for one-channel images: a plain grey ramp and a ramp falling from
 * the given button-face level to black.
 */
#include "shell/display_palettes.h"

namespace pnix {

DisplayPalettes buildDisplayPalettes(uint8_t buttonFaceRed)
{
    DisplayPalettes palettes;
    const unsigned c = buttonFaceRed;
    for (unsigned i = 0; i < 256; ++i) {
        uint8_t grey = uint8_t(i);
        palettes.grey[i] = { grey, grey, grey, 0 };
        // i * c is at most 255 * 255, so unsigned math is exact and never exceeds c; c = 240, i =
        // 128 gives 240 - 120 = 120.
        uint8_t face = uint8_t(c - i * c / 255);
        palettes.face[i] = { face, face, face, 0 };
    }
    return palettes;
}

} // namespace pnix
