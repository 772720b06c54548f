/*
 * Finds plug-in libraries under a folder, orders them for the menu, stores and restores them in a
 * binary cache, and builds the filter menu. A Search walks folders depth-first in byte order of
 * names. It collects Photoshop entries from each library's resources and Pixia entries from the
 * prober. sortPluginList then fixes the order that buildFilterMenu relies on to group categories.
 * The cache holds a version, then counted Photoshop and counted Pixia entries, with each text
 * stored as its length plus one. Reading keeps only whole entries.
 */
#include "plugins/plugin_list.h"

#include "core/atomic_file.h"
#include "platform/open_file.h"
#include "platform/services.h"
#include "plugins/plugin_file.h"
#include "resources/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace pnix {

namespace {

constexpr int kOtherCategory = 61282;
constexpr int kCacheVersionMessage = 61281;

bool hasSoExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // At least one character must come before the suffix, so a file named only ".so" is refused;
    // the suffix is folded for ASCII, so "x.SO" passes.
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 3);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".so";
}

// The name of the folder directly holding the file: "/a/b/c.so" gives "b", "dir/c.so" gives "dir",
// and "c.so" or "/c.so" give an empty text.
std::string folderName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    const size_t before = path.rfind('/', slash - 1);
    return path.substr(
        before == std::string::npos ? 0 : before + 1, slash - (before == std::string::npos ? 0 : before + 1));
}

// One walk over a tree. m_seen holds the (device, inode) of every folder entered, so a link back
// into the tree, or two links to one folder, searches it once. The prober is held by reference and
// must outlive the Search.
class Search {
public:
    Search(const PixiaProber& probe)
        : m_probe(probe)
    {
    }

