/*
 * Tests AtomicFileWriter against a real folder. Each test starts from a fresh temporary folder
 * holding one old file, drives the writer through open, write, commit or abandon, and then
 * compares the folder's listing, the file contents and the messages the recording services
 * collected. Failures come from real system conditions rather than mocks: a file size limit, a
 * directory in the target's place, a symbolic link loop and a killed child process. The ownership
 * check runs only when the tests run as root.
 */
#include "core/atomic_file.h"
#include "core/atomic_file_test_util.h"
#include "platform/recording_services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pnix {
namespace {

namespace fs = std::filesystem;

// A fresh folder holding "old.dat" with 300 bytes of 'o'.
class AtomicFileTest : public ::testing::Test {
protected:
    AtomicFileTest()
    {
        // mkdtemp creates the folder and overwrites the trailing XXXXXX in the buffer itself, so
        // after success pattern holds the folder's name.
        std::string pattern = (fs::temp_directory_path() / "pnix-atomic-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            folder = pattern;
        target = (folder / "old.dat").string();
        std::ofstream(target, std::ios::binary) << std::string(300, 'o');
    }
    ~AtomicFileTest() override
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if cleanup fails.
        fs::remove_all(folder, ec);
    }

    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads to end of file; a missing file gives an empty string.
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // Sorted so that a listing compares equal to the literal vectors whatever order the
        // directory yields.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    std::string target;
    // Tests read services.messages.shown to count and inspect what the writer reported.
    platform::ScopedRecordingServices services;
};

TEST_F(AtomicFileTest, CommitReplacesTheFileAndLeavesNothingElse)
{
    // Small writes are gathered, a large one goes straight through; the order is kept.
    const std::string small(1000, 'a'), large(200000, 'b'), tail(10, 'c');
    AtomicFileWriter out;
    ASSERT_TRUE(out.open(target));
    EXPECT_EQ(entries().size(), 2u) << "the temporary file sits beside the target";
    EXPECT_EQ(contents(target), std::string(300, 'o')) << "untouched until the commit";
    ASSERT_TRUE(out.write(small.data(), small.size()));
    ASSERT_TRUE(out.write(large.data(), large.size()));
    ASSERT_TRUE(out.write(tail.data(), tail.size()));
    ASSERT_TRUE(out.commit());
    // The bytes arrive in call order, so the gathered small write reached the file before the
    // large direct one, and the tail came after it.
    EXPECT_EQ(contents(target), small + large + tail);
    EXPECT_EQ(entries(), std::vector<std::string> { "old.dat" });
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(AtomicFileTest, AWriteThatFailsAfterBytesWereWrittenKeepsTheOldFile)
{
    // The file size limit makes the disk "full" after `limit` bytes of the temporary file.
    struct Case {
        const char* name;
        rlim_t limit;
        std::vector<size_t> writes;
        int failingWrite; // index of the write that fails, or -1 when only the commit fails
    };
    const Case cases[] = {
        { "a large write goes past the limit", 100000, { 40000, 200000 }, 1 },
        { "gathered bytes flushed by a later write", 70000, { 60000, 60000, 60000 }, 2 },
        { "gathered bytes flushed by the commit", 1000, { 5000, 5000 }, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.messages.shown.clear();
        std::vector<bool> written;
        bool committed = true, writeAfterFailure = true;
        {
            // The limit lives only in this inner block, so it is lifted and SIGXFSZ restored
            // before any assertion runs.
            test::ScopedFileSizeLimit limit(c.limit);
            AtomicFileWriter out;
            if (out.open(target)) {
                for (size_t n : c.writes)
                    written.push_back(out.write(std::string(n, 'x').data(), n));
                committed = out.commit();
                // A writer that has already failed must refuse later writes too.
                writeAfterFailure = out.write("y", 1);
            }
        }
        ASSERT_EQ(written.size(), c.writes.size()) << "open failed";
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(written[i], c.failingWrite < 0 || int(i) < c.failingWrite) << "write " << i;
        EXPECT_FALSE(committed);
        EXPECT_FALSE(writeAfterFailure);
        EXPECT_EQ(contents(target), std::string(300, 'o'));
        EXPECT_EQ(entries(), std::vector<std::string> { "old.dat" }) << "no temporary file left";
        // One message, even though a write and then the commit both fail.
        ASSERT_EQ(services.messages.shown.size(), 1u) << "one message for the failure";
        EXPECT_NE(services.messages.shown[0].text.find(target), std::string::npos);
        // strerrordesc_np gives the system's text for EFBIG without an "errno =" prefix; the
        // message must contain it.
        EXPECT_NE(services.messages.shown[0].text.find(strerrordesc_np(EFBIG)), std::string::npos);
    }
}

TEST_F(AtomicFileTest, ARenameThatFailsKeepsWhatIsThere)
{
    // A folder with a file in it cannot be replaced by a file, for root as for anyone.
    const fs::path busy = folder / "busy.dat";
    fs::create_directory(busy);
    std::ofstream(busy / "inside", std::ios::binary) << "keep";
    AtomicFileWriter out;
    // Open succeeds because the temporary is made beside busy.dat, not in its place.
    ASSERT_TRUE(out.open(busy.string()));
    ASSERT_TRUE(out.write("new", 3));
    // rename refuses to put a file over a non-empty directory, so only the final step fails.
    EXPECT_FALSE(out.commit());
    EXPECT_TRUE(fs::is_directory(busy));
    EXPECT_EQ(contents((busy / "inside").string()), "keep");
    EXPECT_EQ(entries(), (std::vector<std::string> { "busy.dat", "old.dat" })) << "no temporary file left";
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].text.find(busy.string()), std::string::npos);
}

TEST_F(AtomicFileTest, AWriterLeftWithoutCommitRemovesItsTemporaryFile)
{
    {
        AtomicFileWriter out;
        ASSERT_TRUE(out.open(target));
        ASSERT_TRUE(out.write(std::string(100000, 'x').data(), 100000));
        // Opening again drops the first temporary file.
        ASSERT_TRUE(out.open(target));
        ASSERT_TRUE(out.write("x", 1));
        // old.dat plus just the second temporary.
        EXPECT_EQ(entries().size(), 2u);
    }
    // out was destroyed at the closing brace without a commit.
    EXPECT_EQ(contents(target), std::string(300, 'o'));
    EXPECT_EQ(entries(), std::vector<std::string> { "old.dat" });
    AtomicFileWriter abandoned;
    ASSERT_TRUE(abandoned.open(target));
    abandoned.abandon();
    // Commit after abandon fails quietly; the message list is checked empty below.
    EXPECT_FALSE(abandoned.commit()) << "nothing left to commit";
    EXPECT_EQ(entries(), std::vector<std::string> { "old.dat" });
    EXPECT_TRUE(services.messages.shown.empty());
}

bool save(const std::string& path, const std::string& text)
{
    AtomicFileWriter out;
    // Short-circuits, so a failed open or write skips the commit, and the writer's destructor
    // removes any temporary.
    return out.open(path) && out.write(text.data(), text.size()) && out.commit();
}

TEST_F(AtomicFileTest, TheSavedFileKeepsTheModeAndOwnerOfTheOneItReplaces)
{
    // 0444 is included because replacing a read-only file needs write access to the folder, not to
    // the file.
    for (mode_t mode : { 0600, 0640, 0604, 0755, 0444 }) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(save(target, "new"));
        struct stat info { };
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        // Masks off the file-type bits so that only permission bits are compared.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(contents(target), "new");
    }
    // A new file gets the usual permissions.
    const mode_t mask = ::umask(022);
    const std::string fresh = (folder / "fresh.dat").string();
    ASSERT_TRUE(save(fresh, "x"));
    ::umask(mask);
    struct stat info { };
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Giving a file to other ids needs root, so this part runs only then.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 1234, 4321), 0);
        ASSERT_TRUE(save(target, "owned"));
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 1234u);
        EXPECT_EQ(info.st_gid, 4321u);
    }
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(AtomicFileTest, SavingThroughALinkReplacesTheFileItNamesAndKeepsTheLink)
{
    fs::create_directory(folder / "real");
    std::ofstream(folder / "real" / "doc.dat") << "old";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, what it holds
        std::string saved; // the regular file that gets the bytes, below the folder
    };
    const Case cases[] = {
        { "absolute", { { "a.dat", (folder / "real" / "doc.dat").string() } }, "real/doc.dat" },
        { "relative to the link's folder", { { "b.dat", "real/doc.dat" } }, "real/doc.dat" },
        { "a chain", { { "c.dat", "b2.dat" }, { "b2.dat", "real/doc.dat" } }, "real/doc.dat" },
        { "dangling", { { "d.dat", "real/new.dat" } }, "real/new.dat" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, folder / link);
        const std::string text = std::string("saved through ") + c.name;
        ASSERT_TRUE(save((folder / c.links.front().first).string(), text));
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(folder / link));
            // The link must still hold its original text, which shows that the named file was
            // replaced and not the link.
            EXPECT_EQ(fs::read_symlink(folder / link).string(), to);
        }
        EXPECT_EQ(contents((folder / c.saved).string()), text);
        // Each case's links are removed so the next case starts with only old.dat and real.
        for (const auto& [link, to] : c.links)
            fs::remove(folder / link);
    }
    std::vector<std::string> real;
    for (const auto& e : fs::directory_iterator(folder / "real"))
        real.push_back(e.path().filename().string());
    std::sort(real.begin(), real.end());
    // new.dat exists only because the dangling case created the file its link named.
    EXPECT_EQ(real, (std::vector<std::string> { "doc.dat", "new.dat" }));
    EXPECT_TRUE(services.messages.shown.empty());

    // Links in a loop are refused with the system's message, and nothing is written.
    fs::create_symlink("loop2.dat", folder / "loop1.dat");
    fs::create_symlink("loop1.dat", folder / "loop2.dat");
    EXPECT_FALSE(save((folder / "loop1.dat").string(), "x"));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    // No temporary is left and no file is created.
    EXPECT_EQ(entries(), (std::vector<std::string> { "loop1.dat", "loop2.dat", "old.dat", "real" }));
}

