/*
 * Pins the dialog rules down with table-driven cases and with round trips through a SettingsStore.
 * The parsing and ratio tables pair each input with its expected optional result, under
 * SCOPED_TRACE so a failure names its case. The store tests check that a Load from an empty store
 * yields the struct defaults and writes nothing, and that a Save followed by a Load gives the
 * values back. For confirmations, they check that a value saved to a file is seen by a new store
 * that loads the same file.
 */
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "shell/dialog_rules.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(DialogFields, IntegersAsTheDialogReadsThem)
{
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Covers trimming, both signs, both 32-bit limits, one past the maximum, and input far past
    // int64; full-width digits fail because only ASCII '0' to '9' count.
    const Case cases[] = {
        { "640", 640 }, { "  32 ", 32 }, { "-5", -5 }, { "+7", 7 }, { "0", 0 }, { "2147483647", INT32_MAX },
        { "-2147483648", INT32_MIN }, { "", std::nullopt }, { "  ", std::nullopt }, { "-", std::nullopt },
        { "12a", std::nullopt }, { "1 2", std::nullopt }, { "2147483648", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "３２", std::nullopt }, // full-width digits are not a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDialogInt(c.text), c.value);
    }
}

TEST(NewImageRules, KeptRatio)
{
    struct Case {
        const char* edited;
        int32_t editedReference, otherReference;
        std::optional<int32_t> partner;
    };
    // An edited reference of 0 gives nullopt, while an other reference of 0 gives 0, since only
    // the edited reference is a divisor; 2000000000 * 32767 is far past INT32_MAX, so nothing is
    // set.
    const Case cases[] = {
        { "320", 640, 480, 240 }, // width 320 of 640 x 480: height 240
        { "240", 480, 640, 320 }, // and back from the height
        { "100", 640, 480, 75 }, { "33", 640, 480, 24 }, // 24.75 truncated
        { "", 640, 480, std::nullopt }, // an empty field changes nothing
        { "abc", 640, 480, std::nullopt }, { "320", 0, 480, std::nullopt }, // no reference size yet
        { "320", 640, 0, 0 }, { "2000000000", 1, 32767, std::nullopt }, // would not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << c.edited << " of " << c.editedReference << ":" << c.otherReference);
        EXPECT_EQ(keptRatioPartner(c.edited, c.editedReference, c.otherReference), c.partner);
    }
    EXPECT_EQ(checkNewImageSize(1, 1), 0);
    EXPECT_EQ(checkNewImageSize(0, 10), str::kImageSizeInvalid);
    EXPECT_EQ(checkNewImageSize(10, -1), str::kImageSizeInvalid);
}

TEST(NewImageRules, RememberedInSectionNewDoc)
{
    SettingsStore store;
    NewImageSettings loaded;
    exchangeNewImageSettings(store, Direction::Load, loaded);
    EXPECT_EQ(loaded.width, 600);
    EXPECT_EQ(loaded.height, 400);
    EXPECT_EQ(loaded.oldWidth, 0);
    EXPECT_FALSE(loaded.fixPerMode);
    // An empty list of names after the Load shows that Load only reads.
    EXPECT_TRUE(store.valueNames("NewDoc").empty()) << "loading writes nothing";

    NewImageSettings saved { 1024, 768, 640, 480, true };
    exchangeNewImageSettings(store, Direction::Save, saved);
    // Save writes the keys in the order exchangeNewImageSettings calls ProfileExchange.
    EXPECT_EQ(store.valueNames("NewDoc"),
        (std::vector<std::string> { "Width", "Height", "OldWidth", "OldHeight", "FixPerMode" }));
    // The bool is stored as the integer 1.
    EXPECT_EQ(store.getInt("NewDoc", "FixPerMode", -1), 1);
    NewImageSettings back;
    exchangeNewImageSettings(store, Direction::Load, back);
    EXPECT_EQ(back.width, 1024);
    EXPECT_EQ(back.oldHeight, 480);
    EXPECT_TRUE(back.fixPerMode);
}

TEST(SettingsDialogRules, ChecksInOrder)
{
    struct Case {
        int32_t historyMax, width, height, minLeftMemory;
        int message;
    };
    // Rows with several bad fields show which check runs first.
    const Case cases[] = {
        { 1000, 640, 480, 30, 0 },
        { 1, 1, 1, 0, 0 },
        { 0, 640, 480, 30, str::kHistoryMaxInvalid },
        { -1, 0, 0, -1, str::kHistoryMaxInvalid }, // the history count is checked first
        { 1000, 0, 480, -1, str::kImageSizeInvalid }, // then the size
        { 1000, 640, -3, 30, str::kImageSizeInvalid },
        { 1000, 640, 480, -1, str::kMinLeftMemoryInvalid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << c.historyMax << " " << c.width << "x" << c.height << " " << c.minLeftMemory);
        AppSettings s;
        s.historyMax = c.historyMax;
        s.newDocWidth = c.width;
        s.newDocHeight = c.height;
        s.minLeftMemory = c.minLeftMemory;
        EXPECT_EQ(checkAppSettings(s), c.message);
    }
}

TEST(ConfirmationRules, SilencedPerTextIdAcrossARestart)
{
    // The store is saved to a file under this environment's config home and read back by a second
    // store, which acts as a restart.
    test::ScopedTestEnvironment env;
    const auto file = env.configHome() / "ZOFIR" / "pnix.conf";
    {
        SettingsStore store(file);
        EXPECT_FALSE(isConfirmationSilenced(store, str::kTiffSaveWarning));
        silenceConfirmation(store, str::kTiffSaveWarning);
        EXPECT_TRUE(isConfirmationSilenced(store, str::kTiffSaveWarning));
        // A different id is unaffected because each id has its own key.
        EXPECT_FALSE(isConfirmationSilenced(store, 61428)) << "another text is still shown";
        ASSERT_TRUE(store.save());
    }
    SettingsStore restarted(file);
    ASSERT_TRUE(restarted.load());
    EXPECT_TRUE(isConfirmationSilenced(restarted, str::kTiffSaveWarning));
    // The raw key is the id written in decimal, holding 1.
    EXPECT_EQ(restarted.getInt("ConfirmBox", "61427", 0), 1);
}

TEST(ColourDialogRules, SixteenCustomColoursDefaultWhite)
{
    SettingsStore store;
    // Starts all zero, so it is the Load, not the initializer, that makes every entry white.
    CustomColours colours {};
    exchangeCustomColours(store, Direction::Load, colours);
    for (int32_t c : colours)
        EXPECT_EQ(c, 0xFFFFFF);
    colours[0] = 0x0000FF;
    colours[15] = 0x123456;
    exchangeCustomColours(store, Direction::Save, colours);
    // One key per colour, so all 16 are written.
    EXPECT_EQ(store.valueNames("WinColorPicker").size(), 16u);
    EXPECT_EQ(store.getInt("WinColorPicker", "Color15", 0), 0x123456);
    CustomColours back {};
    exchangeCustomColours(store, Direction::Load, back);
    EXPECT_EQ(back, colours);
}

} // namespace
} // namespace pnix
