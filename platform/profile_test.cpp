/*
 * Checks round trips of integers, flags and text through one store. It also checks that loading an
 * absent key falls back to the default without writing anything, and how flags are encoded.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(ProfileExchange, SavedValuesLoadBackUnchanged)
{
    struct Case {
        std::string_view section;
        std::string_view name;
        int32_t number;
        bool flag;
        std::string text;
    };
    // The cases cover integer extremes, backslashes in section names, and quotes, tabs, newlines
    // and non-ASCII text in values.
    const Case cases[] = {
        { "", "HistoryMax", 1000, true, "4" },
        { "Settings", "Negative", INT32_MIN, false, "" },
        { "PageMan\\Frame3", "Left", INT32_MAX, true, "C:\\dir\\file.pen" },
        { "Option\\Paint", "Color", 0x00f0e1e1, false, "\"quoted\"\n\tline" },
        { "Recent File List", "File1", -1, true, "/home/u/絵.pnx" },
    };
    SettingsStore store;
    // All cases are saved before any is loaded, so a later save overwriting an earlier key would
    // show. Each case is copied because the saved values are passed by non-const reference.
    for (Case c : cases) {
        std::string text = c.text;
        // The suffixes N, F and T keep the three kinds under distinct names in the same section.
        ProfileExchange(store, Direction::Save, c.section, std::string(c.name) + "N", c.number, 7);
        ProfileExchange(store, Direction::Save, c.section, std::string(c.name) + "F", c.flag, !c.flag);
        ProfileExchange(store, Direction::Save, c.section, std::string(c.name) + "T", text, "x");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "\\" + std::string(c.name));
        // Starting values and defaults differ from the saved ones, so a load that fell back to the
        // default would fail the checks.
        int32_t number = 0;
        bool flag = !c.flag;
        std::string text;
        ProfileExchange(store, Direction::Load, c.section, std::string(c.name) + "N", number, 7);
        ProfileExchange(store, Direction::Load, c.section, std::string(c.name) + "F", flag, !c.flag);
        ProfileExchange(store, Direction::Load, c.section, std::string(c.name) + "T", text, "x");
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(text, c.text);
    }
    // An empty section means "Settings".
    EXPECT_EQ(store.getInt("Settings", "HistoryMaxN"), 1000);
    EXPECT_EQ(store.getText("Settings", "HistoryMaxT"), "4");
}

TEST(ProfileExchange, LoadOfAbsentValueTakesDefaultAndWritesNothing)
{
    SettingsStore store;
    int32_t number = 5;
    bool flag = false;
    std::string text = "old";
    ProfileExchange(store, Direction::Load, "", "Number", number, 42);
    ProfileExchange(store, Direction::Load, "Option\\Paint", "Flag", flag, true);
    ProfileExchange(store, Direction::Load, "", "Text", text, "default");
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "default");
    // No section exists afterwards, which shows that loading wrote nothing.
    EXPECT_TRUE(store.sectionNames().empty());
}

TEST(ProfileExchange, FlagsAreStoredAsZeroOrOneAndLoadTrueForAnyNonZero)
{
    SettingsStore store;
    bool on = true;
    bool off = false;
    ProfileExchange(store, Direction::Save, "", "On", on, false);
    ProfileExchange(store, Direction::Save, "", "Off", off, true);
    EXPECT_EQ(store.getInt("Settings", "On"), 1);
    EXPECT_EQ(store.getInt("Settings", "Off"), 0);

    // Any non-zero integer loads as true, including the most negative one.
    for (int32_t stored : { 2, -1, INT32_MIN }) {
        store.setInt("Settings", "Odd", stored);
        bool flag = false;
        ProfileExchange(store, Direction::Load, "", "Odd", flag, false);
        EXPECT_TRUE(flag) << stored;
    }
    // A value of another kind counts as absent.
    store.setText("Settings", "Text", "1");
    bool flag = false;
    ProfileExchange(store, Direction::Load, "", "Text", flag, false);
    EXPECT_FALSE(flag);
}

} // namespace
} // namespace pnix
