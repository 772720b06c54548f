/*
 * Tests the light encoding and the light files. It covers a round trip through encodeLight and
 * decodeLight, hand-built version 0 data, refusal of damaged or newer data with exactly one
 * message, and the creation, copying, writing and reading of files in a scoped test environment.
 * i32 and concat build byte streams by hand. sameFields compares the stored fields and curve
 * bytes, leaving out the derived direction and tables.
 */
#include "platform/program_folders.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "shading/light_file.h"
#include "shading/shading_test_util.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// The little-endian bytes of v, in the same order that putI32 writes them.
std::vector<uint8_t> i32(int32_t v)
{
    return { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) };
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Only the fields that encodeLight writes are compared, so directionPreset, the direction and the
// tables are left out.
bool sameFields(const LightSettings& a, const LightSettings& b)
{
    if (a.positionX != b.positionX || a.positionY != b.positionY || a.ambientColour != b.ambientColour
        || a.ambientBrightness != b.ambientBrightness || a.lightColour != b.lightColour
        || a.lightBrightness != b.lightBrightness || a.highlightBrightness != b.highlightBrightness
        || a.highlightSize != b.highlightSize || a.maxApparentHeight != b.maxApparentHeight)
        return false;
    for (int i = 0; i < kCurveCount; ++i) {
        const MemoryBlock &ca = a.angleCurves[size_t(i)], &cb = b.angleCurves[size_t(i)];
        if (ca.size() != cb.size() || std::memcmp(ca.bits(), cb.bits(), ca.size()) != 0)
            return false;
    }
    return true;
}

TEST(LightEncoding, DefaultLightIs1668BytesAndRoundTrips)
{
    LightSettings light = test::defaultLight();
    light.positionX = 17;
    light.lightColour = 0x123456;
    light.maxApparentHeight = 3.25;
    std::vector<uint8_t> bytes = encodeLight(light);
    // After the 84 fixed bytes and 12 bytes per curve header (6 × 12 = 72), 1668 leaves 1512
    // bytes, which is 27 records of 56 bytes across the six default curves.
    EXPECT_EQ(bytes.size(), 1668u);
    LightSettings back;
    ASSERT_TRUE(decodeLight(bytes, back));
    EXPECT_TRUE(sameFields(light, back));
    // The encoding has no tag for directionPreset, so the decoded light keeps the value 0 set by
    // resetLight.
    EXPECT_EQ(back.directionPreset, 0);
}

TEST(LightEncoding, VersionZeroScalesCurvesAndEndsAfterTheLastCurve)
{
    // One corner point at (512, 1024) in 1/1024 units for every curve, then the end of its
    // sub-path and of the paths; no end tag.
    std::vector<uint8_t> record(56, 0), endOfSubPath(56, 0), endOfPaths(56, 0);
    double anchor[6] = { 512, 1024, 512, 1024, 512, 1024 };
    std::memcpy(record.data(), anchor, sizeof anchor);
    endOfSubPath[52] = 5;
    endOfPaths[52] = 8;
    // The single zero byte is the whole version 0 header, and the tags follow it directly.
    std::vector<uint8_t> bytes = { 0 };
    for (int i = 0; i < kCurveCount; ++i)
        bytes = concat({ bytes, i32(11), i32(i), i32(3), record, endOfSubPath, endOfPaths });
    bytes = concat({ bytes, i32(99) }); // never read: curve 5 ends the data
    LightSettings light;
    ASSERT_TRUE(decodeLight(bytes, light));
    std::vector<CurvePoint> points = curvePoints(light.angleCurves[HighlightBlue]);
    ASSERT_EQ(points.size(), 1u);
    // After the version 0 scaling, 512 / 1024 = 0.5 and 1024 / 1024 = 1.
    EXPECT_EQ(points[0].anchor.x, 0.5);
    EXPECT_EQ(points[0].anchor.y, 1.0);
    // No highlight size was given, so normaliseLight turns the unset value -1 into 30.
    EXPECT_EQ(light.highlightSize, 30) << "normalised";
}

