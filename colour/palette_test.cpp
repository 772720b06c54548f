/*
 * Tests the palette file reader and writer byte by byte, the default palette, and loading and
 * saving through PaletteList in a throwaway home folder. It also tests the click gestures and
 * their cursors. The PaletteTest fixture isolates the data folder and records shown messages, so a
 * test can place a palette.dat file and then check both the resulting list and any message raised.
 */
#include "colour/palette.h"
#include "core/byte_io.h"
#include "paint/drawing_colours.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace pnix {
namespace {

namespace fs = std::filesystem;

// Writes each value as four little-endian bytes. Going through uint64_t keeps the two's-complement
// bytes of negative values, so -1 becomes FF FF FF FF.
std::vector<uint8_t> words(std::initializer_list<int64_t> values)
{
    std::vector<uint8_t> bytes;
    for (int64_t v : values)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(uint64_t(v) >> (8 * k)));
    return bytes;
}

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // Parent folders are created so a test can place the file before the code under test has made
    // the folder.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each test has its own home: the palette lives in <data>/pnix/Preset/palette.dat.
class PaletteTest : public ::testing::Test {
protected:
    // Must match where ensureDefaultPaletteFile and load resolve the "Preset" folder, or the tests
    // would write where nothing reads.
    fs::path paletteFile() const { return env.dataHome() / "pnix" / "Preset" / "palette.dat"; }
    // Lists the string ids of the messages the recording services captured, in the order shown.
    std::vector<int> messageIds() const
    {
        std::vector<int> ids;
        for (const auto& m : services.messages.shown)
            ids.push_back(m.stringId);
        return ids;
    }

    // Declared before `services`, so the isolated environment exists first and is torn down last.
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
};

TEST(PaletteFile, ReaderAcceptsOnlyWholeVersionZeroFiles)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> colours;
    };
    // One stray byte after a complete file, which the reader must accept.
    std::vector<uint8_t> trailing = words({ 0, 1, 0x123456 });
    trailing.push_back(7);
    // The second colour has only three of its four bytes, which must be refused.
    std::vector<uint8_t> cut = words({ 0, 2, 0x0000FF });
    cut.insert(cut.end(), { 1, 2, 3 });
    const Case cases[] = {
        { "two colours", words({ 0, 2, 0x0000FF, 0xFF0000 }), true, { 0x0000FF, 0xFF0000 } },
        { "empty palette", words({ 0, 0 }), true, {} },
        { "high bytes dropped", words({ 0, 2, int64_t(0xFF00FF00), 0x7F123456 }), true,
            { 0x00FF00, 0x123456 } },
        { "bytes after the colours", trailing, true, { 0x123456 } },
        { "version 1", words({ 1, 1, 0x0000FF }), false, {} },
        { "negative version", words({ -1, 0 }), false, {} },
        { "nothing", {}, false, {} },
        { "version only", words({ 0 }), false, {} },
        { "half a count", { 0, 0, 0, 0, 1, 0 }, false, {} },
        { "count beyond the file", words({ 0, 3, 1, 2 }), false, {} },
        { "last colour cut short", cut, false, {} },
        { "negative count", words({ 0, -1, 1, 2 }), false, {} },
        { "absurd count", words({ 0, INT32_MAX, 1 }), false, {} },
        { "most negative count", words({ 0, INT32_MIN }), false, {} },
    };
    for (const Case& c : cases) {
        // Pre-filled with a sentinel so each refusal can be seen leaving the vector untouched.
        std::vector<uint32_t> colours = { 0xABCDEF };
        MemoryReader in(c.bytes);
        EXPECT_EQ(readPaletteFile(in, colours), c.ok) << c.name;
        EXPECT_EQ(colours, c.ok ? c.colours : std::vector<uint32_t> { 0xABCDEF }) << c.name;
    }
}

