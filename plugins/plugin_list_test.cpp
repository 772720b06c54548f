/*
 * Tests for the plug-in search, the menu order, the cache format and the filter menu. They run
 * against prebuilt libraries in the folder PNIX_TEST_PLUGIN_DIR names, with the probe helper at
 * PNIX_PROBE_PATH. Search tests check which entries are listed and in what order; cache tests
 * write, cut and corrupt caches and read them back. File system cases build links, cycles and
 * FIFOs in a scratch environment. ScopedRecordingServices captures shown messages, so tests can
 * count them and read their text.
 */
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "plugins/plugin_file.h"
#include "plugins/plugin_filters.h"
#include "plugins/plugin_list.h"
#include "plugins/probe.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pnix {
namespace {

namespace fs = std::filesystem;

const std::string kPlugins = PNIX_TEST_PLUGIN_DIR;

// Probes with the built helper and a short timeout, so the hanging probe costs little.
PixiaProber quickProber()
{
    return [](const std::string& path) { return probePixiaFilter(path, { PNIX_PROBE_PATH, 700 }); };
}

// Comparing entry points checks the order of the Photoshop entries alone.
std::vector<std::string> entryPoints(const PluginList& list)
{
    std::vector<std::string> out;
    for (const auto& e : list.photoshop)
        out.push_back(e.entryPoint);
    return out;
}

TEST(PluginSort, TextComparisonRules)
{
    struct Case {
        std::string a, b;
        bool category;
        int expected;
    };
    const Case cases[] = {
        { "日本", "Alpha", false, -1 }, // a wide first character sorts first
        { "その他", "日本", true, 1 }, // "その他" after the other wide categories
        { "その他", "Alpha", true, -1 }, // and before the ASCII ones
        { "その他", "日本", false, -1 }, // names have no such rule
        { "ｶﾀｶﾅ", "Alpha", false, 1 }, // half-width katakana is not wide: compared by code point
        { "ｶﾀｶﾅ", "日本", false, 1 }, { "alpha", "ALPHA", true, 0 }, // ASCII letters without case
        { "a_", "A[", false, 1 }, // folded to lower case: '_' (95) after '[' (91)
        { "", "a", false, -1 }, { "Äb", "äa", false, -1 }, // non-ASCII by code point, without folding
    };
    for (const Case& c : cases) {
        const int got = compareMenuTexts(c.a, c.b, c.category);
        // Only the sign is compared: (got > 0) - (got < 0) maps any result to -1, 0 or 1.
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " / " << c.b;
    }
}

TEST(PluginSearch, ListsDescriptionsInMenuOrder)
{
    // An empty prober probes nothing, so only Photoshop entries are listed.
    const PluginList list = searchPlugins(kPlugins + "/sort", {});
    // 日本, その他, then alpha and Alpha together (names, then priority, stable), Zeta, ｶﾀｶﾅ.
    EXPECT_EQ(
        entryPoints(list), (std::vector<std::string> { "E6", "E5", "E1", "E4", "E8", "E3", "E2", "E7" }));

    const FilterMenu menu = buildFilterMenu(list);
    ASSERT_EQ(menu.photoshop.size(), 6u);
    const char* categories[] = { "日本", "その他", "alpha", "Alpha", "Zeta", "ｶﾀｶﾅ" };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(menu.photoshop[i].text, categories[i]);
    // "alpha" and "Alpha" sort together but split into two submenus because grouping uses exact
    // bytes; 日本, その他 and alpha hold one entry each, so the first "Alpha" item is global index 3.
    ASSERT_EQ(menu.photoshop[3].items.size(), 3u);
    EXPECT_EQ(menu.photoshop[3].items[0].id, kFilterCommandBase + 3);
    // There are no Pixia submenus, so there is no separator.
    EXPECT_FALSE(menu.separated());
}

TEST(PluginSearch, DescriptionEdgeCases)
{
    // Every entry here comes from the several resources of one library.
    const PluginList list = searchPlugins(kPlugins + "/search/Photoshop", {});
    std::vector<std::string> names;
    for (const auto& e : list.photoshop) {
        names.push_back(e.name);
        EXPECT_EQ(e.filePath, kPlugins + "/search/Photoshop/pipl_cases.so");
    }
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "Listed without category", "Listed host PNIX", "Listed plain", "Listed version 4.0" }));
    const PhotoshopFilterEntry& other = list.photoshop[0];
    EXPECT_EQ(other.category, "その他");
    EXPECT_EQ(other.priority, 7);
    EXPECT_EQ(other.progressText, "Working");
    EXPECT_EQ(other.caseInfo[2], (FilterCaseInfo { 2, 1, 1, 0 }));
    EXPECT_EQ(list.photoshop[2].supportedModes, 16 + 64);
    // No prober was given, so nothing is probed.
    EXPECT_TRUE(list.pixia.empty());
}

