/*
 * Runs Sweeper against real temporary folders and checks the outcome, the exact tree left behind
 * and how often each removal was tried. Each case writes entries into a TempTree, points Roots at
 * folders inside it through rootsIn, and uses hooks from a Recorder. The Recorder counts every
 * unlinkAt per folder inode and name, makes chosen names fail with an errno, and records MIME
 * refreshes instead of running a program. Two tables cover each choice's edge cases and injected
 * failures; the other tests cover removeTree, the depth limit, links and a pipe planted in the
 * tree, and mimeapps.list editing.
 */
#include "regsweep/sweep.h"
#include "regsweep/test_tree.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace regsweep {
namespace {

using test::Entry;
using test::joined;
using test::kPnixPackage;
using test::TempTree;

// PNix's settings under a settings root: the file, its lock and a leftover temporary file.
std::vector<Entry> settingsOf(const std::string& root)
{
    // Three files, so removeUserSettings has to remove each name in kSettingsFiles; when nothing
    // else is under ZOFIR, the now empty company folder goes as well.
    return { { root + "/ZOFIR/pnix.conf", "[General]\nHistoryMax=dword:20\n" },
        { root + "/ZOFIR/pnix.conf.lock", "" }, { root + "/ZOFIR/pnix.conf.tmp", "" } };
}

// One entry for each piece of the registration that removeFileTypes handles. The cases expect the
// default package to count as PNix's, so swapping it for packageFor(...) decides whether the
// extension and the defaults go.
std::vector<Entry> registration(const std::string& package = kPnixPackage)
{
    // Icons sit in two size folders, so removeIcons has to enumerate every folder under hicolor
    // rather than a fixed size.
    return { { "data/applications/pnix.desktop", "[Desktop Entry]\nType=Application\nName=PNix\n" },
        { "data/icons/hicolor/48x48/apps/pnix.png" }, { "data/icons/hicolor/scalable/apps/pnix.svg" },
        { "data/mime/packages/pnix.xml", package } };
}

// What a removed registration leaves: the emptied folders.
const std::vector<std::string> kRegistrationLeft = { "data/applications/", "data/icons/hicolor/48x48/apps/",
    "data/icons/hicolor/scalable/apps/", "data/mime/packages/" };

// A package with a single mime-type and glob. The tables use it to probe mapsPnxTo: per their
// expectations, pattern "*.PNX" still counts as PNix's, while type "application/x-PNix" or
// "application/x-other" does not.
std::string packageFor(const std::string& type, const std::string& pattern = "*.pnx")
{
    return "<?xml version=\"1.0\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\""
        + type
        + "\">\n"
          "    <glob pattern=\""
        + pattern
        + "\"/>\n"
          "  </mime-type>\n</mime-info>\n";
}

// Both homes are folders inside the tree. Each user root gets an empty `below`, so its base is
// opened as named; the link-safety test adds a root with ".config" below itself.
Roots rootsIn(const TempTree& tree, const std::vector<std::string>& users)
{
    Roots roots;
    roots.configHome = tree / "config";
    roots.dataHome = tree / "data";
    for (const std::string& user : users)
        roots.allUsers.push_back({ tree / user, {} });
    return roots;
}

// Every unlinkat and refresh a sweep makes, with failures injected by name.
struct Recorder {
    // The folder inode is part of the key, so the same name in two folders (pnix.conf under two
    // users' ZOFIR) counts separately; a count of 2 means one entry was tried twice.
    std::map<std::pair<ino_t, std::string>, int> attempts; // (folder inode, name) -> calls
    // Matched by the bare name, so the failure hits that name in whichever folder it is removed
    // from.
    std::map<std::string, int> failWith; // name -> errno
    std::vector<std::filesystem::path> refreshed;

