/*
 * Table-driven tests for the two text readers. Each PackageCase feeds package text to mapsPnxTo
 * with one fixed type string and gives the expected answer. Each ListCase feeds mimeapps.list text
 * to withoutDesktopId and gives the exact expected output, or nullptr when nothing should change.
 * The PrintTo overloads and the name lambdas make gtest show and name every instance by its case
 * name, so those names must be unique identifiers.
 */
#include "regsweep/mime_files.h"
#include "regsweep/test_tree.h"

#include <gtest/gtest.h>
#include <ostream>

namespace regsweep {
namespace {

struct PackageCase {
    const char* name;
    const char* xml;
    bool pnixOwns;
};

// Found by argument-dependent lookup, so gtest messages show the case name instead of the raw
// struct bytes.
void PrintTo(const PackageCase& c, std::ostream* out)
{
    *out << c.name;
}

// The cases cover accepted syntax variants (quote kinds, blanks around '=', prefixes, glob letter
// case) and the ways the mapping counts as lost (another type, a second type, a glob outside or
// after a closed type). They also cover comments that hide or add globs, and unreadable or empty
// input, which must give false.
const PackageCase kPackageCases[] = {
    { "AsPnixWritesIt", test::kPnixPackage, true },
    { "SingleQuotesAndSpacesAroundEquals",
        "<mime-info><mime-type type = 'application/x-pnix'><glob pattern = '*.pnx' "
        "/></mime-type></mime-info>",
        true },
    { "NamespacePrefix",
        "<s:mime-info xmlns:s='x'><s:mime-type type='application/x-pnix'><s:glob "
        "pattern='*.pnx'/></s:mime-type>"
        "</s:mime-info>",
        true },
    { "GlobInOtherLetterCase",
        "<mime-info><mime-type type='application/x-pnix'><glob pattern='*.PNX'/></mime-type></mime-info>",
        true },
    { "TypeInOtherLetterCase",
        "<mime-info><mime-type type='application/x-PNIX'><glob pattern='*.pnx'/></mime-type></mime-info>",
        false },
    { "AnotherProgramsType",
        "<mime-info><mime-type type='application/x-other'><glob pattern='*.pnx'/></mime-type></mime-info>",
        false },
    { "AlsoMappedToAnotherType",
        "<mime-info><mime-type type='application/x-pnix'><glob pattern='*.pnx'/></mime-type>"
        "<mime-type type='application/x-other'><glob pattern='*.pnx'/></mime-type></mime-info>",
        false },
    { "OurTypeWithoutTheGlob",
        "<mime-info><mime-type type='application/x-pnix'><glob pattern='*.pnz'/></mime-type>"
        "<mime-type type='text/plain'><glob pattern='*.txt'/></mime-type></mime-info>",
        false },
    { "GlobAfterTheTypeClosed",
        "<mime-info><mime-type type='application/x-pnix'></mime-type><glob pattern='*.pnx'/></mime-info>",
        false },
    { "SelfClosingTypeHoldsNoGlob",
        "<mime-info><mime-type type='application/x-pnix'/><glob pattern='*.pnx'/></mime-info>", false },
    { "MappingOnlyInAComment",
        "<mime-info><!-- <mime-type type='application/x-pnix'><glob pattern='*.pnx'/> -->"
        "<mime-type type='application/x-other'><glob pattern='*.other'/></mime-type></mime-info>",
        false },
    { "CommentHidingAForeignGlob",
        "<mime-info><mime-type type='application/x-pnix'><!-- <glob pattern='*.pnx'/> in x-other -->"
        "<glob pattern='*.pnx'/></mime-type></mime-info>",
        true },
    { "UnclosedQuote", "<mime-info><mime-type type='application/x-pnix><glob pattern='*.pnx'/>", false },
    { "UnclosedComment", "<mime-info><!-- <mime-type type='application/x-pnix'><glob pattern='*.pnx'/>",
        false },
    { "Empty", "", false },
};

class PackageCaseTest : public ::testing::TestWithParam<PackageCase> { };

// The type string stays fixed, so the case text alone decides the answer; TypeInOtherLetterCase
// shows that the type compares case-sensitively.
TEST_P(PackageCaseTest, TellsWhetherPnxStillMapsToPnix)
{
    EXPECT_EQ(mapsPnxTo(GetParam().xml, "application/x-pnix"), GetParam().pnixOwns);
}

// gtest accepts only letters, digits and underscores in instance names, which is why every case
// name is a single identifier.
INSTANTIATE_TEST_SUITE_P(Packages, PackageCaseTest, ::testing::ValuesIn(kPackageCases),
    [](const auto& info) { return std::string(info.param.name); });

struct ListCase {
    const char* name;
    const char* before;
    const char* after; // nullptr: unchanged
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each "after" is the exact output, so the line endings, blanks and trailing semicolons are
// checked too. CarriageReturnsKept also shows a line whose only item was dropped disappearing
// together with its CRLF.
const ListCase kListCases[] = {
    { "OnlyEntryLineGoes",
        "[Default Applications]\napplication/x-pnix=pnix.desktop;\ntext/plain=gedit.desktop\n",
        "[Default Applications]\ntext/plain=gedit.desktop\n" },
    { "OthersOnTheLineStayInOrder", "[Default Applications]\nx/y=a.desktop;pnix.desktop;b.desktop;\n",
        "[Default Applications]\nx/y=a.desktop;b.desktop;\n" },
    { "NoTrailingSemicolonKept", "[Default Applications]\nx/y=pnix.desktop;a.desktop\n",
        "[Default Applications]\nx/y=a.desktop\n" },
    { "AddedAssociationsToo", "[Added Associations]\nx/y=pnix.desktop;a.desktop;\n",
        "[Added Associations]\nx/y=a.desktop;\n" },
    { "CarriageReturnsKept", "[Default Applications]\r\nx/y=pnix.desktop;a.desktop;\r\nz/w=pnix.desktop\r\n",
        "[Default Applications]\r\nx/y=a.desktop;\r\n" },
    { "BlanksAroundItems", "[Default Applications]\nx/y = pnix.desktop ; a.desktop\n",
        "[Default Applications]\nx/y = a.desktop\n" },
    { "LastLineWithoutBreak", "[Default Applications]\nx/y=a.desktop;pnix.desktop",
        "[Default Applications]\nx/y=a.desktop" },
    { "RemovedAssociationsUntouched", "[Removed Associations]\nx/y=pnix.desktop;\n", nullptr },
    { "SimilarNamesUntouched", "[Default Applications]\nx/y=mypnix.desktop;pnix.desktop.bak;\n", nullptr },
    { "Empty", "", nullptr },
};

class ListCaseTest : public ::testing::TestWithParam<ListCase> { };

// The desktop id is the same for every case; SimilarNamesUntouched shows that only exact, trimmed
// items are removed.
TEST_P(ListCaseTest, DropsOnlyPnixDesktopEntry)
{
    std::optional<std::string> after = withoutDesktopId(GetParam().before, "pnix.desktop");
    // A null "after" requires nullopt, not a returned copy of the unchanged input.
    if (GetParam().after)
        EXPECT_EQ(after, std::optional<std::string>(GetParam().after));
    else
        EXPECT_EQ(after, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(MimeAppsLists, ListCaseTest, ::testing::ValuesIn(kListCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace regsweep
