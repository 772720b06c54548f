/*
 * Runs the pnix-probe helper on one candidate and turns its output into a PixiaProbe. The helper
 * gets stdin and stderr from /dev/null, stdout on a pipe, and its own process group. Its output is
 * read until EOF, the deadline or the size limit. The whole group is then killed and the helper
 * reaped. Only a complete answer from a helper that exited with status 0 goes to parseProbeAnswer,
 * which requires "ok", two decimal lines and a title of 1..256 bytes.
 */
#include "plugins/probe.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pnix {

namespace {

// The whole line up to '\n' must be one int32 in from_chars decimal form (a leading minus is
// allowed; spaces and plus are not). The line is consumed only on success: "12\nX" gives 12 and
// leaves "X".
bool takeNumber(std::string_view& text, int32_t& value)
{
    const size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return false;
    const auto result = std::from_chars(text.data(), text.data() + end, value);
    if (result.ec != std::errc() || result.ptr != text.data() + end)
        return false;
    text.remove_prefix(end + 1);
    return true;
}

bool executable(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string findProbeHelper()
{
    if (const char* env = std::getenv("PNIX_PROBE"); env && *env)
        return env;
    char self[4096];
    // readlink does not terminate the text, so n bytes are copied. With no '/' in the path, rfind
    // gives npos, npos + 1 is 0, and only "pnix-probe" remains.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, size_t(n));
        beside = beside.substr(0, beside.rfind('/') + 1) + "pnix-probe";
        if (executable(beside))
            return beside;
    }
#ifdef PNIX_PROBE_BUILD_PATH
    if (executable(PNIX_PROBE_BUILD_PATH))
        return PNIX_PROBE_BUILD_PATH;
#endif
    return {};
}

std::optional<PixiaProbe> parseProbeAnswer(std::string_view answer)
{
    if (answer.substr(0, 3) != "ok\n")
        return std::nullopt;
    answer.remove_prefix(3);
    PixiaProbe probe;
    if (!takeNumber(answer, probe.titleValue) || !takeNumber(answer, probe.version) || answer.empty()
        || answer.size() > 256)
        return std::nullopt;
    // The title is all remaining bytes, including any newlines.
    probe.title = std::string(answer);
    return probe;
}

std::optional<PixiaProbe> probePixiaFilter(const std::string& path, const ProbeOptions& options)
{
    const std::string helper = options.helper.empty() ? findProbeHelper() : options.helper;
    if (helper.empty())
        return std::nullopt;
    int pipeFds[2];
    // Both ends close on exec. The child's stdout is a dup2 copy, which does not carry the flag,
    // so the child keeps only that copy.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that whatever the plug-in starts goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Process group 0 makes the helper's pid its group id, which kill(-pid) below relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    // argv needs non-const char*, so the strings are copied into writable buffers.
    std::string helperArg = helper, pathArg = path;
    char* argv[] = { helperArg.data(), pathArg.data(), nullptr };
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }

    std::string answer;
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p { pipeFds[0], POLLIN, 0 };
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the deadline passed; any other poll error also ends reading as incomplete.
        if (ready <= 0)
            break;
        char buffer[1024];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // EOF (0) marks the answer complete; a read error leaves it incomplete.
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        answer.append(buffer, size_t(got));
        // More than kProbeOutputLimit bytes ends reading with complete still false, so the result
        // is nothing.
        if (answer.size() > size_t(kProbeOutputLimit))
            break;
    }
    ::close(pipeFds[0]);
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return parseProbeAnswer(answer);
}

} // namespace pnix
