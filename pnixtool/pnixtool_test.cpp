// End-to-end tests of the built pnixtool program: files made here, the program run on them, its
// output files read back with the library and compared with what the engine computes.
#include "canvas/pnix_image_stream.h"
#include "canvas/stroke_pipeline.h"
#include "colour/colour_pictures.h"
#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "core/channel_image_test_util.h"
#include "core/file_io.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "core/plane_geometry.h"
#include "document/document.h"
#include "formats/bmp.h"
#include "formats/format_test_util.h"
#include "formats/formats.h"
#include "formats/native_document.h"
#include "formats/png.h"
#include "paint/composite.h"
#include "paint/effects.h"
#include "paint/pen_file.h"
#include "paths/path_records.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/light_file.h"
#include "shading/light_presets.h"
#include "shading/normal_map.h"
#include "shading/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace pnix {
namespace {

using test::TempFolder;

// Outcome of one program run: the exit code, or -1 when the shell did not exit normally, plus
// everything written to standard output and standard error, each captured through a file in the
// temporary folder.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Copies the bytes one for one into a string, so output is compared exactly, with no decoding or
// newline translation.
std::string text(const std::vector<uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// Fixture shared by the program-level tests: each test gets a fresh temporary folder to run in, a
// test environment whose data home the preset test writes into, recording platform services, and
// the engine state the expected outputs are computed from. makeDocument fills image, paths and
// light, and normalMap and shaded render from those same members, so they are called only after
// it.
class Pnixtool : public testing::Test {
protected:
    void SetUp() override
    {
        // Formats are registered before anything here saves or loads a file; resetLight then
        // normaliseLight gives the preset that the convert and info tests expect an imported image
        // to carry.
        registerImageFormats();
        resetLight(preset);
        normaliseLight(preset);
    }

    // Runs the program in the temporary folder with `args` (already quoted where needed).
    // `wrapper` comes before the program, e.g. "timeout 20".
    ToolRun run(const std::string& args, const std::string& wrapper = "")
    {
        // The shell first changes into the temporary folder, so file names in `args` resolve
        // there. Adjacent string literals join around PNIXTOOL_PATH at compile time, so it has to
        // expand to a quoted path. An empty `wrapper` only leaves an extra space. Both streams go
        // to files because std::system cannot capture them.
        std::string command = "cd " + test::shellQuoted(folder.path().string()) + " && " + wrapper
            + " " PNIXTOOL_PATH " " + args + " >" + test::shellQuoted(folder / "stdout.txt") + " 2>"
            + test::shellQuoted(folder / "stderr.txt");
        int raw = std::system(command.c_str());
        ToolRun r;
        // WIFEXITED and WEXITSTATUS unpack the wait status that std::system returns; the code is
        // the shell's, which is that of the last command it ran.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = text(test::readBytes(folder / "stdout.txt"));
        r.err = text(test::readBytes(folder / "stderr.txt"));
        // The capture files are deleted so that folder listings, such as the one checked after
        // every failure, show only what the test and the program made.
        std::filesystem::remove(folder / "stdout.txt");
        std::filesystem::remove(folder / "stderr.txt");
        return r;
    }

    // A document of five random channels with paths (6 points) and a light of its own.
    std::string makeDocument(const std::string& name, int width = 9, int height = 5)
    {
        // Seed 21 makes the five-channel image the same on every run, so expected outputs computed
        // here match the program's from the same file.
        image = test::randomImage(width, height, MASK_FULL, 21);
        resetLight(light);
        light.positionX = 40;
        light.positionY = -30;
        // The colour is stored as 0x00BBGGRR and info prints it as #RRGGBB, so 0x203040 comes out
        // as #403020.
        light.ambientColour = 0x203040;
        light.lightBrightness = 80;
        light.maxApparentHeight = 24.5;
        // Normalising may change derived fields, which is why the info test reads
        // ambientBrightness, lightColour and the highlight values back from `light` instead of
        // writing literals.
        normaliseLight(light);
        PathSet set;
        SubPath a, b;
        // Coordinates are fractions of the document size, as the paths test shows by scaling
        // anchors with the widths. The open three-point subpath sits at the top level and the
        // closed three-point one inside a group, six points in all, which info must report as
        // "paths: 6".
        a.points = { cornerPoint({ 0.1, 0.1 }), cornerPoint({ 0.5, 0.9 }), cornerPoint({ 0.9, 0.2 }) };
        b.points = { cornerPoint({ 0, 0 }), cornerPoint({ 1, 0 }), cornerPoint({ 1, 1 }) };
        b.closed = true;
        set.subPaths = { a };
        PathGroup group;
        group.subPaths = { b };
        set.groups = { group };
        // Encodes the set into `paths`, the bytes writeNativeFile stores and the convert test
        // compares by size with the output's paths.
        EXPECT_TRUE(pathRecords(set, paths));
        std::string path = folder / name;
        EXPECT_TRUE(writeNativeFile(path, image, paths, light));
        return path;
    }

    // Loads a file the program wrote with the library's own reader; on failure the name is logged
    // and an empty image is returned, which then fails the byte comparison.
    ChannelImage readOutput(const std::string& name)
    {
        ChannelImage out;
        EXPECT_TRUE(loadImageFile(out, folder / name)) << name;
        return out;
    }

    // Expected normal map, computed in this process from the document's image and light, to
    // compare with the program's export.
    ChannelImage normalMap(const NormalMapOptions& options)
    {
        ChannelImage out;
        EXPECT_TRUE(renderNormalMap(image, out, light, options));
        return out;
    }

    // Expected shaded picture for the given flags and light, rendered in this process from the
    // document's image.
    ChannelImage shaded(int flags, const LightSettings& with)
    {
        ChannelImage out;
        EXPECT_TRUE(renderToImage(image, out, flags, with));
        return out;
    }

    test::ScopedTestEnvironment environment;
    TempFolder folder;
    platform::ScopedRecordingServices services;
    // The default light after resetLight and normaliseLight in SetUp; imported images are expected
    // to carry it.
    LightSettings preset;
    // Set by makeDocument; every expected image in these tests is derived from it.
    ChannelImage image;
    MemoryBlock paths;
    LightSettings light;
};

TEST_F(Pnixtool, InfoPrintsSizeMaskPathPointsAndLight)
{
    makeDocument("doc.pnx");
    ToolRun r = run("info doc.pnx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The whole output is compared: one field per line in a fixed order. Fields that normalisation
    // derives are built from `light`, so the test does not depend on their values.
    EXPECT_EQ(
        r.out,
        "width: 9\nheight: 5\nmask: 31\npaths: 6\n"
        "light.positionX: 40\nlight.positionY: -30\n"
        "light.ambientColour: #403020\nlight.ambientBrightness: "
            + std::to_string(light.ambientBrightness) + "\nlight.lightColour: #" +
            [&] {
                // Prints the 0x00BBGGRR light colour as RRGGBB by taking the low byte as red:
                // 0x102030 would print as 302010.
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02X%02X%02X", light.lightColour & 0xFF,
                    (light.lightColour >> 8) & 0xFF, (light.lightColour >> 16) & 0xFF);
                return std::string(hex);
            }()
            + "\nlight.lightBrightness: 80\nlight.highlightBrightness: "
            + std::to_string(light.highlightBrightness) + "\nlight.highlightSize: "
            + std::to_string(light.highlightSize) + "\nlight.maxApparentHeight: 24.5\n");
}

TEST_F(Pnixtool, InfoOfAnImageShowsItsOwnMaskAndThePresetLight)
{
    // The user's preset light is what an imported image gets.
    LightSettings custom = preset;
    // -77 differs from the default, so a "light.positionX: -77" line proves the preset file was
    // read.
    custom.positionX = -77;
    // The program is expected to look for the preset under the test environment's data home, in
    // pnix/Preset/preset.lit; encodeLight gives the bytes of such a file.
    std::filesystem::path presetFile = environment.dataHome() / "pnix" / "Preset" / "preset.lit";
    std::filesystem::create_directories(presetFile.parent_path());
    std::vector<uint8_t> encoded = encodeLight(custom);
    test::writeBytes(presetFile.string(), encoded);

    ChannelImage rgba = test::randomImage(4, 3, MASK_BGRA, 2);
    ASSERT_TRUE(saveImageFile(rgba, folder / "in.png"));
    ToolRun r = run("info in.png");
    EXPECT_EQ(r.status, 0);
    // Searched for rather than compared whole, since the remaining light lines depend on the
    // preset's other fields; mask 23 against the document's 31 shows the image keeps its own
    // channel mask.
    EXPECT_NE(
        r.out.find("width: 4\nheight: 3\nmask: 23\npaths: 0\nlight.positionX: -77\n"), std::string::npos)
        << r.out;
}

TEST_F(Pnixtool, ConvertWritesTheWholeImageByExtension)
{
    // doc.pnx fills image, paths and light; the two other inputs have fewer channels, so the
    // conversion up to a full document is exercised.
    std::string doc = makeDocument("doc.pnx");
    ChannelImage bgr = test::randomImage(6, 4, MASK_BGR, 5);
    ASSERT_TRUE(saveImageFile(bgr, folder / "in.bmp"));
    ChannelImage greyAlpha = test::randomImage(5, 2, MASK_GREYA, 6);
    ASSERT_TRUE(saveImageFile(greyAlpha, folder / "in.png"));

    struct Case {
        const char* in;
        const char* out;
        std::function<ChannelImage()> expected;
    };
    // What a reduced-channel output should hold: the named channels taken from the document's
    // image.
    auto extracted = [&](int mask) {
        ChannelImage out;
        EXPECT_TRUE(extract(out, image, mask));
        return out;
    };
    // What a five-channel document should hold after importing a file with fewer channels, as
    // expandToFull fills it.
    auto full = [](const ChannelImage& source) {
        ChannelImage out;
        EXPECT_TRUE(expandToFull(out, source));
        return out;
    };
    // The output's channels follow its extension: PNG gets BGRA, BMP BGR, PNX and TIFF all five.
    // "OUT.BMP" checks that upper-case extensions are matched too.
    const Case cases[] = {
        { "doc.pnx", "out.png", [&] { return extracted(MASK_BGRA); } },
        { "doc.pnx", "out.bmp", [&] { return extracted(MASK_BGR); } },
        { "doc.pnx", "out.pnx", [&] { return image; } },
        { "doc.pnx", "out.tiff", [&] { return image; } },
        { "in.bmp", "out.pnx", [&] { return full(bgr); } },
        { "in.png", "out.pnx", [&] { return full(greyAlpha); } },
        { "in.png", "OUT.BMP",
            [&] {
                // A grey-and-alpha PNG written to BMP is first expanded to a full image and then
                // reduced to its colour channels.
                ChannelImage colour;
                EXPECT_TRUE(extract(colour, full(greyAlpha), MASK_BGR));
                return colour;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        ToolRun r = run(std::string("convert ") + c.in + " " + c.out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Native outputs are read with readNativeFile so that paths and light can be checked as
        // well as the image.
        if (lowerExtension(c.out) == ".pnx") {
            NativeContent back;
            resetLight(back.light);
            ASSERT_TRUE(readNativeFile(folder / c.out, back));
            EXPECT_TRUE(test::sameBytes(back.image, c.expected()));
            bool native = lowerExtension(c.in) == ".pnx";
            // Paths and the document's own light survive only from a native input; an imported
            // image brings no paths and the preset light. Lights are compared through their
            // encoded bytes, so every field counts.
            EXPECT_EQ(back.paths.size(), native ? paths.size() : 0u);
            EXPECT_EQ(encodeLight(back.light), encodeLight(native ? light : preset));
        } else {
            EXPECT_TRUE(test::sameBytes(readOutput(c.out), c.expected()));
        }
        // Removed after each case, so when out.pnx is written a second time a file left by an
        // earlier case cannot pass for this one's output.
        std::filesystem::remove(folder / c.out);
    }
}

TEST_F(Pnixtool, ShadeAndExportWriteWhatTheProgramExports)
{
    makeDocument("doc.pnx", 12, 7);
    // A second light, distinct from the document's, saved to side.lit so that --light can be told
    // apart from the light stored in the document.
    LightSettings fromFile = preset;
    fromFile.positionX = 90;
    fromFile.positionY = 20;
    fromFile.highlightSize = 100;
    normaliseLight(fromFile);
    ASSERT_TRUE(writeLightFile(fromFile, folder / "side.lit"));
    // The direction option is applied to a copy of whichever light is in use: preset 3 on the
    // document's light and preset 9 on the file's light.
    LightSettings turned = light;
    turned.directionPreset = 3;
    updateLightDirection(turned);
    LightSettings fileTurned = fromFile;
    fileTurned.directionPreset = 9;
    updateLightDirection(fileTurned);
    // The selection export is expected to be an all-zero grey plane of the document's 12 × 7 size.
    ChannelImage zeroSelection;
    ASSERT_TRUE(zeroSelection.allocate(12, 7, MASK_GREY));
    ASSERT_TRUE(fill(zeroSelection.mutableView(), std::nullopt, 0, 0, 0, 0, 0));
    ChannelImage colour, height;
    // The colour and height exports are expected to be exactly these channel extracts of the
    // document.
    ASSERT_TRUE(extract(colour, image, MASK_BGRA));
    ASSERT_TRUE(extract(height, image, MASK_GREY));

    struct Case {
        std::string args;
        const char* out;
        std::function<ChannelImage()> expected;
    };
    // The "all" case gives --direction before --light, with an absolute light path, and still
    // expects the file's light turned by preset 9, so the order of those options does not matter.
    // The last case has no output name: --green before --channel must be refused.
    const Case cases[] = {
        { "shade doc.pnx s.png", "s.png", [&] { return shaded(0, light); } },
        { "shade doc.pnx st.png --seamless", "st.png", [&] { return shaded(SHADE_WRAP_EDGES, light); } },
        { "shade doc.pnx d.png --direction 3", "d.png", [&] { return shaded(0, turned); } },
        { "shade doc.pnx l.png --light side.lit", "l.png", [&] { return shaded(0, fromFile); } },
        { "shade doc.pnx all.png --direction 9 --light " + folder / "side.lit" + " --seamless", "all.png",
            [&] { return shaded(SHADE_WRAP_EDGES, fileTurned); } },
        { "export doc.pnx c.png --channel colour", "c.png", [&] { return colour; } },
        { "export doc.pnx h.png --channel height", "h.png", [&] { return height; } },
        { "export doc.pnx sel.png --channel selection", "sel.png", [&] { return zeroSelection; } },
        { "export doc.pnx sh.png --channel shaded", "sh.png", [&] { return shaded(0, light); } },
        { "export doc.pnx n.png --channel normal", "n.png", [&] { return normalMap({}); } },
        { "export doc.pnx nd.tif --channel normal --seamless --green down", "nd.tif",
            [&] {
                return normalMap({ NormalGreen::Down, true });
            } },
        { "export doc.pnx nu.png --green up --channel normal", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = run(c.args);
        // Cases without an output name are the ones expected to fail with status 1.
        if (!c.out) {
            EXPECT_EQ(r.status, 1) << "options come after the channel";
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Each output is read back with the library and compared byte for byte with the engine's
        // own rendering.
        EXPECT_TRUE(test::sameBytes(readOutput(c.out), c.expected()));
    }
    // A bitmap export of the shaded picture is its colour over white, as the program's is.
    ToolRun r = run("shade doc.pnx s.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    ChannelImage overWhite;
    // The expected bitmap keeps only the B, G and R channels of the shaded picture.
    ASSERT_TRUE(extract(overWhite, shaded(0, light), MASK_BGR));
    EXPECT_TRUE(test::sameBytes(readOutput("s.bmp"), overWhite));
}

// ImageMagick as the outside judge of the maps for 3D programs: the normal map's pixels as we
// compute them, and 16-bit heights of value x 257.
TEST_F(Pnixtool, MapsForThreeDProgramsAsImageMagickReadsThem)
{
    PNIX_REQUIRE_MAGICK();
    makeDocument("doc.pnx", 70, 67);
    // Has ImageMagick write `file` as headerless samples in the raw format that ends `args` (the
    // word before the colon), returns those bytes and deletes the scratch file. A non-zero exit
    // fails the test, but whatever bytes were read are still returned.
    auto magick = [&](const std::string& file, const std::string& args) {
        const std::string raw = folder / "pixels.raw";
        const std::string command = "convert-im6.q16 " + test::shellQuoted(folder / file) + " " + args + ":"
            + test::shellQuoted(raw);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<uint8_t> bytes = test::readBytes(raw);
        std::filesystem::remove(raw);
        return bytes;
    };
    for (const char* name : { "n.png", "n.tif" }) {
        SCOPED_TRACE(name);
        // --green down without --seamless, matched below by NormalGreen::Down with wrapping off.
        ToolRun r = run(std::string("export doc.pnx ") + name + " --channel normal --green down");
        ASSERT_EQ(r.status, 0) << r.err;
        // The engine's map is stored B, G, R; packing channels 2, 1, 0 gives R, G, B per pixel,
        // the order of ImageMagick's rgb output.
        EXPECT_EQ(magick(name, "-depth 8 rgb"),
            test::packedSamples(normalMap({ NormalGreen::Down, false }), { 2, 1, 0 }));
    }
    ToolRun r = run("export doc.pnx h16.png --channel height16");
    ASSERT_EQ(r.status, 0) << r.err;
    // Each 16-bit sample arrives as two bytes, high byte first, because of -endian MSB.
    const std::vector<uint8_t> wide = magick("h16.png", "-depth 16 -endian MSB gray");
    // Channel 3 of each pixel is the height, the same byte the selection tests read as height.
    const std::vector<uint8_t> heights = test::packedSamples(image, { 3 });
    ASSERT_EQ(wide.size(), 2 * heights.size());
    int wrong = 0;
    for (size_t i = 0; i < heights.size(); ++i)
        wrong += (wide[2 * i] << 8 | wide[2 * i + 1]) != heights[i] * 257;
    EXPECT_EQ(wrong, 0);
}

TEST_F(Pnixtool, FailuresSayOneLineAndLeaveNoOutput)
{
    makeDocument("doc.pnx");
    // A file already at an output name; a refused write must leave its three bytes untouched,
    // which is checked after the loop.
    test::writeBytes(folder / "keep.jpg", { 1, 2, 3 });
    std::vector<uint8_t> damaged = test::readBytes(folder / "doc.pnx");
    // The first half of a valid document, expected to be reported as damaged.
    damaged.resize(damaged.size() / 2);
    test::writeBytes(folder / "damaged.pnx", damaged);
    std::vector<uint8_t> newer = test::readBytes(folder / "doc.pnx");
    // One byte changed in a valid document, which the cases expect to be reported with the
    // document-version message.
    newer[4] = 2;
    test::writeBytes(folder / "newer.pnx", newer);
    // GIF bytes under a .png name: the content, not the extension, decides, and it is refused as
    // an unsupported format.
    test::writeBytes(folder / "fake.png", { 'G', 'I', 'F' });
    // A TIFF whose only strip is not LZW data: nothing of the picture can be read.
    std::vector<uint8_t> garbage = { 'I', 'I', 42, 0, 8, 0, 0, 0, 6, 0 };
    // Strip data starts after the 8-byte header, the 2-byte entry count, six 12-byte entries and
    // the 4-byte next-directory offset: 10 + 72 + 4 = 86.
    const uint32_t stripAt = 10 + 6 * 12 + 4;
    // Standard TIFF tags: width 2, length 1, compression 5 (LZW), photometric 1, the strip offset,
    // and a strip byte count of 4. Types 3 and 4 are SHORT and LONG. Each entry is written as tag,
    // type, count 1 and value, all little-endian to match the "II" header.
    for (auto [tag, type, value] : std::initializer_list<std::array<uint32_t, 3>> { { 256, 4, 2 },
             { 257, 4, 1 }, { 259, 3, 5 }, { 262, 3, 1 }, { 273, 4, stripAt }, { 279, 4, 4 } }) {
        for (uint32_t v : { tag, type })
            garbage.insert(garbage.end(), { uint8_t(v), uint8_t(v >> 8) });
        // The value field is always written as four bytes; in little-endian order a SHORT value
        // lands in the field's first two bytes, where a reader looks for it.
        for (uint32_t v : { 1u, value })
            garbage.insert(
                garbage.end(), { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) });
    }
    // A zero next-directory offset ends the directory list, and the four 0xFF bytes after it are
    // the strip.
    garbage.insert(garbage.end(), { 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF });
    test::writeBytes(folder / "garbage.tif", garbage);
    // Puts the file name in place of the first %s of a loaded message; the message has to contain
    // one, or find returns npos and replace throws.
    auto formatted = [](int id, const std::string& name) {
        std::string text(loadString(id));
        return text.replace(text.find("%s"), 2, name);
    };
    // The error form "file: message" used for files the program cannot read.
    auto named
        = [&](const char* name, int id) { return std::string(name) + ": " + std::string(loadString(id)); };
    const std::string usage = "usage: pnixtool";

    // Each case holds the arguments, the text the single error line must start with, and an output
    // name that must not exist afterwards. It is null where no such check applies; keep.jpg
    // already exists and is checked after the loop instead.
    struct Case {
        std::string args;
        std::string error; // the start of the one line on standard error
        const char* output;
    };
    // height16 is refused for a .tif output. A missing light file is named by its full path, the
    // temporary folder joined with the name, even though the argument was relative.
    const Case cases[] = {
        { "", usage, nullptr },
        { "frobnicate doc.pnx", usage, nullptr },
        { "info", usage, nullptr },
        { "convert doc.pnx", usage, nullptr },
        { "shade doc.pnx x.png --direction 10", usage, "x.png" },
        { "shade doc.pnx x.png --bright", usage, "x.png" },
        { "export doc.pnx x.png", usage, "x.png" },
        { "export doc.pnx x.png --channel alpha", usage, "x.png" },
        { "export doc.pnx x.png --channel height --seamless", usage, "x.png" },
        { "export doc.pnx x.png --channel normal --green sideways", usage, "x.png" },
        { "export doc.pnx x.png --channel normal --green", usage, "x.png" },
        { "export doc.pnx x.tif --channel height16",
            "x.tif: " + std::string(loadString(str::kUnsupportedImageFormat)), "x.tif" },
        { "convert missing.pnx x.png", "missing.pnx: ", "x.png" },
        { "convert doc.pnx keep.jpg", "keep.jpg: " + std::string(loadString(str::kUnsupportedImageFormat)),
            nullptr },
        { "shade doc.pnx x.pnx", "x.pnx: " + std::string(loadString(str::kUnsupportedImageFormat)), "x.pnx" },
        { "convert damaged.pnx x.png", named("damaged.pnx", str::kDocumentDamaged), "x.png" },
        { "info newer.pnx", named("newer.pnx", str::kDocumentFileVersion), nullptr },
        { "convert fake.png x.pnx", named("fake.png", str::kUnsupportedImageFormat), "x.pnx" },
        { "convert garbage.tif x.pnx", formatted(str::kTiffCorrupt, "garbage.tif"), "x.pnx" },
        { "info garbage.tif", formatted(str::kTiffCorrupt, "garbage.tif"), nullptr },
        { "convert doc.gif x.png", named("doc.gif", str::kUnsupportedImageFormat), "x.png" },
        { "convert doc.pnx no/such/x.png", "no/such/x.png: ", nullptr },
        { "shade doc.pnx x.png --light missing.lit", folder / "missing.lit: ", "x.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        // A failure writes nothing to standard output.
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The first newline must be the last character: exactly one line, ending in a newline.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
        // rfind from position 0 can only match at the start, so this checks that the line begins
        // with the expected text.
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
        if (c.output) {
            EXPECT_FALSE(std::filesystem::exists(folder / c.output));
        }
        // After every failing run the folder must hold exactly the six inputs: no partial output
        // and no scratch file.
        std::vector<std::string> names = folder.entries();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names,
            (std::vector<std::string> {
                "damaged.pnx", "doc.pnx", "fake.png", "garbage.tif", "keep.jpg", "newer.pnx" }));
    }
    EXPECT_EQ(test::readBytes(folder / "keep.jpg"), (std::vector<uint8_t> { 1, 2, 3 }));
}

TEST_F(Pnixtool, PipesAndFoldersAreRefusedWithoutWaitingForAWriter)
{
    makeDocument("doc.pnx");
    // mkfifo makes named pipes; opening one for reading blocks until a writer appears, so a
    // program that opened these would hang.
    for (const char* name : { "pipe.tif", "pipe.pnx", "pipe.lit", "pipe.txt", "pipe.bmp" })
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0) << name;
    // A folder with an image extension, which must be refused as an input.
    std::filesystem::create_directory(folder / "folder.bmp");
    const std::string script = "pen file pipe.bmp\ndrag 3,3\n";
    test::writeBytes(folder / "script.txt", { script.begin(), script.end() });
    struct Case {
        std::string args;
        std::string error; // the start of the one line on standard error
    };
    const Case cases[] = {
        { "info pipe.tif", "pipe.tif: " },
        { "convert pipe.pnx x.png", "pipe.pnx: " },
        { "convert folder.bmp x.png", "folder.bmp: " },
        { "shade doc.pnx x.png --light pipe.lit", folder / "pipe.lit: " },
        { "paint doc.pnx x.pnx pipe.txt", "pnixtool: cannot read pipe.txt" },
        { "paint doc.pnx x.pnx script.txt", "script.txt:2: the pen cannot be built" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A reader that opened a pipe would wait for a writer until the timeout kills it.
        ToolRun r = run(c.args, "timeout 20");
        // timeout exits with 124 when it kills the program, so status 1 shows a refusal rather
        // than a hang.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
        EXPECT_FALSE(std::filesystem::exists(folder / "x.pnx"));
    }
}

// --- the colour windows' pictures and the palette ------------------------------------------------

// The picture the engine renders, as the image the output file must hold.
ChannelImage pictureImage(const BgrPicture& picture)
{
    // Allocates a three-channel image of the picture's size and copies the picture into it row by
    // row.
    ChannelImage image;
    EXPECT_TRUE(image.allocate(picture.width, picture.height, MASK_BGR));
    const PlaneView view = image.mutableView();
    // Rows step by the picture's stride while only width × 3 bytes are copied, so any bytes past
    // the pixels in a row are left out. The image's rows are addressed through pixel(0, y) for the
    // same reason.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(
            view.pixel(0, y), picture.bytes.data() + size_t(y) * picture.stride, size_t(picture.width) * 3);
    return image;
}

TEST_F(Pnixtool, ColoursWriteTheColourWindowsPictures)
{
    // Renders the all-colours picture for a type and slider value at the given size, the call
    // whose output the program's file must match.
    auto all = [](int type, int slider, int w, int h) {
        BgrPicture p;
        p.resize(w, h);
        renderAllColours(p, type, slider);
        return p;
    };
    // Renders a four-corner gradation; the corners are 0x00BBGGRR values.
    auto gradation = [](std::array<uint32_t, 4> corners, int w, int h) {
        BgrPicture p;
        p.resize(w, h);
        renderGradation(p, corners);
        return p;
    };
    struct Case {
        std::string args;
        const char* out;
        std::function<BgrPicture()> expected;
    };
    // The second gradation case mixes upper- and lower-case hex digits, which must parse alike.
    const Case cases[] = {
        { "colours all 0 0 37 21 rg.png", "rg.png", [&] { return all(0, 0, 37, 21); } },
        { "colours all 2 200 16 16 gb.bmp", "gb.bmp", [&] { return all(2, 200, 16, 16); } },
        { "colours all 3 40 65 48 hs.png", "hs.png", [&] { return all(3, 40, 65, 48); } },
        { "colours all 4 255 30 31 hb.png", "hb.png", [&] { return all(4, 255, 30, 31); } },
        // Corners given as #RRGGBB (quoted for the shell) are 0x00BBGGRR inside.
        { "colours gradation '#000000' '#FF0000' '#00FF00' '#0000FF' 70 45 g.png", "g.png",
            [&] {
                return gradation({ 0x000000, 0x0000FF, 0x00FF00, 0xFF0000 }, 70, 45);
            } },
        { "colours gradation '#FFFF00' '#ff00ff' '#00ffFF' '#FFFFFF' 20 20 small.png", "small.png",
            [&] {
                return gradation({ 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF }, 20, 20);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(test::sameBytes(readOutput(c.out), pictureImage(c.expected())));
    }
    // The corners themselves, as a reader of the file sees them: B, G, R bytes.
    ChannelImage g = readOutput("g.png");
    ASSERT_EQ(g.mask(), MASK_BGR);
    EXPECT_EQ(std::vector<uint8_t>(g.pixel(69, 0), g.pixel(69, 0) + 3), (std::vector<uint8_t> { 0, 0, 255 }));
    EXPECT_EQ(
        std::vector<uint8_t>(g.pixel(69, 44), g.pixel(69, 44) + 3), (std::vector<uint8_t> { 255, 0, 0 }));

    // Values out of range or not numbers are usage errors and write nothing.
    for (const char* args : { "colours all 5 0 10 10 x.png", "colours all 0 256 10 10 x.png",
             "colours all 0 0 0 10 x.png", "colours all 0 0 10 8193 x.png", "colours all a 0 10 10 x.png",
             "colours all 0 0 10 10", "colours gradation '#000000' '#FF0000' '#00FF00' 0000FF 10 10 x.png",
             "colours gradation '#000000' '#FF0000' '#00FF00' '#0000FG' 10 10 x.png",
             "colours mix 0 0 10 10 x.png" }) {
        // Refused, in order: type 5, slider 256, width 0, height 8193, a type that is not a
        // number, no output name, a corner without '#', a corner with the non-hex digit G, and the
        // unknown mode mix.
        SCOPED_TRACE(args);
        ToolRun r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("usage: pnixtool", 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
    }
}

TEST_F(Pnixtool, InfoOfAPaletteListsItsColours)
{
    // Packs each value as four little-endian bytes; int64_t lets both 0xFF00FF00 and -1 be given,
    // -1 becoming FF FF FF FF.
    auto words = [](std::initializer_list<int64_t> values) {
        std::vector<uint8_t> bytes;
        for (int64_t v : values)
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(uint64_t(v) >> (8 * k)));
        return bytes;
    };
    // A version word 0, a count of 3 and three colours. Colours are stored as 0x00BBGGRR and
    // printed as #RRGGBB, so 0x563412 prints as #123456; the top byte of 0xFF00FF00 does not show
    // in #00FF00.
    test::writeBytes(folder / "palette.dat", words({ 0, 3, 0x0000FF, 0x563412, int64_t(0xFF00FF00) }));
    // The upper-case name checks that .DAT is matched without regard to case; a count of 0 prints
    // only the count line.
    test::writeBytes(folder / "EMPTY.DAT", words({ 0, 0 }));
    // Refused files: version 1, a count of 4 with only one colour present, and a count of -1. All
    // three give the palette-version message.
    test::writeBytes(folder / "newer.dat", words({ 1, 1, 0x0000FF }));
    test::writeBytes(folder / "short.dat", words({ 0, 4, 0x0000FF }));
    test::writeBytes(folder / "negative.dat", words({ 0, -1 }));

    ToolRun r = run("info palette.dat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "count: 3\n#FF0000\n#123456\n#00FF00\n");
    r = run("info EMPTY.DAT");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "count: 0\n");

    const std::string refused(loadString(str::kPaletteFileVersion));
    for (const char* name : { "newer.dat", "short.dat", "negative.dat" }) {
        SCOPED_TRACE(name);
        r = run(std::string("info ") + name);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The whole error is the file name, the message and a newline.
        EXPECT_EQ(r.err, std::string(name) + ": " + refused + "\n");
    }
    r = run("info missing.dat");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("missing.dat: ", 0), 0u) << r.err;
}

// --- paint scripts -----------------------------------------------------------------------------

class PnixtoolPaint : public Pnixtool {
protected:
    // Runs `script` on doc.pnx into out.pnx; the output image, or an empty one on failure.
    ChannelImage paint(const std::string& script, const std::string& out = "out.pnx")
    {
        // Each call rewrites script.txt, and out.pnx is overwritten by each successful run, so
        // tests keep the returned images to compare several scripts. A failing script here records
        // a test failure, so scripts meant to fail are run through run() directly.
        test::writeBytes(folder / "script.txt", std::vector<uint8_t>(script.begin(), script.end()));
        ToolRun r = run("paint doc.pnx " + out + " script.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        NativeContent content;
        // On failure nothing is read, and the default content's empty image is returned, which
        // callers test with isEmpty or which fails a comparison.
        if (r.status == 0) {
            EXPECT_TRUE(readNativeFile(folder / out, content));
        }
        return std::move(content.image);
    }

    static std::vector<uint8_t> pixelBytes(const ChannelImage& image, int x, int y)
    {
        // The five bytes of one pixel; callers use it only on five-channel documents.
        return { image.pixel(x, y), image.pixel(x, y) + 5 };
    }

    // Pixels (x, y) whose five bytes differ.
    static std::vector<Point> changed(const ChannelImage& a, const ChannelImage& b)
    {
        // Walks a's size and reads b at the same places, so b must be at least as large. Points
        // come in row order, y then x, which ASelectionLimitsLaterPainting relies on.
        std::vector<Point> out;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (std::memcmp(a.pixel(x, y), b.pixel(x, y), 5) != 0)
                    out.push_back({ x, y });
        return out;
    }
};

TEST_F(PnixtoolPaint, AFreehandDragIsPaintedAsPointerInputThroughTheEngine)
{
    makeDocument("doc.pnx", 60, 40);
    // The script's first and last drag points become the press and the release; colour #102030
    // appears below as 0x302010.
    ChannelImage painted
        = paint("# one stroke\ntool Paint\npen size 12\npen spacing 30\ncolour #102030\nheight 77\n"
                "colourmode 9\nheightmode 6\ndrag 5,5 20,12 31,30 55,33\n");

    // The same stroke through the pipeline in this process, with the program's defaults.
    History history;
    CPnixDoc doc;
    // The in-process document is set up in this order: planes allocated, the no-image state left,
    // the file's image copied in, and the selection cleared.
    ASSERT_TRUE(doc.allocatePlanes(60, 40));
    doc.leaveNoImageState();
    ASSERT_TRUE(blit(doc.image().mutableView(), image.view(), 0, 0));
    clear(doc.selection().mutableView());
    StrokePipeline pipeline(doc, history);
    Pen pen;
    pen.size = 12;
    pen.spacing = 30;
    pen.applyDefaults();
    auto tips = std::make_unique<PenTips>();
    ASSERT_TRUE(pen.buildTips(*tips));
    StrokeSetup s;
    s.tool = TOOL_PAINT;
    s.options = defaultToolOptions(TOOL_PAINT);
    s.options.colourMode = 9;
    s.options.heightMode = 6;
    s.pen = &pen;
    s.tips = tips.get();
    s.drawingColour = 0x302010;
    s.drawingHeight = 77;
    ASSERT_TRUE(pipeline.begin(s));
    // Each middle point is a move followed by idle steps until idleStep returns false, so all work
    // queued by a move is done before the next point.
    pipeline.press({ 5, 5 });
    for (Point p : { Point { 20, 12 }, Point { 31, 30 } }) {
        pipeline.move(p);
        while (pipeline.idleStep()) { }
    }
    pipeline.release({ 55, 33 });
    EXPECT_TRUE(test::sameBytes(painted, doc.image()));
    // Without this the comparison could pass for a stroke that painted nothing.
    EXPECT_FALSE(changed(painted, image).empty());
}

// Points with a pressure: four dabs 12 pixels apart along a ramp from 0.25 to 1, each stamped
// with the size and density its interpolated pressure gives, composed once over the document;
// the same drag with every pressure at 1 gives the bytes of a drag without pressures.
TEST_F(PnixtoolPaint, DragPointsWithPressureStampTheirPressuredDabs)
{
    makeDocument("doc.pnx", 60, 20);
    const std::string pen = "pen size 8\npen spacing 240\ncolour #2040C0\nheight 90\n";
    // Each case names a pressure setting and the expected size and density scale of the four dabs.
    // Pressure at distance d along the 40-pixel drag is 0.25 + 0.75 × d / 40, so the second dab,
    // at 12 pixels, has 0.475; linear gives size round(8 × 0.475) = round(3.8) = 4 and scale
    // round(256 × 0.475) = round(121.6) = 122.
    struct Case {
        const char* name;
        const char* options;
        int sizes[4];
        int scales[4];
    };
    // Pressures 0.25, 0.475, 0.7, 0.925; sizes round(8 c(p)) from 2, scales round(256 c(p)).
    const Case cases[] = {
        { "both, linear", "pen pressure both\n", { 2, 4, 6, 7 }, { 64, 122, 179, 237 } },
        { "density, hard", "pen pressure density\npen pressurecurve hard\n", { 8, 8, 8, 8 },
            { 16, 58, 125, 219 } },
        { "size, soft", "pen pressure size\npen pressurecurve soft\n", { 4, 6, 7, 8 },
            { 256, 256, 256, 256 } },
        { "none", "", { 8, 8, 8, 8 }, { 256, 256, 256, 256 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The drag runs 40 pixels along row 10, from pressure 0.25 at x 5 to pressure 1 at x 45.
        ChannelImage painted = paint(pen + c.options + "drag 5,10,0.25 45,10,1\n");
        ASSERT_FALSE(painted.isEmpty());
        ChannelImage mask;
        ASSERT_TRUE(mask.allocate(60, 20, MASK_GREY));
        clear(mask.mutableView());
        PlaneView maskView;
        mask.describeMutable(maskView);
        // All four dabs go into one mask, each stamped with a tip built at that dab's own size.
        for (int i = 0; i < 4; ++i) {
            Pen sized;
            sized.size = c.sizes[i];
            sized.applyDefaults();
            auto tips = std::make_unique<PenTips>();
            ASSERT_TRUE(sized.buildTips(*tips));
            stampDab(
                maskView, *tips, DabStamp { placeDab(22 + 48 * i, 42, c.sizes[i]), 0, 0, 0, c.scales[i] });
        }
        ChannelImage expected;
        // A copy of the document's image is the output the stroke composes into, while the
        // original serves as `before`.
        ASSERT_TRUE(extract(expected, image, image.mask()));
        StrokeContext ctx;
        // Colour #2040C0 from the script is 0xC04020 here; the height 90 is the script's.
        fillStrokeContext(TOOL_PAINT, defaultToolOptions(TOOL_PAINT), 0xC04020, 90, ctx);
        ConstPlaneView beforeView, maskRead;
        PlaneView outView;
        image.describe(beforeView);
        mask.describe(maskRead);
        expected.describeMutable(outView);
        ctx.before = beforeView;
        ctx.mask = maskRead;
        ctx.output = outView;
        ctx.rect = { 0, 0, 60, 20 };
        compositeStroke(ctx);
        EXPECT_TRUE(test::sameBytes(painted, expected));
    }
    // Points without a pressure count as full pressure: the same drag with every pressure at 1
    // must give the same bytes.
    EXPECT_TRUE(test::sameBytes(paint(pen + "pen pressure both\ndrag 5,10,1 20,14,1 45,10\n"),
        paint(pen + "pen pressure both\ndrag 5,10 20,14 45,10\n")));
}

TEST_F(PnixtoolPaint, FilledShapesPaintTheDrawingColourExactly)
{
    makeDocument("doc.pnx", 30, 20);
    // Counts follow from inclusive corners: drag 3,4 9,8 paints 7 × 5 = 35; square 1 cuts 3,4 to
    // 6,15 down to a 4 × 4 square, 16; centre 1 from 10,10 to 12,11 spans 8..12 × 9..11, 5 × 3 =
    // 15; the polygon covers 11 × 5 = 55; shape 10 fills all 30 × 20 = 600.
    struct Case {
        const char* script;
        Rect inside; // every pixel here is painted
        int count; // pixels changed in all
    };
    const Case cases[] = {
        { "shape 7\ndrag 3,4 9,8", { 3, 4, 10, 9 }, 35 },
        { "shape 7\nsquare 1\ndrag 3,4 6,15", { 3, 4, 7, 8 }, 16 },
        { "shape 7\ncentre 1\ndrag 10,10 12,11", { 8, 9, 13, 12 }, 15 },
        { "shape 3\ndrag 2,2 12,2 12,6 2,6", { 2, 2, 13, 7 }, 55 },
        { "shape 10\nexecute", { 0, 0, 30, 20 }, 600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // #0080FF is stored as B 255, G 128, R 0, followed by height 40 and a fifth byte of 255.
        ChannelImage out = paint(std::string("colour #0080FF\nheight 40\n") + c.script + "\n");
        ASSERT_FALSE(out.isEmpty());
        for (int y = c.inside.top; y < c.inside.bottom; ++y)
            for (int x = c.inside.left; x < c.inside.right; ++x)
                ASSERT_EQ(pixelBytes(out, x, y), (std::vector<uint8_t> { 255, 128, 0, 40, 255 }))
                    << x << "," << y;
        // Each count equals the area of `inside`, so with every inside pixel painted, a pixel
        // changed outside it would raise the count.
        EXPECT_EQ(int(changed(out, image).size()), c.count);
    }
}

TEST_F(PnixtoolPaint, UndoAndRedoGiveBackEveryByte)
{
    makeDocument("doc.pnx", 40, 30);
    const std::string stroke = "pen size 9\ndrag 3,3 30,20 10,25\n";
    // The second history step, an erasing shape over the stroke.
    const std::string shape = "tool Erase\nshape 5\ndrag 5,5 25,18\n";
    ChannelImage strokeOnly = paint(stroke);
    ChannelImage both = paint(stroke + shape);
    // Each step must change something, or the undo comparisons below would pass trivially.
    ASSERT_FALSE(changed(strokeOnly, image).empty());
    ASSERT_FALSE(changed(both, strokeOnly).empty());
    EXPECT_TRUE(test::sameBytes(paint(stroke + "undo\n"), image));
    EXPECT_TRUE(test::sameBytes(paint(stroke + shape + "undo\n"), strokeOnly));
    // Two undos return to the image, and one redo brings back only the stroke.
    EXPECT_TRUE(test::sameBytes(paint(stroke + shape + "undo\nundo\nredo\n"), strokeOnly));
    EXPECT_TRUE(test::sameBytes(paint(stroke + shape + "undo\nundo\nredo\nredo\n"), both));
    // A new stroke after an undo replaces what could have been redone.
    EXPECT_TRUE(test::sameBytes(paint(stroke + "undo\n" + stroke), strokeOnly));
}

TEST_F(PnixtoolPaint, ASelectionLimitsLaterPainting)
{
    makeDocument("doc.pnx", 24, 24);
    // Selects the rectangle 4,6 to 9,10, then fills the whole document with shape 10 under the
    // Paint tool.
    ChannelImage out
        = paint("tool Select\nshape 7\ndrag 4,6 9,10\ntool Paint\nshape 10\ncolour #00FF00\nexecute\n");
    // Built row by row with x inside y, the order changed() returns, since the vectors are
    // compared whole: 6 × 5 = 30 points.
    std::vector<Point> expected;
    for (int y = 6; y <= 10; ++y)
        for (int x = 4; x <= 9; ++x)
            expected.push_back({ x, y });
    EXPECT_EQ(changed(out, image), expected);
}

// The selection's commands, checked on the exported selection against planes written out here.
TEST_F(PnixtoolPaint, SelectionCommandsGiveTheHandComputedPlanes)
{
    makeDocument("doc.pnx", 12, 8);
    const int w = 12, h = 8;
    using Plane = std::vector<uint8_t>;
    // Builds a w × h plane in row order from a value per pixel, the form bytesOf gives for the
    // exported grey selection.
    auto planeOf = [&](const std::function<int(int x, int y)>& value) {
        Plane p;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.push_back(uint8_t(value(x, y)));
        return p;
    };
    // box(0, 0, -1, -1) matches no pixel: the empty selection.
    auto box = [&](int l, int t, int r, int b) { // inclusive corners
        return planeOf([=](int x, int y) { return x >= l && x <= r && y >= t && y <= b ? 255 : 0; });
    };
    ChannelImage grey;
    ASSERT_TRUE(grey.allocate(3, 2, MASK_GREY));
    const uint8_t greyValues[] = { 10, 20, 30, 40, 50, 60 };
    // Written through mutableBits with the image's stride as row step; entry i is row i / 3,
    // column i % 3.
    for (int i = 0; i < 6; ++i)
        grey.mutableBits()[(i / 3) * grey.stride() + i % 3] = greyValues[i];
    ASSERT_TRUE(saveImageFile(grey, folder / "g.png"));

    const std::string rect = "tool Select\nshape 7\ndrag 2,1 5,3\n";
    // Moving 2..5 × 1..3 by (7, 5) gives 9..12 × 6..8, clipped to the 12 × 8 plane as 9..11 ×
    // 6..7. The shift by -2147483648 and 99999999999 is expected to take the selection wholly off
    // the plane. In mode new, a drag inside from (3, 2) to (4, 4) moves it by (1, 2), to 3..6 ×
    // 3..5. The loaded 3 × 2 grey picture lands at the top left and all else is zero.
    struct Case {
        std::string script;
        Plane expected;
    } const cases[] = {
        { rect, box(2, 1, 5, 3) },
        { rect + "moveselection 7 5\n", box(9, 6, 11, 7) },
        { rect + "moveselection 7 5\nundo\n", box(2, 1, 5, 3) },
        { rect + "moveselection -2147483648 99999999999\n", box(0, 0, -1, -1) },
        { rect + "deselect\n", box(0, 0, -1, -1) },
        { rect + "invertselection\n",
            planeOf([&](int x, int y) { return 255 - box(2, 1, 5, 3)[size_t(y * w + x)]; }) },
        { "invertselection box\n", box(0, 0, w - 1, h - 1) },
        { "tool Select\nshape 7\ndrag 3,3 3,3\ninvertselection box\n", box(0, 0, -1, -1) },
        { rect + "selectall\n", box(0, 0, w - 1, h - 1) },
        { "selectheight\n", planeOf([&](int x, int y) { return image.pixel(x, y)[3]; }) },
        { "selectalpha\n", planeOf([&](int x, int y) { return image.pixel(x, y)[4]; }) },
        // Mode new with a selection: a drag from inside moves it, one from outside clears it.
        { rect + "shape 0\ndrag 3,2 5,3 4,4\n", box(3, 3, 6, 5) },
        { rect + "drag 8,6 10,7\n", box(0, 0, -1, -1) },
        // Soft values only, with only the full outline shown: nothing is left.
        { "outlines 1 0\ntool Select\nshape 7\nselectiondensity 64\ndrag 2,1 5,3\n", box(0, 0, -1, -1) },
        { rect + "loadselection g.png\n",
            planeOf([&](int x, int y) { return x < 3 && y < 2 ? greyValues[y * 3 + x] : 0; }) },
        { rect + "tool Slide\ndrag 0,0 8,-2\n", planeOf([&](int x, int y) {
             // The rectangle slides 8 right and 2 up, wrapping: the value at (x, y) comes from ((x
             // − 8) mod 12, (y + 2) mod 8), so the box corner (2, 1) lands at (10, 7).
             return box(2, 1, 5, 3)[size_t((y + 2) % h * w + (x + w - 8) % w)];
         }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Removed first, so a failing run cannot leave an earlier case's export to be read.
        std::filesystem::remove(folder / "s.png");
        // The two exports are written by the script itself, after all the selection commands.
        ChannelImage out = paint(c.script + "export selection s.png\nexport height h.png\n");
        ChannelImage exported, height;
        ASSERT_TRUE(loadImageFile(exported, folder / "s.png"));
        ASSERT_TRUE(exported.maskIs(MASK_GREY));
        EXPECT_EQ(test::bytesOf(exported), c.expected);
        // The height written at the end is the document's.
        ASSERT_TRUE(loadImageFile(height, folder / "h.png"));
        // The exported height must equal byte 3 of each pixel of the output document.
        EXPECT_EQ(test::bytesOf(height), planeOf([&](int x, int y) { return out.pixel(x, y)[3]; }));
    }
    // Only the slide changes the image: it moves by the drag, wrapping around.
    ChannelImage slid = paint(rect + "tool Slide\ndrag 0,0 8,-2\n");
    ChannelImage expected;
    ASSERT_TRUE(extract(expected, image, MASK_FULL));
    // The engine's slide of a copy by (8, -2), wrapping, gives the expected image.
    ASSERT_TRUE(slideImage(expected, nullptr, 8, -2));
    EXPECT_TRUE(test::sameBytes(slid, expected));
    // Clearing the selection by a drag from outside, selecting all and moving the selection
    // changes no byte: moving the selection alone moves no image.
    EXPECT_TRUE(test::sameBytes(paint(rect + "drag 8,6 10,7\nselectall\nmoveselection 3 3\n"), image));
}

TEST_F(PnixtoolPaint, PathShapesUseTheDocumentPaths)
{
    makeDocument("doc.pnx", 40, 40);
    // Shape 8 strokes the document's paths with the pen and shape 9 fills them; the lower bounds
    // only show that makeDocument's paths were used.
    ChannelImage stroked = paint("pen size 3\nshape 8\nexecute\n");
    ChannelImage filled = paint("shape 9\nexecute\n");
    EXPECT_GT(changed(stroked, image).size(), 40u);
    EXPECT_GT(changed(filled, image).size(), 200u);
}

TEST_F(PnixtoolPaint, TexturesAndBitmapPensComeFromPictureFiles)
{
    makeDocument("doc.pnx", 40, 30);
    ChannelImage texture = test::randomImage(9, 7, MASK_BGR, 5);
    ASSERT_TRUE(saveImageFile(texture, folder / "tex.bmp"));
    ChannelImage tip;
    ASSERT_TRUE(tip.allocate(6, 6, MASK_BGR));
    // The bitmap tip: black 6 × 6 with a white 4 × 4 square at 1..4.
    fill(tip.mutableView(), std::nullopt, 0, 0, 0, 0, 0);
    fill(tip.mutableView(), Rect { 1, 1, 5, 5 }, 255, 255, 255, 0, 0);
    ASSERT_TRUE(saveImageFile(tip, folder / "tip.bmp"));

    ChannelImage warped = paint("tool Warp\ntexture tex.bmp 1\ndrag 5,5 30,20\n");
    EXPECT_GT(changed(warped, image).size(), 100u);
    // A textured rectangle takes the texture's colours (with the drawing height), tiled from
    // the centre of the shape.
    ChannelImage textured = paint("texture tex.bmp 1\nshape 7\ndrag 10,10 18,16\n");
    // The rectangle 10..18 × 10..16 has its centre at (14, 13); stepping back by half the texture,
    // 9 / 2 = 4 and 7 / 2 = 3, puts the tiling origin at (10, 10).
    const Point origin { 14 - 9 / 2, 13 - 7 / 2 };
    for (int y = 10; y <= 16; ++y)
        for (int x = 10; x <= 18; ++x) {
            // Adding twice the texture size keeps the left operand of % non-negative before it
            // wraps into 0..8 and 0..6.
            const uint8_t* t = texture.pixel((x - origin.x + 18) % 9, (y - origin.y + 14) % 7);
            // The texture's three colour bytes, followed by 255 in the height and fifth bytes.
            EXPECT_EQ(pixelBytes(textured, x, y), (std::vector<uint8_t> { t[0], t[1], t[2], 255, 255 }))
                << x << "," << y;
        }
    // A bitmap pen: a 4 x 4 square tip stamped once by a click.
    ChannelImage clicked = paint("pen file tip.bmp\ncolour #000000\ndrag 20,20\n");
    const std::vector<Point> square = changed(clicked, image);
    ASSERT_FALSE(square.empty());
    // A 6 × 6 tip stamped once changes at most 36 pixels, all within 3 of the click at (20, 20).
    EXPECT_LE(square.size(), 36u);
    for (Point p : square) {
        EXPECT_LE(std::abs(p.x - 20), 3);
        EXPECT_LE(std::abs(p.y - 20), 3);
    }
}

TEST_F(PnixtoolPaint, TextureCommandsPrepareTexturesAsTheProgramDoes)
{
    makeDocument("doc.pnx", 40, 30);
    // A four-channel relief with colour and height, read as a colour-and-height texture.
    ChannelImage relief = test::randomImage(9, 7, MASK_BGRH, 5);
    ASSERT_TRUE(saveImageFile(relief, folder / "relief.tif"));
    ChannelImage white;
    ASSERT_TRUE(white.allocate(3, 3, MASK_BGR));
    fill(white.mutableView(), std::nullopt, 255, 255, 255, 0, 0);
    ASSERT_TRUE(saveImageFile(white, folder / "white.bmp"));
    ChannelImage bumps = test::randomImage(5, 4, MASK_GREY, 8);
    bumps.mutableBits()[0] = 200; // the highest height, so that raising rescales
    // Caps every other height at 200, so the first pixel's 200 is the maximum.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            bumps.mutableBits()[y * bumps.stride() + x] = std::min<uint8_t>(bumps.pixel(x, y)[0], 200);
    ASSERT_TRUE(saveImageFile(bumps, folder / "bumps.tif"));

    struct Case {
        const char* name;
        std::string script;
        // The expected five bytes at (x, y) of the filled rectangle 10..18 x 10..16.
        std::function<std::vector<uint8_t>(int x, int y)> want;
    };
    // Wraps x − origin into the texture with a double modulo, so negative differences land inside
    // as well: ((−3) % 5 + 5) % 5 = 2.
    auto tiled = [](const ChannelImage& t, int x, int y, Point origin) {
        const int w = t.width(), h = t.height();
        return t.pixel(((x - origin.x) % w + w) % w, ((y - origin.y) % h + h) % h);
    };
    // The fixed position centres the texture on the 40 × 30 document, ((40 − 9) / 2, (30 − 7) / 2)
    // = (15, 11); position 2 with random 32767 0 gives (8, 0); position 1 centres it on the shape,
    // (14, 13) less (2, 2) for the 5 × 4 bumps.
    const Case cases[] = {
        { "colour and height, fixed: type 15 gives height source 2",
            "texture colour relief.tif\nshape 7\ndrag 10,10 18,16\n",
            [&](int x, int y) {
                const uint8_t* t = tiled(relief, x, y, { (40 - 9) / 2, (30 - 7) / 2 });
                return std::vector<uint8_t> { t[0], t[1], t[2], t[3], 255 };
            } },
        { "scattered by the given random numbers",
            "random 32767 0\ntexture colour relief.tif position 2\nshape 7\ndrag 10,10 18,16\n",
            [&](int x, int y) {
                const uint8_t* t = tiled(relief, x, y, { 8, 0 });
                return std::vector<uint8_t> { t[0], t[1], t[2], t[3], 255 };
            } },
        { "tinted white takes the drawing colour",
            "colour #102030\ntexture colour white.bmp\nshape 7\ndrag 10,10 18,16\n",
            [](int, int) {
                return std::vector<uint8_t> { 0x30, 0x20, 0x10, 255, 255 };
            } },
        { "a height texture raised by the drawing height",
            "height 100\ntexture height bumps.tif position 1 raise 1\nshape 7\ndrag 10,10 18,16\n",
            [&](int x, int y) {
                // Raising maps 0..200 onto 100..255 as 100 + 155 × h / 200 in integer arithmetic,
                // so h = 200 gives 255 and h = 100 gives 177.
                const int h = tiled(bumps, x, y, { 14 - 2, 13 - 2 })[0];
                return std::vector<uint8_t> { 255, 255, 255, uint8_t(100 + 155 * h / 200), 255 };
            } },
        { "switched off again", "texture colour relief.tif\ntexture colour off\nshape 7\ndrag 10,10 18,16\n",
            [](int, int) {
                // With the texture off, the rectangle holds all-255 bytes, the drawing colour and
                // height this test otherwise leaves unset.
                return std::vector<uint8_t> { 255, 255, 255, 255, 255 };
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelImage painted = paint(c.script);
        ASSERT_FALSE(painted.isEmpty());
        for (int y = 10; y <= 16; ++y)
            for (int x = 10; x <= 18; ++x)
                ASSERT_EQ(pixelBytes(painted, x, y), c.want(x, y)) << x << "," << y;
    }

    // A list choice is the same texture as the file given with the list's settings.
    ASSERT_EQ(run("textures gen").status, 0);
    const ChannelImage chosen = paint("texture choose gen/Texture/default.gte 3\nshape 7\ndrag 2,2 30,20\n");
    const ChannelImage given
        = paint("texture colour gen/Texture/brick.tif type 15 tint 0\nshape 7\ndrag 2,2 30,20\n");
    // Choosing entry 3 from the list must match brick.tif given directly with type 15 and tint 0.
    EXPECT_EQ(test::bytesOf(chosen), test::bytesOf(given));
    EXPECT_FALSE(changed(chosen, image).empty());

    // A texture that cannot be read stops the script.
    const std::string bad = "texture colour missing.bmp\n";
    test::writeBytes(folder / "script.txt", std::vector<uint8_t>(bad.begin(), bad.end()));
    ToolRun r = run("paint doc.pnx out2.pnx script.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("script.txt:1:"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out2.pnx"));
}

// The shipped data folder holds what the program would make for a new user: a changed default
// in the program must change the package too.
TEST_F(Pnixtool, ShippedDefaultsAreTheProgramsOwnAndTheVersionPrints)
{
    // defaults share writes the data folder into share; each file is compared with what the
    // library builds in this process.
    ToolRun made = run("defaults share");
    ASSERT_EQ(made.status, 0) << made.err;
    VectorWriter pen;
    // The default pen set, encoded the way the program writes a pen file.
    ASSERT_TRUE(writePenFile(pen, defaultPenSet(), {}, false));
    EXPECT_EQ(test::readBytes(folder.path() / "share/Pen/default.pen"), pen.bytes);
    const std::vector<LightPreset> presets = lightPresets();
    // Five light presets, each file holding that preset's encoded light.
    ASSERT_EQ(presets.size(), 5u);
    for (const LightPreset& preset : presets)
        EXPECT_EQ(test::readBytes(folder.path() / "share/Light" / preset.fileName), encodeLight(preset.light))
            << preset.fileName;
    ASSERT_EQ(run("textures gen").status, 0);
    // The shipped texture list must match a fresh textures run byte for byte.
    EXPECT_EQ(test::readBytes(folder.path() / "share/Texture/default.gte"),
        test::readBytes(folder.path() / "gen/Texture/default.gte"));
    // The default texture picture must be readable by info.
    EXPECT_EQ(run("info share/Preset/deftexture.tif").status, 0);

    ToolRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pnixtool ", 0), 0u) << version.out;
    // defaults without a folder is a usage failure.
    EXPECT_EQ(run("defaults").status, 1) << "a folder is needed";
}

TEST_F(Pnixtool, InfoOfATextureListAndTheGenerator)
{
    ToolRun made = run("textures a");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(run("textures b").status, 0);
    // Two runs into different folders must give identical bytes, so the generator is
    // deterministic.
    EXPECT_EQ(test::readBytes(folder.path() / "a/Texture/default.gte"),
        test::readBytes(folder.path() / "b/Texture/default.gte"));
    EXPECT_EQ(test::readBytes(folder.path() / "a/Preset/deftexture.tif"),
        test::readBytes(folder.path() / "b/Preset/deftexture.tif"));
    ToolRun r = run("info a/Texture/default.gte");
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the start is checked: the count, the selected entry and the first entry's fields.
    EXPECT_EQ(r.out.rfind("textures: 12\nselected: 0\ntexture.0.file: canvas.tif\ntexture.0.type: 7\n"
                          "texture.0.position: 0\ntexture.0.tint: 1\ntexture.0.raise: 0\ntexture.0.mini: 1\n"
                          "texture.0.size: 64x64\n",
                  0),
        0u)
        << r.out;
    // A twelve-byte file starting with 3 is expected to be refused with the texture-version
    // message, printed here without the file name.
    const std::vector<uint8_t> v3 = { 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    test::writeBytes(folder / "old.gte", v3);
    r = run("info old.gte");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(loadString(str::kTextureFileVersion)) + "\n");
}

TEST_F(PnixtoolPaint, BitmapPensOfSizeZeroStrokeAndChangeNothing)
{
    makeDocument("doc.pnx", 20, 20);
    // An all-white tip of 1 × 1 or 3 × 3, which the test name counts as size zero; tiny.bmp is
    // rewritten for each side.
    for (int side : { 1, 3 }) {
        ChannelImage tip;
        ASSERT_TRUE(tip.allocate(side, side, MASK_BGR));
        fill(tip.mutableView(), std::nullopt, 255, 255, 255, 0, 0);
        ASSERT_TRUE(saveImageFile(tip, folder / "tiny.bmp"));
        // The pen is read after the tool is chosen: each tool has a pen of its own.
        for (const char* strokes :
            { "shape 0\ndrag 8,7\n", "shape 0\ndrag 3,3 15,9\n", "shape 2\ndrag 2,2 17,12\n" })
            for (const char* tool : { "Paint", "Smooth", "Select", "Finger" }) {
                SCOPED_TRACE(testing::Message() << side << " x " << side << ", " << tool << ": " << strokes);
                const ChannelImage out
                    = paint(std::string("tool ") + tool + "\npen file tiny.bmp\n" + strokes);
                ASSERT_FALSE(out.isEmpty());
                EXPECT_TRUE(changed(out, image).empty());
            }
    }
}

TEST_F(PnixtoolPaint, ScriptErrorsNameTheLineAndWriteNothing)
{
    makeDocument("doc.pnx", 20, 20);
    struct Case {
        const char* script;
        const char* error; // after "script.txt:"
    };
    const Case cases[] = {
        { "tool Paint\nfly 3\n", "2: unknown command: fly" },
        { "tool Path\n", "1: not a painting tool: Path" },
        { "tool Filter\n", "1: not a painting tool: Filter" },
        { "# comment\n\ncolourdensity 129\n", "3: colourdensity must be 0..128: 129" },
        { "pen size 1\n", "1: pen size must be 2..64: 1" },
        { "pen colour 3\n", "1: unknown pen field: colour" },
        { "colour red\n", "1: colour must be #RRGGBB: red" },
        { "drag 3,4 5\n", "1: point must be x,y: 5" },
        { "drag\n", "1: drag needs at least one point" },
        { "drag 3,4,1.5\n", "1: pressure must be 0 to 1: 3,4,1.5" },
        { "drag 3,4,\n", "1: pressure must be 0 to 1: 3,4," },
        { "drag 3,4,x\n", "1: pressure must be 0 to 1: 3,4,x" },
        { "pen pressure hard\n", "1: pen pressure is none, size, density or both" },
        { "pen pressurecurve both\n", "1: pen pressurecurve is linear, soft or hard" },
        { "shape 11\n", "1: shape must be 0..10: 11" },
        { "shape 10\ndrag 1,1 2,2\n", "2: shape 10 is applied with execute, not drag" },
        { "execute\n", "1: execute needs shape 8, 9 or 10" },
        { "height 1 2\n", "1: height takes 1 value" },
        { "undo\n", "1: nothing to undo" },
        { "drag 1,1 5,5\nredo\n", "2: nothing to redo" },
        { "tool Smooth\ntexture tex.bmp\n", "2: the tool takes no texture" },
        { "texture missing.bmp\n", "1: the texture cannot be read: missing.bmp" },
        { "pen file missing.bmp\ndrag 3,3\n", "2: the pen cannot be built" },
        { "invertselection all\n", "1: invertselection takes nothing or box" },
        { "moveselection 1\n", "1: moveselection takes 2 values" },
        { "moveselection 1 x\n", "1: not an integer: x" },
        { "outlines 2 1\n", "1: outlines must be 0..1: 2" },
        { "export alpha a.png\n", "1: export takes colour, height, selection or shaded: alpha" },
        { "loadselection missing.png\n", "1: the selection cannot be read: missing.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test::writeBytes(
            folder / "script.txt", std::vector<uint8_t>(c.script, c.script + std::strlen(c.script)));
        ToolRun r = run("paint doc.pnx out.pnx script.txt");
        EXPECT_EQ(r.status, 1);
        // The whole error line is compared: the script's name, the line number, the message and a
        // newline.
        EXPECT_EQ(r.err, std::string("script.txt:") + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pnx"));
    }
    ToolRun missing = run("paint doc.pnx out.pnx nothing.txt");
    EXPECT_EQ(missing.status, 1);
    // An unreadable script gives a message with the program's name instead of a line number.
    EXPECT_EQ(missing.err, "pnixtool: cannot read nothing.txt\n");
}

// The floating image, the script's clipboard and the image commands, checked on the output.
TEST_F(PnixtoolPaint, ClipboardFloatingImageAndImageCommands)
{
    makeDocument("doc.pnx", 12, 8);
    const std::string rect = "tool Select\nshape 7\ndrag 2,1 5,3\n";
    // A full copy of `source`, mirrored left-right, up-down or both, as the flip commands should
    // give.
    auto mirrored = [&](const ChannelImage& source, bool lr, bool ud) {
        ChannelImage out;
        EXPECT_TRUE(extract(out, source, MASK_FULL, source.bounds()));
        if (lr)
            mirrorHorizontal(out.mutableView());
        if (ud)
            mirrorVertical(out.mutableView());
        return out;
    };
    EXPECT_TRUE(test::sameBytes(paint("flip h\n"), mirrored(image, true, false)));
    EXPECT_TRUE(test::sameBytes(paint("flip 180\n"), mirrored(image, true, true)));
    EXPECT_TRUE(test::sameBytes(paint("flip v\nflip v\n"), image));
    EXPECT_TRUE(test::sameBytes(paint("canvas 0 0 12 8\n"), image));
    // Undoing the canvas change gives back the original bytes.
    EXPECT_TRUE(test::sameBytes(paint("canvas -1 -2 14 8\nundo\n"), image));
    // canvas -1 -2 14 8 grows the 12 × 8 image to 15 × 10, with the old (0, 0) landing at (1, 2).
    ChannelImage bigger = paint("canvas -1 -2 14 8\n");
    EXPECT_EQ(bigger.size(), (Point { 15, 10 }));
    EXPECT_EQ(pixelBytes(bigger, 1, 2), pixelBytes(image, 0, 0));
    // Cropping to the selected rectangle 2..5 × 1..3 leaves 4 × 3.
    EXPECT_EQ(paint(rect + "crop\n").size(), (Point { 4, 3 }));
    ChannelImage shifted;
    ASSERT_TRUE(extract(shifted, image, MASK_FULL, image.bounds()));
    // halfshift x is expected to slide the 12-wide image by 6, half its width.
    ASSERT_TRUE(slideImage(shifted, nullptr, 6, 0));
    EXPECT_TRUE(test::sameBytes(paint("halfshift x\n"), shifted));

    // Copy, the "PNix Image" bytes another program would read, and a paste whose stencil is moved
    // by (3, 2) (the picture goes with it) and composed at full strength: the box lands 3 right
    // and 2 down; moving the picture alone slides it under the stencil.
    paint(rect
        + "copy all\nclipboardout pnix copy.bin\nclipboardout png copy.png\nclipboardout bmp copy.bmp\n");
    PnixImageData copied;
    // The copy also carries the box's position in the document, (2, 1).
    ASSERT_TRUE(readPnixImage(test::readBytes(folder / "copy.bin"), copied));
    ChannelImage box;
    // Rect {2, 1, 6, 4} has exclusive right and bottom, so it is the inclusive 2..5 × 1..3 of the
    // selection.
    ASSERT_TRUE(extract(box, image, MASK_FULL, Rect { 2, 1, 6, 4 }));
    EXPECT_TRUE(test::sameBytes(copied.picture, box));
    EXPECT_EQ(copied.x, 2);
    EXPECT_EQ(copied.y, 1);
    ChannelImage png, bmp;
    ASSERT_TRUE(loadImageFile(png, folder / "copy.png"));
    ASSERT_TRUE(loadImageFile(bmp, folder / "copy.bmp"));
    // The PNG and BMP copies are only checked for size.
    EXPECT_EQ(png.size(), (Point { 4, 3 }));
    EXPECT_EQ(bmp.size(), (Point { 4, 3 }));
    ChannelImage moved = paint(rect + "copy all\npaste image\nmoveselection 3 2\ncompose\n");
    ChannelImage slid = paint(rect + "copy all\npaste image\nmovefloat 1 0\ncompose\n");
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Only byte 3, the height, is compared; the box moved by (3, 2) starts at (5, 3).
            EXPECT_EQ(pixelBytes(moved, x + 5, y + 3).at(3), box.pixel(x, y)[3]) << x << "," << y;
            // The picture moves 1 right under a fixed stencil: stencil column x shows the box's
            // column (x + 3) % 4, which is x − 1 wrapped, so column 0 shows column 3.
            EXPECT_EQ(pixelBytes(slid, x + 2, y + 1).at(3), box.pixel((x + 3) % 4, y)[3]) << x << "," << y;
        }

    // Another program's PNG floats at (0, 0); what cannot be read stops the script and writes
    // nothing.
    ChannelImage red;
    ASSERT_TRUE(red.allocate(2, 2, MASK_BGR));
    // A 2 × 2 picture with only the red byte full.
    ASSERT_TRUE(fill(red.mutableView(), std::nullopt, 0, 0, 255, 0, 0));
    ASSERT_TRUE(saveImageFile(red, folder / "red.png"));
    ChannelImage pasted = paint("clipboard png red.png\npaste image\ncompose\n");
    // Loading a selection after the paste is expected to give the same bytes as composing it.
    EXPECT_TRUE(
        test::sameBytes(paint("clipboard png red.png\npaste image\nloadselection red.png\n"), pasted));
    EXPECT_EQ(pixelBytes(pasted, 1, 1).at(2), 255);
    EXPECT_EQ(pixelBytes(pasted, 1, 1).at(0), 0);
    // The 2 × 2 paste at (0, 0) can change at most 4 pixels.
    EXPECT_LE(changed(pasted, image).size(), 4u);
    test::writeBytes(folder / "junk.bin", { 1, 2, 3 });
    const std::string junk = "clipboard pnix junk.bin\npaste image\n";
    test::writeBytes(folder / "script.txt", std::vector<uint8_t>(junk.begin(), junk.end()));
    // Removed first, since earlier paint calls in this test wrote out.pnx.
    std::filesystem::remove(folder / "out.pnx");
    ToolRun r = run("paint doc.pnx out.pnx script.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pnx"));
}

// Paths leave a document through the script's clipboard (as the stream another PNix reads) or an
// .ai file and enter a document of another size: from the stream on the same pixels, from the
// file with all their points; pasting or importing nothing stops the script.
TEST_F(PnixtoolPaint, PathsTravelToADocumentOfAnotherSize)
{
    makeDocument("doc.pnx");
    PathSet original;
    // The original paths, decoded from the bytes makeDocument stored, for comparing with what
    // arrives.
    ASSERT_TRUE(readPathRecords(std::span(paths.bits(), paths.size()), original));
    // doc.pnx is 9 × 5; its paths leave as the clipboard stream clip.bin and as the file out.ai.
    paint("copypaths\nclipboardout paths clip.bin\nexportpaths out.ai\n");
    // A 20 × 11 target with no paths of its own.
    ASSERT_TRUE(writeNativeFile(folder / "big.pnx", test::randomImage(20, 11, MASK_FULL, 3), {}, light));

    // Runs a script on big.pnx and returns the run with the decoded paths of the output, left
    // empty when the run or the read failed.
    auto pasteInto = [&](const std::string& script) {
        test::writeBytes(folder / "script.txt", std::vector<uint8_t>(script.begin(), script.end()));
        ToolRun r = run("paint big.pnx big_out.pnx script.txt");
        NativeContent content;
        PathSet set;
        if (r.status == 0 && readNativeFile(folder / "big_out.pnx", content)) {
            EXPECT_TRUE(readPathRecords(std::span(content.paths.bits(), content.paths.size()), set));
        }
        return std::pair { r, set };
    };
    auto [pasted, set] = pasteInto("clipboard paths clip.bin\npastepaths\n");
    ASSERT_EQ(pasted.status, 0) << pasted.err;
    ASSERT_EQ(pathRecordCount(set), pathRecordCount(original));
    // The single group is makeDocument's closed subpath, the one compared point by point below.
    ASSERT_EQ(set.groups.size(), 1u);
    const SubPath& was = original.groups[0].subPaths[0];
    const SubPath& now = set.groups[0].subPaths[0];
    ASSERT_EQ(now.points.size(), was.points.size());
    for (size_t i = 0; i < was.points.size(); ++i) {
        // Fraction times width gives the pixel, which must not change: anchor x 1 on the 9-wide
        // document is pixel 9, so on the 20-wide one it must become 9 / 20 = 0.45.
        EXPECT_NEAR(now.points[i].anchor.x * 20, was.points[i].anchor.x * 9, 1e-9);
        EXPECT_NEAR(now.points[i].anchor.y * 11, was.points[i].anchor.y * 5, 1e-9);
    }

    auto [imported, fromFile] = pasteInto("importpaths out.ai\n");
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The .ai route is only checked to bring every point.
    EXPECT_EQ(pathRecordCount(fromFile), pathRecordCount(original));

    // With nothing on the clipboard, or no .ai file to read, the script fails and big_out.pnx is
    // not written.
    for (const char* script : { "pastepaths\n", "importpaths missing.ai\n" }) {
        SCOPED_TRACE(script);
        std::filesystem::remove(folder / "big_out.pnx");
        EXPECT_EQ(pasteInto(script).first.status, 1);
        EXPECT_FALSE(std::filesystem::exists(folder / "big_out.pnx"));
    }
}

} // namespace
} // namespace pnix
