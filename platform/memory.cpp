/*
 * Estimates how many bytes the process may still allocate by reading text files under a root
 * folder, so that tests can point it at a fake tree. The machine figure from meminfo is capped by
 * the cgroup v2 headroom when both the limit and the usage can be read. availableMemoryBytes goes
 * through a replaceable global probe, which is empty by default.
 */
#include "platform/memory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace pnix::platform {
namespace {

MemoryProbe g_probe;

// An unreadable file and an empty one both yield an empty string, and callers treat either as
// absent.
std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A cgroup v2 value file holds a number or "max".
bool readCgroupValue(const std::string& path, uint64_t& value)
{
    std::string text = readWholeFile(path);
    if (text.empty() || text.rfind("max", 0) == 0)
        return false;
    // from_chars stops at the trailing newline, so "2097152\n" reads as 2097152.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data();
}

// The cgroup v2 path of this process ("0::/user.slice/..."), or empty.
std::string cgroupPath(const std::string& root)
{
    std::istringstream lines(readWholeFile(root + "proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        // Only the cgroup v2 entry (hierarchy 0) is used. substr(3) leaves a path such as "/app".
        if (line.rfind("0::", 0) == 0)
            return line.substr(3);
    }
    return {};
}

} // namespace

uint64_t parseMemInfo(std::string_view meminfo)
{
    uint64_t total = 0;
    while (!meminfo.empty()) {
        size_t end = meminfo.find('\n');
        std::string_view line = meminfo.substr(0, end);
        // The last line may lack a newline and is still parsed.
        meminfo = end == std::string_view::npos ? std::string_view() : meminfo.substr(end + 1);
        for (std::string_view key : { "MemAvailable:", "SwapFree:" }) {
            if (line.rfind(key, 0) != 0)
                continue;
            std::string_view rest = line.substr(key.size());
            size_t digits = rest.find_first_of("0123456789");
            if (digits == std::string_view::npos)
                continue;
            uint64_t kib = 0;
            // A number that cannot be parsed leaves kib at 0, so the field adds nothing.
            std::from_chars(rest.data() + digits, rest.data() + rest.size(), kib);
            constexpr uint64_t kMaxKib = std::numeric_limits<uint64_t>::max() / 1024;
            // Each field is capped at a quarter of the largest kB value, so each adds at most
            // about 2^62 bytes and the sum of both stays below 2^64.
            total += std::min(kib, kMaxKib / 4) * 1024; // two fields never wrap round
        }
    }
    return total;
}

uint64_t systemAvailableMemory(const std::string& rootIn)
{
    // An empty root becomes "/" and a missing trailing slash is added, so the relative paths below
    // join correctly.
    std::string root = rootIn.empty() || rootIn.back() != '/' ? rootIn + "/" : rootIn;
    uint64_t available = parseMemInfo(readWholeFile(root + "proc/meminfo"));
    // Without a measure (no /proc in a sandbox) nothing is refused in advance: the allocator's
    // own failure path still reports a real shortage.
    if (available == 0)
        available = std::numeric_limits<uint64_t>::max();
    std::string group = cgroupPath(root);
    if (!group.empty()) {
        // For the root group "/", the files sit directly in sys/fs/cgroup/.
        std::string dir = root + "sys/fs/cgroup" + (group == "/" ? std::string() : group) + "/";
        uint64_t limit = 0, used = 0;
        // If either file is missing or memory.max reads "max", the group sets no limit. A group
        // over its limit gives 0 headroom.
        if (readCgroupValue(dir + "memory.max", limit) && readCgroupValue(dir + "memory.current", used)) {
            uint64_t headroom = limit > used ? limit - used : 0;
            if (headroom < available)
                available = headroom;
        }
    }
    return available;
}

uint64_t availableMemoryBytes()
{
    return g_probe ? g_probe() : systemAvailableMemory();
}

MemoryProbe setMemoryProbe(MemoryProbe probe)
{
    MemoryProbe previous = std::move(g_probe);
    g_probe = std::move(probe);
    return previous;
}

} // namespace pnix::platform
