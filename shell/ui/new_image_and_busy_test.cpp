// Through the real main window: File > New proposes only a size that became an image, and work on
// the whole image shows the busy text and cursor while it runs.
#include "canvas/ui/canvas_view.h"
#include "paint/ui/tool_options_page.h"
#include "platform/memory.h"
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/dialog_rules.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/new_image_dialog.h"
#include "shell/ui/tool_windows.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// Each test starts the real application with a stored 64 x 48 size. Free memory is read from
// freeMemory through a replaced probe, so a test can make an allocation look impossible.
class NewImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        // Both sections hold 64 x 48, so the size the dialog proposes is the size of the start-up
        // image.
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:64\nNewDocHeight=dword:"
                                   "48\nRegVersion=\"4\"\n[NewDoc]\nWidth=dword:64\nHeight=dword:48\n";
        // setMemoryProbe returns the probe it replaces. TearDown restores it after shut-down.
        previousProbe = platform::setMemoryProbe([this] { return freeMemory; });
        ASSERT_TRUE(app.startUp({}));
    }
    void TearDown() override
    {
        app.shutDown();
        platform::setMemoryProbe(previousProbe);
    }

    // File > New, with the dialog's fields set to w x h and "作成" pressed.
    void newImage(int w, int h)
    {
        // runCommand blocks inside the dialog's modal loop. This zero-delay timer fires within
        // that loop, fills both fields and accepts. A failed ASSERT only returns from the lambda.
        QTimer::singleShot(0, [w, h] {
            auto* dialog = qobject_cast<CNewImageDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->control<QSpinBox>(CNewImageDialog::kWidthId)->setValue(w);
            dialog->control<QSpinBox>(CNewImageDialog::kHeightId)->setValue(h);
            dialog->accept();
        });
        app.mainFrame()->runCommand(cmd::FileNew);
    }
    NewImageSettings proposed()
    {
        NewImageSettings s;
        // Loads from the application's settings the size that File > New would propose next.
        exchangeNewImageSettings(app.settings(), Direction::Load, s);
        return s;
    }

    test::ScopedTestEnvironment env;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    platform::MemoryProbe previousProbe;
    // 1 << 32 bytes, ample for the small images these tests make.
    uint64_t freeMemory = uint64_t(1) << 32;
};

TEST_F(NewImageTest, ASizeThatFailedForLackOfMemoryIsNotProposedAgain)
{
    // 4 << 20 is 4 MiB, while 20000 x 20000 pixels is already 400 million pixels.
    freeMemory = 4 << 20; // 20000 x 20000 needs far more
    newImage(20000, 20000);
    // The failed creation must leave exactly one recorded message.
    ASSERT_EQ(services.messages.shown.size(), 1u) << "one message, no second box with the system text";
    EXPECT_EQ(services.messages.shown[0].stringId, str::kNotEnoughMemoryRetry);
    EXPECT_EQ(app.document().image().width(), 64) << "the old image stays";
    EXPECT_EQ(proposed().width, 64);
    EXPECT_EQ(proposed().height, 48);

    // With memory restored, the next creation succeeds, and its size becomes the proposal.
    freeMemory = uint64_t(1) << 32;
    newImage(120, 90);
    EXPECT_EQ(app.document().image().width(), 120);
    EXPECT_EQ(proposed().width, 120) << "a size that was made is proposed next";
    EXPECT_EQ(proposed().height, 90);
    EXPECT_EQ(services.messages.shown.size(), 1u);
}

TEST_F(NewImageTest, WholeImageBlurAndLuminanceToHeightRunUnderTheBusyTextAndCursor)
{
    // Both tools run on the whole image from the options page's execute button. The tool is
    // selected through its command, and the page must then show that tool.
    for (int tool : { TOOL_SMOOTH, TOOL_BUMP }) {
        SCOPED_TRACE(tool);
        app.mainFrame()->runCommand(toolCommandId(tool));
        ToolOptionsPage* page = app.toolWindows()->optionsPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->tool(), tool);
        page->chooseShape(SHAPE_WHOLE);
        auto* execute = page->control<QPushButton>(option_control::kExecute);
        ASSERT_NE(execute, nullptr);
        // Cleared so that only the records of this one click are compared.
        services.status.texts.clear();
        services.status.waitCursor.clear();
        QTest::mouseClick(execute, Qt::LeftButton);
        // The wait cursor is set on exactly once and off exactly once.
        EXPECT_EQ(services.status.waitCursor, (std::vector<bool> { true, false }));
        ASSERT_EQ(services.status.texts.size(), 2u);
        const std::string working(loadString(str::kToolWorking));
        // Only the part of the working text before its '%' placeholder is compared. rfind(lead, 0)
        // == 0 means the first status text starts with it.
        const std::string lead = working.substr(0, working.find('%'));
        EXPECT_EQ(services.status.texts[0].rfind(lead, 0), 0u) << services.status.texts[0];
        EXPECT_EQ(services.status.texts[1], loadString(str::kReady));
    }
}

} // namespace
} // namespace pnix
