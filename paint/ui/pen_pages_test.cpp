/*
 * Tests the brush editor and the brush list window against a real PenList, with recording platform
 * services and a normalised preview light. The first test checks that size and edge-shape edits
 * reach the tips only after the idle rebuild, while spacing applies at once. The second covers the
 * register, change and revert buttons and a cancelled bitmap-file choice. The third picks and
 * registers pens by clicking list cells. dabWidth checks the built tips themselves, not just the
 * pen values.
 */
#include "paint/pen_list.h"
#include "paint/ui/pen_pages.h"
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "shading/light_settings.h"
#include "widgets/item_list_window.h"
#include "widgets/slider_edit.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace pnix {
namespace {

using namespace pen_control;

// Gives a reset, normalised light so the preview rendering has defined input.
LightSettings previewLight()
{
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    return light;
}

// The width of what one dab of the current pen leaves in an empty stroke mask.
int dabWidth(const PenList& list)
{
    // A zeroed 100 by 100 grey mask, one byte per pixel, with a row stride of 100.
    std::vector<uint8_t> mask(100 * 100, 0);
    PlaneView view { 100, 100, mask.data(), 100, 1, MASK_GREY };
    DabStamp dab;
    dab.at = placeDab(200, 200, list.tips().size);
    stampDab(view, list.tips(), dab);
    // left starts past the last column and right before the first, so an untouched mask returns 0.
    int left = 100, right = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (mask[size_t(y * 100 + x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? 0 : right - left + 1;
}

class PenPagesTest : public ::testing::Test {
protected:
    // Selects tool 0 so the list has a current pen before any page is built.
    PenPagesTest() { list.toolChanged(0); }
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    LightSettings light = previewLight();
    PenList list { nullptr, &light };
};

TEST_F(PenPagesTest, AnEditedSizePaintsOnceTheEditorIsIdle)
{
    PenEditorPage editor(&list, &light);
    auto* size = editor.control<SliderEdit>(kSize);
    EXPECT_EQ(size->value(), 32);
    EXPECT_EQ(size->valueText(), QStringLiteral("31ﾄﾞｯﾄ"));
    const int before = dabWidth(list);

    // Setting the slider raises the notification that the editor handles.
    size->setValue(12);
    // Only marked while the slider moves; the tips follow at the next idle moment.
    EXPECT_TRUE(editor.hasPending());
    EXPECT_EQ(list.currentPen().size, 12);
    EXPECT_EQ(list.tips().size, 32);
    EXPECT_EQ(dabWidth(list), before);
    // QTRY_VERIFY runs the event loop until the zero timer fires and applyPending clears the flag.
    QTRY_VERIFY(!editor.hasPending());
    EXPECT_EQ(list.tips().size, 12);
    // A size-12 tip must leave a dab wider than 6 pixels and no wider than 12.
    EXPECT_LE(dabWidth(list), 12);
    EXPECT_GT(dabWidth(list), 6);
    EXPECT_FALSE(editor.previewImage().isNull());
    EXPECT_TRUE(list.currentModified());

    // The edge shape goes the same way; the spacing applies at once.
    editor.control<QComboBox>(kEdgeShape)->setCurrentIndex(5);
    // Called directly instead of waiting for the timer.
    editor.applyPending();
    EXPECT_EQ(list.currentPen().edgeShape, 5);
    editor.control<SliderEdit>(kSpacing)->setValue(40);
    EXPECT_EQ(list.currentPen().spacing, 40);
    EXPECT_EQ(editor.control<SliderEdit>(kSpacing)->valueText(), QStringLiteral("2.00ﾄﾞｯﾄ(18%)"));
}

TEST_F(PenPagesTest, RegisterButtonsAndTheirEnabling)
{
    PenEditorPage editor(&list, &light);
    auto* change = editor.control<QPushButton>(kRegisterChange);
    auto* revert = editor.control<QPushButton>(kRevert);
    EXPECT_FALSE(change->isEnabled());
    editor.control<SliderEdit>(kDensity)->setValue(128);
    editor.applyPending();
    // Modified, but the list is empty: nothing to change or revert to.
    EXPECT_FALSE(change->isEnabled());
    QTest::mouseClick(editor.control<QPushButton>(kRegisterNew), Qt::LeftButton);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->density, 128);
    EXPECT_FALSE(list.item(0)->thumbnail.isEmpty());
    // Changing away from the registered pen's density enables change and revert.
    editor.control<SliderEdit>(kDensity)->setValue(200);
    EXPECT_TRUE(change->isEnabled());
    EXPECT_TRUE(revert->isEnabled());
    QTest::mouseClick(revert, Qt::LeftButton);
    EXPECT_EQ(list.currentPen().density, 128);
    EXPECT_EQ(editor.control<SliderEdit>(kDensity)->value(), 128);
    EXPECT_FALSE(revert->isEnabled());

    // A bitmap pen without a file: cancelling the file dialog goes back to a pattern pen.
    controlServices().openFile = [](int, int, int, const std::string&, QWidget*) { return std::nullopt; };
    editor.control<QRadioButton>(kBitmapRadio)->click();
    EXPECT_EQ(list.currentPen().type, 0);
    EXPECT_TRUE(editor.control<QRadioButton>(kPatternRadio)->isChecked());
    EXPECT_TRUE(editor.control<SliderEdit>(kSize)->isEnabled());
    // Reset so later tests start without an open-file service.
    controlServices().openFile = nullptr;
}

TEST_F(PenPagesTest, TheListWindowChoosesPens)
{
    // Registers pens of size 8, 16 and 24 at indexes 0, 1 and 2.
    for (int size : { 8, 16, 24 }) {
        list.setSize(size);
        list.registerNew();
    }
    SettingsStore store;
    std::unique_ptr<ItemListWindow> window(makePenListWindow(&list, &store, nullptr));
    window->show();
    ASSERT_EQ(window->itemCount(), 3);
    const QRect cell = window->cellRect(1);
    // Clicking cell 1 selects the size-16 pen and rebuilds the tips at once.
    QTest::mouseClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_EQ(list.currentPen().size, 16);
    EXPECT_EQ(list.tips().size, 16);
    // A click after the last pen registers the current one.
    QTest::mouseClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, window->cellRect(3).center());
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.currentIndex(), 3);
}

} // namespace
} // namespace pnix
