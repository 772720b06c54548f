/*
 * Checks the fixed-point conversion at its rounding and range edges. It compares the record stream
 * byte for byte for an open sub-path, by selector order for nested closed and open sub-paths, and
 * for the empty set and the knot-count limit.
 */
#include "paths/photoshop_paths.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace pnix {
namespace {

std::vector<uint8_t> zeros(size_t n)
{
    return std::vector<uint8_t>(n, 0);
}

// Concatenates the expected records so that a test can spell them out piece by piece.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PhotoshopPaths, FixedPointIsRoundedAndClamped)
{
    struct Case {
        double value;
        int32_t expected;
    };
    // One step of 8.24 fixed point, 2^-24. Half of it scales to exactly 0.5 before rounding.
    const double ulp = std::ldexp(1.0, -24);
    const Case cases[] = {
        { 0, 0 },
        { 1, 0x01000000 },
        { -1, -0x01000000 },
        { 0.5, 0x00800000 },
        { ulp / 2, 1 }, // halves round away from zero
        { -ulp / 2, -1 },
        { ulp / 4, 0 },
        { 16 - ulp, 0x0FFFFFFF }, // the largest value
        { 16, 0x0FFFFFFF }, // limited to just below 16
        { -16, -0x10000000 },
        { 1e300, 0x0FFFFFFF },
        { -1e300, -0x10000000 },
        { std::numeric_limits<double>::infinity(), 0x0FFFFFFF },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(toPhotoshopFixed(c.value), c.expected) << c.value;
}

TEST(PhotoshopPaths, RecordsOfAnOpenSubPathToTheByte)
{
    PathSet set;
    SubPath sub;
    // Anchor x 0.5 becomes 0x00800000 and y 0.25 becomes 0x00400000. The expected records write y
    // first.
    PathPoint corner = cornerPoint({ 0.5, 0.25 });
    corner.control1 = { 9, 9 }; // not in effect: written as the anchor
    // Anchor y -1 is -2^24, which is written in two's complement as FF 00 00 00.
    PathPoint cusp = cornerPoint({ 1, -1 });
    cusp.control1 = { 2, 0 };
    cusp.control2 = { 0.75, 0.125 };
    cusp.handleState = HANDLE_CUSP;
    sub.points = { corner, cusp };
    set.subPaths = { sub };
    std::vector<uint8_t> out;
    ASSERT_TRUE(photoshopPathRecords(set, out));
    const std::vector<uint8_t> expected = join({
        { 0x00, 0x06 }, zeros(24), // fill rule
        { 0x00, 0x03, 0x00, 0x02 }, zeros(22), // open sub-path of two knots
        { 0x00, 0x04, // open, linked
            0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, // control 2 = anchor (y 0.25, x 0.5)
            0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, // anchor
            0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00 }, // control 1 = anchor
        { 0x00, 0x05, // open, unlinked (cusp)
            0x00, 0x20, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, // control 2 (y 0.125, x 0.75)
            0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // anchor (y -1, x 1)
            0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00 }, // control 1 (y 0, x 2)
    });
    EXPECT_EQ(out, expected);
}

TEST(PhotoshopPaths, ClosedSubPathsAndGroupsInOrder)
{
    PathSet set;
    SubPath closed;
    closed.closed = true;
    // The knot added by appendPoint is expected with selector 1, so it counts as linked. The knot
    // passed through makeIndependent is expected as 2.
    appendPoint(closed, { 0, 0 });
    PathPoint smooth = cornerPoint({ 0.5, 0.5 });
    pullSmoothHandle(smooth, { 0.75, 0.5 });
    closed.points.push_back(smooth);
    PathPoint cusp = cornerPoint({ 1, 0 });
    makeIndependent(cusp);
    closed.points.push_back(cusp);
    set.subPaths = { closed };
    PathGroup group;
    SubPath open;
    appendPoint(open, { 0.25, 0.25 });
    group.subPaths = { open };
    PathGroup inner;
    inner.subPaths = { closed };
    group.groups = { inner };
    // The group holds an open sub-path and a nested group with a copy of the closed one, so that
    // ordering across levels shows in the selectors.
    set.groups = { group };

    std::vector<uint8_t> out;
    ASSERT_TRUE(photoshopPathRecords(set, out));
    // 1 fill rule, 1+3 for the closed sub-path, 1+1 for the group's open one and 1+3 for the inner
    // copy: 11 records.
    ASSERT_EQ(out.size(), (1 + 4 + 2 + 4) * kPhotoshopPathRecordBytes);
    // Both lambdas read only the low byte, which is enough for selectors and counts under 256.
    auto selector = [&](size_t record) { return out[record * kPhotoshopPathRecordBytes + 1]; };
    auto count = [&](size_t record) { return out[record * kPhotoshopPathRecordBytes + 3]; };
    // A level's own sub-paths come before its groups, and a group's sub-paths come before its
    // nested groups.
    const uint8_t expected[] = { 6, 0, 1, 1, 2, 3, 4, 0, 1, 1, 2 };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(selector(i), expected[i]) << "record " << i;
    EXPECT_EQ(count(1), 3);
    EXPECT_EQ(count(5), 1);
    // The smooth knot's incoming control is the mirrored handle (y 0.5, x 0.25).
    const uint8_t* knot = out.data() + 3 * kPhotoshopPathRecordBytes;
    EXPECT_EQ(std::vector<uint8_t>(knot + 2, knot + 10),
        (std::vector<uint8_t> { 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00 }));
}

TEST(PhotoshopPaths, EmptySetIsTheFillRuleAndOversizedSubPathsAreRefused)
{
    std::vector<uint8_t> out;
    // An empty set still yields the fill-rule record on its own.
    ASSERT_TRUE(photoshopPathRecords(PathSet {}, out));
    EXPECT_EQ(out, join({ { 0x00, 0x06 }, zeros(24) }));

    PathSet largest;
    largest.subPaths.emplace_back();
    // Exactly the limit is accepted, and the count field then reads 0x7FFF.
    largest.subPaths[0].points.assign(kMaxPhotoshopKnots, cornerPoint({ 0.5, 0.5 }));
    ASSERT_TRUE(photoshopPathRecords(largest, out));
    EXPECT_EQ(out[kPhotoshopPathRecordBytes + 2], 0x7F);
    EXPECT_EQ(out[kPhotoshopPathRecordBytes + 3], 0xFF);

    // The oversized sub-path sits inside a group, which checks that the refusal climbs out of the
    // recursion. `out` still holds the previous stream, so its emptiness shows that it was
    // cleared.
    PathSet tooLarge;
    tooLarge.groups.emplace_back();
    tooLarge.groups[0].subPaths.emplace_back();
    tooLarge.groups[0].subPaths[0].points.assign(kMaxPhotoshopKnots + 1, cornerPoint({ 0.5, 0.5 }));
    EXPECT_FALSE(photoshopPathRecords(tooLarge, out));
    EXPECT_TRUE(out.empty()) << "a count that would wrap is never written";
}

} // namespace
} // namespace pnix
