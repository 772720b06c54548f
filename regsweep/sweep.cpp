#include "regsweep/sweep.h"

#include "regsweep/mime_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace regsweep {
namespace fs = std::filesystem;

namespace {

// Files read as text (MIME package, mimeapps.list) larger than this are not PNix's and are
// left alone.
constexpr off_t kMaxTextBytes = 1 << 20;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens a path that the user or the system named; links in it are followed.
Fd openNamedFolder(const fs::path& path)
{
    if (path.empty())
        return Fd();
    return Fd(::open(path.c_str(), kFolderFlags));
}

// Opens dirFd/relative one word at a time, never through a link.
Fd openBelow(int dirFd, const fs::path& relative)
{
    Fd current(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    for (const fs::path& word : relative) {
        if (!current)
            break;
        if (word.empty() || word == ".")
            continue;
        if (word == "..")
            return Fd();
        current = Fd(::openat(current.get(), word.c_str(), kFolderFlags | O_NOFOLLOW));
    }
    return current;
}

// Names in the folder, without "." and "..". False when the enumeration failed; the names read
// so far are kept.
bool listNames(int dirFd, std::vector<std::string>& names)
{
    // A descriptor of its own, so the enumeration never moves dirFd's position.
    int fd = ::openat(dirFd, ".", kFolderFlags);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return complete;
}

bool exists(int dirFd, const char* name)
{
    struct stat st { };
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Reads a regular file below dirFd without following a link and without waiting on a pipe
// or device put in its place.
bool readSmallFile(int dirFd, const char* name, std::string& text, struct stat* info = nullptr)
{
    Fd fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return false;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTextBytes)
        return false;
    text.clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        text.append(buffer, size_t(n));
        if (off_t(text.size()) > kMaxTextBytes)
            return false;
    }
    if (info)
        *info = st;
    return true;
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(size_t(n));
    }
    return true;
}

// Replaces dirFd/name through a temporary file in the same folder, keeping its mode and, when
// run as root, its owner.
bool replaceFile(int dirFd, const char* name, std::string_view text, const struct stat& old)
{
    std::string temporary = std::string(name) + ".regsweep-tmp";
    ::unlinkat(dirFd, temporary.c_str(), 0); // a leftover of an interrupted run
    Fd fd(::openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return false;
    // Best effort: a file left owned by root is still better than a stale entry.
    if (::geteuid() == 0) {
        int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
        (void)ignored;
    }
    ::fchmod(fd.get(), old.st_mode & 07777);
    bool written = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    fd = Fd();
    if (!written || ::renameat(dirFd, temporary.c_str(), dirFd, name) != 0) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return false;
    }
    return true;
}

void runUpdateMimeDatabase(const fs::path& mimeFolder)
{
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return;
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "update-mime-database";
    std::string folder = mimeFolder.string();
    char* argv[] = { program.data(), folder.data(), nullptr };
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
    ::posix_spawn_file_actions_destroy(&actions);
}

} // namespace

SweepHooks systemHooks()
{
    return { ::unlinkat, runUpdateMimeDatabase };
}

int allUsersOutcome(int usersFound, int fileTypes)
{
    if (fileTypes == kFileTypesRemoved)
        return usersFound > 0 ? kAllUsersAndFileTypesRemoved : kFileTypesRemovedNoSettings;
    return usersFound > 0 ? kAllUsersRemovedFileTypesKept : kNothingRegistered;
}

Sweeper::Sweeper(Roots roots, SweepHooks hooks)
    : m_roots(std::move(roots))
    , m_hooks(std::move(hooks))
{
    SweepHooks system = systemHooks();
    if (!m_hooks.unlinkAt)
        m_hooks.unlinkAt = system.unlinkAt;
}

bool Sweeper::removeTree(int parentFd, const std::string& name)
{
    return removeTreeAt(parentFd, name, 0);
}

