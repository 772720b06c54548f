/*
 * Finds the user's writable data folder and the shared read-only folder, converts stored paths
 * between absolute and program-folder-relative form, and creates the folder tree at start. The
 * shared folder comes from PNIX_SHARE_DIR or else from a file-scope path set once. The data folder
 * is worked out anew on each call from userDataHome. createProgramFolders builds the root chain
 * first, then each name in kProgramSubFolders through ResolveBesideProgram, and stops at the first
 * failure, which makeFolder reports through ReportSystemError.
 */
#include "platform/program_folders.h"

#include "platform/report.h"
#include "platform/settings_store.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace pnix {
namespace fs = std::filesystem;

namespace {

// Empty until setSharedDataFolder is called; sharedDataFolder returns it only when PNIX_SHARE_DIR
// is unset or empty.
fs::path g_sharedDataFolder;

bool isFolder(const fs::path& path)
{
    struct stat st { };
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one folder whose parent exists. A file (or anything but a folder) in its place is an
// error: the caller could not put its files there.
bool makeFolder(const fs::path& folder)
{
    if (isFolder(folder))
        return true;
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    int error = errno;
    if (error == EEXIST) {
        if (isFolder(folder))
            return true; // made by someone else meanwhile
        // EEXIST with no folder there means a file or other object holds the name; reporting
        // ENOTDIR gives the user that case rather than "file exists".
        error = ENOTDIR;
    }
    // The context is the full path, so the message begins with the path, then a blank line, then
    // the system's text.
    ReportSystemError(error, folder.string());
    return false;
}

// Makes `folder` and every missing folder above it, reporting the first that fails.
bool makeFolderChain(const fs::path& folder)
{
    fs::path current;
    // Iterating a path yields its elements: "/a/b" gives "/", "a", "b", so current grows "/",
    // "/a", "/a/b" and each level is made or confirmed in turn; "/" already exists and passes
    // isFolder.
    for (const fs::path& part : folder) {
        current /= part;
        if (!makeFolder(current))
            return false;
    }
    return true;
}

} // namespace

fs::path userDataFolder()
{
    // lexically_normal removes "." and ".." elements and repeated separators left in the base
    // folder.
    return (userDataHome() / "pnix").lexically_normal();
}

fs::path sharedDataFolder()
{
    const char* value = std::getenv("PNIX_SHARE_DIR");
    if (value && *value)
        return fs::path(value);
    return g_sharedDataFolder;
}

void setSharedDataFolder(fs::path folder)
{
    g_sharedDataFolder = std::move(folder);
}

fs::path ResolveBesideProgram(const fs::path& path, std::string_view subFolder)
{
    if (path.is_absolute())
        return path;
    fs::path out = userDataFolder();
    if (!subFolder.empty())
        out /= subFolder;
    return out / path;
}

fs::path MakeRelativeToProgram(const fs::path& path, std::string_view subFolder)
{
    if (!path.is_absolute())
        return path;
    fs::path folder = userDataFolder();
    if (!subFolder.empty())
        folder /= subFolder;
    std::string prefix = folder.lexically_normal().string();
    // The trailing '/' keeps a longer sibling out: prefix "/x/pnix/Pen/" does not match
    // "/x/pnix/Penny/a.pen".
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    std::string normal = path.lexically_normal().string();
    // The strict size test leaves the folder itself unchanged ("/x/pnix/Pen" is shorter than its
    // prefix), and ".../Pen/../../escape.pen" normalizes to a path outside the prefix, so it is
    // returned as given.
    if (normal.size() > prefix.size() && normal.compare(0, prefix.size(), prefix) == 0)
        return fs::path(normal.substr(prefix.size()));
    return path;
}

bool createProgramFolders()
{
    fs::path root = userDataFolder();
    if (!makeFolderChain(root))
        return false;
    for (std::string_view name : kProgramSubFolders) {
        // Each bare name resolves to "<root>/<name>"; a single makeFolder is enough because the
        // chain above has just made the root.
        if (!makeFolder(ResolveBesideProgram(fs::path(name))))
            return false;
    }
    return true;
}

} // namespace pnix
