#pragma once
// Where the three roots are on this system.
// - The current user's settings root: $XDG_CONFIG_HOME, or ~/.config when it is unset, empty
//   or relative. The classes root: $XDG_DATA_HOME, or ~/.local/share likewise. ~ is $HOME,
//   or the password database's home folder when HOME is unset or empty.
// - The all-users root: when REGSWEEP_USER_ROOTS is set, its colon-separated folders (empty
//   words skipped) are the settings roots; otherwise root and every account whose user id lies
//   in the normal range of /etc/login.defs and whose home folder exists, each with
//   <home>/.config, and the default profile /etc/skel/.config.
#include "regsweep/sweep.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace regsweep {

struct Account {
    std::string name;
    uint32_t uid = 0;
    std::string home;
};

// Range of normal user ids, inclusive.
struct UidRange {
    uint32_t first = 1000;
    uint32_t last = 60000;
};

// UID_MIN and UID_MAX of a login.defs text; a missing or unreadable value keeps its default.
UidRange parseLoginDefs(std::string_view text);

// Settings roots of the accounts to sweep: root and normal users whose home `isFolder`, in the
// given order, each home once; then the default profile.
std::vector<SettingsRoot> accountRoots(const std::vector<Account>& accounts, UidRange normal,
    const std::function<bool(const std::string&)>& isFolder);

// The folders of a colon-separated list, empty words skipped.
std::vector<SettingsRoot> splitRootList(std::string_view list);

// The roots as the environment and the system give them now.
Roots rootsFromEnvironment();

} // namespace regsweep
