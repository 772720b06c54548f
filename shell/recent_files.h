#pragma once
// The recently opened files of a list window: at most eight full paths, most recent first,
// stored as "Recent1".."Recent8" in their own section.
#include "platform/settings_store.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pnix {

class RecentFileList {
public:
    static constexpr int kMaxEntries = 8;
    // Menu texts are shortened to this many characters (see displayName).
    static constexpr size_t kDisplayLength = 32;

    explicit RecentFileList(std::string section)
        : m_section(std::move(section))
    {
    }

    const std::string& section() const { return m_section; }
    const std::vector<std::string>& entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }

    // Reads "Recent1".."Recent8"; empty or missing values are skipped.
    void load(const SettingsStore& store);
    // Rewrites the section whole with the non-empty entries only.
    void save(SettingsStore& store) const;

    // Puts `path` at the top; an equal entry further down is removed, and the list keeps eight.
    void add(const std::string& path);
    // Removes entry k; out of range does nothing.
    void remove(int k);

    // The menu text of entry k: the whole path when it fits in kDisplayLength characters,
    // otherwise the first folder, "..." and as many trailing folders as fit before the file
    // name, and at least the file name itself.
    std::string displayName(int k) const;

private:
    std::string m_section;
    std::vector<std::string> m_entries;
};

// The shortening used by displayName, for any path and length (in characters, not bytes).
std::string abbreviatePath(std::string_view path, size_t maxLength);

} // namespace pnix
