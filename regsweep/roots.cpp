/*
 * Works out which folders a sweep visits, using the environment, the password database and
 * /etc/login.defs. rootsFromEnvironment is the part that reads the live system. It fills the
 * current user's config and data folders through xdgBase, and builds the all-users list either
 * from REGSWEEP_USER_ROOTS via splitRootList or from the system accounts filtered by accountRoots.
 * parseLoginDefs and accountRoots take all their input as arguments, so tests can drive them
 * without touching the system.
 */
#include "regsweep/roots.h"

#include <charconv>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regsweep {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultProfile = "/etc/skel";

fs::path homeFolder()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset and falls through to the password entry of the real user id.
    if (home && *home)
        return home;
    passwd entry {};
    passwd* result = nullptr;
    char buffer[4096];
    // getpwuid_r stores the entry's strings in buffer. A failure, a missing entry or an entry too
    // large for 4096 bytes leaves an empty path.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else ~/fallback.
fs::path xdgBase(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    // Only absolute values are used; an empty or relative variable falls back to the home folder.
    if (value && *value == '/')
        return value;
    fs::path home = homeFolder();
    // With no home folder the result is an empty path, never a bare relative fallback.
    return home.empty() ? fs::path() : home / fallback;
}

std::vector<Account> systemAccounts()
{
    std::vector<Account> accounts;
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        // A missing name or home becomes an empty string; accountRoots later skips an empty home.
        accounts.push_back({ entry->pw_name ? entry->pw_name : "", uint32_t(entry->pw_uid),
            entry->pw_dir ? entry->pw_dir : "" });
    }
    ::endpwent();
    return accounts;
}

bool isFolder(const std::string& path)
{
    struct stat st { };
    // stat follows symbolic links, so a home that is a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

UidRange parseLoginDefs(std::string_view text)
{
    UidRange range;
    std::istringstream lines { std::string(text) };
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        std::string value;
        // Only the first two words count. A line with fewer words, or whose key starts with '#',
        // is skipped.
        if (!(words >> key >> value) || key.starts_with("#"))
            continue;
        uint32_t number = 0;
        // from_chars rejects signs and overflow, and the end check rejects trailing text, so "-5"
        // and "12x" leave the defaults.
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size())
            continue;
        // A key given again overrides its earlier value.
        if (key == "UID_MIN")
            range.first = number;
        else if (key == "UID_MAX")
            range.last = number;
    }
    return range;
}

std::vector<SettingsRoot> accountRoots(const std::vector<Account>& accounts, UidRange normal,
    const std::function<bool(const std::string&)>& isFolder)
{
    std::vector<SettingsRoot> roots;
    // A duplicate is found by linear search and dropped, so each home keeps its first position.
    auto add = [&roots](const fs::path& home) {
        SettingsRoot root { home, ".config" };
        for (const SettingsRoot& known : roots) {
            if (known == root)
                return;
        }
        roots.push_back(std::move(root));
    };
    for (const Account& account : accounts) {
        // uid 0 is always wanted; other accounts only when first <= uid <= last. With the
        // defaults, 60000 is in and 60001 is out.
        bool wanted = account.uid == 0 || (account.uid >= normal.first && account.uid <= normal.last);
        // Empty and relative homes are skipped before isFolder is called, so the callback sees
        // only absolute paths.
        if (!wanted || account.home.empty() || account.home.front() != '/' || !isFolder(account.home))
            continue;
        fs::path home = fs::path(account.home).lexically_normal();
        // "/home/x/" normalises to a path with an empty filename. Taking its parent makes it equal
        // "/home/x" so add removes the duplicate, while "/" has no relative path and stays.
        if (!home.has_filename() && home.has_relative_path())
            home = home.parent_path(); // "/home/alice/" is "/home/alice"
        add(home);
    }
    // The default profile is appended last in every case, whether or not it exists.
    add(kDefaultProfile);
    return roots;
}

std::vector<SettingsRoot> splitRootList(std::string_view list)
{
    std::vector<SettingsRoot> roots;
    size_t from = 0;
    // Using "<=" gives a trailing ':' one more, empty, word. An empty list yields a single empty
    // word, which is skipped.
    while (from <= list.size()) {
        size_t colon = list.find(':', from);
        std::string_view word
            = list.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
        if (!word.empty())
            roots.push_back({ fs::path(word), {} });
        if (colon == std::string_view::npos)
            break;
        from = colon + 1;
    }
    return roots;
}

Roots rootsFromEnvironment()
{
    Roots roots;
    roots.configHome = xdgBase("XDG_CONFIG_HOME", ".config");
    roots.dataHome = xdgBase("XDG_DATA_HOME", ".local/share");
    // A variable that is set but empty still takes this branch and yields no all-users roots.
    if (const char* list = std::getenv("REGSWEEP_USER_ROOTS")) {
        roots.allUsers = splitRootList(list);
    } else {
        // A missing /etc/login.defs reads as empty text, so the default uid range applies.
        std::ifstream defs("/etc/login.defs");
        std::stringstream text;
        text << defs.rdbuf();
        roots.allUsers = accountRoots(systemAccounts(), parseLoginDefs(text.str()), isFolder);
    }
    return roots;
}

} // namespace regsweep
