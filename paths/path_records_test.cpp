/*
 * Tests the record format: a round trip of a sample tree, the exact byte layout, empty input,
 * tolerated irregularities, refused blocks that must leave the target unchanged, separately stored
 * counts, and selection-only comparison. Sets are built with point and sampleSet. record writes
 * raw records by memcpy, join concatenates them, and nestedGroups builds blocks nested to a chosen
 * depth.
 */
#include "paths/path_records.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace pnix {
namespace {

// The controls are offset from the anchor by distinct fractions, one of them 1e-9, so any loss of
// precision in the doubles would break equality after a round trip.
PathPoint point(double x, double y, int state, int flags = POINT_SELECTED)
{
    PathPoint p;
    p.anchor = { x, y };
    p.control1 = { x + 0.125, y - 0.25 };
    p.control2 = { x - 0.5, y + 1e-9 };
    p.handleState = state;
    p.flags = flags;
    return p;
}

// Every record kind, every handle state, flags with and without the selected bit, and groups
// nested three deep.
PathSet sampleSet()
{
    PathSet set;
    SubPath open;
    // The second point has flags 0, covering an unselected point next to selected ones.
    open.points = { point(0.1, 0.2, 0), point(0.3, -0.4, 1, 0), point(1.5, 0.6, 2) };
    open.selected = false;
    SubPath closed;
    // 0x7FFF0001 sets high flag bits, checking that all 32 bits survive writing and reading.
    closed.points = { point(0.7, 0.8, 3), point(0.9, 1.0, 4, 0x7FFF0001) };
    closed.closed = true;
    set.subPaths = { open, closed };
    PathGroup inner;
    inner.subPaths = { closed };
    inner.selected = false;
    PathGroup middle;
    middle.groups = { inner, inner };
    PathGroup outer;
    outer.subPaths = { open };
    outer.groups = { middle };
    // The empty group serializes as a bare begin and end pair.
    set.groups = { outer, PathGroup {} };
    return set;
}

// Builds a raw record with only anchor x set, so a test can place a non-finite coordinate or an
// arbitrary kind.
std::vector<uint8_t> record(int32_t kind, int32_t flags = 0, double x = 0)
{
    std::vector<uint8_t> r(kPathRecordBytes, 0);
    uint64_t bits = std::bit_cast<uint64_t>(x);
    std::memcpy(r.data(), &bits, 8); // the test runs on a little-endian machine
    std::memcpy(r.data() + 48, &flags, 4);
    std::memcpy(r.data() + 52, &kind, 4);
    return r;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> records)
{
    std::vector<uint8_t> out;
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST(PathRecords, RoundTripGivesIdenticalRecords)
{
    const PathSet set = sampleSet();
    std::vector<uint8_t> bytes = pathRecords(set);
    EXPECT_EQ(bytes.size(), pathRecordCount(set) * kPathRecordBytes);
    // 2 sub-paths (4 + 3 records) + outer group (2 + open 4 + middle (2 + 2 × (2 + 3))) + empty
    // group 2 + end 1.
    EXPECT_EQ(pathRecordCount(set), 7u + (2 + 4 + 2 + 10) + 2 + 1);
    PathSet back;
    ASSERT_TRUE(readPathRecords(bytes, back));
    EXPECT_EQ(back, set);
    // Writing the read-back set reproduces the same bytes, so reading loses nothing that writing
    // stores.
    EXPECT_EQ(pathRecords(back), bytes);

    MemoryBlock block;
    ASSERT_TRUE(pathRecords(set, block));
    // The MemoryBlock overload must produce the same bytes as the vector overload.
    EXPECT_EQ(std::vector<uint8_t>(block.bits(), block.bits() + block.size()), bytes);
}

TEST(PathRecords, PointRecordLayoutIsLittleEndianDoublesThenFlagsAndState)
{
    PathSet set;
    SubPath sub;
    PathPoint p;
    p.anchor = { 1.0, -2.0 };
    p.control1 = { 0.5, 0.25 };
    p.control2 = { 3.0, 4.0 };
    p.flags = 1;
    p.handleState = 4;
    sub.points = { p };
    sub.closed = true;
    set.subPaths = { sub };
    std::vector<uint8_t> bytes = pathRecords(set);
    // Three records: the point, its end of sub-path, and the end of paths.
    ASSERT_EQ(bytes.size(), 3 * kPathRecordBytes);
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // anchor x 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, // anchor y -2.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, // control 1 x 0.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F, // control 1 y 0.25
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40, // control 2 x 3.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x40, // control 2 y 4.0
        0x01, 0x00, 0x00, 0x00, // flags: selected
        0x04, 0x00, 0x00, 0x00, // cusp
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 56), expected);
    // Flags 3 combine the closed bit 1 and the selected bit 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.begin() + 112), record(5, 3))
        << "closed, selected";
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 112, bytes.end()), record(8));
}