TEST_F(AtomicFileTest, TheNextSaveRemovesTheTemporariesOfAKilledSaveButNotOfALiveOne)
{
    // A save killed halfway leaves its temporary file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFileWriter out;
        const std::string half(100000, 'h');
        if (out.open(target) && out.write(half.data(), half.size()))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // old.dat plus the killed save's temporary.
    ASSERT_EQ(entries().size(), 2u);
    // Names that only look alike belong to others.
    std::ofstream(folder / "old.dat.pnix-save-1234567") << "not ours";
    std::ofstream(folder / "other.dat.pnix-save-abcdef") << "not ours";
    AtomicFileWriter live;
    // Opening a writer for the same target is what clears the killed save's leftover, while the
    // two look-alike files stay.
    ASSERT_TRUE(live.open(target));
    const std::vector<std::string> beforeSave = entries();
    EXPECT_EQ(beforeSave.size(), 4u) << "the killed save's temporary went, the live one's came";

    ASSERT_TRUE(save(target, "saved"));
    // The save's own temporary was renamed over old.dat, so the listing matches beforeSave
    // exactly.
    EXPECT_EQ(entries(), beforeSave) << "the live writer's temporary stays";
    live.abandon();
    EXPECT_EQ(entries(),
        (std::vector<std::string> { "old.dat", "old.dat.pnix-save-1234567", "other.dat.pnix-save-abcdef" }));
    EXPECT_EQ(contents(target), "saved");
}

} // namespace
} // namespace pnix
