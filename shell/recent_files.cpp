/*
 * Keeps a settings section's recent-file list in memory. load reads numbered values into
 * m_entries, add and remove edit the list in place, and save writes it back numbered from one with
 * no gaps. displayName shortens an entry for a menu through abbreviatePath. The list holds at most
 * kMaxEntries paths, newest first.
 */
#include "shell/recent_files.h"

#include "core/utf8.h"
#include "platform/profile.h"

#include <algorithm>

namespace pnix {
namespace {

std::string valueName(int number)
{
    // Value names count from one: valueName(3) gives "Recent3".
    return "Recent" + std::to_string(number);
}

} // namespace

void RecentFileList::load(const SettingsStore& store)
{
    m_entries.clear();
    for (int i = 1; i <= kMaxEntries; ++i) {
        std::string path = store.getText(m_section, valueName(i), "");
        if (!path.empty())
            m_entries.push_back(std::move(path));
    }
}

void RecentFileList::save(SettingsStore& store) const
{
    // Deleting the section first drops values left from a longer or gapped list, such as "Recent4"
    // after only three entries remain, so only the names written below exist afterwards.
    store.deleteSection(m_section);
    int number = 1;
    for (std::string path : m_entries) {
        if (path.empty())
            continue;
        // number advances only for paths actually written, so entries land in Recent1, Recent2 and
        // so on without holes.
        ProfileExchange(store, Direction::Save, m_section, valueName(number++), path, "");
    }
}

void RecentFileList::add(const std::string& path)
{
    if (path.empty())
        return;
    // An equal path already listed is erased before the insert at the front, so reopening a file
    // moves it up instead of doubling it. The list is then cut back to eight.
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > size_t(kMaxEntries))
        m_entries.resize(kMaxEntries);
}

void RecentFileList::remove(int k)
{
    if (k >= 0 && k < size())
        m_entries.erase(m_entries.begin() + k);
}

std::string RecentFileList::displayName(int k) const
{
    if (k < 0 || k >= size())
        return {};
    return abbreviatePath(m_entries[size_t(k)], kDisplayLength);
}

// Example at limit 32: "/home/user/very/long/folder/name/brushes.pen" has 44 characters, head
// "/home/" and name "brushes.pen". "name/brushes.pen" fits (6+4+16=26), but
// "folder/name/brushes.pen" would give 33, so the result is "/home/.../name/brushes.pen".
std::string abbreviatePath(std::string_view path, size_t maxLength)
{
    if (utf8CharacterCount(path) <= maxLength)
        return std::string(path);
    size_t lastSlash = path.rfind('/');
    // A path without any slash has no folders to drop and is returned whole, even when too long.
    if (lastSlash == std::string_view::npos)
        return std::string(path);
    std::string_view name = path.substr(lastSlash + 1);
    // The head: the root and the first folder ("/home/").
    size_t headEnd = path.find('/', path.front() == '/' ? 1 : 0);
    std::string_view head = path.substr(0, headEnd + 1);
    const std::string_view dots = ".../";
    // Only the name is returned in two cases: when the head reaches the last slash (a file
    // directly in the first folder, or a root path with a single slash), or when head, dots and
    // name together exceed the limit. That name may itself be longer than maxLength.
    if (headEnd >= lastSlash || utf8CharacterCount(head) + dots.size() + utf8CharacterCount(name) > maxLength)
        return std::string(name);
    // Add trailing folders while they fit.
    size_t tailStart = lastSlash;
    while (tailStart > headEnd) {
        size_t previous = path.rfind('/', tailStart - 1);
        if (previous == std::string_view::npos || previous < headEnd)
            break;
        std::string_view tail = path.substr(previous + 1);
        if (utf8CharacterCount(head) + dots.size() + utf8CharacterCount(tail) > maxLength)
            break;
        tailStart = previous;
    }
    return std::string(head) + std::string(dots) + std::string(path.substr(tailStart + 1));
}

} // namespace pnix
