#pragma once
// The per-user settings store: a tree of sections holding named 32-bit integers, texts and
// byte blocks, kept in one INI-like text file.
//
// File format (UTF-8, one item per line):
//   [PageMan\Frame1]            section header: the full path, words separated by '\'
//   HistoryMax=dword:1000       signed 32-bit integer, decimal
//   RegVersion="4"              text; \" \\ \n \r \t and \xHH escape quotes, backslashes and
//                               control characters
//   Thumb=hex:00,ff,10          bytes in hexadecimal pairs
//   "odd = name"="x"            a name that is empty or would not read back is quoted
// Lines starting with ';' or '#' are comments (not kept on rewrite). A line that cannot be read
// is skipped; values before the first valid header, or after a broken one, are skipped too.
// Section and value names keep the case they were first written with and compare without
// regard to ASCII case. Sections and values keep their insertion order so rewrites diff well.
//
// Saving merges: it takes a lock beside the file, reads the file again, replays only the
// changes this store made since its last load or save, and replaces the file through a
// temporary file in the same folder (write, fsync, rename, fsync the folder). A second running
// instance therefore keeps its own changes, and a crash leaves either the old or the new file.
//
// The lock is an flock on "pnix.conf.lock", waited for at most lockWait(). Deleting the tree
// unlinks the lock file while holding it, so a waiter that then gets the lock checks that its
// file is still the one at the path and starts again if not. Temporary files are named
// "pnix.conf.tmp-<pid>-<n>"; a save removes those of writers that no longer run, which a crash
// leaves behind. Every file is opened non-blocking and refused unless it is a regular file, so a
// FIFO or a device in their place fails the load or save instead of hanging.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pnix {

using SettingsBytes = std::vector<uint8_t>;
using SettingsValue = std::variant<int32_t, std::string, SettingsBytes>;

class SettingsStore {
public:
    // `file` empty: a purely in-memory store (load, save and deletion only touch memory).
    explicit SettingsStore(std::filesystem::path file = {});
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // Replaces the contents with the file's (an absent file reads as empty) and then replays
    // the changes not saved yet. False when the file exists but cannot be read or is not a
    // regular file (lastError() EINVAL, EISDIR for a folder); the contents are then left as
    // they were.
    bool load();
    // As load(), with `text` in the file format in place of the file's contents: the merge
    // that load and save do, without the file.
    void loadText(std::string_view text);

    // Writes the unsaved changes into the file as described above. False (with lastError()
    // set to an errno value) when the lock, the read or the write fails; the file is then left
    // as it was and the changes stay pending for the next save. A lock that another process
    // holds for longer than lockWait() fails with EWOULDBLOCK.
    bool save();

    // How long save() and deleteApplicationTree() wait for another process's lock.
    static constexpr std::chrono::milliseconds kDefaultLockWait { 5000 };
    std::chrono::milliseconds lockWait() const { return m_lockWait; }
    void setLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

    // errno of the last failed load, save or deletion; 0 after a success.
    int lastError() const { return m_lastError; }

    // Typed reads. A value stored with another kind reads as absent. Nothing is written.
    std::optional<int32_t> getInt(std::string_view section, std::string_view name) const;
    std::optional<std::string> getText(std::string_view section, std::string_view name) const;
    std::optional<SettingsBytes> getBytes(std::string_view section, std::string_view name) const;
    std::optional<SettingsValue> get(std::string_view section, std::string_view name) const;
    int32_t getInt(std::string_view section, std::string_view name, int32_t def) const;
    std::string getText(std::string_view section, std::string_view name, std::string_view def) const;

    // Writes create the section (and so its parents) as needed. False when the section path is
    // not valid: empty, an empty word ("a\\b", "\a"), or a control character in it.
    bool setInt(std::string_view section, std::string_view name, int32_t value);
    bool setText(std::string_view section, std::string_view name, std::string_view value);
    bool setBytes(std::string_view section, std::string_view name, SettingsBytes value);
    bool set(std::string_view section, std::string_view name, SettingsValue value);
    // An empty section; one that exists already is left as it is.
    bool createSection(std::string_view section);

    // True when the value existed.
    bool deleteValue(std::string_view section, std::string_view name);
    // Deletes the section, its values and all its sub-sections. True when anything was deleted.
    bool deleteSection(std::string_view section);

    // A section exists when it was created or when any section below it exists.
    bool sectionExists(std::string_view section) const;
    // Names (one word each) of the sections directly below `parent` ("" for the top level),
    // in order of first appearance.
    std::vector<std::string> sectionNames(std::string_view parent = {}) const;
    // Value names of a section, in their order.
    std::vector<std::string> valueNames(std::string_view section) const;
    // Full paths of the sections held (created or written, not those only implied by a
    // section below them), in order of first appearance.
    std::vector<std::string> sectionPaths() const;

    // Deletes everything: the file, its lock file, temporary files left by interrupted saves,
    // and the folder holding them when nothing else is left in it (it may hold other programs'
    // files). The store becomes empty. False when the file exists but cannot be removed, or
    // when another process holds the lock for longer than lockWait(); the deletion then stays
    // pending and the next successful save writes an empty file before its own changes.
    bool deleteApplicationTree();

    // Test seam: called during save() after the temporary file is complete and synced and
    // before it replaces the file. Returning false makes the save fail as a write error would.
    using BeforeReplaceHook = std::function<bool(const std::filesystem::path& temporaryFile)>;
    void setBeforeReplaceHook(BeforeReplaceHook hook) { m_beforeReplace = std::move(hook); }

    // The contents in the file format.
    std::string serialize() const;

private:
    struct Change;
    struct Tree;
    struct State;

    bool record(Change change);
    bool readFile(std::string& text);
    bool writeFile(const std::string& text);

    std::filesystem::path m_file;
    std::unique_ptr<State> m_state;
    int m_lastError = 0;
    std::chrono::milliseconds m_lockWait = kDefaultLockWait;
    BeforeReplaceHook m_beforeReplace;
};

// The current user's settings file: $XDG_CONFIG_HOME/ZOFIR/pnix.conf, or ~/.config/ZOFIR/...
// when XDG_CONFIG_HOME is unset, empty or relative. The folder "ZOFIR" stands for the company.
std::filesystem::path userSettingsFile();

// $XDG_CONFIG_HOME and $XDG_DATA_HOME, or their defaults ~/.config and ~/.local/share when
// unset, empty or relative.
std::filesystem::path userConfigHome();
std::filesystem::path userDataHome();

// $HOME, or the password database's home folder when HOME is unset or empty.
std::filesystem::path userHomeFolder();

} // namespace pnix
