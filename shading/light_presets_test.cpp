/*
 * Checks the ready-made lights. Each must be normalised, lie inside the light disk, survive a
 * round trip through its encoding and differ from every other preset. installLightPresets must
 * fill only the files missing from the user's Light folder, taking shipped copies first. The
 * install test runs in a scoped test environment.
 */
#include "platform/program_folders.h"
#include "platform/test_environment.h"
#include "shading/light_file.h"
#include "shading/light_presets.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace pnix {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as bytes, or no bytes when it cannot be opened.
std::vector<uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST(LightPresets, AreDistinctNormalisedLightsOnTheDiskThatSurviveTheirFiles)
{
    const std::vector<LightPreset> presets = lightPresets();
    ASSERT_GE(presets.size(), 5u);
    std::set<std::vector<uint8_t>> encodings;
    std::set<std::string> names;
    for (const LightPreset& preset : presets) {
        SCOPED_TRACE(preset.fileName);
        const LightSettings& light = preset.light;
        EXPECT_TRUE(preset.fileName.ends_with(".lit"));
        // The squared distances are compared, so no square root is needed.
        EXPECT_LE(light.positionX * light.positionX + light.positionY * light.positionY,
            kLightDiskRadius * kLightDiskRadius);
        EXPECT_GE(light.maxApparentHeight, 0);
        EXPECT_GE(light.ambientColour, 0);
        EXPECT_GE(light.lightColour, 0);
        EXPECT_TRUE(light.highlightSize >= 1 && light.highlightSize <= 1023);
        EXPECT_EQ(light.directionPreset, 0);
        for (const MemoryBlock& curve : light.angleCurves)
            EXPECT_GE(curvePoints(curve).size(), 2u);
        // What the file gives back is the preset itself.
        const std::vector<uint8_t> bytes = encodeLight(light);
        LightSettings back;
        ASSERT_TRUE(decodeLight(bytes, back));
        // Encoding the decoded light must give the same bytes back, so decoding and normalising
        // leave a preset unchanged.
        EXPECT_EQ(encodeLight(back), bytes);
        // One entry of the rebuilt table must match, showing that the curves shade the same after
        // the round trip.
        EXPECT_EQ((*back.diffuseTable)[300], (*light.diffuseTable)[300]);
        encodings.insert(bytes);
        names.insert(preset.fileName);
    }
    EXPECT_EQ(encodings.size(), presets.size()) << "no two presets are the same light";
    EXPECT_EQ(names.size(), presets.size());
}

TEST(LightPresets, InstallFillsOnlyWhatIsMissingPreferringTheSharedFiles)
{
    test::ScopedTestEnvironment environment;
    const std::vector<LightPreset> presets = lightPresets();
    const fs::path shared = environment.root() / "share";
    fs::create_directories(shared / "Light");
    {
        // The shared folder ships its own version of the second preset.
        LightSettings shipped = presets[1].light;
        shipped.highlightSize = 7;
        std::ofstream out(shared / "Light" / presets[1].fileName, std::ios::binary);
        const std::vector<uint8_t> bytes = encodeLight(shipped);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ::setenv("PNIX_SHARE_DIR", shared.c_str(), 1);
    const fs::path folder = userDataFolder() / "Light";
    fs::create_directories(folder);
    // The user's own file under the first preset's name stays as it is.
    {
        // The content is text, not a light: installLightPresets checks only that the file exists.
        std::ofstream(folder / presets[0].fileName) << "mine";
    }

    // The first preset is skipped because it exists, the second is copied from the shared folder
    // and the rest are written.
    EXPECT_EQ(installLightPresets(), int(presets.size()) - 1);
    EXPECT_EQ(fileBytes(folder / presets[0].fileName), std::vector<uint8_t>({ 'm', 'i', 'n', 'e' }));
    LightSettings read;
    ASSERT_TRUE(readLightFile(read, presets[1].fileName));
    EXPECT_EQ(read.highlightSize, 7) << "copied from the shared folder";
    for (size_t i = 2; i < presets.size(); ++i)
        EXPECT_EQ(fileBytes(folder / presets[i].fileName), encodeLight(presets[i].light))
            << presets[i].fileName;

    EXPECT_EQ(installLightPresets(), 0) << "a second start writes nothing";
}

} // namespace
} // namespace pnix