    // Both lambdas capture this, so the Recorder must outlive any Sweeper holding these hooks; the
    // tests declare it before the Sweeper for that reason.
    SweepHooks hooks()
    {
        return { [this](int dirFd, const char* name, int flags) {
                    // The inode of dirFd identifies the folder for the attempt key, since the
                    // descriptor number itself can be reused.
                    struct stat folder { };
                    ::fstat(dirFd, &folder);
                    ++attempts[{ folder.st_ino, name }];
                    // An injected failure follows unlinkat's contract: -1 with errno set, and the
                    // entry stays on disk.
                    auto failing = failWith.find(name);
                    if (failing != failWith.end()) {
                        errno = failing->second;
                        return -1;
                    }
                    // Without a failure the real removal happens, so tree.list() shows its effect.
                    return ::unlinkat(dirFd, name, flags);
                },
            [this](const std::filesystem::path& mime) { refreshed.push_back(mime); } };
    }

    // The highest count across all keys, or 0 when the sweep removed nothing.
    int mostAttempts() const
    {
        int most = 0;
        for (const auto& [key, count] : attempts)
            most = std::max(most, count);
        return most;
    }
};

struct SweepCase {
    const char* name;
    int choice;
    std::vector<Entry> files; // "config/" and "data/" always exist
    // Paths relative to the tree; rootsIn turns each one into a SettingsRoot with nothing below.
    std::vector<std::string> users; // the all-users roots
    std::optional<int> outcome; // nullopt: nothing done, no message
    std::vector<std::string> remaining; // exactly, as TempTree::list gives it
};

// gtest prints the parameter through this, so a failure shows the case's name instead of the bytes
// of the struct.
void PrintTo(const SweepCase& c, std::ostream* out)
{
    *out << c.name;
}

// One row per edge case of the tool: what is there before, the choice, the outcome and what
// is left.
const SweepCase kSweepCases[] = {
    // Current user.
    { "CurrentUserWithoutCompany", kChoiceCurrentUser, { { "config/Other/app.conf" } }, {},
        kNothingRegistered, { "config/Other/app.conf", "data/" } },
    { "CurrentUserPnixBesideAnotherSubKey", kChoiceCurrentUser,
        joined({ settingsOf("config"), { { "config/ZOFIR/tool.conf" } } }), {}, kCurrentUserRemoved,
        { "config/ZOFIR/tool.conf", "data/" } },
    { "CurrentUserCompanyHoldingOnlyPnix", kChoiceCurrentUser, settingsOf("config"), {}, kCurrentUserRemoved,
        { "config/", "data/" } },
    { "CurrentUserCompanyWithoutPnixEmpty", kChoiceCurrentUser, { { "config/ZOFIR/" } }, {},
        kCurrentUserRemoved, { "config/", "data/" } },
    { "CurrentUserCompanyWithoutPnixButOther", kChoiceCurrentUser, { { "config/ZOFIR/tool/a.conf" } }, {},
        kCurrentUserRemoved, { "config/ZOFIR/tool/a.conf", "data/" } },
    { "CurrentUserSettingsTreeIsAFolder", kChoiceCurrentUser,
        { { "config/ZOFIR/pnix.conf/PageMan/Frame1" }, { "config/ZOFIR/pnix.conf/x" },
            { "config/ZOFIR/pnix.conf/e/" } },
        {}, kCurrentUserRemoved, { "config/", "data/" } },
    { "CurrentUserCompanyIsAFile", kChoiceCurrentUser, { { "config/ZOFIR" } }, {}, kNothingRegistered,
        { "config/ZOFIR", "data/" } },
    { "CurrentUserLeavesFileTypesAndOtherUsers", kChoiceCurrentUser,
        joined({ settingsOf("config"), settingsOf("users/alice"), registration() }), { "users/alice" },
        kCurrentUserRemoved,
        { "config/", "data/applications/pnix.desktop", "data/icons/hicolor/48x48/apps/pnix.png",
            "data/icons/hicolor/scalable/apps/pnix.svg", "data/mime/packages/pnix.xml",
            "users/alice/ZOFIR/pnix.conf", "users/alice/ZOFIR/pnix.conf.lock",
            "users/alice/ZOFIR/pnix.conf.tmp" } },

    // File types only.
    { "FileTypesIntact", kChoiceFileTypes, registration(), {}, kFileTypesRemoved,
        joined({ { "config/" }, kRegistrationLeft }) },
    { "FileTypesExtensionOnly", kChoiceFileTypes, { { "data/mime/packages/pnix.xml", kPnixPackage } }, {},
        kFileTypesRemoved, { "config/", "data/mime/packages/" } },
    { "FileTypesGlobInOtherCase", kChoiceFileTypes, registration(packageFor("application/x-pnix", "*.PNX")),
        {}, kFileTypesRemoved, joined({ { "config/" }, kRegistrationLeft }) },
    { "FileTypesTypeDiffersInCase", kChoiceFileTypes, registration(packageFor("application/x-PNix")), {},
        kNothingRegistered,
        { "config/", "data/applications/", "data/icons/hicolor/48x48/apps/",
            "data/icons/hicolor/scalable/apps/", "data/mime/packages/pnix.xml" } },
    { "FileTypesExtensionOfAnotherProgram", kChoiceFileTypes, registration(packageFor("application/x-other")),
        {}, kNothingRegistered,
        { "config/", "data/applications/", "data/icons/hicolor/48x48/apps/",
            "data/icons/hicolor/scalable/apps/", "data/mime/packages/pnix.xml" } },
    { "FileTypesOtherPackagesStay", kChoiceFileTypes,
        joined({ registration(),
            { { "data/mime/packages/other.xml", packageFor("application/x-pnix") },
                { "data/applications/gimp.desktop" }, { "data/icons/hicolor/48x48/apps/gimp.png" } } }),
        {}, kFileTypesRemoved,
        { "config/", "data/applications/gimp.desktop", "data/icons/hicolor/48x48/apps/gimp.png",
            "data/icons/hicolor/scalable/apps/", "data/mime/packages/other.xml" } },
    { "FileTypesNothingRegistered", kChoiceFileTypes, {}, {}, kNothingRegistered, { "config/", "data/" } },
    { "FileTypesLeaveSettings", kChoiceFileTypes, joined({ settingsOf("config"), registration() }), {},
        kFileTypesRemoved,
        joined({ { "config/ZOFIR/pnix.conf", "config/ZOFIR/pnix.conf.lock", "config/ZOFIR/pnix.conf.tmp" },
            kRegistrationLeft }) },

    // All users and file types.
    { "AllUsersTwoUsersAndRegistration", kChoiceAllUsers,
        joined({ settingsOf("users/alice"), settingsOf("users/bob"), { { "users/bob/ZOFIR/tool.conf" } },
            registration() }),
        { "users/alice", "users/bob" }, kAllUsersAndFileTypesRemoved,
        joined({ { "config/" }, kRegistrationLeft, { "users/alice/", "users/bob/ZOFIR/tool.conf" } }) },
    { "AllUsersNoCompanyButRegistration", kChoiceAllUsers,
        joined({ { { "users/alice/Other/a" } }, registration() }), { "users/alice", "users/bob" },
        kFileTypesRemovedNoSettings,
        joined({ { "config/" }, kRegistrationLeft, { "users/alice/Other/a" } }) },
    { "AllUsersCompanyButNoRegistration", kChoiceAllUsers, settingsOf("users/bob"),
        { "users/alice", "users/bob" }, kAllUsersRemovedFileTypesKept, { "config/", "data/", "users/bob/" } },
    { "AllUsersCompanyAndForeignExtension", kChoiceAllUsers,
        joined({ settingsOf("users/bob"),
            { { "data/mime/packages/pnix.xml", packageFor("application/x-other") } } }),
        { "users/bob" }, kAllUsersRemovedFileTypesKept,
        { "config/", "data/mime/packages/pnix.xml", "users/bob/" } },
    { "AllUsersNeither", kChoiceAllUsers, { { "users/alice/" } }, { "users/alice", "users/ghost" },
        kNothingRegistered, { "config/", "data/", "users/alice/" } },
    { "AllUsersSkipsRootsThatCannotBeOpened", kChoiceAllUsers,
        joined({ settingsOf("users/carol"), { { "users/alice" } } }),
        { "users/ghost", "users/alice", "users/carol" }, kAllUsersRemovedFileTypesKept,
        { "config/", "data/", "users/alice", "users/carol/" } },
    { "AllUsersCompanyWithoutPnixCounts", kChoiceAllUsers, { { "users/alice/ZOFIR/" } }, { "users/alice" },
        kAllUsersRemovedFileTypesKept, { "config/", "data/", "users/alice/" } },

    // Cancel, and anything that is not a choice.
    { "Cancel", kChoiceCancel, joined({ settingsOf("config"), registration() }), {}, std::nullopt,
        { "config/ZOFIR/pnix.conf", "config/ZOFIR/pnix.conf.lock", "config/ZOFIR/pnix.conf.tmp",
            "data/applications/pnix.desktop", "data/icons/hicolor/48x48/apps/pnix.png",
            "data/icons/hicolor/scalable/apps/pnix.svg", "data/mime/packages/pnix.xml" } },
    { "NotAChoice", 3, settingsOf("config"), {}, std::nullopt,
        { "config/ZOFIR/pnix.conf", "config/ZOFIR/pnix.conf.lock", "config/ZOFIR/pnix.conf.tmp", "data/" } },
};

class SweepCaseTest : public ::testing::TestWithParam<SweepCase> { };

TEST_P(SweepCaseTest, LeavesExactlyTheExpectedTree)
{
    const SweepCase& c = GetParam();
    TempTree tree;
    // config/ and data/ are written first so both homes open even when a case lists no files
    // there; joined concatenates the lists in order.
    tree.write(joined({ { { "config/" }, { "data/" } }, c.files }));
    Recorder recorder;
    Sweeper sweeper(rootsIn(tree, c.users), recorder.hooks());
    // nullopt for cancel or an unknown choice, which must also leave every entry in place.
    EXPECT_EQ(sweeper.run(c.choice), c.outcome);
    // The whole listing is compared, so both an extra deletion and a leftover fail the case.
    EXPECT_EQ(tree.list(), c.remaining);
    // One attempt per folder and name at most, even for a removal that failed.
    EXPECT_LE(recorder.mostAttempts(), 1) << "an entry was removed twice";
}

// The case name becomes the suffix of each generated test's name.
INSTANTIATE_TEST_SUITE_P(EdgeCases, SweepCaseTest, ::testing::ValuesIn(kSweepCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AllUsersOutcome, CombinesUsersFoundAndFileTypes)
{
    // usersFound 2 with kFileTypesRemoved (3) gives 1.
    EXPECT_EQ(allUsersOutcome(2, kFileTypesRemoved), kAllUsersAndFileTypesRemoved);
    // usersFound 0 with 3 gives 5, so 5 is reported only when no user held the company folder.
    EXPECT_EQ(allUsersOutcome(0, kFileTypesRemoved), kFileTypesRemovedNoSettings);
    // One user found and file types kept gives 4; no user and no file types give 0.
    EXPECT_EQ(allUsersOutcome(1, kNothingRegistered), kAllUsersRemovedFileTypesKept);
    EXPECT_EQ(allUsersOutcome(0, kNothingRegistered), kNothingRegistered);
}

// A removal that fails is tried once; the sweep goes on with what else it can remove and
// still reports what it found.
struct FailureCase {
    const char* name;
    int choice;
    std::vector<Entry> files;
    const char* failing; // unlinkat of this name fails with EPERM
    int outcome;
    std::vector<std::string> remaining;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// In SettingsFileStaysCompanyStays the lock and tmp files go, but ZOFIR still lists pnix.conf, so
// its removal is never tried. In DeepEntryKeepsItsBranchOnly, "stuck" stays and the rmdir of a and
// of pnix.conf fail as not empty, while b, c/d and the lock go. PackageStaysStillReported still
// gives 1, because removeFileTypes reports 3 once the package was judged PNix's, whether or not
// its unlink succeeded.
const FailureCase kFailureCases[] = {
    { "SettingsFileStaysCompanyStays", kChoiceCurrentUser, settingsOf("config"), "pnix.conf",
        kCurrentUserRemoved, { "config/ZOFIR/pnix.conf", "data/" } },
    { "CompanyFolderStays", kChoiceCurrentUser, settingsOf("config"), "ZOFIR", kCurrentUserRemoved,
        { "config/ZOFIR/", "data/" } },
    { "DeepEntryKeepsItsBranchOnly", kChoiceCurrentUser,
        { { "config/ZOFIR/pnix.conf/a/stuck" }, { "config/ZOFIR/pnix.conf/a/b" },
            { "config/ZOFIR/pnix.conf/c/d" }, { "config/ZOFIR/pnix.conf.lock" } },
        "stuck", kCurrentUserRemoved, { "config/ZOFIR/pnix.conf/a/stuck", "data/" } },
    { "DesktopEntryStaysExtensionGoes", kChoiceFileTypes, registration(), "pnix.desktop", kFileTypesRemoved,
        { "config/", "data/applications/pnix.desktop", "data/icons/hicolor/48x48/apps/",
            "data/icons/hicolor/scalable/apps/", "data/mime/packages/" } },
    { "PackageStaysStillReported", kChoiceAllUsers, joined({ settingsOf("users/alice"), registration() }),
        "pnix.xml", kAllUsersAndFileTypesRemoved,
        { "config/", "data/applications/", "data/icons/hicolor/48x48/apps/",
            "data/icons/hicolor/scalable/apps/", "data/mime/packages/pnix.xml", "users/alice/" } },
};

class FailureCaseTest : public ::testing::TestWithParam<FailureCase> { };

TEST_P(FailureCaseTest, EndsWithTheOutcomeAfterOneAttempt)
{
    const FailureCase& c = GetParam();
    TempTree tree;
    tree.write(joined({ { { "config/" }, { "data/" } }, c.files }));
    Recorder recorder;
    // EPERM leaves the named entry on disk, just as a real refusal would.
    recorder.failWith[c.failing] = EPERM;
    // Only PackageStaysStillReported writes users/alice; for the other choices the all-users roots
    // are never read.
    Sweeper sweeper(rootsIn(tree, { "users/alice" }), recorder.hooks());
    EXPECT_EQ(sweeper.run(c.choice), c.outcome);
    EXPECT_EQ(tree.list(), c.remaining);
    // Summed over all folders: exactly one means the failing name was tried and never retried.
    int failingAttempts = 0;
    for (const auto& [key, count] : recorder.attempts)
        failingAttempts += key.second == c.failing ? count : 0;
    EXPECT_EQ(failingAttempts, 1);
    EXPECT_EQ(recorder.mostAttempts(), 1);
}

INSTANTIATE_TEST_SUITE_P(InjectedFailures, FailureCaseTest, ::testing::ValuesIn(kFailureCases),
    [](const auto& info) { return std::string(info.param.name); });

// Calls removeTree directly on a folder descriptor, outside any sweep.
TEST(RemoveTree, ReportsWhetherTheKeyCouldBeOpened)
{
    TempTree tree;
    tree.write({ { "p/file" }, { "p/folder/a" }, { "p/empty/" }, { "p/link", "", "folder" } });
    int parent = ::open((tree / "p").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(parent, 0);
    // Empty hooks: the constructor sets unlinkAt to unlinkat itself, and an empty
    // refreshMimeDatabase does nothing.
    Sweeper sweeper(rootsIn(tree, {}), SweepHooks {});
    EXPECT_TRUE(sweeper.removeTree(parent, "file"));
    EXPECT_TRUE(sweeper.removeTree(parent, "link"));
    // The link to folder is unlinked as itself, so folder/a is still there afterwards.
    EXPECT_EQ(tree.list(), (std::vector<std::string> { "p/empty/", "p/folder/a" })) << "the link itself goes";
    EXPECT_TRUE(sweeper.removeTree(parent, "folder"));
    EXPECT_TRUE(sweeper.removeTree(parent, "empty"));
    // False only here, because fstatat finds nothing to open.
    EXPECT_FALSE(sweeper.removeTree(parent, "absent"));
    // Only p itself is left, now empty.
    EXPECT_EQ(tree.list(), (std::vector<std::string> { "p/" }));
    ::close(parent);
}

TEST(RemoveTree, LeavesFoldersBelowTheDepthLimit)
{
    TempTree tree;
    std::string deep = "config/ZOFIR/pnix.conf";
    // kMaxDepth + 3 folders named d below pnix.conf. pnix.conf is at depth 0, so the i-th d is at
    // depth i; the 65th d has depth 65 > 64 and is returned from without being opened.
    for (int i = 0; i < Sweeper::kMaxDepth + 3; ++i)
        deep += "/d";
    tree.write({ { "data/" }, { "config/ZOFIR/pnix.conf/shallow" }, { deep + "/bottom" } });
    Recorder recorder;
    Sweeper sweeper(rootsIn(tree, {}), recorder.hooks());
    EXPECT_EQ(sweeper.run(kChoiceCurrentUser), kCurrentUserRemoved);
    // shallow goes, but the 65th d and everything below it stay, so each folder above it (the
    // first 64 d, pnix.conf and ZOFIR) keeps an entry and stays.
    EXPECT_EQ(tree.list(), (std::vector<std::string> { deep + "/bottom", "data/" }));
    // Each of the first 64 d folders and pnix.conf gets one rmdir, which fails as not empty; ZOFIR
    // is never tried because its listing is not empty.
    EXPECT_EQ(recorder.mostAttempts(), 1);
}

// Run as root over every user, a user's links must not lead the sweep anywhere else.
TEST(LinkSafety, NeverFollowsALinkOutOfAUsersFolder)
{
    TempTree tree;
    std::string outside = (tree / "outside").string();
    // Each outside entry is what a followed link would reach; every one of them must still exist
    // afterwards.
    tree.write({ { "config/" }, { "outside/secret" }, { "outside/ZOFIR/pnix.conf" }, { "outside/dir/keep" },
        { "outside/applications/pnix.desktop" }, { "outside/home/.config/ZOFIR/pnix.conf" },
        // alice: settings file and a folder under it that are links out
        { "users/alice/ZOFIR/pnix.conf", "", outside + "/secret" },
        { "users/alice/ZOFIR/pnix.conf.tmp/escape", "", outside + "/dir" },
        { "users/alice/ZOFIR/pnix.conf.lock", "", "../../../outside/dir" },
        // bob: the company folder is a link
        { "users/bob/ZOFIR", "", outside + "/ZOFIR" },
        // carol: ~/.config is a link
        { "users/carol/.config", "", outside + "/home/.config" },
        // the data home's applications folder is a link
        { "data/applications", "", outside + "/applications" },
        { "data/mime/packages/pnix.xml", kPnixPackage } });
    Roots roots = rootsIn(tree, { "users/alice", "users/bob" });
    // carol's `.config` is a link, so openBelow's O_NOFOLLOW open fails and her root counts as not
    // found.
    roots.allUsers.push_back({ tree / "users/carol", ".config" });
    // Real unlinkat with no refresh, so no update-mime-database runs during the test.
    Sweeper sweeper(roots, SweepHooks {});
    // alice's ZOFIR holds only links and a folder with a link, all removed as themselves, so it
    // empties and goes. bob's ZOFIR is a link, so the O_NOFOLLOW open fails and he counts 0; with
    // the package removed the outcome is 1.
    EXPECT_EQ(sweeper.run(kChoiceAllUsers), kAllUsersAndFileTypesRemoved) << "only alice counts";
    // The three links stay where they are. data/applications is a link, so neither pnix.desktop
    // nor a mimeapps.list is looked for through it.
    const std::vector<std::string> remaining
        = { "config/", "data/applications@", "data/mime/packages/", "outside/ZOFIR/pnix.conf",
              "outside/applications/pnix.desktop", "outside/dir/keep", "outside/home/.config/ZOFIR/pnix.conf",
              "outside/secret", "users/alice/", "users/bob/ZOFIR@", "users/carol/.config@" };
    EXPECT_EQ(tree.list(), remaining);
}

// A FIFO named like the package: readSmallFile opens it with O_NONBLOCK, so the open returns at
// once, and fstat then shows it is not a regular file.
TEST(LinkSafety, APipeInPlaceOfThePackageIsNotWaitedOn)
{
    TempTree tree;
    tree.write({ { "config/" }, { "data/mime/packages/" } });
    ASSERT_EQ(::mkfifo((tree / "data/mime/packages/pnix.xml").c_str(), 0600), 0);
    Sweeper sweeper(rootsIn(tree, {}), SweepHooks {});
    // An unreadable package counts as not PNix's, so the FIFO is neither removed nor waited on.
    EXPECT_EQ(sweeper.run(kChoiceFileTypes), kNothingRegistered);
    EXPECT_EQ(tree.list(), (std::vector<std::string> { "config/", "data/mime/packages/pnix.xml" }));
}

TEST(FileTypes, RemovingTheExtensionDropsOnlyPnixFromDefaultsAndRefreshesOnce)
{
    TempTree tree;
    // pnix.desktop shows up as the first of two defaults and as the only added association.
    const std::string list = "[Default Applications]\n"
                             "application/x-pnix=pnix.desktop;gimp.desktop;\n"
                             "image/png=eog.desktop;\n"
                             "[Added Associations]\n"
                             "application/x-pnix=pnix.desktop;\n";
    tree.write(joined({ registration(),
        { { "config/mimeapps.list", list }, { "data/applications/mimeapps.list", list } } }));
    ::chmod((tree / "config/mimeapps.list").c_str(), 0640);
    Recorder recorder;
    Sweeper sweeper(rootsIn(tree, {}), recorder.hooks());
    EXPECT_EQ(sweeper.run(kChoiceFileTypes), kFileTypesRemoved);
    // gimp.desktop stays for the type, image/png is untouched, and the added-association line
    // disappears entirely once pnix.desktop was its only id.
    const std::string expected = "[Default Applications]\n"
                                 "application/x-pnix=gimp.desktop;\n"
                                 "image/png=eog.desktop;\n"
                                 "[Added Associations]\n";
    EXPECT_EQ(tree.read("config/mimeapps.list"), expected);
    EXPECT_EQ(tree.read("data/applications/mimeapps.list"), expected);
    struct stat st { };
    ASSERT_EQ(::stat((tree / "config/mimeapps.list").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the list keeps its mode";
    // Refreshed exactly once, with data/mime, because the package no longer exists after its
    // removal.
    EXPECT_EQ(recorder.refreshed, (std::vector<std::filesystem::path> { tree / "data/mime" }));
    // The desktop file, icons and package are gone and no ".regsweep-tmp" file remains; config/ is
    // not listed because it still holds mimeapps.list.
    EXPECT_EQ(tree.list(),
        joined({ { "config/mimeapps.list", "data/applications/mimeapps.list" },
            { "data/icons/hicolor/48x48/apps/", "data/icons/hicolor/scalable/apps/",
                "data/mime/packages/" } }));
}

TEST(FileTypes, AForeignExtensionKeepsDefaultsAndCacheAlone)
{
    TempTree tree;
    const std::string list = "[Default Applications]\napplication/x-pnix=pnix.desktop;\n";
    tree.write(
        joined({ registration(packageFor("application/x-other")), { { "config/mimeapps.list", list } } }));
    Recorder recorder;
    Sweeper sweeper(rootsIn(tree, {}), recorder.hooks());
    // mapsPnxTo rejects the package, so removeFileTypes returns before touching mimeapps.list or
    // calling the refresh hook.
    EXPECT_EQ(sweeper.run(kChoiceFileTypes), kNothingRegistered);
    EXPECT_EQ(tree.read("config/mimeapps.list"), list);
    EXPECT_TRUE(recorder.refreshed.empty());
}

TEST(FileTypes, APackageThatCouldNotBeRemovedIsNotRefreshed)
{
    TempTree tree;
    tree.write(joined({ { { "config/" } }, registration() }));
    Recorder recorder;
    // The package's unlink fails, but the outcome is still 3 while exists() finds the package, so
    // no refresh is made.
    recorder.failWith["pnix.xml"] = EBUSY;
    Sweeper sweeper(rootsIn(tree, {}), recorder.hooks());
    EXPECT_EQ(sweeper.run(kChoiceFileTypes), kFileTypesRemoved);
    EXPECT_TRUE(recorder.refreshed.empty());
}

} // namespace
} // namespace regsweep