TEST(PathRecords, EmptyInputIsAnEmptySetAndTheEmptySetIsOneRecord)
{
    PathSet set = sampleSet();
    // The read replaces a non-empty set, so an empty block clears rather than keeps the old
    // content.
    ASSERT_TRUE(readPathRecords({}, set));
    EXPECT_TRUE(set.isEmpty());
    // The empty set writes only the end-of-paths record.
    EXPECT_EQ(pathRecords(PathSet {}), record(8));
}

TEST(PathRecords, ToleratedOddities)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t subPaths, groups;
    };
    // Each case is a block the reader accepts despite its shape, with the expected top-level
    // counts. For example, in the third case the end of paths closes the group, and the outer
    // level then reads one sub-path.
    const Case cases[] = {
        { "records after the end of paths are ignored", join({ record(0), record(5), record(8), record(42) }),
            1, 0 },
        { "a group end closes the outer level", join({ record(0), record(5), record(7) }), 1, 0 },
        { "an end of paths closes a group", join({ record(6), record(8), record(0), record(5), record(8) }),
            1, 1 },
        { "an end of sub-path without points is skipped", join({ record(5), record(5), record(8) }), 0, 0 },
    };
    for (const Case& c : cases) {
        PathSet set;
        ASSERT_TRUE(readPathRecords(c.bytes, set)) << c.what;
        EXPECT_EQ(set.subPaths.size(), c.subPaths) << c.what;
        EXPECT_EQ(set.groups.size(), c.groups) << c.what;
    }
}

// For example, depth 2 yields the kinds 6, 6, 0, 5, 7, 7, 8: group begins, one closed point, group
// ends, then the end of paths.
std::vector<uint8_t> nestedGroups(int depth)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < depth; ++i)
        out = join({ out, record(6, 1) });
    out = join({ out, record(0), record(5) });
    for (int i = 0; i < depth; ++i)
        out = join({ out, record(7) });
    return join({ out, record(8) });
}

TEST(PathRecords, HostileBlocksAreRefusedAndTheTargetIsUntouched)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A valid serialized block, which the first case shortens by one byte.
    std::vector<uint8_t> valid = pathRecords(sampleSet());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // One block for each refusal rule in readPathRecords: length, unknown kind on either side of
    // the point range, non-finite coordinate, missing end, unclosed points, unclosed group and
    // excess depth.
    const Case cases[] = {
        { "length not a multiple of 56", std::vector<uint8_t>(valid.begin(), valid.end() - 1) },
        { "one byte", { 8 } },
        { "handle state 9", join({ record(0), record(9), record(8) }) },
        { "negative handle state", join({ record(-1), record(5), record(8) }) },
        { "NaN coordinate", join({ record(0, 1, nan), record(5), record(8) }) },
        { "infinite coordinate", join({ record(2, 1, -inf), record(5), record(8) }) },
        { "no end of paths", join({ record(0), record(5) }) },
        { "truncated inside a sub-path", join({ record(0), record(1) }) },
        { "points run into a group", join({ record(0), record(6), record(7), record(8) }) },
        { "points run into the end", join({ record(0), record(8) }) },
        { "unclosed group", join({ record(6), record(0), record(5) }) },
        { "groups nested too deep", nestedGroups(kMaxGroupDepth + 1) },
    };
    const PathSet original = sampleSet();
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so a partial write by an earlier case cannot hide a
        // change.
        PathSet set = original;
        EXPECT_FALSE(readPathRecords(c.bytes, set)) << c.what;
        EXPECT_EQ(set, original) << c.what;
    }
    PathSet deep;
    // Exactly kMaxGroupDepth levels are accepted, while one more is refused above.
    EXPECT_TRUE(readPathRecords(nestedGroups(kMaxGroupDepth), deep)) << "the deepest allowed nesting";
    EXPECT_EQ(groupDepth(deep), kMaxGroupDepth);
}

