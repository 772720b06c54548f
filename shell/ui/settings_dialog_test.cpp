/*
 * Tests the settings dialog on its own. Each control shows the value it was given and returns it
 * on "設定". The checks run in a fixed order, and only the first failure shows a message. The folder
 * chooser and the plug-in search run as wired, and runSettingsDialog changes the state only when
 * the dialog is accepted. Shown messages are read back as string ids from the recording services,
 * and the buttons are pressed with real mouse clicks.
 */
#include "platform/recording_services.h"
#include "resources/string_ids.h"
#include "shell/ui/settings_dialog.h"
#include "widgets/colour_button.h"
#include "widgets/control_test_util.h"
#include "widgets/slider_edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace pnix {
namespace {

using D = CSettingsDialog;

class SettingsDialogTest : public ::testing::Test {
protected:
    void setText(D& dialog, int id, const char* text)
    {
        dialog.control<QLineEdit>(id)->setText(QString::fromUtf8(text));
    }
    // Button id 1 is the apply button from okCancelRow; the RunAppliesOnlyOnApply test clicks id 2
    // to cancel.
    void clickApply(D& dialog) { QTest::mouseClick(dialog.control<QPushButton>(1), Qt::LeftButton); }
    // Gives the ids of all messages shown so far, in order, so a test can compare them against one
    // expected list.
    std::vector<int> shownIds() const
    {
        std::vector<int> ids;
        for (const auto& m : services.messages.shown)
            ids.push_back(m.stringId);
        return ids;
    }

