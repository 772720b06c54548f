/*
 * Checks the settings sections: defaults load from an empty store over any prior values, a save
 * and load round trip, and bad stored values are repaired. It also checks, for each target mask
 * and floating state, which modes are offered and which mode the dialog opens with for remembered
 * modes 0, 1, 2 and 5.
 */
#include "canvas/image_dialog_rules.h"
#include "core/channel_image.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(ImageDialogRules, SectionsLoadDefaultsAndRoundTrip)
{
    SettingsStore store;
    ImageSizeSettings size;
    size.keepRatio = true;
    size.anchor = 0;
    exchangeImageSizeSettings(store, Direction::Load, size);
    EXPECT_FALSE(size.keepRatio);
    EXPECT_EQ(size.anchor, 4);
    // 7 in every field shows that the load replaces each value with its default.
    BackgroundSettings background { 7, 7, 7 };
    exchangeBackgroundSettings(store, Direction::Load, background);
    EXPECT_EQ(background.modeImage, 0);
    EXPECT_EQ(background.modeFloat, 2);
    EXPECT_EQ(background.colour, 0xFFFFFF);

    size = { true, 8 };
    exchangeImageSizeSettings(store, Direction::Save, size);
    background = { 1, 0, 0x123456 };
    exchangeBackgroundSettings(store, Direction::Save, background);
    EXPECT_EQ(store.getInt("ImageSize", "FixPer", -1), 1);
    EXPECT_EQ(store.getInt("ImageSize", "FixPosition", -1), 8);
    EXPECT_EQ(store.getInt("DematDialog", "ModeImage", -1), 1);
    EXPECT_EQ(store.getInt("DematDialog", "ModeFloat", -1), 0);
    EXPECT_EQ(store.getInt("DematDialog", "Color", -1), 0x123456);

    ImageSizeSettings sizeBack;
    exchangeImageSizeSettings(store, Direction::Load, sizeBack);
    EXPECT_TRUE(sizeBack.keepRatio);
    EXPECT_EQ(sizeBack.anchor, 8);
    BackgroundSettings backgroundBack;
    exchangeBackgroundSettings(store, Direction::Load, backgroundBack);
    EXPECT_EQ(backgroundBack.modeImage, 1);
    EXPECT_EQ(backgroundBack.modeFloat, 0);
    EXPECT_EQ(backgroundBack.colour, 0x123456);

    // Values another version or a hand edit left behind.
    store.setInt("ImageSize", "FixPosition", 9);
    // -1 sets every bit; the load keeps the low 24, giving 0xFFFFFF.
    store.setInt("DematDialog", "Color", -1);
    exchangeImageSizeSettings(store, Direction::Load, sizeBack);
    exchangeBackgroundSettings(store, Direction::Load, backgroundBack);
    EXPECT_EQ(sizeBack.anchor, 4);
    EXPECT_EQ(backgroundBack.colour, 0xFFFFFF);
}

TEST(ImageDialogRules, BackgroundModesByTarget)
{
    struct Case {
        bool floating;
        int mask;
        bool clear, unblend, fromSelection;
        int opening[4]; // for remembered 0, 1, 2 and 5
    };
    const Case cases[] = {
        { false, MASK_FULL, true, true, false, { 0, 1, 0, 0 } },
        { true, MASK_FULL, true, true, true, { 0, 1, 2, 2 } },
        { true, MASK_BGRA, true, true, true, { 0, 1, 2, 2 } },
        { true, MASK_BGR, false, false, true, { 2, 2, 2, 2 } },
        { true, MASK_BGRH, false, false, true, { 2, 2, 2, 2 } },
        // A height picture offers nothing; the command is disabled for it.
        { true, MASK_GREY, false, false, false, { 2, 2, 2, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "floating " << c.floating << " mask " << c.mask);
        const BackgroundModes modes = backgroundModesFor(c.floating, c.mask);
        EXPECT_EQ(modes.clear, c.clear);
        EXPECT_EQ(modes.unblend, c.unblend);
        EXPECT_EQ(modes.fromSelection, c.fromSelection);
        // 5 is no mode, so it falls to the target's default; a non-floating MASK_FULL target opens
        // with 0.
        const int remembered[] = { 0, 1, 2, 5 };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(openingBackgroundMode(remembered[i], c.floating, modes), c.opening[i]) << remembered[i];
    }
}

} // namespace
} // namespace pnix
