/*
 * Checks that the colour dialog reads stored custom colours when constructed and writes them back
 * only after accept, leaving untouched slots at the store's default.
 */
#include "platform/settings_store.h"
#include "shell/dialog_rules.h"
#include "widgets/colour_dialog.h"
#include "widgets/control_pictures.h"
#include "widgets/control_test_util.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(ColourDialogTest, CustomColoursAreRememberedAfterOkOnly)
{
    SettingsStore store;
    // 0x0000FF in COLORREF layout is pure red, hence the QColor(255, 0, 0) expected in slot 3.
    store.setInt("WinColorPicker", "Color3", 0x0000FF);
    {
        CMyColorDialog dialog(0x00FF00, store);
        EXPECT_EQ(QColorDialog::customColor(3), QColor(255, 0, 0)) << "loaded before the dialog shows";
        EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 255, 255)) << "unset colours are white";
        EXPECT_EQ(dialog.colourRef(), 0x00FF00u);
        // Custom colours are the toolkit's static set, so this value is what done() would read;
        // reject must leave it unwritten.
        QColorDialog::setCustomColor(5, QColor(1, 2, 3));
        dialog.show();
        dialog.reject();
    }
    EXPECT_FALSE(store.getInt("WinColorPicker", "Color5").has_value()) << "cancel writes nothing";
    {
        CMyColorDialog dialog(0x00FF00, store);
        QColorDialog::setCustomColor(5, QColor(1, 2, 3));
        dialog.setCurrentColor(QColor(10, 20, 30));
        dialog.show();
        dialog.accept();
        EXPECT_EQ(dialog.colourRef(), colourRefFrom(QColor(10, 20, 30)));
    }
    CustomColours stored {};
    exchangeCustomColours(store, Direction::Load, stored);
    // QColor(1, 2, 3) is stored as red | green << 8 | blue << 16, which is 0x030201.
    EXPECT_EQ(stored[5], 0x030201);
    EXPECT_EQ(stored[3], 0x0000FF);
    EXPECT_EQ(stored[15], kDefaultCustomColour);
}

} // namespace
} // namespace pnix