TEST(PaletteFile, WriterWritesVersionZeroAndTwentyFourBitColours)
{
    VectorWriter out;
    const std::vector<uint32_t> colours = { 0x0000FF, 0xFF123456 };
    ASSERT_TRUE(writePaletteFile(out, colours));
    // The high 0xFF byte of the second colour is dropped on writing.
    EXPECT_EQ(out.bytes, words({ 0, 2, 0x0000FF, 0x123456 }));
}

TEST(DefaultPalette, FourRowsOfGreysAndHues)
{
    const std::vector<uint32_t> p = defaultPalette();
    // 56 = 4 rows of 14.
    ASSERT_EQ(p.size(), 56u);
    EXPECT_EQ(p[0], 0x000000u);
    EXPECT_EQ(p[13], 0xFFFFFFu);
    // 0x0000FF is red in 0x00BBGGRR order.
    EXPECT_EQ(p[14], 0x0000FFu) << "the hue rows start at red";
    EXPECT_EQ(p[28], 0x8080FFu) << "lightened";
    EXPECT_EQ(p[42], 0x000090u) << "darkened";
    // Only the red byte is compared; greys have three equal channels.
    for (size_t i = 1; i < 14; ++i)
        EXPECT_GT(p[i] & 0xFF, p[i - 1] & 0xFF) << "greys grow lighter";
}

TEST_F(PaletteTest, LoadingRefusalsLeaveThePaletteAsItWas)
{
    PaletteList palette;
    // The palette has an item before any load, so each refusal can be seen keeping it.
    palette.appendColour(0x112233);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // 0x40000000 colours would need 4 GiB, but no bytes follow the count.
    const Case cases[] = {
        { "version 1", words({ 1, 0 }) },
        { "truncated", words({ 0, 2, 5 }) },
        { "negative count", words({ 0, -4 }) },
        { "absurd count", words({ 0, 0x40000000 }) },
    };
    for (const Case& c : cases) {
        services.messages.shown.clear();
        writeBytes(paletteFile(), c.bytes);
        EXPECT_FALSE(palette.load("palette.dat")) << c.name;
        EXPECT_EQ(palette.colours(), std::vector<uint32_t> { 0x112233 }) << c.name;
        // Each refusal shows exactly one message, and it is the same one every time.
        EXPECT_EQ(messageIds(), std::vector<int> { str::kPaletteFileVersion }) << c.name;
    }
}

TEST_F(PaletteTest, CountZeroGivesAnEmptyPaletteNotTheDefault)
{
    writeBytes(paletteFile(), words({ 0, 0 }));
    // An existing file, even one with zero colours, must not be replaced by the default.
    ASSERT_TRUE(ensureDefaultPaletteFile());
    PaletteList palette;
    palette.ensureLoaded();
    EXPECT_EQ(palette.count(), 0);
    EXPECT_TRUE(services.messages.shown.empty());
    EXPECT_EQ(readBytes(paletteFile()), words({ 0, 0 }));
}

