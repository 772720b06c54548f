/*
 * Checks that RecentFileList keeps newest first and at most eight, that it loads and saves through
 * a SettingsStore without gaps, and how abbreviatePath shortens menu texts at 32 characters.
 */
#include "shell/recent_files.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(RecentFileList, MostRecentFirstAtMostEight)
{
    RecentFileList recent("RecentPenFile");
    // Adding ten paths keeps the last eight: "/p/10.pen" is first, "/p/3.pen" is last, and 1 and 2
    // are gone.
    for (int i = 1; i <= 10; ++i)
        recent.add("/p/" + std::to_string(i) + ".pen");
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.entries().front(), "/p/10.pen");
    EXPECT_EQ(recent.entries().back(), "/p/3.pen");
    // Re-adding "/p/5.pen" gives the order 5, 10, 9, 8, 7, 6, 4, 3, so index six holds "/p/4.pen".
    recent.add("/p/5.pen");
    EXPECT_EQ(recent.entries().front(), "/p/5.pen");
    EXPECT_EQ(recent.size(), 8) << "an entry opened again moves up instead of doubling";
    EXPECT_EQ(recent.entries()[6], "/p/4.pen");
    // After index zero is removed only seven entries remain, so index eight and minus one are both
    // out of range and change nothing.
    recent.remove(0);
    recent.remove(8);
    recent.remove(-1);
    EXPECT_EQ(recent.entries().front(), "/p/10.pen");
    EXPECT_EQ(recent.size(), 7);
}

TEST(RecentFileList, StoredWholeWithoutGaps)
{
    SettingsStore store;
    store.setText("RecentTextureFile", "Recent1", "/a.gte");
    // The empty Recent2 is skipped, and Recent9 lies past the eight names load reads, leaving two
    // entries.
    store.setText("RecentTextureFile", "Recent2", "");
    store.setText("RecentTextureFile", "Recent4", "/b.gte");
    store.setText("RecentTextureFile", "Recent9", "/ignored.gte");
    RecentFileList recent("RecentTextureFile");
    recent.load(store);
    EXPECT_EQ(recent.entries(), (std::vector<std::string> { "/a.gte", "/b.gte" }));

    recent.add("/c.gte");
    // The list is now c, a, b. save deletes the section, so the old Recent4 and Recent9 disappear
    // and exactly three names remain.
    recent.save(store);
    EXPECT_EQ(store.valueNames("RecentTextureFile"),
        (std::vector<std::string> { "Recent1", "Recent2", "Recent3" }));
    EXPECT_EQ(store.getText("RecentTextureFile", "Recent1", ""), "/c.gte");
    EXPECT_EQ(store.getText("RecentTextureFile", "Recent3", ""), "/b.gte");
}

TEST(RecentFileList, MenuNamesAreShortened)
{
    struct Case {
        const char* path;
        const char* shown;
    };
    // The first path has 28 characters and stays whole. In the third, adding
    // "a-folder-name-that-is-long/" would reach 42, so only the name follows the dots. The fourth
    // name alone exceeds 32 and is returned bare. The Japanese path is much longer in bytes, but
    // its characters still allow "筆/" before the name.
    const Case cases[] = {
        { "/home/u/pnix/Pen/default.pen", "/home/u/pnix/Pen/default.pen" },
        { "/home/user/very/long/folder/name/brushes.pen", "/home/.../name/brushes.pen" },
        { "/home/user/a-folder-name-that-is-long/b.pen", "/home/.../b.pen" },
        { "/home/user/pnix/a-file-name-longer-than-the-menu-allows.pen",
            "a-file-name-longer-than-the-menu-allows.pen" },
        { "/home/ユーザー/とても長いフォルダの名前です/筆/既定の筆.pen", "/home/.../筆/既定の筆.pen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(abbreviatePath(c.path, 32), c.shown);
    }
    RecentFileList recent("RecentPenFile");
    recent.add("/x.pen");
    EXPECT_EQ(recent.displayName(0), "/x.pen");
    // An index past the end gives an empty display name.
    EXPECT_EQ(recent.displayName(1), "");
}

} // namespace
} // namespace pnix
