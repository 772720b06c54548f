/*
 * Tests the PIPL resource reader, the `.pnix_pipl` record splitter and the ELF reader. Inputs are
 * resources and shared objects built in memory by the test helpers, plus plug-in files built
 * alongside the tests. Most cases change one thing in a good input and check whether it is listed,
 * read or refused. The prefix loops feed every cut of a valid input, relying on the bounds checks
 * in readPipl and pluginBytesOf never to read past the end.
 */
#include "plugins/plugin_file.h"
#include "plugins/plugin_test_util.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

using test::ElfLayout;
using test::makeElf;
using test::Pipl;

// Every entry read through this helper gets the same path, which the first test checks.
std::optional<PhotoshopFilterEntry> read(const Pipl& p)
{
    return readPipl(p.bytes(), "/p/f.so");
}

TEST(PiplReader, ReadsEveryPropertyTheHostUses)
{
    // The expectations below rely on Pipl::filter supplying the filter kind, the given name and
    // category, and an entry point "Main".
    Pipl p = Pipl::filter("Sharpen", "Focus");
    // prty is given a 4-byte word, so the test shows that only its low 16 bits survive.
    p.counted("prog", "Working").word("mode", 0x50).word("prty", 0x12345).word("vers", 262144);
    // The fici data is seven 4-byte cases. Bytes 8 and 9 are the input and output handling of the
    // third case, index 2.
    std::vector<uint8_t> cases(28, 0);
    cases[8] = 2; // case 3 input handling
    cases[9] = 3;
    p.raw("fici", cases);
    const auto e = read(p);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->filePath, "/p/f.so");
    EXPECT_EQ(e->name, "Sharpen");
    EXPECT_EQ(e->category, "Focus");
    EXPECT_EQ(e->entryPoint, "Main");
    EXPECT_EQ(e->progressText, "Working");
    EXPECT_EQ(e->supportedModes, 0x50);
    EXPECT_EQ(e->priority, 0x2345); // the first 16 bits
    EXPECT_EQ(e->version, 262144);
    EXPECT_EQ(e->caseInfo[2], (FilterCaseInfo { 2, 3, 0, 0 }));
    // Case 0 is all zeros because the fici data replaces all seven defaults, not only the case
    // that was set.
    EXPECT_EQ(e->caseInfo[0], (FilterCaseInfo { 0, 0, 0, 0 }));
    // pluginData is never taken from a resource.
    EXPECT_EQ(e->pluginData, 0);
}

TEST(PiplReader, DefaultsAndLastOccurrenceWins)
{
    // The name "First" and the empty category are both overwritten by the properties added next.
    Pipl p = Pipl::filter("First", "");
    // znam replaces "First". The counted name ABC carries vendor "ABCD", so it changes nothing.
    p.zero("znam", "Second").zero("zcat", "Zc").raw("name", { 3, 'A', 'B', 'C' }, "ABCD");
    const auto e = read(p);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Second"); // the other vendor's property is skipped
    EXPECT_EQ(e->category, "Zc");
    EXPECT_EQ(e->version, 4);
    EXPECT_EQ(e->priority, 0);
    EXPECT_EQ(e->caseInfo, PhotoshopFilterEntry::defaultCaseInfo());
    // With no category property at all, the default category string is used.
    const auto other = read(Pipl::filter("N", ""));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->category, "その他");
}

TEST(PiplReader, AcceptsAndRejects)
{
    struct Case {
        const char* what;
        Pipl pipl;
        bool listed;
    };
    const Case cases[] = {
        { "host PNIX", Pipl::filter().code("host", "PNIX"), true },
        { "host 8BIM", Pipl::filter().code("host", "8BIM"), true },
        { "host blanks", Pipl::filter().code("host", "    "), true },
        { "another host", Pipl::filter().code("host", "ABCD"), false },
        { "version 4.0", Pipl::filter().word("vers", 262144), true },
        { "version above 4.0", Pipl::filter().word("vers", 262145), false },
        { "another kind", Pipl().code("kind", "8BIF").counted("name", "N").zero("wx86", "M"), false },
        { "no kind", Pipl().counted("name", "N").zero("wx86", "M"), false },
        { "no name", Pipl().code("kind", "8BFM").zero("wx86", "M"), false },
        { "empty name", Pipl().code("kind", "8BFM").counted("name", "").zero("wx86", "M"), false },
        { "no entry point", Pipl().code("kind", "8BFM").counted("name", "N"), false },
        { "kind too short for its key", Pipl::filter().raw("kind", { 'M', 'F' }), false },
        { "vers too short", Pipl::filter().raw("vers", { 1 }), false },
        { "prty too short", Pipl::filter().raw("prty", { 1 }), false },
        { "fici too short", Pipl::filter().raw("fici", std::vector<uint8_t>(27, 1)), false },
        { "counted text longer than its data", Pipl::filter().raw("catg", { 9, 'a' }), false },
        { "empty counted text property", Pipl::filter().raw("catg", {}), false },
        { "unterminated wx86", Pipl::filter().raw("wx86", { 'M', 'a' }), true },
        { "mode too short", Pipl::filter().raw("mode", { 1, 2 }), false },
    };
    // An unterminated wx86 is still listed because the entry point takes the whole data. An empty
    // counted property fails because its length byte is missing.
    for (const Case& c : cases)
        EXPECT_EQ(read(c.pipl).has_value(), c.listed) << c.what;
}

