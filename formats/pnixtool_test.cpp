// End-to-end tests of the built pnixtool program: files made here, the program run on them, its
// output files read back with the library and compared with what the engine computes.
#include "core/file_io.h"
#include "core/image_files.h"
#include "formats/bmp.h"
#include "formats/format_test_util.h"
#include "formats/formats.h"
#include "formats/native_document.h"
#include "formats/png.h"
#include "paths/path_records.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/light_file.h"
#include "shading/renderer.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace pnix {
namespace {

using test::TempFolder;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The bytes are copied into the string one for one, so a captured output is compared byte for
// byte, with no change to line endings or encoding.
std::string text(const std::vector<uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// Each test gets a fresh temporary folder and test environment. preset is the light that SetUp
// resets and normalises; tests compare against it wherever an imported image gets the preset
// light. The members are built in the order they are declared, so environment exists before
// folder.
class Pnixtool : public testing::Test {
protected:
    void SetUp() override
    {
        registerImageFormats();
        resetLight(preset);
        normaliseLight(preset);
    }

    // Runs the program in the temporary folder with `args` (already quoted where needed).
    ToolRun run(const std::string& args)
    {
        // The cd makes every relative name in args resolve inside the folder. PNIXTOOL_PATH is
        // joined to the neighbouring literals at compile time, so it must be a string literal.
        // args goes into the shell as given, while the two redirection targets are quoted here.
        std::string command = "cd " + test::shellQuoted(folder.path().string()) + " && " PNIXTOOL_PATH " "
            + args + " >" + test::shellQuoted(folder / "stdout.txt") + " 2>"
            + test::shellQuoted(folder / "stderr.txt");
        // std::system returns a wait status. A program ended by a signal gets status -1, which no
        // test expects.
        int raw = std::system(command.c_str());
        ToolRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = text(test::readBytes(folder / "stdout.txt"));
        r.err = text(test::readBytes(folder / "stderr.txt"));
        // Removing the capture files keeps the folder listing checked in
        // FailuresSayOneLineAndLeaveNoOutput down to the files the test made.
        std::filesystem::remove(folder / "stdout.txt");
        std::filesystem::remove(folder / "stderr.txt");
        return r;
    }

    // A document of five random channels with paths (6 points) and a light of its own.
    std::string makeDocument(const std::string& name, int width = 9, int height = 5)
    {
        image = test::randomImage(width, height, MASK_FULL, 21);
        // The light is normalised after it is set, and tests read its fields afterwards, so
        // expected values are the normalised ones rather than the literals here.
        resetLight(light);
        light.positionX = 40;
        light.positionY = -30;
        light.ambientColour = 0x203040;
        light.lightBrightness = 80;
        light.maxApparentHeight = 24.5;
        normaliseLight(light);
        PathSet set;
        SubPath a, b;
        // Subpath a has three open points and group path b has three closed ones: 3 + 3 gives the
        // "paths: 6" that the info test expects.
        a.points = { cornerPoint({ 0.1, 0.1 }), cornerPoint({ 0.5, 0.9 }), cornerPoint({ 0.9, 0.2 }) };
        b.points = { cornerPoint({ 0, 0 }), cornerPoint({ 1, 0 }), cornerPoint({ 1, 1 }) };
        b.closed = true;
        set.subPaths = { a };
        PathGroup group;
        group.subPaths = { b };
        set.groups = { group };
        EXPECT_TRUE(pathRecords(set, paths));
        std::string path = folder / name;
        // The document carries its own light, unlike the preset, so outputs show whether a
        // conversion kept the document's light or took the preset.
        EXPECT_TRUE(writeNativeFile(path, image, paths, light));
        return path;
    }

    ChannelImage readOutput(const std::string& name)
    {
        ChannelImage out;
        EXPECT_TRUE(out.loadFile(folder / name)) << name;
        return out;
    }

    // The engine renders the fixture's image here, giving the expected picture for a shade or
    // export run with the same flags and light.
    ChannelImage shaded(int flags, const LightSettings& with)
    {
        ChannelImage out;
        EXPECT_TRUE(renderToImage(image, out, flags, with));
        return out;
    }

    test::ScopedTestEnvironment environment;
    TempFolder folder;
    platform::ScopedRecordingServices services;
    LightSettings preset;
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
    // Colours print their lowest byte first. For example, 0x203040 splits into 0x40, 0x30 and
    // 0x20, so it prints "#403020". The lambda below builds the light colour's expected text in
    // the same way, with six hex digits plus the terminator fitting in hex[8].
    EXPECT_EQ(
        r.out,
        "width: 9\nheight: 5\nmask: 31\npaths: 6\n"
        "light.positionX: 40\nlight.positionY: -30\n"
        "light.ambientColour: #403020\nlight.ambientBrightness: "
            + std::to_string(light.ambientBrightness) + "\nlight.lightColour: #" +
            [&] {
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
    // -77 differs from the reset position, so the printed line shows that the program read this
    // file and not its built-in light.
    custom.positionX = -77;
    std::filesystem::path presetFile = environment.dataHome() / "pnix" / "Preset" / "preset.lit";
    std::filesystem::create_directories(presetFile.parent_path());
    std::vector<uint8_t> encoded = encodeLight(custom);
    test::writeBytes(presetFile.string(), encoded);

    ChannelImage rgba = test::randomImage(4, 3, MASK_BGRA, 2);
    ASSERT_TRUE(rgba.saveFile(folder / "in.png"));
    ToolRun r = run("info in.png");
    EXPECT_EQ(r.status, 0);
    // Only the start of the output is matched; the remaining light lines follow it.
    EXPECT_NE(
        r.out.find("width: 4\nheight: 3\nmask: 23\npaths: 0\nlight.positionX: -77\n"), std::string::npos)
        << r.out;
}

TEST_F(Pnixtool, ConvertWritesTheWholeImageByExtension)
{
    std::string doc = makeDocument("doc.pnx");
    ChannelImage bgr = test::randomImage(6, 4, MASK_BGR, 5);
    ASSERT_TRUE(bgr.saveFile(folder / "in.bmp"));
    ChannelImage greyAlpha = test::randomImage(5, 2, MASK_GREYA, 6);
    ASSERT_TRUE(greyAlpha.saveFile(folder / "in.png"));

    struct Case {
        const char* in;
        const char* out;
        std::function<ChannelImage()> expected;
    };
    auto extracted = [&](int mask) {
        ChannelImage out;
        EXPECT_TRUE(out.extract(image, mask));
        return out;
    };
    auto full = [](const ChannelImage& source) {
        ChannelImage out;
        EXPECT_TRUE(out.expandToFull(source));
        return out;
    };
    // PNG keeps colour and opacity, BMP keeps colour only, and the native and TIFF outputs keep
    // the whole image. Imported images are expanded to full, and the upper-case OUT.BMP checks
    // that the extension's case does not matter.
    const Case cases[] = {
        { "doc.pnx", "out.png", [&] { return extracted(MASK_BGRA); } },
        { "doc.pnx", "out.bmp", [&] { return extracted(MASK_BGR); } },
        { "doc.pnx", "out.pnx", [&] { return image; } },
        { "doc.pnx", "out.tiff", [&] { return image; } },
        { "in.bmp", "out.pnx", [&] { return full(bgr); } },
        { "in.png", "out.pnx", [&] { return full(greyAlpha); } },
        { "in.png", "OUT.BMP",
            [&] {
                ChannelImage colour;
                EXPECT_TRUE(colour.extract(full(greyAlpha), MASK_BGR));
                return colour;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        ToolRun r = run(std::string("convert ") + c.in + " " + c.out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Native outputs are read back with their paths and light. A native source keeps both,
        // while an imported one has no paths and gets the preset light.
        if (lowerExtension(c.out) == ".pnx") {
            NativeContent back;
            resetLight(back.light);
            ASSERT_TRUE(readNativeFile(folder / c.out, back));
            EXPECT_TRUE(test::sameBytes(back.image, c.expected()));
            bool native = lowerExtension(c.in) == ".pnx";
            EXPECT_EQ(back.paths.size(), native ? paths.size() : 0u);
            EXPECT_EQ(encodeLight(back.light), encodeLight(native ? light : preset));
        } else {
            EXPECT_TRUE(test::sameBytes(readOutput(c.out), c.expected()));
        }
        // Each output is removed so that no case can pass on a file left by an earlier case.
        std::filesystem::remove(folder / c.out);
    }
}

TEST_F(Pnixtool, ShadeAndExportWriteWhatTheProgramExports)
{
    makeDocument("doc.pnx", 12, 7);
    LightSettings fromFile = preset;
    fromFile.positionX = 90;
    fromFile.positionY = 20;
    fromFile.highlightSize = 100;
    normaliseLight(fromFile);
    ASSERT_TRUE(writeLightFile(fromFile, folder / "side.lit"));
    // directionPreset is applied through updateLightDirection, as the program does for
    // --direction. fileTurned checks that --direction applies on top of a light read with --light.
    LightSettings turned = light;
    turned.directionPreset = 3;
    updateLightDirection(turned);
    LightSettings fileTurned = fromFile;
    fileTurned.directionPreset = 9;
    updateLightDirection(fileTurned);
    ChannelImage zeroSelection;
    // The expected selection export is a 12×7 grey image that is all zero.
    ASSERT_TRUE(zeroSelection.allocate(12, 7, MASK_GREY));
    ASSERT_TRUE(zeroSelection.fill(std::nullopt, 0, 0, 0, 0, 0));
    ChannelImage colour, height;
    ASSERT_TRUE(colour.extract(image, MASK_BGRA));
    ASSERT_TRUE(height.extract(image, MASK_GREY));

    struct Case {
        std::string args;
        const char* out;
        std::function<ChannelImage()> expected;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(test::sameBytes(readOutput(c.out), c.expected()));
    }
    // A bitmap export of the shaded picture is its colour over white, as the program's is.
    ToolRun r = run("shade doc.pnx s.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    ChannelImage overWhite;
    ASSERT_TRUE(overWhite.extract(shaded(0, light), MASK_BGR));
    EXPECT_TRUE(test::sameBytes(readOutput("s.bmp"), overWhite));
}

TEST_F(Pnixtool, FailuresSayOneLineAndLeaveNoOutput)
{
    makeDocument("doc.pnx");
    // keep.jpg stands for an existing file under a refused output name. Its bytes are checked at
    // the end to be unchanged.
    test::writeBytes(folder / "keep.jpg", { 1, 2, 3 });
    std::vector<uint8_t> damaged = test::readBytes(folder / "doc.pnx");
    // Halving the document's bytes cuts it short, and the program then refuses it with the
    // unsupported-format message.
    damaged.resize(damaged.size() / 2);
    test::writeBytes(folder / "damaged.pnx", damaged);
    std::vector<uint8_t> newer = test::readBytes(folder / "doc.pnx");
    // Setting byte 4 of a good document gives a file that the program refuses with the
    // file-version message.
    newer[4] = 2;
    test::writeBytes(folder / "newer.pnx", newer);
    // A .png name over other bytes is refused with the unsupported-format message, so a wrong
    // extension alone does not get the file read.
    test::writeBytes(folder / "fake.png", { 'G', 'I', 'F' });
    auto named
        = [&](const char* name, int id) { return std::string(name) + ": " + std::string(loadString(id)); };
    const std::string usage = "usage: pnixtool";

    struct Case {
        std::string args;
        std::string error; // the start of the one line on standard error
        const char* output;
    };
    // Usage errors still name an output where one was given, to show that even a bad option leaves
    // no file. Errors from the system carry only the file name and ": ", since their text comes
    // from the system. A missing light file is named by its full path.
    const Case cases[] = {
        { "", usage, nullptr },
        { "frobnicate doc.pnx", usage, nullptr },
        { "info", usage, nullptr },
        { "convert doc.pnx", usage, nullptr },
        { "shade doc.pnx x.png --direction 10", usage, "x.png" },
        { "shade doc.pnx x.png --bright", usage, "x.png" },
        { "export doc.pnx x.png", usage, "x.png" },
        { "export doc.pnx x.png --channel alpha", usage, "x.png" },
        { "convert missing.pnx x.png", "missing.pnx: ", "x.png" },
        { "convert doc.pnx keep.jpg", "keep.jpg: " + std::string(loadString(str::kUnsupportedImageFormat)),
            nullptr },
        { "shade doc.pnx x.pnx", "x.pnx: " + std::string(loadString(str::kUnsupportedImageFormat)), "x.pnx" },
        { "convert damaged.pnx x.png", named("damaged.pnx", str::kUnsupportedImageFormat), "x.png" },
        { "info newer.pnx", named("newer.pnx", str::kDocumentFileVersion), nullptr },
        { "convert fake.png x.pnx", named("fake.png", str::kUnsupportedImageFormat), "x.pnx" },
        { "convert doc.gif x.png", named("doc.gif", str::kUnsupportedImageFormat), "x.png" },
        { "convert doc.pnx no/such/x.png", "no/such/x.png: ", nullptr },
        { "shade doc.pnx x.png --light missing.lit", folder / "missing.lit: ", "x.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The first newline must be the last character, so standard error holds exactly one line
        // and that line is ended.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
        // This checks c.error as a prefix: rfind from position 0 finds it only at the start.
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
        if (c.output) {
            EXPECT_FALSE(std::filesystem::exists(folder / c.output));
        }
        // After every case the folder holds just the five files made above. This means no partial
        // output, no created directory for no/such/x.png, and no leftover capture files.
        std::vector<std::string> names = folder.entries();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names,
            (std::vector<std::string> { "damaged.pnx", "doc.pnx", "fake.png", "keep.jpg", "newer.pnx" }));
    }
    EXPECT_EQ(test::readBytes(folder / "keep.jpg"), (std::vector<uint8_t> { 1, 2, 3 }));
}

} // namespace
} // namespace pnix
