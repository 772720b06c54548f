/*
 * Keeps one settings list in step with its file: ensureLoaded reads the remembered or default file
 * once, load and createEmpty make a file current, save and saveAtExit write it back, and listeners
 * hear of every change. The current file is also the base folder for names stored inside the list,
 * so load and writeTo set it before the kind's readList or writeList runs and put the old value
 * back on failure. The loaded, modified and read-failed flags decide whether saveAtExit writes
 * anything at all.
 */
#include "paint/settings_file_list.h"

#include "core/atomic_file.h"
#include "core/byte_io.h"
#include "core/file_io.h"
#include "core/memory_block.h"
#include "platform/profile.h"
#include "platform/program_folders.h"
#include "platform/report.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"

#include <filesystem>
#include <system_error>

namespace pnix {

namespace fs = std::filesystem;

SettingsFileList::SettingsFileList(SettingsFileKind kind, SettingsStore* store)
    : m_kind(std::move(kind))
    , m_store(store)
{
}

SettingsFileList::~SettingsFileList() = default;

std::string SettingsFileList::resolve(const std::string& path) const
{
    // Both spellings of a path pass through lexically_normal here, so ensureLoaded can compare a
    // remembered name with the default path as plain strings.
    return ResolveBesideProgram(path, m_kind.subFolder).lexically_normal().string();
}

void SettingsFileList::ensureLoaded()
{
    if (m_loaded)
        return;
    std::string name = m_kind.defaultFile;
    if (m_store && m_kind.rememberFileName && !m_kind.section.empty())
        ProfileExchange(*m_store, Direction::Load, m_kind.section, "FileName", name, m_kind.defaultFile);
    const std::string defaultPath = resolve(m_kind.defaultFile);
    bool ok = !name.empty() && load(name);
    // The default is tried again only when the remembered name resolves to another path, so a
    // default file that fails is not read twice.
    if (!ok && resolve(name) != defaultPath)
        ok = load(defaultPath);
    // When neither file reads, the default path still becomes current and m_readFailed stops
    // saveAtExit from overwriting it until the list is changed.
    if (!ok) {
        m_currentFile = defaultPath;
        m_readFailed = true;
    }
    // Set even after a failed read, so later calls do not retry.
    m_loaded = true;
}

bool SettingsFileList::load(const std::string& path)
{
    BusyStatus busy(str::kOpeningFile);
    const std::string full = resolve(path);
    MemoryBlock bytes;
    if (!readWholeFile(full, bytes))
        return false;
    MemoryReader in(std::span<const uint8_t>(bytes.bits(), size_t(bytes.size())));
    // Names inside the file are relative to the folder of the file being read.
    const std::string previous = m_currentFile;
    m_currentFile = full;
    if (!readList(in)) {
        // Restoring the old path keeps a refused file from becoming current, matching the
        // all-or-nothing read of readList.
        m_currentFile = previous;
        return false;
    }
    becameCurrent();
    return true;
}

void SettingsFileList::becameCurrent()
{
    m_loaded = true;
    m_modified = false;
    m_readFailed = false;
    reselect();
    notify();
}

bool SettingsFileList::writeTo(const std::string& full)
{
    const std::string previous = m_currentFile;
    m_currentFile = full; // stored names are made relative to the file's own folder
    AtomicFileWriter out;
    // The short-circuit order means commit runs only after open and writeList both succeed.
    if (!out.open(full) || !writeList(out) || !out.commit()) {
        m_currentFile = previous;
        return false;
    }
    return true;
}

bool SettingsFileList::save(const std::string& path)
{
    BusyStatus busy(str::kSavingFile);
    if (!writeTo(resolve(path)))
        return false;
    m_modified = false;
    m_readFailed = false;
    return true;
}

bool SettingsFileList::saveAtExit()
{
    if (!m_loaded)
        return true;
    bool ok = true;
    // Every loaded list is saved except one whose file failed to read and that has not been
    // changed since.
    if (!m_readFailed || m_modified) {
        ok = save(m_currentFile);
        // A successful fallback makes the default file current, so the name remembered below is
        // then the default one.
        if (!ok)
            ok = save(resolve(m_kind.defaultFile));
    }
    if (m_store && m_kind.rememberFileName && !m_kind.section.empty()) {
        std::string name = MakeRelativeToProgram(m_currentFile, m_kind.subFolder).string();
        ProfileExchange(*m_store, Direction::Save, m_kind.section, "FileName", name, m_kind.defaultFile);
    }
    // Emptying the items and clearing m_loaded lets a later ensureLoaded read the file again.
    clearItems();
    m_loaded = false;
    m_modified = false;
    return ok;
}

bool SettingsFileList::createEmpty(const std::string& path)
{
    const std::string full = resolve(path);
    clearItems();
    if (!writeTo(full)) {
        // The items are already cleared, so the failure still marks the list modified and tells
        // the listeners about the empty list.
        changed();
        return false;
    }
    becameCurrent();
    return true;
}

std::string SettingsFileList::folder() const
{
    // Before any file is current, the default file's folder is the base.
    const std::string file = m_currentFile.empty() ? resolve(m_kind.defaultFile) : m_currentFile;
    return fs::path(file).parent_path().string();
}

std::string SettingsFileList::makeAbsolute(const std::string& name) const
{
    if (name.empty() || fs::path(name).is_absolute())
        return name;
    return (fs::path(folder()) / name).lexically_normal().string();
}

std::string SettingsFileList::makeRelative(const std::string& name) const
{
    if (name.empty() || !fs::path(name).is_absolute())
        return name;
    const fs::path base = fs::path(folder()).lexically_normal();
    const fs::path full = fs::path(name).lexically_normal();
    // Inside the folder when the relative path does not climb out of it.
    const fs::path rest = full.lexically_relative(base);
    // With folder /p/Pen, /p/Pen/sub/a.pen becomes sub/a.pen, while /p/Texture/b gives
    // ../Texture/b and stays absolute; "." means the folder itself and an empty result means no
    // relative path exists.
    if (rest.empty() || rest == "." || *rest.begin() == "..")
        return name;
    return rest.string();
}

void SettingsFileList::addListener(std::function<void()> listener)
{
    m_listeners.push_back(std::move(listener));
}

void SettingsFileList::setModified()
{
    m_modified = true;
}

void SettingsFileList::changed()
{
    m_modified = true;
    // The kind reselects before the listeners run, so they see the updated current item.
    reselect();
    notify();
}

void SettingsFileList::notify()
{
    for (const auto& listener : m_listeners)
        listener();
}

} // namespace pnix
