#pragma once
// A few ready-made lights for the shading window's "開く...": written into the user's "Light"
// folder at start when missing, so that a first run has something to open.
#include "shading/light_settings.h"

#include <string>
#include <vector>

namespace pnix {

struct LightPreset {
    std::string fileName; // inside the Light folder
    LightSettings light; // normalised
};

// Light from the top left (the preset light's defaults), from the top right, from the front, a
// low warm evening light from the left, and a strong emboss.
std::vector<LightPreset> lightPresets();

// Puts every preset that is missing from the user's Light folder there: copied from the shared
// data folder's "Light" folder when it has the file, else written from lightPresets(). Files
// already there are left alone. Returns the number of files put there.
int installLightPresets();

} // namespace pnix