bool Sweeper::removeTreeAt(int parentFd, const std::string& name, int depth)
{
    struct stat st { };
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        // A file, or a link removed as itself. Should a folder have taken its place since,
        // unlinkat without AT_REMOVEDIR refuses it.
        m_hooks.unlinkAt(parentFd, name.c_str(), 0);
        return true;
    }
    if (depth > kMaxDepth)
        return false;
    // O_NOFOLLOW: a link put in place of the folder since fstatat fails here.
    Fd folder(::openat(parentFd, name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!folder)
        return false;
    // One pass over the entries; what could not be removed stays and makes the folder's
    // removal below fail, so nothing is tried twice.
    std::vector<std::string> names;
    bool complete = listNames(folder.get(), names);
    for (const std::string& child : names)
        removeTreeAt(folder.get(), child, depth + 1);
    if (complete)
        m_hooks.unlinkAt(parentFd, name.c_str(), AT_REMOVEDIR);
    return true;
}

int Sweeper::removeUserSettings(int rootFd)
{
    Fd company(::openat(rootFd, kCompanyFolder, kFolderFlags | O_NOFOLLOW));
    if (!company)
        return kNothingRegistered;
    for (const char* name : kSettingsFiles)
        removeTree(company.get(), name);
    // Other programs of the company keep their files here; the folder goes only when empty.
    std::vector<std::string> left;
    if (listNames(company.get(), left) && left.empty())
        m_hooks.unlinkAt(rootFd, kCompanyFolder, AT_REMOVEDIR);
    return kCurrentUserRemoved;
}

int Sweeper::removeUserSettings(const SettingsRoot& root, bool fullAccess)
{
    Fd base = openNamedFolder(root.base);
    if (!base)
        return kNothingRegistered;
    Fd folder = openBelow(base.get(), root.below);
    if (!folder)
        return kNothingRegistered;
    if (fullAccess && ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return kNothingRegistered;
    return removeUserSettings(folder.get());
}

void Sweeper::removeIcons(int dataFd)
{
    Fd theme = openBelow(dataFd, "icons/hicolor");
    if (!theme)
        return;
    std::vector<std::string> sizes;
    listNames(theme.get(), sizes);
    for (const std::string& size : sizes) {
        Fd apps = openBelow(theme.get(), fs::path(size) / "apps");
        if (!apps)
            continue;
        for (const char* icon : kIconFiles)
            removeTree(apps.get(), icon);
    }
}

void Sweeper::removeDefaultApplication(const fs::path& folder, const char* below)
{
    Fd base = openNamedFolder(folder);
    if (!base)
        return;
    Fd dir = openBelow(base.get(), below);
    if (!dir)
        return;
    constexpr const char* kList = "mimeapps.list";
    std::string text;
    struct stat info { };
    if (!readSmallFile(dir.get(), kList, text, &info))
        return;
    if (std::optional<std::string> edited = withoutDesktopId(text, kDesktopFile))
        replaceFile(dir.get(), kList, *edited, info);
}

int Sweeper::removeFileTypes()
{
    Fd data = openNamedFolder(m_roots.dataHome);
    if (!data)
        return kNothingRegistered;
    // The document type goes whoever owns the extension now.
    if (Fd applications = openBelow(data.get(), "applications"))
        removeTree(applications.get(), kDesktopFile);
    removeIcons(data.get());

    Fd packages = openBelow(data.get(), "mime/packages");
    std::string package;
    if (!packages || !readSmallFile(packages.get(), kMimePackage, package) || !mapsPnxTo(package, kMimeType))
        return kNothingRegistered;
    removeTree(packages.get(), kMimePackage);
    removeDefaultApplication(m_roots.configHome, "");
    removeDefaultApplication(m_roots.dataHome, "applications");
    if (!exists(packages.get(), kMimePackage) && m_hooks.refreshMimeDatabase)
        m_hooks.refreshMimeDatabase(m_roots.dataHome / "mime");
    return kFileTypesRemoved;
}

int Sweeper::removeAllUsers()
{
    int found = 0;
    for (const SettingsRoot& root : m_roots.allUsers) {
        if (removeUserSettings(root, true) == kCurrentUserRemoved)
            ++found;
    }
    return allUsersOutcome(found, removeFileTypes());
}

std::optional<int> Sweeper::run(int choice)
{
    switch (choice) {
    case kChoiceCurrentUser:
        return removeUserSettings(SettingsRoot { m_roots.configHome, {} }, false);
    case kChoiceAllUsers:
        return removeAllUsers();
    case kChoiceFileTypes:
        return removeFileTypes();
    default:
        return std::nullopt;
    }
}

} // namespace regsweep
