/*
 * Tests the new-image dialog on its own, with a fresh SettingsStore and recorded message boxes.
 * The tests cover the values it opens with, the kept-ratio arithmetic, the checks made by the
 * create button, and what Cancel and the remember flags write back. remember() seeds the store and
 * stored() reads it back, both through exchangeNewImageSettings, so the tests see the same record
 * the dialog loads and saves.
 */
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "shell/ui/new_image_dialog.h"
#include "widgets/control_test_util.h"
#include "widgets/slider_edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace pnix {
namespace {

class NewImageDialogTest : public ::testing::Test {
protected:
    // Saves a complete record, replacing whatever the next dialog will load.
    void remember(int width, int height, int oldWidth = 0, int oldHeight = 0, bool fixPer = false)
    {
        NewImageSettings s { width, height, oldWidth, oldHeight, fixPer };
        exchangeNewImageSettings(store, Direction::Save, s);
    }
    QSpinBox* field(CNewImageDialog& d, int id) { return d.control<QSpinBox>(id); }
    // Replaces a field's text as typing would.
    void type(QSpinBox* spin, const QString& text)
    {
        // Selecting everything and deleting it clears the field first, so an empty text reaches
        // textChanged before any characters are typed.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        // An empty text leaves the field cleared, which is the "" case of the ratio table.
        if (!text.isEmpty())
            QTest::keyClicks(spin, text);
    }
    NewImageSettings stored()
    {
        NewImageSettings s;
        exchangeNewImageSettings(store, Direction::Load, s);
        return s;
    }

    SettingsStore store;
    platform::ScopedRecordingServices services;
};

TEST_F(NewImageDialogTest, OpensWithTheRememberedValues)
{
    {
        // An empty store opens with 600 x 400 and the box unticked.
        CNewImageDialog dialog(store);
        EXPECT_EQ(field(dialog, CNewImageDialog::kWidthId)->value(), 600);
        EXPECT_EQ(field(dialog, CNewImageDialog::kHeightId)->value(), 400);
        EXPECT_FALSE(dialog.control<QCheckBox>(CNewImageDialog::kKeepRatioId)->isChecked());
        EXPECT_EQ(field(dialog, CNewImageDialog::kWidthId)->maximum(), 32767);
        auto* slider = dialog.control<SliderEdit>(CNewImageDialog::kInitialHeightId);
        EXPECT_EQ(slider->maximum(), 255);
        EXPECT_EQ(dialog.control<QLineEdit>(CNewImageDialog::kFileNameId)->maxLength(), 255);
    }
    // Once a ticked record is stored, the next dialog opens with its size and the box ticked.
    remember(800, 200, 400, 100, true);
    CNewImageDialog dialog(store);
    EXPECT_EQ(field(dialog, CNewImageDialog::kWidthId)->value(), 800);
    EXPECT_TRUE(dialog.control<QCheckBox>(CNewImageDialog::kKeepRatioId)->isChecked());
}

// With the ratio box ticked at the size given, typing into one field sets the other.
TEST_F(NewImageDialogTest, KeptRatioTable)
{
    struct Case {
        int width, height; // when the box is ticked
        int edited; // kWidthId or kHeightId
        const char* typed;
        int otherAfter;
    };
    // The cases trace as follows. 320 * 480 / 640 = 240. 240 * 640 / 480 = 320. 33 * 480 / 640 =
    // 24.75, truncated to 24. 20000 * 100 / 50 = 40000, which the spin range caps at 32767.
    const Case cases[] = {
        { 640, 480, CNewImageDialog::kWidthId, "320", 240 },
        { 640, 480, CNewImageDialog::kHeightId, "240", 320 },
        { 640, 480, CNewImageDialog::kWidthId, "33", 24 }, // 24.75 truncated
        { 640, 480, CNewImageDialog::kWidthId, "", 480 }, // an empty field changes nothing
        { 0, 480, CNewImageDialog::kWidthId, "320", 480 }, // no reference width
        { 100, 50, CNewImageDialog::kHeightId, "20000", 32767 }, // the spin range caps the partner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " typed " << c.typed);
        // The stored box is unticked, so the click below ticks it and captures this size as the
        // reference.
        remember(c.width, c.height);
        CNewImageDialog dialog(store);
        dialog.show();
        dialog.control<QCheckBox>(CNewImageDialog::kKeepRatioId)->click();
        EXPECT_EQ(dialog.remembered().oldWidth, c.width);
        EXPECT_EQ(dialog.remembered().oldHeight, c.height);
        const int other
            = c.edited == CNewImageDialog::kWidthId ? CNewImageDialog::kHeightId : CNewImageDialog::kWidthId;
        // The partner is compared as text, because it must already show the new value.
        type(field(dialog, c.edited), QString::fromUtf8(c.typed));
        EXPECT_EQ(field(dialog, other)->text(), QString::number(c.otherAfter));
        EXPECT_EQ(field(dialog, c.edited)->cleanText(), QString::fromUtf8(c.typed))
            << "the typed field is left alone";
        // Rejecting writes the record, so each case seeds the store again first.
        dialog.reject();
    }
}

TEST_F(NewImageDialogTest, RatioOffFieldsAreIndependent)
{
    remember(640, 480);
    CNewImageDialog dialog(store);
    dialog.show();
    type(field(dialog, CNewImageDialog::kWidthId), QStringLiteral("100"));
    EXPECT_EQ(field(dialog, CNewImageDialog::kHeightId)->value(), 480);
}

TEST_F(NewImageDialogTest, CreateChecksTheSizeAndRemembersIt)
{
    remember(640, 480);
    CNewImageDialog dialog(store);
    dialog.setFileName(QStringLiteral("無題"));
    dialog.show();
    type(field(dialog, CNewImageDialog::kHeightId), QStringLiteral("0"));
    // The button with id 1 accepts, as the Accepted result further down shows.
    QTest::mouseClick(dialog.control<QPushButton>(1), Qt::LeftButton);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kImageSizeInvalid);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    // A rejected size leaves the record unchanged, so done() has nothing new to write.
    EXPECT_EQ(stored().height, 480) << "nothing written yet";

