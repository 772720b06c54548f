// The plug-in filters in the program: a search from the settings dialog, "実行" with its menu,
// a filter run with the modified mark, "繰り返し", and the refusal while a picture floats.
#include "canvas/ui/canvas_view.h"
#include "paint/ui/tool_options_page.h"
#include "platform/program_folders.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/settings_dialog.h"
#include "shell/ui/tool_windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// Size of the new image that SetUp writes into the settings file, so each test starts with a 32 x
// 24 document.
constexpr int kWidth = 32, kHeight = 24;

// Copies each row from pixel(0, y) for width times bytesPerPixel bytes, so any bytes past a row's
// pixels are left out and two images compare by their pixels alone.
std::vector<uint8_t> bytesOf(const ChannelImage& image)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y)
        out.insert(
            out.end(), image.pixel(0, y), image.pixel(0, y) + int64_t(image.width()) * image.bytesPerPixel());
    return out;
}

class PluginMenuTest : public ::testing::Test {
protected:
    // The settings file is written before the application is made, so that startUp reads it and
    // opens a new kWidth x kHeight image. Messages shown during a test then appear in
    // services->messages.
    void SetUp() override
    {
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << kWidth
                                << "\nNewDocHeight=dword:" << kHeight << "\nRegVersion=\"4\"\n";
        app.emplace();
        services.emplace();
        ASSERT_TRUE(app->startUp({}));
        app->mainFrame()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainFrame()));
        // Choosing the filter tool puts the run and repeat controls on the options page;
        // processEvents lets pending events run before the tests look them up.
        app->mainFrame()->runCommand(toolCommandId(TOOL_FILTER));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // shutDown runs only when the application was actually made.
        if (app)
            app->shutDown();
    }
    // "ﾌﾟﾗｸﾞｲﾝを検索" in the settings dialog on `folder`, then "取り消し".
    void searchFromSettings(const std::string& folder)
    {
        // runCommand blocks in the modal dialog's loop, and this zero timer runs inside that loop.
        // It types the folder, clicks the search button, which must already be enabled, and then
        // rejects the dialog so that runCommand returns. The search runs on the click itself, so
        // cancelling keeps its result.
        QTimer::singleShot(0, [folder] {
            auto* dialog = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->control<QLineEdit>(CSettingsDialog::kPluginPathId)
                ->setText(QString::fromStdString(folder));
            QPushButton* search = dialog->control<QPushButton>(CSettingsDialog::kSearchPluginsId);
            ASSERT_TRUE(search->isEnabled());
            QTest::mouseClick(search, Qt::LeftButton);
            dialog->reject();
        });
        app->mainFrame()->runCommand(cmd::Settings);
    }
    ToolOptionsPage* page() { return app->toolWindows()->optionsPage(); }
    QWidget* control(int id) { return page()->control<QWidget>(id); }

    test::ScopedTestEnvironment env;
    std::optional<PnixApplication> app;
    std::optional<platform::ScopedRecordingServices> services;
};

TEST_F(PluginMenuTest, AnEmptyFolderWritesAnEmptyCacheAndRunAsksForASearch)
{
    const std::filesystem::path empty = env.root() / "no plug-ins";
    std::filesystem::create_directories(empty);
    searchFromSettings(empty.string());
    // The list is read whole in binary and must equal these exact twelve bytes.
    const std::filesystem::path cache = ResolveBesideProgram("pluglist.dat", "Preset");
    std::ifstream in(cache, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, (std::vector<char> { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    ASSERT_NE(page(), nullptr);
    // With no plug-ins found, clicking run shows exactly one message instead of a menu.
    QTest::mouseClick(control(option_control::kFilterRun), Qt::LeftButton);
    ASSERT_EQ(services->messages.shown.size(), 1u);
    EXPECT_EQ(services->messages.shown[0].stringId, 61274);
}

TEST_F(PluginMenuTest, RunFromTheMenuMarksTheTitleAndRepeatRunsAgain)
{
    searchFromSettings(std::string(PNIX_TEST_PLUGIN_DIR) + "/search/Effects");
    // The test folder holds two plug-ins; both must be found before the menu is checked.
    ASSERT_EQ(app->plugins().count(), 2);
    const std::vector<uint8_t> before = bytesOf(app->document().image());
    EXPECT_FALSE(app->document().isModified());
    QWidget* repeat = control(option_control::kFilterRepeat);
    EXPECT_FALSE(repeat->isEnabled());

    // The menu: one submenu "Effects" with both filters; the first is chosen from the keyboard.
    QStringList seen;
    // Clicking run opens the menu in a nested popup loop, so it is inspected from a timer. Down
    // selects the only entry and Right opens its submenu. The submenu becomes the active popup
    // only later, so a second timer waits for it before Return chooses its first filter.
    QTimer::singleShot(0, [&seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        QMenu* effects = menu->actions()[0]->menu();
        ASSERT_NE(effects, nullptr);
        seen << menu->actions()[0]->text();
        for (QAction* a : effects->actions())
            seen << a->text() + (a->isEnabled() ? "" : " (grey)");
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Right);
        QTimer::singleShot(0, [] {
            auto* sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(sub, nullptr);
            QTest::keyClick(sub, Qt::Key_Return);
        });
    });
    QTest::mouseClick(control(option_control::kFilterRun), Qt::LeftButton);
    // "&&" is how a literal ampersand is written in a Qt action text.
    EXPECT_EQ(seen, (QStringList { "Effects", "Invert && Co", "Row order" }));
    const std::vector<uint8_t> inverted = bytesOf(app->document().image());
    EXPECT_NE(inverted, before);
    EXPECT_TRUE(app->document().isModified());
    const std::string_view mark = loadString(str::kModifiedTitleSuffix);
    EXPECT_TRUE(
        app->mainFrame()->windowTitle().contains(QString::fromUtf8(mark.data(), qsizetype(mark.size()))));
    EXPECT_TRUE(repeat->isEnabled());

    // Repeat runs the last filter again. The undo that follows takes back only that second run and
    // leaves the single-run bytes.
    QTest::mouseClick(repeat, Qt::LeftButton);
    EXPECT_EQ(bytesOf(app->document().image()), before); // inverted twice
    app->mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_EQ(bytesOf(app->document().image()), inverted);
    EXPECT_TRUE(services->messages.shown.empty());
}

TEST_F(PluginMenuTest, AFloatingPictureRefusesTheFilter)
{
    searchFromSettings(std::string(PNIX_TEST_PLUGIN_DIR) + "/search/Effects");
    // A 4x4 picture with its mask is made to float over the document before the filter is asked to
    // run.
    PastedPicture picture;
    ASSERT_TRUE(picture.picture.allocate(4, 4, MASK_FULL));
    ASSERT_TRUE(picture.mask.allocate(4, 4, MASK_GREY));
    ASSERT_TRUE(app->view()->model().floating().createFloat(PASTE_IMAGE, std::move(picture)));
    const std::vector<uint8_t> before = bytesOf(app->document().image());
    // The filter is refused with exactly one message and the document's pixels left as they were.
    EXPECT_FALSE(app->runFilter(0, false));
    ASSERT_EQ(services->messages.shown.size(), 1u);
    EXPECT_EQ(services->messages.shown[0].stringId, 61283);
    EXPECT_EQ(bytesOf(app->document().image()), before);
}

} // namespace
} // namespace pnix
