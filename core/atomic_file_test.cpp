#include "core/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <vector>

#include "core/atomic_file_test_util.h"
#include "platform/recording_services.h"

namespace pnix {
namespace {

namespace fs = std::filesystem;

// A fresh folder holding "old.dat" with 300 bytes of 'o'.
class AtomicFileTest : public ::testing::Test {
protected:
    AtomicFileTest()
    {
        std::string pattern = (fs::temp_directory_path() / "pnix-atomic-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            folder = pattern;
        target = (folder / "old.dat").string();
        std::ofstream(target, std::ios::binary) << std::string(300, 'o');
    }
    ~AtomicFileTest() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    std::string target;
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
    EXPECT_EQ(contents(target), small + large + tail);
    EXPECT_EQ(entries(), std::vector<std::string>{"old.dat"});
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(AtomicFileTest, AWriteThatFailsAfterBytesWereWrittenKeepsTheOldFile)
{
    // The file size limit makes the disk "full" after `limit` bytes of the temporary file.
    struct Case {
        const char* name;
        rlim_t limit;
        std::vector<size_t> writes;
        int failingWrite;  // index of the write that fails, or -1 when only the commit fails
    };
    const Case cases[] = {
        {"a large write goes past the limit", 100000, {40000, 200000}, 1},
        {"gathered bytes flushed by a later write", 70000, {60000, 60000, 60000}, 2},
        {"gathered bytes flushed by the commit", 1000, {5000, 5000}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.messages.shown.clear();
        std::vector<bool> written;
        bool committed = true, writeAfterFailure = true;
        {
            test::ScopedFileSizeLimit limit(c.limit);
            AtomicFileWriter out;
            if (out.open(target)) {
                for (size_t n : c.writes)
                    written.push_back(out.write(std::string(n, 'x').data(), n));
                committed = out.commit();
                writeAfterFailure = out.write("y", 1);
            }
        }
        ASSERT_EQ(written.size(), c.writes.size()) << "open failed";
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(written[i], c.failingWrite < 0 || int(i) < c.failingWrite) << "write " << i;
        EXPECT_FALSE(committed);
        EXPECT_FALSE(writeAfterFailure);
        EXPECT_EQ(contents(target), std::string(300, 'o'));
        EXPECT_EQ(entries(), std::vector<std::string>{"old.dat"}) << "no temporary file left";
        ASSERT_EQ(services.messages.shown.size(), 1u) << "one message for the failure";
        EXPECT_NE(services.messages.shown[0].text.find(target), std::string::npos);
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
    ASSERT_TRUE(out.open(busy.string()));
    ASSERT_TRUE(out.write("new", 3));
    EXPECT_FALSE(out.commit());
    EXPECT_TRUE(fs::is_directory(busy));
    EXPECT_EQ(contents((busy / "inside").string()), "keep");
    EXPECT_EQ(entries(), (std::vector<std::string>{"busy.dat", "old.dat"})) << "no temporary file left";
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
        EXPECT_EQ(entries().size(), 2u);
    }
    EXPECT_EQ(contents(target), std::string(300, 'o'));
    EXPECT_EQ(entries(), std::vector<std::string>{"old.dat"});
    AtomicFileWriter abandoned;
    ASSERT_TRUE(abandoned.open(target));
    abandoned.abandon();
    EXPECT_FALSE(abandoned.commit()) << "nothing left to commit";
    EXPECT_EQ(entries(), std::vector<std::string>{"old.dat"});
    EXPECT_TRUE(services.messages.shown.empty());
}

}  // namespace
}  // namespace pnix