    platform::ScopedRecordingServices services;
};

TEST_F(SettingsDialogTest, EveryControlShowsAndReturnsItsValue)
{
    AppSettings current;
    // command has no control in the dialog, so it must come back exactly as given after any edit.
    current.command = 4;
    current.historyMax = 70000;
    current.pasteSelectMode = false;
    current.hidePageMode = true;
    current.centerViewMode = false;
    // A non-ASCII path checks the round trip between std::string and QString in both directions.
    current.pluginPath = "/opt/プラグイン";
    current.newDocType = 1;
    current.newDocWidth = 1024;
    current.newDocHeight = 768;
    current.compressLevel = 7;
    current.minLeftMemory = 0;
    current.canFilterColorBump = true;
    current.sliderBarColor = 0x0000FF;
    current.sliderBackColor = 0x123456;
    current.useCrossCursor = true;
    current.savePreview = false;
    current.associated = true;

    D dialog(current);
    dialog.show();
    EXPECT_EQ(dialog.control<QLineEdit>(D::kHistoryMaxId)->text(), QStringLiteral("70000"));
    EXPECT_EQ(dialog.control<QLineEdit>(D::kPluginPathId)->text(), QStringLiteral("/opt/プラグイン"));
    EXPECT_TRUE(dialog.control<QRadioButton>(D::kNewImageId)->isChecked());
    EXPECT_EQ(dialog.control<SliderEdit>(D::kCompressLevelId)->value(), 7);
    EXPECT_EQ(dialog.control<SliderEdit>(D::kCompressLevelId)->maximum(), 9);
    // The text comes from kCompressionFormat applied to the value 7.
    EXPECT_EQ(dialog.control<SliderEdit>(D::kCompressLevelId)->valueText(), QStringLiteral("7  ->高圧縮"));
    EXPECT_EQ(dialog.control<ColourButton>(D::kSliderBackColourId)->colour(), 0x123456u);
    EXPECT_EQ(dialog.control<ColourButton>(D::kSliderBackColourId)->kind(), 0);
    EXPECT_TRUE(dialog.control<QRadioButton>(D::kCrossCursorId)->isChecked());
    EXPECT_TRUE(dialog.control<QCheckBox>(D::kAssociateId)->isChecked());
    EXPECT_FALSE(dialog.control<QPushButton>(D::kSearchPluginsId)->isEnabled()) << "no plug-in search yet";

    clickApply(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Compares the whole AppSettings, so any field that readFields fails to carry back would show
    // up here.
    EXPECT_EQ(dialog.settings(), current) << "an untouched dialog returns the settings it was given";

    // Every control changed: each value follows its own control.
    D changed(current);
    changed.show();
    setText(changed, D::kHistoryMaxId, "5");
    setText(changed, D::kMinLeftMemoryId, "64");
    // The spaces around the width check that parseDialogInt tolerates them.
    setText(changed, D::kNewWidthId, " 32 ");
    setText(changed, D::kNewHeightId, "16");
    setText(changed, D::kPluginPathId, "/srv/plug");
    changed.control<SliderEdit>(D::kCompressLevelId)->setValue(0);
    changed.control<QRadioButton>(D::kNoImageId)->click();
    changed.control<QRadioButton>(D::kToolCursorId)->click();
    changed.control<ColourButton>(D::kSliderBarColourId)->setColour(0x00FF00);
    // Each click toggles a box, so every flag ends up the opposite of the value in current.
    for (int id : { D::kHidePagesId, D::kPasteSelectId, D::kCentreViewId, D::kSavePreviewId, D::kAssociateId,
             D::kColourAndHeightId })
        changed.control<QCheckBox>(id)->click();
    clickApply(changed);
    ASSERT_EQ(changed.result(), QDialog::Accepted);
    const AppSettings& s = changed.settings();
    EXPECT_EQ(s.command, 4) << "the tool is not the dialog's";
    EXPECT_EQ(s.historyMax, 5);
    EXPECT_EQ(s.minLeftMemory, 64);
    EXPECT_EQ(s.newDocWidth, 32);
    EXPECT_EQ(s.newDocHeight, 16);
    EXPECT_EQ(s.newDocType, 0);
    EXPECT_EQ(s.pluginPath, "/srv/plug");
    EXPECT_EQ(s.compressLevel, 0);
    EXPECT_FALSE(s.useCrossCursor);
    EXPECT_EQ(s.sliderBarColor, 0x00FF00);
    EXPECT_EQ(s.sliderBackColor, 0x123456);
    EXPECT_TRUE(s.pasteSelectMode);
    EXPECT_FALSE(s.hidePageMode);
    EXPECT_TRUE(s.centerViewMode);
    EXPECT_TRUE(s.savePreview);
    EXPECT_FALSE(s.associated);
    EXPECT_FALSE(s.canFilterColorBump);
    EXPECT_TRUE(services.messages.shown.empty());
}

// "設定" reads the fields and checks them in order; the first failure is shown and the dialog
// stays open.
TEST_F(SettingsDialogTest, ValidationOrderAndMessages)
{
    struct Case {
        const char* historyMax;
        const char* minLeftMemory;
        const char* width;
        const char* height;
        int message; // 0: accepted
    };
    // Boundaries shown by the cases: a history count of 0 fails and 1 passes; a memory reserve of
    // -1 fails and 0 passes; a width or height of 0 or -2 fails. A field that holds no number
    // fails in readFields, before any of these checks.
    const Case cases[] = {
        { "0", "30", "640", "480", str::kHistoryMaxInvalid },
        { "0", "-1", "0", "0", str::kHistoryMaxInvalid }, // the history count first
        { "1", "-1", "0", "480", str::kImageSizeInvalid }, // then the size
        { "1", "-1", "640", "-2", str::kImageSizeInvalid },
        { "1", "-1", "640", "480", str::kMinLeftMemoryInvalid },
        { "abc", "30", "640", "480", str::kNotAnInteger }, // a field that holds no number
        { "10", "30", "", "480", str::kNotAnInteger },
        { "1", "0", "1", "1", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << c.historyMax << " " << c.minLeftMemory << " " << c.width << "x" << c.height);
        services.messages.shown.clear();
        // Each case uses a fresh dialog over default settings and overwrites all four fields, so
        // no case depends on the one before it.
        D dialog(AppSettings {});
        dialog.show();
        setText(dialog, D::kHistoryMaxId, c.historyMax);
        setText(dialog, D::kMinLeftMemoryId, c.minLeftMemory);
        setText(dialog, D::kNewWidthId, c.width);
        setText(dialog, D::kNewHeightId, c.height);
        clickApply(dialog);
        if (c.message == 0) {
            EXPECT_TRUE(services.messages.shown.empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(dialog.isVisible());
        } else {
            EXPECT_EQ(shownIds(), std::vector<int> { c.message });
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        }
    }
}

TEST_F(SettingsDialogTest, BrowseAndPluginSearch)
{
    D dialog(AppSettings {});
    dialog.show();
    std::vector<std::pair<QString, QString>> asked;
    // The injected chooser records what it was asked and always answers the same folder, so no
    // real file dialog opens.
    dialog.setFolderChooser([&](const QString& initial, const QString& title) -> std::optional<QString> {
        asked.emplace_back(initial, title);
        return QStringLiteral("/srv/filters/");
    });
    setText(dialog, D::kPluginPathId, "/old");
    QTest::mouseClick(dialog.control<QPushButton>(D::kBrowseId), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QStringLiteral("/old"));
    EXPECT_EQ(asked[0].second, QStringLiteral("プラグインのあるフォルダの選択"));
    EXPECT_EQ(dialog.control<QLineEdit>(D::kPluginPathId)->text(), QStringLiteral("/srv/filters/"));

    std::vector<std::string> searched;
    dialog.setPluginSearch([&](const std::string& path) { searched.push_back(path); });
    EXPECT_TRUE(dialog.control<QPushButton>(D::kSearchPluginsId)->isEnabled());
    // An empty path shows kNoPluginPath and never reaches the search callback.
    setText(dialog, D::kPluginPathId, "");
    QTest::mouseClick(dialog.control<QPushButton>(D::kSearchPluginsId), Qt::LeftButton);
    EXPECT_EQ(shownIds(), std::vector<int> { str::kNoPluginPath });
    EXPECT_TRUE(searched.empty());
    setText(dialog, D::kPluginPathId, "/srv/filters/");
    QTest::mouseClick(dialog.control<QPushButton>(D::kSearchPluginsId), Qt::LeftButton);
    EXPECT_EQ(searched, std::vector<std::string> { "/srv/filters/" }) << "searched at once, before 設定";
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SettingsDialogTest, RunAppliesOnlyOnApply)
{
    ApplicationState state;
    state.settings.historyMax = 1000;
    std::vector<int32_t> limits;
    SettingsEffects effects;
    effects.setHistoryMax = [&](int32_t max) { limits.push_back(max); };

    // runSettingsDialog blocks in the dialog's modal loop. The zero timer runs inside that loop,
    // types the history count and clicks apply (1) or cancel (2).
    auto answerWith = [](int historyMax, bool apply) {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->control<QLineEdit>(D::kHistoryMaxId)->setText(QString::number(historyMax));
            QTest::mouseClick(dialog->control<QPushButton>(apply ? 1 : 2), Qt::LeftButton);
        });
    };
    answerWith(70000, false);
    EXPECT_FALSE(runSettingsDialog(state, effects));
    EXPECT_EQ(state.settings.historyMax, 1000) << "取り消し discards the changes";
    answerWith(70000, true);
    EXPECT_TRUE(runSettingsDialog(state, effects));
    EXPECT_EQ(state.settings.historyMax, 70000);
    // The effect receives 60000 while state keeps the 70000 that was typed. There is one entry
    // because the cancelled run applied nothing.
    EXPECT_EQ(limits, std::vector<int32_t> { 60000 });

    int redraws = 0;
    effects.sliderColoursChanged = [&] { ++redraws; };
    // Only the bar colour changes here, and the wrapped slider effect must then run exactly once.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->control<ColourButton>(D::kSliderBarColourId)->setColour(0x0000FF);
        QTest::mouseClick(dialog->control<QPushButton>(1), Qt::LeftButton);
    });
    EXPECT_TRUE(runSettingsDialog(state, effects));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(sliderColours().bar, 0x0000FFu) << "the sliders draw with the new colour";
    EXPECT_EQ(state.settings.sliderBarColor, 0x0000FF);
    // sliderColours() is shared by every test, so it is reset to keep later tests on the defaults.
    sliderColours() = SliderColours {};
}

} // namespace
} // namespace pnix