TEST_F(PaletteTest, MissingFileGivesTheDefaultPalette)
{
    ASSERT_FALSE(fs::exists(paletteFile()));
    ASSERT_TRUE(ensureDefaultPaletteFile());
    PaletteList palette;
    palette.ensureLoaded();
    EXPECT_EQ(palette.colours(), defaultPalette());
    // A freshly loaded default counts as unmodified.
    EXPECT_FALSE(palette.modified());
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(PaletteTest, EditsSurviveSaveAtExitAndTheNameIsNotRemembered)
{
    writeBytes(paletteFile(), words({ 0, 2, 0x0000FF, 0x00FF00 }));
    SettingsStore store;
    PaletteList palette(&store);
    palette.ensureLoaded();
    // Trace of the edits: the replace gives {445566, 00FF00} (high byte dropped); the append adds
    // 778899; removeItem(1) cuts 00FF00, leaving {445566, 778899}; pasting at 0 gives the three
    // colours written below.
    palette.replaceColour(0, 0xFF445566);
    palette.appendColour(0x778899);
    palette.removeItem(1);
    EXPECT_EQ(palette.cutBuffer()->colour, 0x00FF00u);
    palette.pasteItem(0);
    ASSERT_TRUE(palette.saveAtExit());
    EXPECT_EQ(palette.count(), 0) << "emptied at exit";
    EXPECT_EQ(readBytes(paletteFile()), words({ 0, 3, 0x00FF00, 0x445566, 0x778899 }));

    PaletteList again(&store);
    again.ensureLoaded();
    EXPECT_EQ(again.colours(), (std::vector<uint32_t> { 0x00FF00, 0x445566, 0x778899 }));
    // An empty store shows that saving and loading recorded no file name.
    EXPECT_TRUE(store.sectionPaths().empty()) << "nothing remembered";
}

TEST(PaletteGestures, OrderOfModifiersAndCursors)
{
    struct Case {
        int index;
        bool shift, ctrl;
        PaletteGesture gesture;
        PaletteCursor cursor;
    };
    // Three items.
    const Case cases[] = {
        { -1, false, false, PaletteGesture::None, PaletteCursor::Default },
        { -1, true, true, PaletteGesture::None, PaletteCursor::Default },
        { 0, false, false, PaletteGesture::Pick, PaletteCursor::Pick },
        { 2, false, true, PaletteGesture::Remove, PaletteCursor::PickCtrl },
        { 1, true, false, PaletteGesture::Replace, PaletteCursor::Add },
        { 1, true, true, PaletteGesture::Replace, PaletteCursor::Add },
        { 3, false, false, PaletteGesture::Append, PaletteCursor::Add },
        { 3, false, true, PaletteGesture::Append, PaletteCursor::Add },
        { 20, true, false, PaletteGesture::Append, PaletteCursor::Add },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paletteGesture(c.index, 3, c.shift, c.ctrl), c.gesture) << c.index << c.shift << c.ctrl;
        EXPECT_EQ(paletteCursor(c.index, 3, c.shift, c.ctrl), c.cursor) << c.index << c.shift << c.ctrl;
    }
}

TEST(PaletteGestures, ApplyMovesColoursBetweenPaletteAndDrawingColour)
{
    DrawingColours colours; // the paint tool: white foreground chosen
    ASSERT_EQ(colours.drawingColour(), 0xFFFFFF);
    PaletteList palette;
    palette.appendColour(0x0000FF);
    palette.appendColour(0x00FF00);

    // Pick returns false because only the drawing colour changed, not the palette.
    EXPECT_FALSE(applyPaletteGesture(palette, colours, PaletteGesture::Pick, 1));
    EXPECT_EQ(colours.drawingColour(), 0x00FF00);
    EXPECT_EQ(palette.colours(), (std::vector<uint32_t> { 0x0000FF, 0x00FF00 }));

    // Both edits use the drawing colour, which is now green from the pick, so all three items
    // become green.
    EXPECT_TRUE(applyPaletteGesture(palette, colours, PaletteGesture::Replace, 0));
    EXPECT_TRUE(applyPaletteGesture(palette, colours, PaletteGesture::Append, 2));
    EXPECT_EQ(palette.colours(), (std::vector<uint32_t> { 0x00FF00, 0x00FF00, 0x00FF00 }));

    // The removed item goes into the cut buffer, leaving two items.
    EXPECT_TRUE(applyPaletteGesture(palette, colours, PaletteGesture::Remove, 2));
    EXPECT_EQ(palette.count(), 2);
    EXPECT_EQ(palette.cutBuffer()->colour, 0x00FF00u);

    // Indices the window should never send change nothing.
    EXPECT_FALSE(applyPaletteGesture(palette, colours, PaletteGesture::Pick, 5));
    // Return values are not checked here; only the resulting state is.
    applyPaletteGesture(palette, colours, PaletteGesture::Replace, 5);
    applyPaletteGesture(palette, colours, PaletteGesture::Remove, -1);
    EXPECT_EQ(palette.count(), 2);
    EXPECT_EQ(colours.drawingColour(), 0x00FF00);
}

} // namespace
} // namespace pnix