// A folder laid out as a user's might be, with links, a cycle, a FIFO and foreign files.
struct SearchFolder {
    test::ScopedTestEnvironment env;
    fs::path root = env.root() / "plugins";

    // Own holds real copies plus a foreign copy and non-plug-in files. Links from the root point
    // at fixture folders, back at the root, and at nothing. x.so is a FIFO.
    SearchFolder()
    {
        fs::create_directories(root / "Own");
        fs::copy_file(kPlugins + "/search/Effects/invert12.so", root / "Own/invert12.so");
        fs::copy_file(kPlugins + "/search/Photoshop/pipl_cases.so", root / "Own/pipl_cases.so");
        // The same library for another machine is not a plug-in.
        std::vector<char> bytes(fs::file_size(root / "Own/invert12.so"));
        std::ifstream(root / "Own/invert12.so", std::ios::binary)
            .read(bytes.data(), std::streamsize(bytes.size()));
        // The altered copy differs from invert12.so in this one byte only.
        bytes[18] = char(bytes[18] + 1);
        std::ofstream(root / "Own/foreign.so", std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        fs::create_directory_symlink(kPlugins + "/search/Tests", root / "linked");
        fs::create_symlink(kPlugins + "/search/Effects/rows5.so", root / "rows link.so");
        fs::create_directory_symlink(root, root / "Own/up"); // a cycle
        fs::create_directory_symlink(kPlugins + "/search/Broken", root / "broken");
        // The target never exists, so stat fails and the link is skipped.
        fs::create_symlink(root / "nowhere.so", root / "dangling.so");
        ::mkfifo((root / "x.so").c_str(), 0600);
        std::ofstream(root / "Own/notes.txt") << "not a plug-in";
        // The extension matches through folding, yet the expectations below list no entry for this
        // empty file.
        std::ofstream(root / "Own/empty.SO");
    }
};

TEST(PluginSearch, FollowsLinksOnceAndSkipsWhatCannotBeAPlugin)
{
    SearchFolder folder;
    // quickProber is used so the hanging probe in the Broken folder ends at the short timeout.
    const PluginList list = searchPlugins(folder.root.string(), quickProber());
    std::vector<std::tuple<std::string, std::string, std::string, int32_t>> pixia;
    for (const auto& e : list.pixia)
        pixia.emplace_back(e.category, e.title, e.filePath, e.titleValue);
    // The crashing and hanging probes are skipped; the link to a file is listed with its target,
    // files in a linked folder under the link's name.
    const std::string z(256, 'z');
    // Categories compare folded to lower case, giving Effects, linked, Own; a title of 256 'z'
    // characters is kept whole.
    EXPECT_EQ(pixia,
        (std::vector<std::tuple<std::string, std::string, std::string, int32_t>> {
            { "Effects", "Row order", kPlugins + "/search/Effects/rows5.so", 0 },
            { "linked", "Counted options", (folder.root / "linked/option_count.so").string(), 1 },
            { "linked", z, (folder.root / "linked/proc_zero.so").string(), 0 },
            { "Own", "Invert & Co", (folder.root / "Own/invert12.so").string(), 0 },
        }));
    // The cycle through "up" searched Own once.
    EXPECT_EQ(list.photoshop.size(), 4u);
}

TEST(PluginSearch, StopsAtTheDepthLimit)
{
    test::ScopedTestEnvironment env;
    fs::path deep = env.root() / "top";
    // kSearchDepth + 1 levels are built: with a limit of 32, p.so sits in the 33rd "d".
    for (int i = 0; i <= kSearchDepth; ++i)
        deep /= "d";
    fs::create_directories(deep);
    fs::copy_file(kPlugins + "/search/Photoshop/pipl_cases.so", deep / "p.so");
    // From top, the folder holding p.so is at depth 33, past the limit; from top/d it is at 32 and
    // still searched.
    EXPECT_TRUE(searchPlugins((env.root() / "top").string(), {}).empty());
    EXPECT_FALSE(searchPlugins((env.root() / "top/d").string(), {}).empty());
}

TEST(PluginCache, SearchWriteReadGivesTheSameEntries)
{
    SearchFolder folder;
    platform::ScopedRecordingServices services;
    const std::string cache = (folder.env.root() / "pluglist.dat").string();
    // The options are the cache path, prober, library loader, window and preset folder.
    PluginFilters filters({ cache, quickProber(), nullptr, nullptr, {} });
    // True only if the cache file was written.
    ASSERT_TRUE(filters.search(folder.root.string()));
    PluginList original = filters.list();
    ASSERT_FALSE(original.photoshop.empty());
    ASSERT_FALSE(original.pixia.empty());
    // The expected list below sets this back to 0, the value an entry read from the cache has.
    original.photoshop[0].pluginData = 5; // handles are never stored

    // No prober is given, and loading the cache needs none.
    PluginFilters fresh({ cache, {}, nullptr, nullptr, {} });
    fresh.loadAtStart();
    PluginList expected = original;
    expected.photoshop[0].pluginData = 0;
    EXPECT_EQ(fresh.list(), expected);
    // A matching version shows no message.
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST(PluginCache, VersionsAndCutsReadWholeEntriesOnly)
{
    PluginList list = searchPlugins(kPlugins + "/sort", {});
    list.pixia.push_back({ "/p/a.so", "Cat", "Title", 1 });
    // An empty title is stored with length 1, so it reads back instead of ending the read.
    list.pixia.push_back({ "/p/b.so", "Cat", "", 0 });
    VectorWriter out;
    ASSERT_TRUE(writePluginCache(out, list));
    // Every prefix length from none to the whole cache must return Read and give only whole
    // leading entries.
    for (size_t n = 0; n <= out.bytes.size(); ++n) {
        MemoryReader in(std::span<const uint8_t>(out.bytes.data(), n));
        PluginList read;
        ASSERT_EQ(readPluginCache(in, read), CacheReadResult::Read);
        // A prefix of the entries, each whole.
        ASSERT_LE(read.photoshop.size(), list.photoshop.size());
        for (size_t i = 0; i < read.photoshop.size(); ++i) {
            ASSERT_EQ(read.photoshop[i], list.photoshop[i]) << n;
        }
        if (!read.pixia.empty()) {
            // Pixia entries follow all Photoshop ones in the bytes, so having any means every
            // Photoshop entry was read.
            ASSERT_EQ(read.photoshop.size(), list.photoshop.size());
        }
        for (size_t i = 0; i < read.pixia.size(); ++i) {
            ASSERT_EQ(read.pixia[i], list.pixia[i]) << n;
        }
        if (n == out.bytes.size()) {
            EXPECT_EQ(read, list);
        }
    }

    // A text of length 0 ends reading; so does one longer than the file.
    for (uint32_t bad : { 0u, 0xFFFFFFFFu }) {
        std::vector<uint8_t> bytes = out.bytes;
        // Bytes 0 to 3 hold the version and 4 to 7 the Photoshop count, so the first length starts
        // at byte 8.
        storeLE32(bytes.data() + 8, bad); // the first category's length
        MemoryReader in(bytes);
        PluginList read;
        readPluginCache(in, read);
        // Reading stops inside the first entry, so both lists stay empty.
        EXPECT_TRUE(read.empty());
    }

    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    std::vector<uint8_t> version1 = out.bytes;
    // Version 1 differs from kPluginCacheVersion, so loading gives WrongVersion.
    storeLE32(version1.data(), 1);
    const fs::path path = env.root() / "pluglist.dat";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(version1.data()), std::streamsize(version1.size()));
    // It starts full so the test sees loadPluginCache clear it.
    PluginList read = list;
    loadPluginCache(path.string(), read);
    EXPECT_TRUE(read.empty());
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, 61281);
    // A missing file adds no message; the count checked below stays 1.
    loadPluginCache((env.root() / "missing.dat").string(), read);
    ::mkfifo((env.root() / "fifo.dat").c_str(), 0600);
    loadPluginCache((env.root() / "fifo.dat").string(), read); // returns at once
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(services.messages.shown.size(), 1u);
}

