/*
 * Drives ToolWindows through a whole life against a temporary environment and a fresh
 * SettingsStore. create() installs and reads the pen files and the palette, and mouse clicks and
 * commands then change the tool, the pen and the palette. The destructor at the end of each inner
 * block writes the options, the page arrangement, the pens and palette.dat. Each test then reads
 * these back from the store or from the file.
 */
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "shading/light_settings.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/tool_windows.h"

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace pnix {
namespace {

TEST(ToolWindows, StartFollowTheToolAndSaveAtExit)
{
    // Provides the temporary data home, so the file checks below look under env.dataHome() and
    // never at a real user's files.
    test::ScopedTestEnvironment env;
    // Records the message boxes instead of showing them, so the checks of services.messages.shown
    // can prove that starting up reported nothing.
    platform::ScopedRecordingServices services;
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    SettingsStore store;
    QWidget owner;
    owner.show();
    {
        // The inner block exists so that windows is destroyed before the checks after it, because
        // those checks rely on what the destructor saves.
        ToolWindows windows(store, &light, ToolOptionsServices {});
        windows.create(
            &owner, TOOL_SMOOTH, [] { return false; }, [] { return false; });
        EXPECT_TRUE(services.messages.shown.empty());
        // The shipped pens were put in the user's Pen folder and read.
        EXPECT_TRUE(std::filesystem::exists(env.dataHome() / "pnix" / "Pen" / "default.pen"));
        EXPECT_GT(windows.penList().count(), 30);
        ASSERT_NE(windows.optionsPage(), nullptr);
        EXPECT_EQ(windows.optionsPage()->tool(), TOOL_SMOOTH);
        ASSERT_NE(windows.penListWindow(), nullptr);
        EXPECT_EQ(windows.penListWindow()->itemCount(), windows.penList().count());

        // The tool grid chooses; the application answers with the tool change.
        windows.executeCommand(32818);
        // The spy is made after executeCommand, so it counts only the signal sent by the click
        // below.
        QSignalSpy chosen(&windows, &ToolWindows::toolChosen);
        QTest::mouseClick(windows.toolGrid(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
        ASSERT_EQ(chosen.size(), 1);
        // The test plays the application here by feeding the chosen tool back; without this call
        // the options page and the pen list would still be on TOOL_SMOOTH.
        windows.toolChanged(chosen[0][0].toInt());
        EXPECT_EQ(windows.optionsPage()->tool(), TOOL_PAINT);
        EXPECT_EQ(windows.penList().currentTool(), TOOL_PAINT);
        windows.penList().setSize(9);
        windows.optionsPage()->chooseShape(SHAPE_LINE);
        EXPECT_TRUE(windows.commandState(32818).checked);
    }
    // Destroyed: options, arrangement and pens are written.
    EXPECT_EQ(store.getInt("Option\\Paint", "Shape", -1), SHAPE_LINE);
    EXPECT_EQ(store.getInt("PageMan", "Visible0", -1), 1);
    EXPECT_EQ(store.getText("Pen", "FileName", ""), "default.pen");
    // A separate PenList reading the same store proves that the size 9 set above was written, not
    // merely held in memory.
    PenList pens(&store, nullptr);
    pens.ensureLoaded();
    EXPECT_EQ(pens.toolPen(TOOL_PAINT).size, 9);
}

TEST(ToolWindows, ThePaletteIsReadAtStartEditedInItsPageAndSavedAtExit)
{
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    SettingsStore store;
    DrawingColours colours; // the paint tool, drawing in white
    ToolOptionsServices toolServices;
    toolServices.colours = &colours;
    QWidget owner;
    owner.show();
    const std::filesystem::path file = env.dataHome() / "pnix" / "Preset" / "palette.dat";
    std::vector<uint32_t> expected = defaultPalette();
    {
        ToolWindows windows(store, &light, toolServices);
        windows.create(
            &owner, TOOL_PAINT, [] { return false; }, [] { return false; });
        EXPECT_TRUE(services.messages.shown.empty());
        EXPECT_TRUE(std::filesystem::exists(file)) << "the default palette is written for a new user";
        EXPECT_EQ(windows.paletteList().colours(), expected);

        PaletteWindow* page = windows.paletteWindow();
        ASSERT_NE(page, nullptr) << "made with the frame of the colour pages";
        EXPECT_FALSE(page->isVisible()) << "the page is hidden at first";
        windows.executeCommand(32951);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
        QWidget* cells = page->viewport();
        // A plain click on cell 3 makes that palette entry the drawing colour.
        QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, page->cellRect(3).center());
        EXPECT_EQ(colours.drawingColour(), int32_t(expected[3]));
        colours.setDrawingColour(0x123456, false);
        // Shift-click on cell 0 stores the drawing colour there, a plain click on the cell just
        // past the last one appends it, and Ctrl-click on cell 1 removes that entry; the edits of
        // expected below mirror these three clicks in the same order.
        QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, page->cellRect(0).center());
        QTest::mouseClick(
            cells, Qt::LeftButton, Qt::NoModifier, page->cellRect(int(expected.size())).center());
        QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, page->cellRect(1).center());
        expected[0] = 0x123456;
        expected.push_back(0x123456);
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(windows.paletteList().colours(), expected);
    }
    // Destroyed: palette.dat holds the edited palette, and no file name is remembered for it.
    std::vector<uint8_t> bytes;
    // Appends v as four little-endian bytes.
    auto put = [&](uint32_t v) {
        bytes.insert(bytes.end(), { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) });
    };
    // The expected file is a version word of 0, then the count, then each colour, all 32-bit
    // little-endian; for example, a palette of 2 colours makes 16 bytes.
    put(0); // version
    put(uint32_t(expected.size()));
    for (uint32_t v : expected)
        put(v);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
    // The palette lives only in the file, so neither settings section may appear.
    EXPECT_FALSE(store.sectionExists("Preset"));
    EXPECT_FALSE(store.sectionExists("Palette"));
}

} // namespace
} // namespace pnix