TEST(LightEncoding, DamagedOrNewerDataLeavesTheLightAlone)
{
    std::vector<uint8_t> good = encodeLight(test::defaultLight());
    // Index 6 is one past the last curve.
    std::vector<uint8_t> badIndex = concat({ i32(1), i32(11), i32(6), i32(0), i32(0) });
    // Records at this count would need far more bytes than remain.
    std::vector<uint8_t> hugeCount = concat({ i32(1), i32(11), i32(0), i32(0x7FFFFFFF), i32(0) });
    // Tag 1 is not among the known tags.
    std::vector<uint8_t> unknownTag = concat({ i32(1), i32(1), i32(0), i32(0) });
    // Version 2 is above kLightVersion, and the file name given below makes it a failure.
    std::vector<uint8_t> newer = concat({ i32(2), i32(0) });
    // The cut falls inside the first curve's records, so its count needs more bytes than remain.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 100);
    std::vector<uint8_t> badCurve
        = concat({ i32(1), i32(11), i32(0), i32(1), std::vector<uint8_t>(56, 0xFF), i32(0) });
    for (const auto& [what, bytes] : { std::pair { "bad curve index", badIndex }, { "huge count", hugeCount },
             { "unknown tag", unknownTag }, { "newer version", newer }, { "cut short", cut },
             { "curve that is no path", badCurve } }) {
        SCOPED_TRACE(what);
        platform::ScopedRecordingServices services;
        LightSettings light = test::defaultLight();
        light.positionX = 99;
        EXPECT_FALSE(decodeLight(bytes, light, "old.lit"));
        // Every failure must leave the light passed in exactly as it was.
        EXPECT_EQ(light.positionX, 99);
        ASSERT_EQ(services.messages.shown.size(), 1u);
        // The message must begin with the file name followed by a blank line.
        EXPECT_EQ(services.messages.shown[0].text.rfind("old.lit\n\n", 0), 0u);
        EXPECT_EQ(services.messages.shown[0].stringId, str::kLightFileVersion);
    }
}

TEST(LightFiles, PresetsAreCreatedWithDefaultsOrCopiedFromTheShippedOnes)
{
    test::ScopedTestEnvironment env;
    ASSERT_TRUE(createProgramFolders());
    std::filesystem::path shipped = env.root() / "share";
    std::filesystem::create_directories(shipped / "Preset");
    LightSettings bright = test::defaultLight();
    bright.lightBrightness = 180;
    std::vector<uint8_t> bytes = encodeLight(bright);
    std::ofstream(shipped / "Preset" / "preview.lit", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    setSharedDataFolder(shipped);

    LightStore store;
    loadProcessLights(store);
    // Cleared straight after loading so that the shipped folder does not stay set after this test.
    setSharedDataFolder({});
    // preset.lit is not shipped, so it gets the defaults: the unset position 1000 is above 256 and
    // becomes -50.
    EXPECT_EQ(store.presetLight.positionX, -50);
    EXPECT_EQ(store.previewLight.lightBrightness, 180);
    std::filesystem::path preset = ResolveBesideProgram("preset.lit", "Preset");
    // The written defaults have the same 1668-byte size as the default light.
    EXPECT_EQ(std::filesystem::file_size(preset), 1668u);
    EXPECT_TRUE(std::filesystem::exists(ResolveBesideProgram("preview.lit", "Preset")));
}

TEST(LightFiles, WriteThenReadFromTheLightFolder)
{
    test::ScopedTestEnvironment env;
    ASSERT_TRUE(createProgramFolders());
    LightSettings light = test::defaultLight();
    light.highlightSize = 500;
    ASSERT_TRUE(writeLightFile(light, "mine.lit"));
    EXPECT_TRUE(std::filesystem::exists(env.dataHome() / "pnix" / "Light" / "mine.lit"));
    LightSettings back;
    ASSERT_TRUE(readLightFile(back, "mine.lit"));
    EXPECT_TRUE(sameFields(light, back));

    platform::ScopedRecordingServices services;
    EXPECT_FALSE(readLightFile(back, "missing.lit"));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    // A missing file fails, and the one message it shows names that file.
    EXPECT_NE(services.messages.shown[0].text.find("missing.lit"), std::string::npos);
}

} // namespace
} // namespace pnix
