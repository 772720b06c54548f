#pragma once
// The plug-in list's life: the search of a folder, the menu order, the cache "pluglist.dat" and
// the filter menu's contents.
#include "core/byte_io.h"
#include "plugins/plugin_entries.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pnix {

// What FilterGetTitle told the probe about a Pixia-style candidate.
struct PixiaProbe {
    std::string title;
    int32_t titleValue = 0;
    int32_t version = 0;
};
// Runs a candidate's FilterGetTitle away from the program; nothing when the file is to be skipped.
using PixiaProber = std::function<std::optional<PixiaProbe>(const std::string& path)>;

// Searches `folder` (absolute) and what it holds, at most kSearchDepth folders deep, and returns
// the sorted list. Entries are taken in byte order of their names; each folder (device, inode) is
// searched once; a symbolic link to a folder is searched, one to a regular `.so` is probed and
// listed with the target's path; FIFOs, devices and sockets are never opened. A `.so` with a
// `.pnix_pipl` section gives its Photoshop entries, one defining FilterProc and FilterGetTitle is
// probed (category: the name of its folder). Nothing found is reported.
inline constexpr int kSearchDepth = 32;
PluginList searchPlugins(const std::string& folder, const PixiaProber& probe);
// The entries of one file as the search takes them, in menu order.
PluginList readPluginEntries(const std::string& path, const PixiaProber& probe);

// Menu order, stable: category first, then name (Photoshop) or title (Pixia), then, for
// Photoshop entries, lower priority first. Texts compare by: a first character that is neither
// ASCII nor half-width katakana first; for categories "その他" after the others of its group;
// then bytes with ASCII letters folded to lower case.
void sortPluginList(PluginList& list);
int compareMenuTexts(const std::string& a, const std::string& b, bool category);

// The cache's format version.
inline constexpr int32_t kPluginCacheVersion = 2;
bool writePluginCache(ByteWriter& out, const PluginList& list);
enum class CacheReadResult { Read, WrongVersion };
// Reads a cache as start-up does: another version gives WrongVersion and an empty list; a text of
// length 0 or past the end, or the end of the bytes, ends reading with the whole entries read.
CacheReadResult readPluginCache(ByteReader& in, PluginList& list);

// Writes `path` atomically; on failure the system error is shown with the path and the old file
// stays.
bool savePluginCache(const std::string& path, const PluginList& list);
// Reads `path` into `list`: a missing file gives an empty list silently, another version message
// 61281 and an empty list.
void loadPluginCache(const std::string& path, PluginList& list);

// The filter menu: per kind, one submenu per run of equal categories; command id 32768 + global
// index. Texts have "&" doubled (a single one would mark a keyboard shortcut).
inline constexpr int kFilterCommandBase = 32768;
struct FilterMenuItem {
    std::string text;
    int id = 0;
    bool enabled = true;
};
struct FilterSubmenu {
    std::string text;
    std::vector<FilterMenuItem> items;
    bool enabled = true;
};
struct FilterMenu {
    std::vector<FilterSubmenu> photoshop;
    std::vector<FilterSubmenu> pixia;
    // A separator between the two parts.
    bool separated() const { return !photoshop.empty() && !pixia.empty(); }
};
FilterMenu buildFilterMenu(const PluginList& list);
// Enables each item by `available(global index)` and each submenu by whether any item is.
void markFilterMenu(FilterMenu& menu, const std::function<bool(int index)>& available);
std::string menuText(const std::string& text);

} // namespace pnix
