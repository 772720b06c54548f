#pragma once
// The two colour tables for showing one-channel images: a grey ramp, and a ramp from the
// button-face grey down to black (used where 0 should blend into the window background).
#include <array>
#include <cstdint>

namespace pnix {

struct PaletteEntry {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

using DisplayPalette = std::array<PaletteEntry, 256>;

struct DisplayPalettes {
    DisplayPalette grey; // entry i = (i, i, i)
    DisplayPalette face; // entry i = c - floor(i * c / 255) with c the button face's red part
};

DisplayPalettes buildDisplayPalettes(uint8_t buttonFaceRed);

} // namespace pnix
