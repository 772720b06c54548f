#include "platform/settings_store.h"

#include "platform/open_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <set>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pnix {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIntPrefix = "dword:";
constexpr std::string_view kBytesPrefix = "hex:";

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

// Names compare without regard to ASCII case; other bytes (UTF-8) compare exactly.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && lowered(a) == lowered(b);
}

// A section path is one or more non-empty words separated by single backslashes.
bool validSection(std::string_view path)
{
    if (path.empty() || path.front() == '\\' || path.back() == '\\')
        return false;
    for (size_t i = 0; i < path.size(); ++i) {
        if (isControl(static_cast<unsigned char>(path[i])))
            return false;
        if (path[i] == '\\' && path[i + 1] == '\\')
            return false;
    }
    return true;
}

// Orders names by their backslash-separated words, so that a section's sub-sections follow it
// directly: "tool", "tool\pen", "tool 2" (flat string order would put "tool 2" between the
// first two, since a blank sorts before a backslash). For a name without backslashes this is
// plain byte order.
struct WordsLess {
    bool operator()(std::string_view a, std::string_view b) const
    {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i])
                continue;
            // The word that ends here is a prefix of the other one, so it comes first.
            if (a[i] == '\\')
                return true;
            if (b[i] == '\\')
                return false;
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        }
        return a.size() < b.size();
    }
};

