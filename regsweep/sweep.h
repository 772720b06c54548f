#pragma once
// Removal of what PNix stores on a desktop: its settings in each user's settings root and the
// registration of its ".pnx" document type. The stored layout is PNix's:
//   <settings root>/ZOFIR/pnix.conf (+ .lock, + .tmp)     settings tree in the company folder
//   <data home>/applications/pnix.desktop                  the document type "PNix.Document"
//   <data home>/icons/hicolor/*/apps/pnix.{png,svg,xpm}    its icon files
//   <data home>/mime/packages/pnix.xml                     the extension ".pnx"
//   <config home>/mimeapps.list, <data home>/applications/mimeapps.list   defaults naming it
// A folder is a key with sub-keys, a file a key without. Below a root nothing is ever followed
// through a symbolic link: folders are opened with O_NOFOLLOW relative to their parent's
// descriptor and links are removed themselves, so a user's link cannot make a sweep run as
// root delete anything outside that user's folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace regsweep {

inline constexpr const char* kCompanyFolder = "ZOFIR";
// The settings file and the files PNix's settings store keeps beside it.
inline constexpr const char* kSettingsFiles[] = { "pnix.conf", "pnix.conf.lock", "pnix.conf.tmp" };
inline constexpr const char* kDesktopFile = "pnix.desktop";
inline constexpr const char* kIconFiles[] = { "pnix.png", "pnix.svg", "pnix.xpm" };
inline constexpr const char* kMimePackage = "pnix.xml";
inline constexpr const char* kMimeType = "application/x-pnix";

// Choices of the dialog; kChoiceCancel also stands for a dialog that could not be shown.
enum Choice : int {
    kChoiceCurrentUser = 0,
    kChoiceAllUsers = 1,
    kChoiceFileTypes = 2,
    kChoiceCancel = 4,
};

// Outcomes; the message of outcome n is string n + 1.
enum Outcome : int {
    kNothingRegistered = 0,
    kAllUsersAndFileTypesRemoved = 1,
    kCurrentUserRemoved = 2,
    kFileTypesRemoved = 3,
    kAllUsersRemovedFileTypesKept = 4,
    kFileTypesRemovedNoSettings = 5,
};

// A settings root: `base` is opened as named (a path the user or the system gave), then each
// word of the relative `below` (may be empty) without following a link. An account's root is
// {home folder, ".config"}, so a ~/.config that is a link is not followed either.
struct SettingsRoot {
    std::filesystem::path base;
    std::filesystem::path below;
    bool operator==(const SettingsRoot&) const = default;
};

// For test failure messages.
inline void PrintTo(const SettingsRoot& root, std::ostream* out)
{
    *out << root.base << " + " << root.below;
}

struct Roots {
    std::filesystem::path configHome; // the current user's settings root; holds mimeapps.list
    std::filesystem::path dataHome; // the classes root
    std::vector<SettingsRoot> allUsers; // one per account, plus the default profile
};

// An empty unlinkAt stands for unlinkat(2) itself; an empty refreshMimeDatabase does nothing.
struct SweepHooks {
    // Every removal goes through this, with unlinkat(2)'s contract (flags 0 or AT_REMOVEDIR).
    std::function<int(int dirFd, const char* name, int flags)> unlinkAt;
    // Called with <data home>/mime after the MIME package was removed. The default runs
    // `update-mime-database` on it when that program exists and ignores its failure.
    std::function<void(const std::filesystem::path& mimeFolder)> refreshMimeDatabase;
};
SweepHooks systemHooks();

// Outcome of removing all users' settings (`usersFound` roots held the company folder) and
// the file types (`fileTypes` is removeFileTypes' 0 or 3).
int allUsersOutcome(int usersFound, int fileTypes);

class Sweeper {
public:
    explicit Sweeper(Roots roots, SweepHooks hooks = systemHooks());

    // Removes parentFd/name with everything below it; true when it could be opened (a file
    // or link counts as opened when it exists). Each entry is tried once: one that cannot be
    // removed stays, and so does every folder above it, but its siblings still go. Folders
    // deeper than kMaxDepth below `name` are left as they are.
    bool removeTree(int parentFd, const std::string& name);
    static constexpr int kMaxDepth = 64;

    // 2 when the company folder exists under the root (an open folder descriptor), else 0.
    // Removes PNix's settings files and then the company folder when nothing is left in it.
    int removeUserSettings(int rootFd);
    // The same for a root given by path: 0 when it cannot be opened. With `fullAccess` the
    // root must also be writable by this process, else it is skipped as a key that cannot be
    // opened with full access (so an ordinary user leaves other users' folders alone).
    int removeUserSettings(const SettingsRoot& root, bool fullAccess);

    // 3 when the extension was PNix's and was removed, else 0. The document type goes always.
    int removeFileTypes();

    // 0, 1, 4 or 5.
    int removeAllUsers();

    // The removal for a dialog result; nullopt (nothing removed) for cancel or anything else.
    std::optional<int> run(int choice);

private:
    bool removeTreeAt(int parentFd, const std::string& name, int depth);
    void removeIcons(int dataFd);
    void removeDefaultApplication(const std::filesystem::path& folder, const char* below);

    Roots m_roots;
    SweepHooks m_hooks;
};

} // namespace regsweep
