// Runs the built program as a user would, on the offscreen platform, with the dialog answered
// through REGSWEEP_TEST_ANSWER and every root pointed into a temporary folder.
#include "regsweep/strings.h"
#include "regsweep/sweep.h"
#include "regsweep/test_tree.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The running test's environment, copied into the child's below.
extern char** environ;

namespace regsweep {
namespace {

using test::Entry;
using test::joined;
using test::TempTree;

// The result of one run of the program.
struct ProgramRun {
    // Stays -1 when the spawn fails or a signal ends the program.
    int exitCode = -1; // -1 unless it exited normally
    std::string output;
};

// Runs the program with the variables in `overrides` (an empty value unsets one) and its
// standard output sent to a file. A program that has not ended after two minutes is killed, so
// a dialog waiting for a user fails the test instead of hanging it.
ProgramRun runProgram(const TempTree& tree, const std::map<std::string, std::string>& overrides)
{
    // Keeps each inherited variable whose name, the text before the first '=', is not overridden.
    // "HOME=/root" is dropped because HOME is in overrides.
    std::vector<std::string> variables;
    for (char** it = environ; *it; ++it) {
        std::string variable = *it;
        if (!overrides.count(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    // An override with an empty value adds nothing, so the child runs without that variable.
    for (const auto& [name, value] : overrides) {
        if (!value.empty())
            variables.push_back(name + "=" + value);
    }
    // envp points into the strings in variables, so variables must not change or go away until
    // posix_spawn has copied them.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The output file lies inside the tree and is unlinked after reading, so it never appears in
    // list().
    std::string outputFile = (tree / "stdout.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input from /dev/null means no read in the child can wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = REGSWEEP_PROGRAM;
    char* argv[] = { program.data(), nullptr };
    pid_t pid = 0;
    ProgramRun run;
    // posix_spawn reports failure by its return value, not errno. On failure run keeps exitCode -1
    // and empty output.
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    // WNOHANG gives 0 while the child runs. Polling every 100 ms, the 1200th check comes after
    // about two minutes.
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == 1200) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // Waiting after SIGKILL collects the child, and its status then fails WIFEXITED, so
            // exitCode stays -1.
            ADD_FAILURE() << "the program did not end";
            break;
        }
        ::usleep(100000);
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    // Read before unlinking.
    run.output = tree.read("stdout.txt");
    ::unlink(outputFile.c_str());
    return run;
}

// Points home, config and data into the tree and puts tree/bin first on PATH so the script there
// is found before any system update-mime-database. An empty users value leaves REGSWEEP_USER_ROOTS
// unset.
std::map<std::string, std::string> environmentFor(
    const TempTree& tree, const std::string& answer, const std::string& users)
{
    return { { "HOME", (tree / "home").string() }, { "XDG_CONFIG_HOME", (tree / "config").string() },
        { "XDG_DATA_HOME", (tree / "data").string() }, { "REGSWEEP_USER_ROOTS", users },
        { "REGSWEEP_TEST_ANSWER", answer }, { "QT_QPA_PLATFORM", "offscreen" },
        // A stand-in for update-mime-database that notes its argument.
        { "PATH", (tree / "bin").string() + ":" + (::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin") } };
}

void installRefreshStandIn(const TempTree& tree)
{
    // The script appends its first argument to bin/refreshed.txt. The file's presence shows it
    // ran, and its lines show which folder it got.
    tree.write({ { "bin/update-mime-database",
        "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/refreshed.txt\"\n" } });
    ::chmod((tree / "bin/update-mime-database").c_str(), 0755);
}

// The exact standard-output line the program's result box prints for this outcome, which loads
// string outcome + 1.
std::string message(int outcome)
{
    return std::string(kResultCaption) + ": " + std::string(loadString(outcome + 1)) + "\n";
}

// A non-empty settings file and an empty lock file beside it under the given root.
std::vector<Entry> settingsOf(const std::string& root)
{
    return { { root + "/ZOFIR/pnix.conf", "[General]\n" }, { root + "/ZOFIR/pnix.conf.lock", "" } };
}

// A desktop file, the MIME package and a defaults line naming pnix.desktop before another handler.
const std::vector<Entry> kRegistration = {
    { "data/applications/pnix.desktop", "[Desktop Entry]\n" },
    { "data/mime/packages/pnix.xml", test::kPnixPackage },
    { "config/mimeapps.list", "[Default Applications]\napplication/x-pnix=pnix.desktop;gimp.desktop;\n" },
};

struct ProgramCase {
    const char* name;
    const char* answer;
    std::vector<Entry> files;
    // Cancel shows no result box, so those cases expect empty output.
    std::string output; // what the result box printed; empty: no message
    // Paths in list() form, relative to the tree: "a/" marks a folder left empty.
    std::vector<std::string> remaining; // besides bin/ and home/
    bool refreshed = false; // update-mime-database ran
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const ProgramCase& c, std::ostream* out)
{
    *out << c.name;
}

// "1000,1" clicks the all-users radio, then OK. "1000" alone leaves the dialog open, and main's
// hook then rejects it as cancel.
const ProgramCase kProgramCases[] = {
    { "DefaultChoiceRemovesTheCurrentUser", "1",
        joined({ settingsOf("config"), settingsOf("users/alice"), kRegistration }),
        message(kCurrentUserRemoved),
        { "config/mimeapps.list", "data/applications/pnix.desktop", "data/mime/packages/pnix.xml",
            "users/alice/ZOFIR/pnix.conf", "users/alice/ZOFIR/pnix.conf.lock" } },
    { "AllUsersAndFileTypes", "1000,1",
        joined({ settingsOf("users/alice"), settingsOf("users/bob"), { { "users/bob/ZOFIR/tool.conf" } },
            kRegistration }),
        message(kAllUsersAndFileTypesRemoved),
        { "config/mimeapps.list", "data/applications/", "data/mime/packages/", "users/alice/",
            "users/bob/ZOFIR/tool.conf" },
        true },
    { "FileTypesWithNothingRegistered", "1002 1", settingsOf("config"), message(kNothingRegistered),
        { "config/ZOFIR/pnix.conf", "config/ZOFIR/pnix.conf.lock" } },
    { "LastClickedChoiceCounts", "1002 1001 1", joined({ settingsOf("config"), kRegistration }),
        message(kCurrentUserRemoved),
        { "config/mimeapps.list", "data/applications/pnix.desktop", "data/mime/packages/pnix.xml" } },
    { "CancelRemovesNothingAndSaysNothing", "1000 2", joined({ settingsOf("config"), kRegistration }), "",
        { "config/ZOFIR/pnix.conf", "config/ZOFIR/pnix.conf.lock", "config/mimeapps.list",
            "data/applications/pnix.desktop", "data/mime/packages/pnix.xml" } },
    { "CloseBoxIsCancel", "1002 close", kRegistration, "",
        { "config/mimeapps.list", "data/applications/pnix.desktop", "data/mime/packages/pnix.xml" } },
    { "NoOkPressedIsCancel", "1000", kRegistration, "",
        { "config/mimeapps.list", "data/applications/pnix.desktop", "data/mime/packages/pnix.xml" } },
};

class ProgramCaseTest : public ::testing::TestWithParam<ProgramCase> { };

TEST_P(ProgramCaseTest, ExitsZeroWithTheMessageAndTheTree)
{
    const ProgramCase& c = GetParam();
    TempTree tree;
    installRefreshStandIn(tree);
    // "home/" creates HOME as an empty folder, and it stays listed because nothing is written into
    // it.
    tree.write(joined({ { { "home/" } }, c.files }));
    ProgramRun run = runProgram(tree,
        environmentFor(
            tree, c.answer, (tree / "users/alice").string() + ":" + (tree / "users/bob").string()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, c.output);
    // The script and home/ are in every tree. The expected list is sorted to match list().
    std::vector<std::string> expected = joined({ { "bin/update-mime-database", "home/" }, c.remaining });
    if (c.refreshed)
        expected.push_back("bin/refreshed.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree.list(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgramCaseTest, ::testing::ValuesIn(kProgramCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Program, RemovingTheExtensionEditsDefaultsAndRefreshesTheMimeCache)
{
    TempTree tree;
    installRefreshStandIn(tree);
    tree.write(kRegistration);
    // "1002 1" picks the file-type choice, then OK. Empty users leave no user roots.
    ProgramRun run = runProgram(tree, environmentFor(tree, "1002 1", ""));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, message(kFileTypesRemoved));
    // Only the pnix.desktop entry is taken out of the defaults line.
    EXPECT_EQ(
        tree.read("config/mimeapps.list"), "[Default Applications]\napplication/x-pnix=gimp.desktop;\n");
    // The script got tree/data/mime as its argument, once.
    EXPECT_EQ(tree.read("bin/refreshed.txt"), (tree / "data/mime").string() + "\n");
}

TEST(Program, WithoutAUsablePlatformItRemovesNothingAndStillExitsZero)
{
    TempTree tree;
    installRefreshStandIn(tree);
    tree.write(joined({ settingsOf("config"), kRegistration }));
    // Snapshot of the tree before the run, to prove nothing changed.
    std::vector<std::string> before = tree.list();
    auto environment = environmentFor(tree, "1000 1", "");
    // An unknown platform makes Qt fail before the dialog appears. The message handler then exits
    // with 0 and prints nothing to standard output.
    environment["QT_QPA_PLATFORM"] = "no-such-platform";
    ProgramRun run = runProgram(tree, environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(tree.list(), before);
}

} // namespace
} // namespace regsweep
