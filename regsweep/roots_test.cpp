/*
 * Tests the pure helpers with fixed inputs, and rootsFromEnvironment against a temporarily changed
 * environment. accountRoots gets a fake isFolder backed by a set, so the expected result shows
 * which accounts are dropped by uid, by a missing or relative home and by a duplicate home.
 * ScopedEnvironment records each variable's old value before changing it and restores the values
 * in reverse order when the test ends.
 */
#include "regsweep/roots.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <stdlib.h>

namespace regsweep {
namespace {

TEST(LoginDefs, ReadsTheNormalUidRange)
{
    struct Case {
        const char* text;
        uint32_t first;
        uint32_t last;
    };
    // Commented keys are ignored, and a negative or non-numeric value leaves that bound at its
    // default.
    const Case cases[] = {
        { "UID_MIN\t\t\t 1000\nUID_MAX\t\t\t60000\n", 1000, 60000 },
        { "UID_MIN 500\nUID_MAX 29999\nSYS_UID_MIN 100\n", 500, 29999 },
        { "#UID_MIN 10\n  # comment\nUID_MAX 70000\n", 1000, 70000 },
        { "UID_MIN -5\nUID_MAX 12x\n", 1000, 60000 },
        { "", 1000, 60000 },
    };
    for (const Case& c : cases) {
        UidRange range = parseLoginDefs(c.text);
        EXPECT_EQ(range.first, c.first) << c.text;
        EXPECT_EQ(range.last, c.last) << c.text;
    }
}

TEST(AccountRoots, RootAndNormalUsersWithAHomeThenTheDefaultProfile)
{
    // Expected drops: daemon (1) and nobody (65534) lie outside the range, high (60001) is past
    // the inclusive end, ghost has no folder, relative and nohome lack an absolute home, and alias
    // repeats an earlier home.
    const std::vector<Account> accounts = {
        { "root", 0, "/root" },
        { "daemon", 1, "/usr/sbin" },
        { "alice", 1000, "/home/alice" },
        { "ghost", 1001, "/home/ghost" }, // no such folder
        { "alias", 1002, "/home/alice/" }, // same home as alice
        { "relative", 1003, "home/rel" },
        { "bob", 60000, "/home/bob" },
        { "high", 60001, "/home/high" },
        { "nobody", 65534, "/nonexistent" },
        { "nohome", 1004, "" },
    };
    const std::set<std::string> folders
        = { "/root", "/usr/sbin", "/home/alice", "/home/alice/", "home/rel", "/home/bob", "/home/high" };
    std::vector<SettingsRoot> roots = accountRoots(
        accounts, UidRange { 1000, 60000 }, [&](const std::string& path) { return folders.count(path) > 0; });
    const std::vector<SettingsRoot> expected = { { "/root", ".config" }, { "/home/alice", ".config" },
        { "/home/bob", ".config" }, { "/etc/skel", ".config" } };
    EXPECT_EQ(roots, expected);
}

TEST(RootList, SplitsOnColonsAndSkipsEmptyWords)
{
    EXPECT_EQ(splitRootList("/a:/b c"), (std::vector<SettingsRoot> { { "/a", {} }, { "/b c", {} } }));
    // Leading, doubled and trailing colons give empty words, which are skipped.
    EXPECT_EQ(splitRootList(":/a::/b:"), (std::vector<SettingsRoot> { { "/a", {} }, { "/b", {} } }));
    EXPECT_TRUE(splitRootList("").empty());
}

// Sets or unsets variables for a scope and puts them back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value)
    {
        const char* old = ::getenv(name);
        // Every call is saved, even for a name already set. Restoring in reverse order therefore
        // writes the original value last.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(RootsFromEnvironment, XdgFoldersAndTheUserList)
{
    ScopedEnvironment env;
    env.set("HOME", "/tmp/h");
    env.set("XDG_CONFIG_HOME", "/tmp/c");
    env.set("XDG_DATA_HOME", "relative/d");
    env.set("REGSWEEP_USER_ROOTS", "/tmp/u1:/tmp/u2");
    Roots roots = rootsFromEnvironment();
    EXPECT_EQ(roots.configHome, "/tmp/c");
    // XDG_DATA_HOME is relative here, so the data folder falls back to HOME.
    EXPECT_EQ(roots.dataHome, "/tmp/h/.local/share") << "a relative XDG folder is ignored";
    EXPECT_EQ(roots.allUsers, (std::vector<SettingsRoot> { { "/tmp/u1", {} }, { "/tmp/u2", {} } }));

    env.set("XDG_CONFIG_HOME", "");
    env.set("XDG_DATA_HOME", nullptr);
    // An empty list is set, not unset, so no accounts are read and the all-users list is empty.
    env.set("REGSWEEP_USER_ROOTS", "");
    roots = rootsFromEnvironment();
    EXPECT_EQ(roots.configHome, "/tmp/h/.config");
    EXPECT_EQ(roots.dataHome, "/tmp/h/.local/share");
    EXPECT_TRUE(roots.allUsers.empty()) << "an empty list stands for no users";

    // With the variable unset the roots come from the real system, so only facts that hold on any
    // machine are checked: the default profile comes last, and the first entry has .config.
    env.set("REGSWEEP_USER_ROOTS", nullptr);
    roots = rootsFromEnvironment();
    ASSERT_FALSE(roots.allUsers.empty());
    EXPECT_EQ(roots.allUsers.back(), (SettingsRoot { "/etc/skel", ".config" }));
    EXPECT_EQ(roots.allUsers.front().below, ".config");
}

} // namespace
} // namespace regsweep