TEST(PluginCache, MissingFolderNamesThePath)
{
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    const std::string nowhere = (env.root() / "missing/pluglist.dat").string();
    PluginFilters lost({ nowhere, {}, nullptr, nullptr, {} });
    // The searched folder does not exist either, so the list is empty; the failure comes from
    // writing the cache into a missing folder.
    EXPECT_FALSE(lost.search((env.root() / "empty").string()));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].text.find(nowhere), std::string::npos);
}

TEST(PluginCache, ReadOnlyFolderKeepsTheOldCacheAndNamesThePath)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    const fs::path folder = env.root() / "ro";
    fs::create_directories(folder);
    const std::string cache = (folder / "pluglist.dat").string();
    ASSERT_TRUE(savePluginCache(cache, searchPlugins(kPlugins + "/sort", {})));
    const auto before = fs::file_size(cache);
    // Without write permission on the folder, no new file can be created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    PluginFilters filters({ cache, {}, nullptr, nullptr, {} });
    EXPECT_FALSE(filters.search((env.root() / "empty").string()));
    // Restored before the checks, so a failed assertion still leaves a folder the environment can
    // remove.
    fs::permissions(folder, fs::perms::owner_all);
    // The old cache keeps its size, so it was left in place.
    EXPECT_EQ(fs::file_size(cache), before);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].text.find(cache), std::string::npos);
}