TEST(PiplReader, LyingCountsAndLengthsAreRefusedWithoutReadingPastTheEnd)
{
    const Pipl good = Pipl::filter();
    // The count says more properties than the bytes hold.
    EXPECT_FALSE(readPipl(good.bytesWithCount(0x80000000u), "f"));
    // A count of 0xFFFFFFFF must end when the bytes run out, not loop over billions of properties.
    EXPECT_FALSE(readPipl(good.bytesWithCount(0xFFFFFFFFu), "f"));
    // A count below the properties present reads only those (no name: no entry).
    EXPECT_FALSE(readPipl(good.bytesWithCount(1), "f"));
    // A data length of 0xFFFFFFFF, and every cut of a good resource.
    std::vector<uint8_t> bytes = good.bytes();
    // Byte 10 starts the first property header, and +12 is its length field.
    storeLE32(bytes.data() + 10 + 12, 0xFFFFFFFFu);
    EXPECT_FALSE(readPipl(bytes, "f"));
    bytes = good.bytes();
    // n also covers cuts shorter than the 10-byte resource header, which must all fail.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
        const auto e = readPipl(cut, "f");
        // Only the padding after the last property may be missing.
        if (e) {
            // The last property's padding is at most 3 bytes, so only cuts inside it may still
            // give an entry.
            EXPECT_GE(n, bytes.size() - 3) << n;
        }
    }
    EXPECT_TRUE(readPipl(bytes, "f"));
}

TEST(PiplSection, SplitsRecordsSkipsPaddingAndStopsAtALyingLength)
{
    const std::vector<uint8_t> a { 1, 2, 3, 4, 5 }, b { 9 };
    // Record a has length 5, so with 3 padding bytes it takes 12 bytes in the section.
    std::vector<uint8_t> section = test::piplSection({ a });
    section.insert(section.end(), 8, 0); // linker padding: two zero lengths
    const std::vector<uint8_t> second = test::piplSection({ b });
    section.insert(section.end(), second.begin(), second.end());
    // Both zero lengths are skipped, and b is still found after them.
    EXPECT_EQ(splitPiplSection(section), (std::vector<std::vector<uint8_t>> { a, b }));

    std::vector<uint8_t> lying = test::piplSection({ a });
    // A length of 0xFFFFFFFF with only 2 bytes left stops the split after a.
    lying.insert(lying.end(), { 0xFF, 0xFF, 0xFF, 0xFF, 1, 2 });
    EXPECT_EQ(splitPiplSection(lying), (std::vector<std::vector<uint8_t>> { a }));
    // The last record without its padding is kept.
    std::vector<uint8_t> unpadded = test::piplSection({ a });
    // This keeps the 4 length bytes and 5 data bytes but drops the padding. The next position, 12,
    // is past the end of 9, so splitting stops after keeping a.
    unpadded.resize(4 + a.size());
    EXPECT_EQ(splitPiplSection(unpadded).size(), 1u);
}

PluginFileInfo readBytes(const std::vector<uint8_t>& bytes, bool* ok = nullptr)
{
    PluginFileInfo info;
    // pluginBytesOf holds a span over bytes, which outlives this call.
    const bool read = readPluginFile(pluginBytesOf(bytes), info);
    if (ok)
        *ok = read;
    return info;
}