    // An empty height fails to parse, which brings a different message than the zero did.
    type(field(dialog, CNewImageDialog::kHeightId), QString());
    QTest::mouseClick(dialog.control<QPushButton>(1), Qt::LeftButton);
    ASSERT_EQ(services.messages.shown.size(), 2u);
    EXPECT_EQ(services.messages.shown[1].stringId, str::kNotAnInteger);
    EXPECT_TRUE(dialog.isVisible());

    type(field(dialog, CNewImageDialog::kHeightId), QStringLiteral("200"));
    dialog.control<SliderEdit>(CNewImageDialog::kInitialHeightId)->setValue(128);
    QTest::mouseClick(dialog.control<QPushButton>(1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.imageWidth(), 640);
    EXPECT_EQ(dialog.imageHeight(), 200);
    EXPECT_EQ(dialog.initialHeight(), 128);
    EXPECT_EQ(dialog.fileName(), QStringLiteral("無題"));
    // Both remember flags are at their defaults, so the accepted size is written when the dialog
    // closes.
    EXPECT_EQ(stored().width, 640);
    EXPECT_EQ(stored().height, 200);
}

TEST_F(NewImageDialogTest, CancelKeepsTheSizeButRemembersTheRatio)
{
    remember(640, 480);
    {
        CNewImageDialog dialog(store);
        dialog.show();
        dialog.control<QCheckBox>(CNewImageDialog::kKeepRatioId)->click();
        type(field(dialog, CNewImageDialog::kWidthId), QStringLiteral("320"));
        // The button with id 2 rejects.
        QTest::mouseClick(dialog.control<QPushButton>(2), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    NewImageSettings s = stored();
    EXPECT_EQ(s.width, 640) << "only an accepted size is remembered";
    EXPECT_EQ(s.height, 480);
    EXPECT_TRUE(s.fixPerMode);
    // The reference captured at the tick stays 640 x 480 after "320" is typed.
    EXPECT_EQ(s.oldWidth, 640);
    EXPECT_EQ(s.oldHeight, 480);

    // With remembering off, not even an accept writes anything, so the store still holds what the
    // first dialog wrote.
    CNewImageDialog notRemembered(store);
    notRemembered.setRemember(false);
    notRemembered.show();
    notRemembered.control<QCheckBox>(CNewImageDialog::kKeepRatioId)->click();
    type(field(notRemembered, CNewImageDialog::kWidthId), QStringLiteral("50"));
    notRemembered.accept();
    EXPECT_EQ(notRemembered.result(), QDialog::Accepted);
    EXPECT_TRUE(stored().fixPerMode) << "a dialog marked not to be remembered writes nothing";
    EXPECT_EQ(stored().width, 640);
}

} // namespace
} // namespace pnix