// True when `path` (lower-cased) lies strictly below `parent` (lower-cased).
bool isBelow(std::string_view path, std::string_view parent)
{
    return path.size() > parent.size() + 1 && path.substr(0, parent.size()) == parent
        && path[parent.size()] == '\\';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendQuoted(std::string& out, std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (isControl(u)) {
                out += "\\x";
                out += digits[u >> 4];
                out += digits[u & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Reads a quoted text starting at s[pos] == '"'; on success pos is just after the closing quote.
bool readQuoted(std::string_view s, size_t& pos, std::string& out)
{
    out.clear();
    size_t i = pos + 1;
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') {
            pos = i;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size())
            return false;
        char e = s[i++];
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            if (i + 2 > s.size())
                return false;
            int hi = hexDigit(s[i]);
            int lo = hexDigit(s[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// A value name is written bare unless it would not read back that way.
bool nameNeedsQuotes(std::string_view name)
{
    if (name.empty() || isBlank(name.front()) || isBlank(name.back()))
        return true;
    char first = name.front();
    if (first == '[' || first == ';' || first == '#' || first == '"')
        return true;
    for (char c : name) {
        if (c == '=' || isControl(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

bool parseInt(std::string_view text, int32_t& value)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return error == std::errc() && end == text.data() + text.size();
}

// "00,ff,1a": pairs of hex digits separated by commas; blanks around them are allowed.
bool parseBytes(std::string_view text, SettingsBytes& bytes)
{
    bytes.clear();
    text = trimmed(text);
    if (text.empty())
        return true;
    while (true) {
        size_t comma = text.find(',');
        std::string_view pair = trimmed(text.substr(0, comma));
        if (pair.size() != 2 || hexDigit(pair[0]) < 0 || hexDigit(pair[1]) < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(hexDigit(pair[0]) * 16 + hexDigit(pair[1])));
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

bool parseValue(std::string_view text, SettingsValue& value)
{
    if (text.size() >= kIntPrefix.size() && sameName(text.substr(0, kIntPrefix.size()), kIntPrefix)) {
        int32_t number = 0;
        if (!parseInt(trimmed(text.substr(kIntPrefix.size())), number))
            return false;
        value = number;
        return true;
    }
    if (text.size() >= kBytesPrefix.size() && sameName(text.substr(0, kBytesPrefix.size()), kBytesPrefix)) {
        SettingsBytes bytes;
        if (!parseBytes(text.substr(kBytesPrefix.size()), bytes))
            return false;
        value = std::move(bytes);
        return true;
    }
    if (!text.empty() && text.front() == '"') {
        size_t pos = 0;
        std::string out;
        if (!readQuoted(text, pos, out) || !trimmed(text.substr(pos)).empty())
            return false;
        value = std::move(out);
        return true;
    }
    return false;
}

void appendValue(std::string& out, const SettingsValue& value)
{
    if (auto number = std::get_if<int32_t>(&value)) {
        out += kIntPrefix;
        out += std::to_string(*number);
    } else if (auto text = std::get_if<std::string>(&value)) {
        appendQuoted(out, *text);
    } else {
        static const char digits[] = "0123456789abcdef";
        out += kBytesPrefix;
        const auto& bytes = std::get<SettingsBytes>(value);
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i)
                out += ',';
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
    }
}

// Entries in insertion order, found by name without regard to case; an entry keeps the case
// of the name it was created with.
template <class T> class NamedList {
public:
    struct Entry {
        std::string name;
        T item;
    };

    T* find(std::string_view name)
    {
        auto it = m_index.find(lowered(name));
        return it == m_index.end() ? nullptr : &m_entries[it->second].item;
    }
    const T* find(std::string_view name) const
    {
        auto it = m_index.find(lowered(name));
        return it == m_index.end() ? nullptr : &m_entries[it->second].item;
    }
    T& obtain(std::string_view name)
    {
        auto [it, added] = m_index.emplace(lowered(name), m_entries.size());
        if (added)
            m_entries.push_back({ std::string(name), T {} });
        return m_entries[it->second].item;
    }
    // Erases the entries whose lower-cased name satisfies `pred`; returns how many.
    template <class Pred> size_t eraseIf(Pred pred)
    {
        size_t before = m_entries.size();
        std::erase_if(m_entries, [&](const Entry& e) { return pred(lowered(e.name)); });
        if (m_entries.size() == before)
            return 0;
        m_index.clear();
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.emplace(lowered(m_entries[i].name), i);
        return before - m_entries.size();
    }
    const std::vector<Entry>& entries() const { return m_entries; }
    // Lower-cased names in word order (WordsLess).
    const std::map<std::string, size_t, WordsLess>& index() const { return m_index; }
    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

private:
    std::vector<Entry> m_entries;
    std::map<std::string, size_t, WordsLess> m_index;
};

// Takes an exclusive flock on a lock file for the length of a scope, waiting at most `wait`.
// The lock counts only while its file is still the one at the path: deleting the tree unlinks
// the lock file under the lock, and a process that was waiting for it would otherwise go on
// beside the next one, which creates a new lock file and locks that.
class FileLock {
public:
    // `makeFolder`: create the folder when it is missing (again, should a deletion remove it
    // between two attempts).
    FileLock(const fs::path& path, std::chrono::milliseconds wait, bool makeFolder)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + wait;
        std::chrono::milliseconds pause(1);
        int folderAttempts = 0;
        while (true) {
            if (m_fd < 0) {
                m_fd = openRegularFile(path.string(), O_RDWR | O_CREAT);
                if (m_fd < 0) {
                    m_error = errno;
                    if (m_error != ENOENT || !makeFolder)
                        return;
                    // Another attempt is worth it when the folder was made just now, by this
                    // process or by another one starting beside it; a dangling link stays
                    // missing, so the attempts are few.
                    std::error_code ec;
                    bool made = fs::create_directories(path.parent_path(), ec);
                    if (ec) {
                        m_error = ec.value();
                        return;
                    }
                    if (!made && ++folderAttempts > 2)
                        return;
                    continue;
                }
            }
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                if (isAtPath(path)) {
                    m_error = 0;
                    return;
                }
                release(); // unlinked or replaced while we waited: lock the file now there
            } else if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = errno;
                release();
                return;
            }
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                m_error = EWOULDBLOCK;
                release();
                return;
            }
            if (m_fd >= 0) {
                std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
                pause = std::min(pause * 2, std::chrono::milliseconds(20));
            }
        }
    }
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_fd >= 0; }
    int error() const { return m_error; }

private:
    bool isAtPath(const fs::path& path) const
    {
        struct stat held { };
        struct stat named { };
        return ::fstat(m_fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino;
    }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    int m_error = 0;
};

fs::path withSuffix(const fs::path& file, std::string_view suffix)
{
    fs::path out = file;
    out += suffix;
    return out;
}

// Temporary files are "<file>.tmp-<pid>-<n>": unique among running writers, and a later save
// can tell those of a writer that no longer runs.
constexpr std::string_view kTemporaryTag = ".tmp-";

fs::path uniqueTemporary(const fs::path& file)
{
    static std::atomic<unsigned> counter { 0 };
    return withSuffix(
        file, std::string(kTemporaryTag) + std::to_string(::getpid()) + '-' + std::to_string(counter++));
}

// The writer's process id from a temporary file's name, or 0 when the name is not one.
pid_t temporaryOwner(std::string_view name, std::string_view fileName)
{
    if (name.size() <= fileName.size() + kTemporaryTag.size() || name.substr(0, fileName.size()) != fileName
        || name.substr(fileName.size(), kTemporaryTag.size()) != kTemporaryTag)
        return 0;
    name.remove_prefix(fileName.size() + kTemporaryTag.size());
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid, 10);
    if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-')
        return 0;
    return pid;
}

// Removes the temporary files beside `file`: all of them, or (`onlyDead`) those whose writer no
// longer runs. Called under the lock, when no other writer can be between creating its
// temporary file and renaming it, so one of this process's own is a leftover too. The name of
// an earlier version's single temporary file counts as a leftover.
void removeTemporaries(const fs::path& file, bool onlyDead)
{
    const std::string fileName = file.filename().string();
    ::unlink(withSuffix(file, ".tmp").c_str());
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t owner = temporaryOwner(name, fileName);
        if (owner == 0)
            continue;
        bool dead = owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH);
        if (!onlyDead || dead)
            ::unlink(it->path().c_str());
    }
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void syncFolder(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

fs::path xdgBase(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && *value && fs::path(value).is_absolute())
        return fs::path(value);
    return userHomeFolder() / fallback;
}

} // namespace

struct SettingsStore::Change {
    enum class Kind { Set, DeleteValue, DeleteSection, CreateSection, DeleteAll };
    Kind kind;
    std::string section;
    std::string name;
    SettingsValue data;
};

struct SettingsStore::Tree {
    using Section = NamedList<SettingsValue>;
    NamedList<Section> sections;

    void apply(const Change& change)
    {
        switch (change.kind) {
        case Change::Kind::Set:
            sections.obtain(change.section).obtain(change.name) = change.data;
            break;
        case Change::Kind::DeleteValue:
            if (Section* section = sections.find(change.section)) {
                std::string name = lowered(change.name);
                section->eraseIf([&](const std::string& n) { return n == name; });
            }
            break;
        case Change::Kind::DeleteSection: {
            std::string path = lowered(change.section);
            sections.eraseIf([&](const std::string& n) { return n == path || isBelow(n, path); });
            break;
        }
        case Change::Kind::CreateSection:
            sections.obtain(change.section);
            break;
        case Change::Kind::DeleteAll:
            sections.clear();
            break;
        }
    }

    void parse(std::string_view text)
    {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        Section* current = nullptr;
        std::string name;
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            line = trimmed(line);
            if (line.empty() || line.front() == ';' || line.front() == '#')
                continue;
            if (line.front() == '[') {
                // A broken header drops the values under it rather than adding them to the
                // section before.
                size_t close = line.rfind(']');
                std::string_view path
                    = close == std::string_view::npos ? std::string_view {} : line.substr(1, close - 1);
                bool whole = close != std::string_view::npos && trimmed(line.substr(close + 1)).empty();
                current = whole && validSection(path) ? &sections.obtain(path) : nullptr;
                continue;
            }
            if (!current)
                continue;
            size_t pos = 0;
            if (line.front() == '"') {
                if (!readQuoted(line, pos, name))
                    continue;
                while (pos < line.size() && isBlank(line[pos]))
                    ++pos;
                if (pos >= line.size() || line[pos] != '=')
                    continue;
            } else {
                pos = line.find('=');
                if (pos == std::string_view::npos)
                    continue;
                name.assign(trimmed(line.substr(0, pos)));
            }
            SettingsValue value;
            if (parseValue(trimmed(line.substr(pos + 1)), value))
                current->obtain(name) = std::move(value);
        }
    }

    std::string serialize() const
    {
        std::string out;
        for (const auto& section : sections.entries()) {
            if (!out.empty())
                out += '\n';
            out += '[';
            out += section.name;
            out += "]\n";
            for (const auto& value : section.item.entries()) {
                if (nameNeedsQuotes(value.name))
                    appendQuoted(out, value.name);
                else
                    out += value.name;
                out += '=';
                appendValue(out, value.item);
                out += '\n';
            }
        }
        return out;
    }
};

struct SettingsStore::State {
    Tree tree;
    // Changes since the last load or save, replayed onto the file's contents when saving.
    std::vector<Change> pending;
};

SettingsStore::SettingsStore(fs::path file)
    : m_file(std::move(file))
    , m_state(std::make_unique<State>())
{
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::readFile(std::string& text)
{
    text.clear();
    if (m_file.empty())
        return true;
    if (readRegularFile(m_file.string(), text))
        return true;
    if (errno == ENOENT)
        return true;
    m_lastError = errno;
    return false;
}

void SettingsStore::loadText(std::string_view text)
{
    Tree fresh;
    fresh.parse(text);
    for (const Change& change : m_state->pending)
        fresh.apply(change);
    m_state->tree = std::move(fresh);
}

bool SettingsStore::load()
{
    std::string text;
    if (!readFile(text))
        return false;
    loadText(text);
    m_lastError = 0;
    return true;
}

bool SettingsStore::writeFile(const std::string& text)
{
    // Replace the file a link points to, not the link.
    fs::path target = m_file;
    std::error_code ec;
    if (fs::is_symlink(m_file, ec)) {
        fs::path resolved = fs::canonical(m_file, ec);
        if (!ec)
            target = resolved;
    }
    removeTemporaries(target, true);
    fs::path temporary = uniqueTemporary(target);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    struct stat old { };
    if (::stat(target.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && m_beforeReplace && !m_beforeReplace(temporary)) {
        written = false;
        error = EIO;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        m_lastError = error;
        return false;
    }
    syncFolder(target.parent_path());
    return true;
}

bool SettingsStore::save()
{
    m_lastError = 0;
    if (m_file.empty()) {
        m_state->pending.clear();
        return true;
    }
    if (m_state->pending.empty())
        return load();
    FileLock lock(withSuffix(m_file, ".lock"), m_lockWait, true);
    if (!lock.locked()) {
        m_lastError = lock.error();
        return false;
    }
    std::string text;
    if (!readFile(text))
        return false;
    Tree fresh;
    fresh.parse(text);
    for (const Change& change : m_state->pending)
        fresh.apply(change);
    if (!writeFile(fresh.serialize()))
        return false;
    m_state->tree = std::move(fresh);
    m_state->pending.clear();
    return true;
}

bool SettingsStore::deleteApplicationTree()
{
    m_state->tree.sections.clear();
    m_state->pending.clear();
    m_lastError = 0;
    if (m_file.empty())
        return true;
    // Until the files are gone the deletion is pending like any change, so that a later save
    // starts from nothing.
    m_state->pending.push_back({ Change::Kind::DeleteAll, {}, {}, {} });
    fs::path lockPath = withSuffix(m_file, ".lock");
    {
        // Without a lock file (no folder, or no right to create one) there is nothing to wait
        // for; one that is not a regular file cannot be locked by anyone and goes too.
        FileLock lock(lockPath, m_lockWait, false);
        if (lock.error() == EWOULDBLOCK) {
            m_lastError = EWOULDBLOCK;
            return false;
        }
        if (::unlink(m_file.c_str()) != 0 && errno != ENOENT) {
            m_lastError = errno;
            return false;
        }
        // Without the lock a writer may be between creating its temporary file and renaming it.
        removeTemporaries(m_file, !lock.locked());
        // Unlinked while held: whoever gets this lock next sees that it is stale.
        if (lock.locked() || lock.error() == EINVAL)
            ::unlink(lockPath.c_str());
    }
    m_state->pending.clear();
    // rmdir fails while anything else is left in the folder, which is what keeps other
    // programs' files.
    ::rmdir(m_file.parent_path().c_str());
    return true;
}

bool SettingsStore::record(Change change)
{
    if (!validSection(change.section))
        return false;
    m_state->tree.apply(change);
    m_state->pending.push_back(std::move(change));
    return true;
}

std::optional<SettingsValue> SettingsStore::get(std::string_view section, std::string_view name) const
{
    const Tree::Section* found = m_state->tree.sections.find(section);
    if (!found)
        return std::nullopt;
    const SettingsValue* value = found->find(name);
    if (!value)
        return std::nullopt;
    return *value;
}

std::optional<int32_t> SettingsStore::getInt(std::string_view section, std::string_view name) const
{
    if (const Tree::Section* found = m_state->tree.sections.find(section)) {
        if (const SettingsValue* value = found->find(name)) {
            if (auto number = std::get_if<int32_t>(value))
                return *number;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SettingsStore::getText(std::string_view section, std::string_view name) const
{
    if (const Tree::Section* found = m_state->tree.sections.find(section)) {
        if (const SettingsValue* value = found->find(name)) {
            if (auto text = std::get_if<std::string>(value))
                return *text;
        }
    }
    return std::nullopt;
}

std::optional<SettingsBytes> SettingsStore::getBytes(std::string_view section, std::string_view name) const
{
    if (const Tree::Section* found = m_state->tree.sections.find(section)) {
        if (const SettingsValue* value = found->find(name)) {
            if (auto bytes = std::get_if<SettingsBytes>(value))
                return *bytes;
        }
    }
    return std::nullopt;
}

int32_t SettingsStore::getInt(std::string_view section, std::string_view name, int32_t def) const
{
    return getInt(section, name).value_or(def);
}

std::string SettingsStore::getText(
    std::string_view section, std::string_view name, std::string_view def) const
{
    std::optional<std::string> text = getText(section, name);
    return text ? std::move(*text) : std::string(def);
}

bool SettingsStore::set(std::string_view section, std::string_view name, SettingsValue value)
{
    return record({ Change::Kind::Set, std::string(section), std::string(name), std::move(value) });
}

bool SettingsStore::setInt(std::string_view section, std::string_view name, int32_t value)
{
    return set(section, name, value);
}

bool SettingsStore::setText(std::string_view section, std::string_view name, std::string_view value)
{
    return set(section, name, std::string(value));
}

bool SettingsStore::setBytes(std::string_view section, std::string_view name, SettingsBytes value)
{
    return set(section, name, std::move(value));
}

bool SettingsStore::createSection(std::string_view section)
{
    return record({ Change::Kind::CreateSection, std::string(section), {}, {} });
}

bool SettingsStore::deleteValue(std::string_view section, std::string_view name)
{
    const Tree::Section* found = m_state->tree.sections.find(section);
    bool existed = found && found->find(name);
    record({ Change::Kind::DeleteValue, std::string(section), std::string(name), {} });
    return existed;
}

bool SettingsStore::deleteSection(std::string_view section)
{
    bool existed = sectionExists(section);
    record({ Change::Kind::DeleteSection, std::string(section), {}, {} });
    return existed;
}

bool SettingsStore::sectionExists(std::string_view section) const
{
    if (!validSection(section))
        return false;
    // In word order the section's own entry, if any, comes first and its sub-sections follow
    // directly, so the first entry not before it tells.
    std::string path = lowered(section);
    const auto& index = m_state->tree.sections.index();
    auto it = index.lower_bound(path);
    return it != index.end() && (it->first == path || isBelow(it->first, path));
}

std::vector<std::string> SettingsStore::sectionNames(std::string_view parent) const
{
    std::vector<std::string> names;
    std::string prefix = lowered(parent);
    if (!parent.empty() && !validSection(parent))
        return names;
    std::set<std::string> seen;
    for (const auto& section : m_state->tree.sections.entries()) {
        std::string_view path = section.name;
        if (!parent.empty()) {
            if (!isBelow(lowered(path), prefix))
                continue;
            path.remove_prefix(prefix.size() + 1);
        }
        std::string_view word = path.substr(0, path.find('\\'));
        if (seen.insert(lowered(word)).second)
            names.emplace_back(word);
    }
    return names;
}

std::vector<std::string> SettingsStore::valueNames(std::string_view section) const
{
    std::vector<std::string> names;
    if (const Tree::Section* found = m_state->tree.sections.find(section)) {
        for (const auto& value : found->entries())
            names.push_back(value.name);
    }
    return names;
}

std::vector<std::string> SettingsStore::sectionPaths() const
{
    std::vector<std::string> paths;
    for (const auto& section : m_state->tree.sections.entries())
        paths.push_back(section.name);
    return paths;
}

std::string SettingsStore::serialize() const
{
    return m_state->tree.serialize();
}

fs::path userHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return fs::path(home);
    passwd entry {};
    passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return fs::path(result->pw_dir);
    return {};
}

fs::path userConfigHome()
{
    return xdgBase("XDG_CONFIG_HOME", ".config");
}

fs::path userDataHome()
{
    return xdgBase("XDG_DATA_HOME", ".local/share");
}

fs::path userSettingsFile()
{
    return userConfigHome() / "ZOFIR" / "pnix.conf";
}

} // namespace pnix