TEST(PathRecords, StoredCountsMustFitTheBlock)
{
    // Kind 99 is unknown, so reading succeeds only if the count stops before it.
    std::vector<uint8_t> bytes = join({ record(0), record(5), record(8), record(99) });
    PathSet set;
    EXPECT_TRUE(readPathRecords(bytes, 3, set)) << "only the counted records are read";
    EXPECT_EQ(set.subPaths.size(), 1u);
    EXPECT_FALSE(readPathRecords(bytes, 5, set));
    // 2^62 times 56 wraps in 64 bits; the count is still refused because the reader divides the
    // byte size instead.
    EXPECT_FALSE(readPathRecords(bytes, uint64_t(1) << 62, set)) << "a count whose byte size wraps";
}

// What the document's modified flag rests on: selecting changes records, but only their selected
// bits; anything else in the records is a change of the paths.
TEST(PathRecords, SelectionOnlyChangesAreToldApartFromEdits)
{
    struct Case {
        const char* name;
        void (*change)(PathSet&);
        bool selectionOnly;
    };
    const Case cases[] = {
        { "nothing", [](PathSet&) {}, true },
        { "point deselected", [](PathSet& s) { s.subPaths[1].points[1].setSelected(false); }, true },
        { "point selected", [](PathSet& s) { s.subPaths[0].points[1].setSelected(true); }, true },
        { "sub-path selected", [](PathSet& s) { s.subPaths[0].selected = true; }, true },
        { "nested group selected", [](PathSet& s) { s.groups[0].groups[0].groups[1].selected = true; },
            true },
        { "all deselected", [](PathSet& s) { deselectAll(s); }, true },
        { "anchor moved", [](PathSet& s) { s.subPaths[1].points[0].anchor.x += 1e-12; }, false },
        { "control moved", [](PathSet& s) { s.groups[0].subPaths[0].points[2].control2.y = 0; }, false },
        { "handle state", [](PathSet& s) { s.subPaths[0].points[0].handleState = HANDLE_SMOOTH; }, false },
        { "other point flag", [](PathSet& s) { s.subPaths[0].points[0].flags |= 2; }, false },
        { "sub-path opened", [](PathSet& s) { s.subPaths[1].closed = false; }, false },
        { "point removed", [](PathSet& s) { s.subPaths[0].points.pop_back(); }, false },
        { "empty group added", [](PathSet& s) { s.groups.push_back({}); }, false },
        { "sub-paths swapped", [](PathSet& s) { std::swap(s.subPaths[0], s.subPaths[1]); }, false },
    };
    // Every change is compared against the untouched sample's bytes.
    const std::vector<uint8_t> before = pathRecords(sampleSet());
    for (const Case& c : cases) {
        PathSet set = sampleSet();
        c.change(set);
        const std::vector<uint8_t> after = pathRecords(set);
        EXPECT_EQ(differOnlyInSelection(before, after), c.selectionOnly) << c.name;
        // Checks both argument orders, since the comparison must be symmetric.
        EXPECT_EQ(differOnlyInSelection(after, before), c.selectionOnly) << c.name;
    }

    // Bit 0 is a selection only where the record kind has one; blocks of other lengths differ.
    const auto ends = [](int32_t groupEndFlags) {
        return join({ record(6, 1), record(0, 1), record(5, 1), record(7, groupEndFlags), record(8) });
    };
    // Clearing bit 0 on the three selectable records counts as a selection change only.
    EXPECT_TRUE(
        differOnlyInSelection(ends(0), join({ record(6), record(0), record(5), record(7), record(8) })));
    // Bit 0 of a group end is not a selection, so setting it counts as an edit.
    EXPECT_FALSE(differOnlyInSelection(ends(0), ends(1)));
    std::vector<uint8_t> cut = ends(0);
    cut.pop_back();
    // Even identical blocks are refused when their length is not a whole number of records.
    EXPECT_FALSE(differOnlyInSelection(cut, cut)) << "not whole records";
    EXPECT_TRUE(differOnlyInSelection({}, {}));
}

} // namespace
} // namespace pnix
