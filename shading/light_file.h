#pragma once
// The byte encoding of a LightSettings (shared by ".lit" files and the light chunk of native
// documents), the ".lit" files themselves, and the process-wide preset and preview lights.
#include "shading/light_settings.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace pnix {

inline constexpr int32_t kLightVersion = 1;

// Version 1: 84 + sum(12 + 56 n) bytes, tags with values, the six curves, end tag.
std::vector<uint8_t> encodeLight(const LightSettings& light);

// Reads versions 1 and 0 into `light` (then normalised). The light changes only on success. With
// a file name, a failure (a newer version, damaged data) shows the light file message after the
// name; without one a newer version is read as far as its tags are understood.
bool decodeLight(std::span<const uint8_t> bytes, LightSettings& light, const std::string& fileName = {});

// Files: a name without a folder is taken from the user's "Light" folder.
bool readLightFile(LightSettings& light, const std::filesystem::path& name);
bool writeLightFile(const LightSettings& light, const std::filesystem::path& name);

// The process-wide lights: "preset.lit" (given to new documents and imported images) and
// "preview.lit" (brush and texture previews), in the user's "Preset" folder.
struct LightStore {
    std::filesystem::path lastLightFile; // relative to the Light folder when inside it
    bool loaded = false;
    LightSettings previewLight;
    LightSettings presetLight;
};

// Loads both lights once. A missing file is first copied from the shipped defaults when they
// have it; a file that still cannot be read is replaced by the normalised defaults.
void loadProcessLights(LightStore& store);

} // namespace pnix