TEST(ElfReader, FindsDescriptionsAndPixiaExports)
{
    ElfLayout layout;
    layout.withPipl = true;
    // Two resources in one section must come back in order.
    layout.pipl = test::piplSection({ Pipl::filter("One").bytes(), Pipl::filter("Two").bytes() });
    bool ok = false;
    PluginFileInfo info = readBytes(makeElf(layout), &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(info.hasPiplSection);
    ASSERT_EQ(info.piplResources.size(), 2u);
    EXPECT_EQ(readPipl(info.piplResources[1], "f")->name, "Two");
    // A description section alone makes the file not a Pixia candidate.
    EXPECT_FALSE(info.isPixiaCandidate());

    struct Case {
        std::vector<test::ElfSymbol> symbols;
        bool candidate;
    };
    const Case cases[] = {
        { { { "FilterProc" }, { "FilterGetTitle" } }, true },
        { { { "FilterGetTitle" }, { "FilterOption" } }, false },
        { { { "FilterProc" }, { "FilterGetTitle", false } }, false }, // imported, not defined
        { {}, false },
    };
    for (const Case& c : cases) {
        ElfLayout pixia;
        pixia.symbols = c.symbols;
        // Each layout here has no description section. Symbol contents never refuse a file, so
        // every case reads.
        EXPECT_EQ(readBytes(makeElf(pixia), &ok).isPixiaCandidate(), c.candidate);
        EXPECT_TRUE(ok);
    }
    // A file with both a description section and the exports is a Photoshop-interface filter.
    layout.symbols = { { "FilterProc" }, { "FilterGetTitle" } };
    EXPECT_FALSE(readBytes(makeElf(layout)).isPixiaCandidate());
}

TEST(ElfReader, RefusesOtherFilesAndLyingTables)
{
    ElfLayout layout;
    layout.withPipl = true;
    layout.pipl = test::piplSection({ Pipl::filter().bytes() });
    // good is the reference file, and each case edits its own copy.
    const std::vector<uint8_t> good = makeElf(layout);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // The cases use section 4 as the description section and section 2 as a symbol table, as their
    // expected results show.
    auto field = [&](int section, size_t at) { return test::elfSectionField(good, section, at); };
    // Writes a 64-bit value as two little-endian halves, low half first.
    auto put64 = [](std::vector<uint8_t>& f, size_t at, uint64_t v) {
        storeLE32(f.data() + at, uint32_t(v));
        storeLE32(f.data() + at + 4, uint32_t(v >> 32));
    };
    struct Case {
        const char* what;
        Edit edit;
        bool read;
        bool pipl;
    };
    // Every refused case also expects hasPiplSection false, because readPluginFile clears info on
    // refusal.
    const Case cases[] = {
        { "unchanged", [](auto&) {}, true, true },
        { "another machine", [](auto& f) { storeLE16(f.data() + 18, uint16_t(kPluginMachine + 1)); }, false,
            false },
        { "32-bit", [](auto& f) { f[4] = 1; }, false, false },
        { "big-endian", [](auto& f) { f[5] = 2; }, false, false },
        { "an executable", [](auto& f) { storeLE16(f.data() + 16, 2); }, false, false },
        { "not ELF", [](auto& f) { f[1] = 'X'; }, false, false },
        { "section table past the end", [&](auto& f) { put64(f, 40, f.size() - 10); }, false, false },
        { "section count past the end", [](auto& f) { storeLE16(f.data() + 60, 0xFFFE); }, false, false },
        { "names index beyond the sections", [](auto& f) { storeLE16(f.data() + 62, 40); }, false, false },
        { "section past the end", [&](auto& f) { put64(f, field(4, 24), f.size()); }, false, false },
        { "section size 0xFFFFFFFF", [&](auto& f) { put64(f, field(4, 32), 0xFFFFFFFFu); }, false, false },
        { "offset plus size wraps", [&](auto& f) { put64(f, field(4, 24), ~uint64_t(0) - 4); }, false,
            false },
        { "section above 64 KiB", [&](auto& f) { put64(f, field(4, 32), 65537); }, false, false },
        { "symbol table past the end", [&](auto& f) { put64(f, field(2, 32), 0xFFFFFFFFu); }, true, true },
        { "symbol link beyond the sections", [&](auto& f) { storeLE32(f.data() + field(2, 40), 99); }, true,
            true },
        { "name offset beyond its table", [&](auto& f) { storeLE32(f.data() + field(4, 0), 0x7FFFFFFF); },
            true, false },
    };
    // Symbol-table faults still read, because unreadable symbol tables are only skipped, while a
    // bad header or description section refuses the file. A name offset past the name table yields
    // an empty name, so the section is no longer recognised.
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.edit(f);
        bool ok = false;
        const PluginFileInfo info = readBytes(f, &ok);
        EXPECT_EQ(ok, c.read) << c.what;
        EXPECT_EQ(info.hasPiplSection, c.pipl) << c.what;
    }
    // Every cut of the file reads or is refused, never past its end.
    for (size_t n = 0; n < good.size(); ++n)
        readBytes(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)));
}

TEST(ElfReader, ReadsTheBuiltTestPlugins)
{
    PluginFileInfo info;
    // PNIX_TEST_PLUGIN_DIR is defined by the build and points at the test plug-ins built with the
    // tests.
    ASSERT_TRUE(readPluginFile(std::string(PNIX_TEST_PLUGIN_DIR) + "/search/Photoshop/pipl_cases.so", info));
    EXPECT_TRUE(info.hasPiplSection);
    EXPECT_EQ(info.piplResources.size(), 10u);
    // info is reused, but readPluginFile clears it first, so the first file's description section
    // does not affect this result.
    ASSERT_TRUE(readPluginFile(std::string(PNIX_TEST_PLUGIN_DIR) + "/search/Effects/invert12.so", info));
    EXPECT_TRUE(info.isPixiaCandidate());
    // A directory is refused by the regular-file check.
    EXPECT_FALSE(readPluginFile(std::string(PNIX_TEST_PLUGIN_DIR) + "/search", info));
}

} // namespace
} // namespace pnix