    void folder(const std::string& path, int depth)
    {
        struct stat st { };
        // stat follows links, so this serves both real folders and links passed on by link(); the
        // start folder is depth 0 and anything deeper than kSearchDepth is skipped.
        if (depth > kSearchDepth || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        if (!m_seen.insert({ uint64_t(st.st_dev), uint64_t(st.st_ino) }).second)
            return;
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return;
        // Names are gathered and the folder closed before recursing, so no directory stays open
        // during the descent, and sorting gives byte order whatever order readdir returns.
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
        for (const std::string& name : names) {
            const std::string child = prefix + name;
            // lstat, not stat, so links go to link() while FIFOs, devices and sockets match no
            // branch and are never opened.
            struct stat own { };
            if (::lstat(child.c_str(), &own) != 0)
                continue;
            if (S_ISDIR(own.st_mode)) {
                folder(child, depth + 1);
            } else if (S_ISREG(own.st_mode)) {
                if (hasSoExtension(child))
                    file(child);
            } else if (S_ISLNK(own.st_mode)) {
                link(child, depth);
            }
        }
    }

    PluginList list;

    // A link to a folder is searched under the link's own path, so its files take the link's name
    // as their folder; a link to a regular file is listed by its resolved target, whose extension
    // is the one checked.
    void link(const std::string& path, int depth)
    {
        struct stat target { };
        if (::stat(path.c_str(), &target) != 0)
            return;
        if (S_ISDIR(target.st_mode)) {
            folder(path, depth + 1);
            return;
        }
        if (!S_ISREG(target.st_mode))
            return;
        // realpath resolves the whole chain of links; a dangling link has already failed stat
        // above.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved)
            return;
        const std::string real = resolved;
        std::free(resolved);
        if (hasSoExtension(real))
            file(real);
    }

    // One file can give both kinds of entry. Photoshop entries need no probe, while Pixia
    // candidates are probed only when a prober is set, so an empty prober lists Photoshop entries
    // only.
    void file(const std::string& path)
    {
        PluginFileInfo info;
        if (!readPluginFile(path, info))
            return;
        for (const auto& resource : info.piplResources) {
            if (auto entry = readPipl(resource, path))
                list.photoshop.push_back(std::move(*entry));
        }
        if (!info.isPixiaCandidate() || !m_probe)
            return;
        if (auto probed = m_probe(path))
            list.pixia.push_back({ path, folderName(path), probed->title, probed->titleValue });
    }

private:
    const PixiaProber& m_probe;
    std::set<std::pair<uint64_t, uint64_t>> m_seen;
};

// Whether the text starts with a character that is neither ASCII nor half-width katakana.
bool startsWide(const std::string& text)
{
    if (text.empty())
        return false;
    const auto c0 = uint8_t(text[0]);
    if (c0 < 0x80)
        return false;
    // Half-width katakana U+FF61..U+FF9F is EF BD A1..EF BD BF and EF BE 80..EF BE 9F.
    if (c0 == 0xEF && text.size() >= 3) {
        const auto c1 = uint8_t(text[1]), c2 = uint8_t(text[2]);
        if ((c1 == 0xBD && c2 >= 0xA1 && c2 <= 0xBF) || (c1 == 0xBE && c2 >= 0x80 && c2 <= 0x9F))
            return false;
    }
    return true;
}

// Only ASCII A to Z are folded; other bytes compare as unsigned, and a text that is a prefix of
// the other comes first: "Alpha" against "alphabet" gives -1.
int compareFolded(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = uint8_t(a[i]), cb = uint8_t(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = uint8_t(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = uint8_t(cb + 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool writeText(ByteWriter& out, const std::string& text)
{
    // The stored length is the size plus one but only the text's bytes follow, so an empty text is
    // stored as 1 and a stored 0 is never valid.
    return out.writeU32(uint32_t(text.size() + 1)) && out.write(text.data(), text.size());
}

// A text as the cache stores it; false for a length of 0 or one past the end.
bool readText(ByteReader& in, std::string& text)
{
    uint32_t n = 0;
    // n is at least 1 once the zero test passes, so n - 1 cannot wrap, and a length beyond the
    // bytes left is refused before any allocation.
    if (!in.readU32(n) || n == 0 || uint64_t(n) - 1 > in.remaining())
        return false;
    text.assign(size_t(n - 1), '\0');
    return in.read(text.data(), n - 1);
}

// A new submenu starts whenever the category's bytes differ from the previous entry's, so the list
// must be sorted; categories equal only after folding, such as "alpha" and "Alpha", still make two
// submenus. With firstIndex 4, entry 0 gets id kFilterCommandBase + 4.
template <class Entry>
std::vector<FilterSubmenu> submenus(
    const std::vector<Entry>& entries, int firstIndex, const std::string& (*text)(const Entry&))
{
    std::vector<FilterSubmenu> menus;
    std::string current;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Testing menus.empty() starts the first submenu even when the first category is empty and
        // so equals the initial current.
        if (menus.empty() || entries[i].category != current) {
            current = entries[i].category;
            menus.push_back({ menuText(current), {}, true });
        }
        menus.back().items.push_back(
            { menuText(text(entries[i])), kFilterCommandBase + firstIndex + int(i), true });
    }
    return menus;
}

const std::string& photoshopText(const PhotoshopFilterEntry& e)
{
    return e.name;
}
const std::string& pixiaText(const PixiaFilterEntry& e)
{
    return e.title;
}

} // namespace

PluginList searchPlugins(const std::string& folder, const PixiaProber& probe)
{
    Search search(probe);
    search.folder(folder, 0);
    sortPluginList(search.list);
    return std::move(search.list);
}

// The same per-file handling as the walk, with no extension or file type check on the path given.
PluginList readPluginEntries(const std::string& path, const PixiaProber& probe)
{
    Search search(probe);
    search.file(path);
    sortPluginList(search.list);
    return std::move(search.list);
}

int compareMenuTexts(const std::string& a, const std::string& b, bool category)
{
    // Wide-first decides before anything else, so the other-category rule only moves that text
    // within its own wide or non-wide group.
    const bool wideA = startsWide(a), wideB = startsWide(b);
    if (wideA != wideB)
        return wideA ? -1 : 1;
    if (category) {
        // A category equal to string kOtherCategory sorts after every other category of its group.
        const std::string_view other = loadString(kOtherCategory);
        const bool otherA = a == other, otherB = b == other;
        if (otherA != otherB)
            return otherA ? 1 : -1;
    }
    return compareFolded(a, b);
}

void sortPluginList(PluginList& list)
{
    // stable_sort keeps search order for entries equal in every key.
    std::stable_sort(list.photoshop.begin(), list.photoshop.end(),
        [](const PhotoshopFilterEntry& a, const PhotoshopFilterEntry& b) {
            if (int c = compareMenuTexts(a.category, b.category, true))
                return c < 0;
            if (int c = compareMenuTexts(a.name, b.name, false))
                return c < 0;
            // Priority decides only when category and name compare equal, including names that
            // differ only in ASCII case.
            return a.priority < b.priority;
        });
    std::stable_sort(
        list.pixia.begin(), list.pixia.end(), [](const PixiaFilterEntry& a, const PixiaFilterEntry& b) {
            if (int c = compareMenuTexts(a.category, b.category, true))
                return c < 0;
            return compareMenuTexts(a.title, b.title, false) < 0;
        });
}

bool writePluginCache(ByteWriter& out, const PluginList& list)
{
    // Every write is chained with &&, so after the first failure nothing more is written and the
    // result is false. The order is version, Photoshop count and entries, Pixia count and entries.
    bool ok = out.writeI32(kPluginCacheVersion) && out.writeU32(uint32_t(list.photoshop.size()));
    for (const PhotoshopFilterEntry& e : list.photoshop) {
        ok = ok && writeText(out, e.category) && writeText(out, e.filePath) && writeText(out, e.name)
            && writeText(out, e.progressText) && writeText(out, e.entryPoint) && out.writeU32(e.priority)
            && out.writeI32(e.supportedModes) && out.writeI32(e.version);
        // Each caseInfo element is written as its raw bytes, with a fixed size and no length in
        // front.
        for (const FilterCaseInfo& c : e.caseInfo)
            ok = ok && out.write(c.data(), c.size());
    }
    ok = ok && out.writeU32(uint32_t(list.pixia.size()));
    for (const PixiaFilterEntry& e : list.pixia) {
        ok = ok && writeText(out, e.category) && writeText(out, e.filePath) && writeText(out, e.title)
            && out.writeI32(e.titleValue);
    }
    return ok;
}

CacheReadResult readPluginCache(ByteReader& in, PluginList& list)
{
    // Cleared first, so each early return leaves only the entries read so far, and a wrong version
    // leaves it empty.
    list = {};
    int32_t version = 0;
    // A cache too short to hold a version reads as an empty list, not as another version.
    if (!in.readI32(version))
        return CacheReadResult::Read;
    if (version != kPluginCacheVersion)
        return CacheReadResult::WrongVersion;
    uint32_t count = 0;
    if (!in.readU32(count))
        return CacheReadResult::Read;
    // count is not checked against the bytes left; a short file ends the loop at the first read
    // that fails.
    for (uint32_t i = 0; i < count; ++i) {
        PhotoshopFilterEntry e;
        uint32_t priority = 0;
        if (!readText(in, e.category) || !readText(in, e.filePath) || !readText(in, e.name)
            || !readText(in, e.progressText) || !readText(in, e.entryPoint) || !in.readU32(priority)
            || !in.readI32(e.supportedModes) || !in.readI32(e.version))
            return CacheReadResult::Read;
        for (FilterCaseInfo& c : e.caseInfo) {
            if (!in.read(c.data(), c.size()))
                return CacheReadResult::Read;
        }
        // Stored as 32 bits but kept as 16, so a stored value over 65535 loses its high bits.
        e.priority = uint16_t(priority);
        list.photoshop.push_back(std::move(e));
    }
    if (!in.readU32(count))
        return CacheReadResult::Read;
    for (uint32_t i = 0; i < count; ++i) {
        PixiaFilterEntry e;
        if (!readText(in, e.category) || !readText(in, e.filePath) || !readText(in, e.title)
            || !in.readI32(e.titleValue))
            return CacheReadResult::Read;
        list.pixia.push_back(std::move(e));
    }
    // Read also covers a cut or damaged file; only a version mismatch is told apart.
    return CacheReadResult::Read;
}

bool savePluginCache(const std::string& path, const PluginList& list)
{
    AtomicFileWriter out;
    // commit runs only after open and every write succeeded.
    return out.open(path) && writePluginCache(out, list) && out.commit();
}

void loadPluginCache(const std::string& path, PluginList& list)
{
    list = {};
    // A FIFO or a device in the cache's place is not waited for: it is no cache.
    std::string bytes;
    // A missing or unreadable file leaves the list empty with no message.
    if (!readRegularFile(path, bytes))
        return;
    MemoryReader in(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // Only a different version is reported; a cut file keeps its whole entries silently.
    if (readPluginCache(in, list) == CacheReadResult::WrongVersion)
        platform::showMessage(kCacheVersionMessage);
}

FilterMenu buildFilterMenu(const PluginList& list)
{
    FilterMenu menu;
    menu.photoshop = submenus<PhotoshopFilterEntry>(list.photoshop, 0, photoshopText);
    // Pixia ids start after the Photoshop entries, so an id minus kFilterCommandBase is the global
    // index PluginFilters::run takes.
    menu.pixia = submenus<PixiaFilterEntry>(list.pixia, int(list.photoshop.size()), pixiaText);
    return menu;
}

void markFilterMenu(FilterMenu& menu, const std::function<bool(int index)>& available)
{
    for (auto* part : { &menu.photoshop, &menu.pixia }) {
        for (FilterSubmenu& sub : *part) {
            // Enabled only once an item in it is, so an empty submenu stays disabled.
            sub.enabled = false;
            for (FilterMenuItem& item : sub.items) {
                item.enabled = available(item.id - kFilterCommandBase);
                sub.enabled = sub.enabled || item.enabled;
            }
        }
    }
}

// Each "&" becomes "&&", so "B&W" gives "B&&W"; every other byte, ASCII or not, is copied
// unchanged.
std::string menuText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

} // namespace pnix
