/*
 * Tests program_folders against a ScopedTestEnvironment, which supplies the home and data-home
 * folders the expected paths are built from, and recording services that capture any message
 * shown. The tests cover the XDG and PNIX_SHARE_DIR rules, the round trip between
 * ResolveBesideProgram and MakeRelativeToProgram, repeated creation of the folders, and how a file
 * in a folder's place stops creation with one message naming its path.
 */
#include "platform/program_folders.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pnix {
namespace {

namespace fs = std::filesystem;

class ProgramFoldersTest : public ::testing::Test {
protected:
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    // The first check of the XDG test expects userDataFolder to equal this, so the environment's
    // data home serves as the XDG data home when a test starts.
    fs::path program = env.dataHome() / "pnix";
};

TEST_F(ProgramFoldersTest, FoldersFollowTheXdgRules)
{
    EXPECT_EQ(userDataFolder(), program);
    ::setenv("XDG_DATA_HOME", "", 1);
    // An empty value and a relative one both fall back to home/.local/share, because only a
    // non-empty absolute XDG_DATA_HOME is used.
    EXPECT_EQ(userDataFolder(), env.home() / ".local/share/pnix");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(userDataFolder(), env.home() / ".local/share/pnix");
    ::setenv("XDG_DATA_HOME", "/srv/data/", 1);
    EXPECT_EQ(userDataFolder(), fs::path("/srv/data/pnix"));

    // The shared folder is process-wide state, so the test sets it and clears it again before it
    // ends.
    setSharedDataFolder("/usr/local/share/pnix");
    EXPECT_EQ(sharedDataFolder(), fs::path("/usr/local/share/pnix"));
    ::setenv("PNIX_SHARE_DIR", "/build/resources", 1);
    EXPECT_EQ(sharedDataFolder(), fs::path("/build/resources"));
    ::setenv("PNIX_SHARE_DIR", "", 1);
    EXPECT_EQ(sharedDataFolder(), fs::path("/usr/local/share/pnix"));
    // Restores the empty default so later tests do not inherit the shared folder.
    setSharedDataFolder({});
}

TEST_F(ProgramFoldersTest, ResolveAndMakeRelativeAreInversesInsideTheFolder)
{
    const std::string p = program.string();
    struct Case {
        std::string path;
        std::string subFolder;
        std::string resolved; // ResolveBesideProgram(path, subFolder)
    };
    // The last two cases show that an absolute path comes back unchanged, even when it names a
    // different sub-folder than the one passed.
    const Case resolveCases[] = {
        { "Pen", "", p + "/Pen" },
        { "default.pen", "Pen", p + "/Pen/default.pen" },
        { "more/brushes.pen", "Pen", p + "/Pen/more/brushes.pen" },
        { "preset.lit", "Preset", p + "/Preset/preset.lit" },
        { "/mnt/other/default.pen", "Pen", "/mnt/other/default.pen" },
        { p + "/Pen/x.pen", "Texture", p + "/Pen/x.pen" },
    };
    for (const Case& c : resolveCases) {
        SCOPED_TRACE(c.path + " in " + c.subFolder);
        EXPECT_EQ(ResolveBesideProgram(c.path, c.subFolder), fs::path(c.resolved));
    }

    struct RelativeCase {
        std::string path;
        std::string subFolder;
        std::string relative; // MakeRelativeToProgram(path, subFolder)
    };
    const RelativeCase relativeCases[] = {
        { p + "/Pen/default.pen", "Pen", "default.pen" },
        { p + "/Pen/more/brushes.pen", "Pen", "more/brushes.pen" },
        { p + "/Pen/default.pen", "", "Pen/default.pen" },
        { p + "/Pen/./sub/../default.pen", "Pen", "default.pen" },
        { p + "/Texture/a.gte", "Pen", p + "/Texture/a.gte" }, // another sub-folder
        { p + "/Penny/a.pen", "Pen", p + "/Penny/a.pen" }, // a longer name is not inside
        { p + "/pen/a.pen", "Pen", p + "/pen/a.pen" }, // case matters
        { p + "/Pen", "Pen", p + "/Pen" }, // the folder itself
        { p + "/Pen/../../escape.pen", "Pen", p + "/Pen/../../escape.pen" },
        { "/mnt/other/default.pen", "Pen", "/mnt/other/default.pen" },
        { "default.pen", "Pen", "default.pen" }, // already relative
    };
    for (const RelativeCase& c : relativeCases) {
        SCOPED_TRACE(c.path + " in " + c.subFolder);
        fs::path relative = MakeRelativeToProgram(c.path, c.subFolder);
        EXPECT_EQ(relative, fs::path(c.relative));
        // Only paths that actually became relative can make the round trip, and they come back
        // normalized: ".../Pen/./sub/../default.pen" gives "default.pen", which resolves to
        // ".../Pen/default.pen".
        if (fs::path(c.path).is_absolute() && relative.is_relative()) {
            EXPECT_EQ(ResolveBesideProgram(relative, c.subFolder), fs::path(c.path).lexically_normal());
        }
    }
}

TEST_F(ProgramFoldersTest, CreatesTheProgramFolderAndItsSubFoldersSilently)
{
    // makeFolder accepts an existing folder, so the second run must also succeed and show no
    // message.
    for (int run = 0; run < 2; ++run) { // the second run finds them all present
        SCOPED_TRACE(run);
        ASSERT_TRUE(createProgramFolders());
        for (const char* name : { "Pen", "Texture", "Light", "Preset" })
            EXPECT_TRUE(fs::is_directory(program / name)) << name;
        EXPECT_TRUE(services.messages.shown.empty());
    }
}

TEST_F(ProgramFoldersTest, AFileInAFoldersPlaceStopsStartUpWithItsPath)
{
    const char* const names[] = { "Pen", "Texture", "Light", "Preset" };
    for (int blocked = 0; blocked < 4; ++blocked) {
        SCOPED_TRACE(names[blocked]);
        fs::remove_all(program);
        fs::create_directories(program);
        // A regular file takes the sub-folder's name, so mkdir fails with EEXIST, which makeFolder
        // reports as ENOTDIR.
        std::ofstream(program / names[blocked]) << "not a folder";
        services.messages.shown.clear();

        EXPECT_FALSE(createProgramFolders());
        ASSERT_EQ(services.messages.shown.size(), 1u);
        // The message begins with the full path and a blank line, the context that
        // ReportSystemError puts first.
        const std::string expectedStart = (program / names[blocked]).string() + "\n\n";
        EXPECT_EQ(services.messages.shown[0].text.substr(0, expectedStart.size()), expectedStart);
        // Text after the blank line is the system's description of the error.
        EXPECT_GT(services.messages.shown[0].text.size(), expectedStart.size()); // system text
        for (int i = 0; i < 4; ++i) {
            if (i == blocked)
                continue;
            // Creation runs in kProgramSubFolders order and stops at the first failure: with
            // "Light" blocked, Pen and Texture exist and Preset does not.
            EXPECT_EQ(fs::is_directory(program / names[i]), i < blocked) << names[i];
        }
    }
}

TEST_F(ProgramFoldersTest, AParentThatCannotBeMadeIsReportedWithItsPath)
{
    fs::create_directories(env.dataHome());
    std::ofstream(env.dataHome() / "blocker") << "x";
    ::setenv("XDG_DATA_HOME", (env.dataHome() / "blocker" / "share").c_str(), 1);
    EXPECT_FALSE(createProgramFolders());
    ASSERT_EQ(services.messages.shown.size(), 1u);
    // rfind with position 0 returns 0 only when the text starts with the path and blank line.
    EXPECT_EQ(services.messages.shown[0].text.rfind((env.dataHome() / "blocker").string() + "\n\n", 0), 0u);
}

} // namespace
} // namespace pnix
