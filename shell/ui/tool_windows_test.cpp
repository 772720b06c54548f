#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "shading/light_settings.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/tool_windows.h"

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(ToolWindows, StartFollowTheToolAndSaveAtExit)
{
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    SettingsStore store;
    QWidget owner;
    owner.show();
    {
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
        QSignalSpy chosen(&windows, &ToolWindows::toolChosen);
        QTest::mouseClick(windows.toolGrid(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
        ASSERT_EQ(chosen.size(), 1);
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
    PenList pens(&store, nullptr);
    pens.ensureLoaded();
    EXPECT_EQ(pens.toolPen(TOOL_PAINT).size, 9);
}

} // namespace
} // namespace pnix