TEST(FilterMenu, CategoriesSeparatorIdsAndGreying)
{
    PluginList list;
    list.photoshop = searchPlugins(kPlugins + "/search/Photoshop", {}).photoshop;
    list.pixia = { { "/f/a.so", "B&W", "One & two", 0 }, { "/f/b.so", "B&W", "Two", 0 },
        { "/f/c.so", "C", "Three", 0 } };
    PluginFilters filters;
    filters.setList(list);
    // p, the Photoshop count, is the offset of every Pixia index.
    const int p = int(list.photoshop.size());
    for (int mask : { 1, 7, 8, 15, 23, 24 }) {
        const FilterMenu menu = filters.menu(mask, false);
        EXPECT_TRUE(menu.separated());
        ASSERT_EQ(menu.pixia.size(), 2u);
        EXPECT_EQ(menu.pixia[0].text, "B&&W");
        EXPECT_EQ(menu.pixia[0].items[0].text, "One && two");
        // The "C" submenu's item is the third Pixia entry, global index p + 2.
        EXPECT_EQ(menu.pixia[1].items[0].id, kFilterCommandBase + p + 2);
        // Of the masks tried, only these enable Pixia entries; the rest grey them.
        const bool pixia = mask == 7 || mask == 8 || mask == 23;
        EXPECT_EQ(menu.pixia[0].enabled, pixia) << mask;
        EXPECT_EQ(menu.pixia[1].items[0].enabled, pixia) << mask;
        // Photoshop-interface filters have no host here: listed, greyed.
        for (const FilterSubmenu& sub : menu.photoshop) {
            EXPECT_FALSE(sub.enabled);
            for (const FilterMenuItem& item : sub.items)
                EXPECT_FALSE(item.enabled);
        }
    }
    EXPECT_EQ(filters.list().entryName(p + 2), "Three");
    // One past the last entry gives an empty name.
    EXPECT_EQ(filters.list().entryName(p + 3), "");
}

TEST(Probe, AnswersAndNonsense)
{
    struct Case {
        std::string answer;
        bool ok;
    };
    const Case cases[] = {
        { "ok\n1\n12\nTitle", true },
        { "ok\n0\n5\nTwo\nlines", true },
        { "ok\n1\n12\n", false }, // no title
        { "ok\n1\nx\nTitle", false },
        { "ok\n1\n", false },
        { "no\n1\n12\nTitle", false },
        { "ok\n1\n12\n" + std::string(257, 'a'), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseProbeAnswer(c.answer).has_value(), c.ok) << c.answer;
    // Runs the real helper with a longer timeout than quickProber's.
    const auto probe
        = probePixiaFilter(kPlugins + "/search/Tests/option_count.so", { PNIX_PROBE_PATH, 5000 });
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->title, "Counted options");
    EXPECT_EQ(probe->titleValue, 1); // left as the host set it
    EXPECT_EQ(probe->version, 12);
    // A probe that crashes gives nothing and does not stop the test.
    EXPECT_FALSE(probePixiaFilter(kPlugins + "/search/Broken/title_crash.so", { PNIX_PROBE_PATH, 5000 }));
    // A helper path that does not exist gives nothing even for a filter that probes fine.
    EXPECT_FALSE(probePixiaFilter(kPlugins + "/search/Effects/rows5.so", { "/nonexistent/helper", 5000 }));
}

} // namespace
} // namespace pnix
