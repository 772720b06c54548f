/*
 * Builds a throwaway folder tree for each case, holding only meminfo and cgroup files, and checks
 * systemAvailableMemory against it. It also checks parseMemInfo directly and checks that an
 * installed probe overrides the measure until the previous one is put back.
 */
#include "platform/memory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace pnix::platform {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

// A fake root holding just the files the measure reads.
class FakeRoot {
public:
    // The process id keeps concurrent test processes from sharing a folder. Any leftover from an
    // earlier run is removed first.
    FakeRoot()
        : m_root(std::filesystem::temp_directory_path() / ("pnix-memory-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    ~FakeRoot() { std::filesystem::remove_all(m_root); }

    void write(const std::string& relative, const std::string& text)
    {
        std::filesystem::path path = m_root / relative;
        // Parent folders are created so that nested paths like proc/self/cgroup can be written.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string path() const { return m_root.string(); }

private:
    std::filesystem::path m_root;
};

TEST(MemoryMeasure, AvailablePlusSwapLimitedByTheControlGroup)
{
    // 2048 kB + 1024 kB = 3 MiB. MemTotal is not counted.
    const std::string meminfo = "MemTotal: 8000000 kB\nMemAvailable:    2048 kB\nSwapFree: 1024 kB\n";
    struct Case {
        const char* name;
        std::string meminfo, cgroup, max, current;
        uint64_t expected;
    };
    // Limit below: 2097152 - 1048576 leaves 1 MiB, which is under the machine's 3 MiB. Limit
    // above: the machine's 3 MiB is smaller. Over the limit: usage 200 against 100 gives 0.
    const Case cases[] = {
        { "no control group", meminfo, "", "", "", 3 * kMiB },
        { "group without a limit", meminfo, "0::/app\n", "max\n", "1000\n", 3 * kMiB },
        { "limit below the machine", meminfo, "0::/app\n", "2097152\n", "1048576\n", kMiB },
        { "limit above the machine", meminfo, "0::/app\n", "99999999999\n", "0\n", 3 * kMiB },
        { "group over its limit", meminfo, "0::/app\n", "100\n", "200\n", 0 },
        { "root group", meminfo, "0::/\n", "2097152\n", "0\n", 2 * kMiB },
        // A sandbox without /proc: nothing is refused in advance.
        { "no meminfo", "", "", "", "", kUnlimited },
        { "no meminfo, limited group", "", "0::/app\n", "2097152\n", "0\n", 2 * kMiB },
        { "meminfo without the fields", "MemTotal: 5 kB\n", "", "", "", kUnlimited },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoot root;
        if (!c.meminfo.empty())
            root.write("proc/meminfo", c.meminfo);
        if (!c.cgroup.empty()) {
            root.write("proc/self/cgroup", c.cgroup);
            // The cases use only two group paths, the root group and /app, so the files go to one
            // of these two folders.
            std::string dir = c.cgroup == "0::/\n" ? "sys/fs/cgroup/" : "sys/fs/cgroup/app/";
            root.write(dir + "memory.max", c.max);
            root.write(dir + "memory.current", c.current);
        }
        EXPECT_EQ(systemAvailableMemory(root.path()), c.expected);
    }
}

TEST(MemoryMeasure, MemInfoFieldsAreSummedInBytes)
{
    EXPECT_EQ(parseMemInfo("MemAvailable: 10 kB\nSwapFree: 6 kB\n"), 16u * 1024);
    // No space after the colon still parses.
    EXPECT_EQ(parseMemInfo("SwapFree:0 kB"), 0u);
    // No digits follow the key, so the field is skipped and the total stays 0.
    EXPECT_EQ(parseMemInfo("MemAvailable: kB\n"), 0u);
    // Absurd values saturate instead of wrapping round to a small number.
    EXPECT_GT(parseMemInfo("MemAvailable: 18014398509481983 kB\nSwapFree: 18014398509481983 kB\n"),
        uint64_t(1) << 60);
}

TEST(MemoryMeasure, ProbeReplacesTheSystemMeasureUntilRestored)
{
    MemoryProbe previous = setMemoryProbe([] { return uint64_t(42); });
    EXPECT_EQ(availableMemoryBytes(), 42u);
    setMemoryProbe(previous);
    // Restoring the previous, empty probe returns to the system measure, which on a real machine
    // is not 42.
    EXPECT_NE(availableMemoryBytes(), 42u);
}

} // namespace
} // namespace pnix::platform
