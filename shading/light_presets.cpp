#include "shading/light_presets.h"

#include "core/file_io.h"
#include "paths/path_model.h"
#include "paths/path_records.h"
#include "platform/program_folders.h"
#include "shading/light_file.h"

#include <filesystem>
#include <initializer_list>

namespace pnix {

namespace fs = std::filesystem;

namespace {

// A curve of corner points (straight segments).
MemoryBlock cornerCurve(std::initializer_list<PointD> points)
{
    PathSet curve;
    SubPath& sub = curve.subPaths.emplace_back();
    sub.selected = false;
    for (PointD p : points)
        appendPoint(sub, p);
    MemoryBlock block;
    pathRecords(curve, block);
    return block;
}

LightSettings normalised(LightSettings light)
{
    normaliseLight(light);
    return light;
}

LightSettings unset()
{
    LightSettings light;
    resetLight(light);
    return light;
}

} // namespace

std::vector<LightPreset> lightPresets()
{
    std::vector<LightPreset> presets;

    presets.push_back({ "top-left.lit", normalised(unset()) });

    LightSettings topRight = unset();
    topRight.positionX = 50;
    topRight.positionY = -50;
    presets.push_back({ "top-right.lit", normalised(topRight) });

    // Straight on: flat areas get the full light, slopes darken on every side alike.
    LightSettings front = unset();
    front.positionX = 0;
    front.positionY = 0;
    front.highlightSize = 20;
    presets.push_back({ "front.lit", normalised(front) });

    // Low and warm from the left, with a cool sky in the shadows; the diffuse falloff is softened
    // so that faces turned away from so low a light do not go black at once.
    LightSettings evening = unset();
    evening.positionX = -120;
    evening.positionY = -30;
    evening.lightColour = 0x3A8CFF; // 0x00BBGGRR: orange
    evening.lightBrightness = 130;
    evening.ambientColour = 0xA06848; // blue-grey
    evening.ambientBrightness = 30;
    evening.highlightBrightness = 60;
    evening.highlightSize = 60;
    for (int c : { DiffuseRed, DiffuseGreen, DiffuseBlue })
        evening.angleCurves[size_t(c)] = cornerCurve({ { 0, 1 }, { 0.6, 0.15 }, { 1, 0 } });
    presets.push_back({ "evening.lit", normalised(evening) });

    // Deep relief: a tall apparent height, some ambient light so that shadows keep their colour,
    // and a broad strong highlight on the edges facing the light.
    LightSettings emboss = unset();
    emboss.positionX = -70;
    emboss.positionY = -70;
    emboss.maxApparentHeight = 64;
    emboss.ambientBrightness = 35;
    emboss.lightBrightness = 80;
    emboss.highlightBrightness = 160;
    emboss.highlightSize = 90;
    for (int c : { DiffuseRed, DiffuseGreen, DiffuseBlue })
        emboss.angleCurves[size_t(c)] = cornerCurve({ { 0, 1 }, { 0.5, 0.4 }, { 1, 0 } });
    presets.push_back({ "emboss.lit", normalised(emboss) });

    return presets;
}

int installLightPresets()
{
    std::error_code ec;
    const fs::path folder = userDataFolder() / "Light";
    fs::create_directories(folder, ec);
    const fs::path shared = sharedDataFolder();
    int written = 0;
    for (const LightPreset& preset : lightPresets()) {
        const fs::path target = folder / preset.fileName;
        if (fs::exists(target, ec))
            continue;
        if (!shared.empty()) {
            const fs::path shipped = shared / "Light" / preset.fileName;
            if (fs::is_regular_file(shipped, ec) && fs::copy_file(shipped, target, ec)) {
                ++written;
                continue;
            }
        }
        if (writeFileAtomically(target.string(), encodeLight(preset.light)))
            ++written;
    }
    return written;
}

} // namespace pnix
