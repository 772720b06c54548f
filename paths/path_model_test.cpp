/*
 * Checks the path model's editing operations against worked cases. It uses small builders for
 * points and polylines, and an independent Bernstein evaluator of cubic segments, so that curve
 * shapes are compared without going through the model's own splitting code. Most tests are tables
 * of cases whose `what` label is streamed into every failure message. Grouping and rectangle tests
 * also call the path-record writer and reader, to check that what the model builds has the
 * expected record count and can be read back.
 */
#include "paths/path_model.h"
#include "paths/path_records.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// Sets every position and the handle state explicitly; flags keep their default, so the point
// starts selected.
PathPoint pointWith(PointD anchor, PointD c1, PointD c2, int state)
{
    PathPoint p;
    p.anchor = anchor;
    p.control1 = c1;
    p.control2 = c2;
    p.handleState = state;
    return p;
}

// appendPoint makes corner points with both controls on the anchor, so every segment of the result
// is straight; the closed flag is set only after all points are in.
SubPath polyline(std::initializer_list<PointD> anchors, bool closed = false)
{
    SubPath sub;
    for (PointD a : anchors)
        appendPoint(sub, a);
    sub.closed = closed;
    return sub;
}

// Anchors only, so comparisons ignore controls, states and flags.
std::vector<PointD> anchorsOf(const SubPath& sub)
{
    std::vector<PointD> out;
    for (const PathPoint& p : sub.points)
        out.push_back(p.anchor);
    return out;
}

// Plain Bernstein form, independent of the de Casteljau split under test; at t = 0.5 the weights
// are 1/8, 3/8, 3/8, 1/8.
PointD bezier(const CubicSegment& s, double t)
{
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return { a * s.p0.x + b * s.p1.x + c * s.p2.x + d * s.p3.x,
        a * s.p0.y + b * s.p1.y + c * s.p2.y + d * s.p3.y };
}

// Absolute tolerance per coordinate, for results that go through division or square roots (split
// points, smooth-handle lengths).
void expectNear(PointD a, PointD b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(PathPoint, NewPointIsASelectedCornerAtTheOrigin)
{
    PathPoint p;
    EXPECT_EQ(p.anchor, (PointD { 0, 0 }));
    EXPECT_EQ(p.control1, (PointD { 0, 0 }));
    EXPECT_EQ(p.control2, (PointD { 0, 0 }));
    EXPECT_EQ(p.handleState, HANDLE_CORNER);
    EXPECT_TRUE(p.selected());
}

// The table gives, for each handle state, which controls are in effect: none for corner, both for
// smooth and cusp, only control 1 for state 2 and only control 2 for state 3. The stored controls
// differ from the anchor, so each read shows whether that control was used.
TEST(PathPoint, ControlsNotInEffectReadAsTheAnchor)
{
    struct Case {
        int state;
        bool out, in;
    };
    const Case cases[] = { { 0, false, false }, { 1, true, true }, { 2, true, false }, { 3, false, true },
        { 4, true, true } };
    for (const Case& c : cases) {
        PathPoint p = pointWith({ 1, 1 }, { 2, 2 }, { 3, 3 }, c.state);
        EXPECT_EQ(p.outgoing(), (c.out ? PointD { 2, 2 } : PointD { 1, 1 })) << c.state;
        EXPECT_EQ(p.incoming(), (c.in ? PointD { 3, 3 } : PointD { 1, 1 })) << c.state;
    }
}

// In the first smooth case the new control 1 (3, 4) has length 5 and direction (0.6, 0.8), so
// control 2 keeps its length 1 and becomes (−0.6, −0.8). In the second, control 2 goes to (0, 5),
// so control 1 keeps its length 2 and becomes (0, −2).
TEST(PathPoint, SetControlFollowsTheHandleStateRules)
{
    struct Case {
        const char* what;
        int state;
        int which;
        PointD position;
        int expectedState;
        PointD expectedC1, expectedC2;
    };
    // Anchor (0, 0); stored controls c1 (0, 2) and c2 (0, -1) unless the case says otherwise.
    const Case cases[] = {
        { "corner gains control 1 only", 0, 1, { 3, 0 }, 2, { 3, 0 }, { 0, 0 } },
        { "corner gains control 2 only", 0, 2, { 3, 0 }, 3, { 0, 0 }, { 3, 0 } },
        { "smooth turns control 2 opposite, keeping its length", 1, 1, { 3, 4 }, 1, { 3, 4 },
            { -0.6, -0.8 } },
        { "smooth turns control 1 opposite, keeping its length", 1, 2, { 0, 5 }, 1, { 0, -2 }, { 0, 5 } },
        { "smooth with the new control on the anchor", 1, 1, { 0, 0 }, 1, { 0, 0 }, { 0, 0 } },
        { "outgoing-only gaining control 2 becomes a cusp", 2, 2, { 5, 5 }, 4, { 0, 2 }, { 5, 5 } },
        { "outgoing-only moving control 1 stays", 2, 1, { 5, 5 }, 2, { 5, 5 }, { 0, -1 } },
        { "incoming-only gaining control 1 becomes a cusp", 3, 1, { 5, 5 }, 4, { 5, 5 }, { 0, -1 } },
        { "cusp moves one control alone", 4, 1, { 5, 5 }, 4, { 5, 5 }, { 0, -1 } },
    };
    // Every case starts from the same stored controls, so the expected values show which control
    // moved and which was put on the anchor.
    for (const Case& c : cases) {
        PathPoint p = pointWith({ 0, 0 }, { 0, 2 }, { 0, -1 }, c.state);
        setControl(p, c.which, c.position);
        EXPECT_EQ(p.handleState, c.expectedState) << c.what;
        // Near rather than equal, because turning a smooth control divides by a length.
        expectNear(p.control1, c.expectedC1);
        expectNear(p.control2, c.expectedC2);
    }
}

// Each case holds its operation as a plain function pointer; the lambdas capture nothing, so they
// convert to one.
TEST(PathPoint, HandleRemovalIndependenceAndSwapping)
{
    struct Case {
        const char* what;
        int state;
        void (*op)(PathPoint&);
        int expectedState;
        PointD expectedC1, expectedC2;
    };
    // Anchor (1, 1); c1 (2, 1); c2 (0, 1).
    const Case cases[] = {
        { "remove 1 from smooth", 1, [](PathPoint& p) { removeHandle(p, 1); }, 3, { 2, 1 }, { 0, 1 } },
        { "remove 2 from cusp", 4, [](PathPoint& p) { removeHandle(p, 2); }, 2, { 2, 1 }, { 0, 1 } },
        { "remove 1 from outgoing-only", 2, [](PathPoint& p) { removeHandle(p, 1); }, 0, { 2, 1 }, { 0, 1 } },
        { "remove 2 from incoming-only", 3, [](PathPoint& p) { removeHandle(p, 2); }, 0, { 2, 1 }, { 0, 1 } },
        { "removing an absent handle keeps the other", 3, [](PathPoint& p) { removeHandle(p, 1); }, 3,
            { 2, 1 }, { 0, 1 } },
        { "independent from corner puts both on the anchor", 0, makeIndependent, 4, { 1, 1 }, { 1, 1 } },
        { "independent from outgoing-only resets control 2", 2, makeIndependent, 4, { 2, 1 }, { 1, 1 } },
        { "independent from incoming-only resets control 1", 3, makeIndependent, 4, { 1, 1 }, { 0, 1 } },
        { "independent from smooth keeps both", 1, makeIndependent, 4, { 2, 1 }, { 0, 1 } },
        { "reset handles", 4, resetHandles, 0, { 1, 1 }, { 1, 1 } },
        { "pull smooth handle mirrors", 0,
            [](PathPoint& p) {
                // Anchor (1, 1): the mirror of (4, 5) is 2·(1, 1) − (4, 5) = (−2, −3).
                pullSmoothHandle(p, { 4, 5 });
            },
            1, { 4, 5 }, { -2, -3 } },
        { "swap turns outgoing-only into incoming-only", 2, swapControls, 3, { 0, 1 }, { 2, 1 } },
        { "move anchor carries the controls", 1,
            [](PathPoint& p) {
                // The anchor moves by (2, −1), so c1 (2, 1) goes to (4, 0) and c2 (0, 1) to (2,
                // 0).
                moveAnchor(p, { 3, 0 });
            },
            1, { 4, 0 }, { 2, 0 } },
    };
    for (const Case& c : cases) {
        PathPoint p = pointWith({ 1, 1 }, { 2, 1 }, { 0, 1 }, c.state);
        c.op(p);
        EXPECT_EQ(p.handleState, c.expectedState) << c.what;
        // Exact equality holds because every expected value is a small sum or difference of
        // integers.
        EXPECT_EQ(p.control1, c.expectedC1) << c.what;
        EXPECT_EQ(p.control2, c.expectedC2) << c.what;
    }
}

// With both controls on the anchors the curve is the chord itself, so the split point lies on the
// line but at the curve parameter t, not at t of the length.
TEST(SubPathEdit, InsertingOnAStraightSegmentGivesACornerOnTheLine)
{
    SubPath sub = polyline({ { 0, 0 }, { 4, 2 }, { 8, 0 } });
    const SubPath before = sub;
    int at = insertPointAt(sub, 0, 0.25);
    ASSERT_EQ(at, 1);
    ASSERT_EQ(sub.points.size(), 4u);
    const PathPoint& added = sub.points[1];
    EXPECT_EQ(added.handleState, HANDLE_CORNER);
    // De Casteljau with the controls on the anchors: on the line, at the curve's t (not 1/4 of
    // the length).
    expectNear(added.anchor, bezier(segmentOf(before, 0), 0.25));
    // The segment runs from (0, 0) to (4, 2); the weights of p2 and p3 at t = 0.25 add up to
    // 10/64, giving (0.625, 0.3125) rather than (1, 0.5).
    EXPECT_DOUBLE_EQ(added.anchor.y, added.anchor.x / 2);
    EXPECT_EQ(added.control1, added.anchor);
    EXPECT_EQ(added.control2, added.anchor);
    // Whole points are compared, flags included; the old second point is now at index 2 after the
    // insertion.
    EXPECT_EQ(sub.points[0], before.points[0]) << "neighbours' handles are left alone";
    EXPECT_EQ(sub.points[2], before.points[1]);
}

TEST(SubPathEdit, InsertingOnACurveKeepsItsShape)
{
    struct Case {
        const char* what;
        PathPoint p, q;
        double t;
    };
    // Each case has at least one handle in effect on the segment, including cases where neither
    // end is smooth, and in each the new point is still expected to be smooth.
    const Case cases[] = {
        { "smooth to smooth at 0.5", pointWith({ 0, 0 }, { 1, 3 }, { -1, -3 }, 1),
            pointWith({ 6, 0 }, { 7, -3 }, { 5, 3 }, 1), 0.5 },
        { "cusp to corner at 0.3", pointWith({ 0, 0 }, { 2, 4 }, { 0, 0 }, 4),
            pointWith({ 6, 1 }, { 6, 1 }, { 6, 1 }, 0), 0.3 },
        { "corner to incoming-only at 0.8", pointWith({ 0, 0 }, { 0, 0 }, { 0, 0 }, 0),
            pointWith({ 5, 5 }, { 5, 5 }, { 0, 5 }, 3), 0.8 },
    };
    for (const Case& c : cases) {
        SubPath sub;
        sub.points = { c.p, c.q };
        // Taken before the insertion, which changes the neighbours' controls.
        CubicSegment original = segmentOf(c.p, c.q);
        ASSERT_EQ(insertPointAt(sub, 0, c.t), 1) << c.what;
        ASSERT_EQ(sub.points.size(), 3u);
        EXPECT_EQ(sub.points[1].handleState, HANDLE_SMOOTH) << c.what;
        expectNear(sub.points[1].anchor, bezier(original, c.t));
        CubicSegment first = segmentOf(sub, 0), second = segmentOf(sub, 1);
        // Sampling in steps of 1/8: the first piece at s must match the original at t·s and the
        // second at t + (1 − t)·s, so the split keeps the curve's shape, not only its new anchor.
        for (double s = 0; s <= 1.0; s += 0.125) {
            expectNear(bezier(first, s), bezier(original, c.t * s), 1e-12);
            expectNear(bezier(second, s), bezier(original, c.t + (1 - c.t) * s), 1e-12);
        }
    }
}

TEST(SubPathEdit, InsertingOnTheClosingSegmentAppendsAndBadSegmentsAreRefused)
{
    SubPath closed = polyline({ { 0, 0 }, { 2, 0 }, { 2, 2 } }, true);
    // The closing segment runs from (2, 2) back to (0, 0); its midpoint (1, 1) is appended as
    // index 3.
    EXPECT_EQ(insertPointAt(closed, 2, 0.5), 3);
    expectNear(closed.points[3].anchor, { 1, 1 });
    SubPath open = polyline({ { 0, 0 }, { 2, 0 } });
    // Refused insertions must leave the point count unchanged.
    EXPECT_EQ(insertPointAt(open, 1, 0.5), -1) << "an open sub-path has no closing segment";
    EXPECT_EQ(insertPointAt(open, -1, 0.5), -1);
    EXPECT_EQ(open.points.size(), 2u);
}

TEST(SubPathEdit, ReverseSwapsOrderAndControls)
{
    SubPath sub;
    // The states are out-only, cusp and in-only, so the reversal has to swap both the one-handle
    // states and the controls.
    sub.points = { pointWith({ 0, 0 }, { 1, 0 }, { 0, 0 }, 2), pointWith({ 5, 0 }, { 6, 1 }, { 4, 1 }, 4),
        pointWith({ 9, 0 }, { 9, 0 }, { 8, 1 }, 3) };
    reverseSubPath(sub);
    EXPECT_EQ(anchorsOf(sub), (std::vector<PointD> { { 9, 0 }, { 5, 0 }, { 0, 0 } }));
    EXPECT_EQ(sub.points[0].handleState, HANDLE_OUT_ONLY);
    // The old last point's incoming control (8, 1) becomes its outgoing one.
    EXPECT_EQ(sub.points[0].control1, (PointD { 8, 1 }));
    EXPECT_EQ(sub.points[1].control1, (PointD { 4, 1 }));
    EXPECT_EQ(sub.points[1].control2, (PointD { 6, 1 }));
    EXPECT_EQ(sub.points[2].handleState, HANDLE_IN_ONLY);
    // The curve is the same, traversed backwards.
    CubicSegment before
        = segmentOf(pointWith({ 0, 0 }, { 1, 0 }, { 0, 0 }, 2), pointWith({ 5, 0 }, { 6, 1 }, { 4, 1 }, 4));
    // Reversed segment 1 runs from (5, 0) to (0, 0), which is old segment 0 backwards, so t = 0.3
    // on it meets t = 0.7 on the old one.
    CubicSegment after = segmentOf(sub, 1);
    expectNear(bezier(after, 0.3), bezier(before, 0.7));
}

TEST(SubPathEdit, DeletingPoints)
{
    struct Case {
        const char* what;
        SubPath sub;
        int point;
        size_t subPathsLeft;
        std::vector<PointD> anchorsLeft;
    };
    const Case cases[] = {
        { "middle of an open three", polyline({ { 0, 0 }, { 1, 0 }, { 2, 0 } }), 1, 1,
            { { 0, 0 }, { 2, 0 } } },
        { "closed two-point sub-path is removed", polyline({ { 0, 0 }, { 1, 0 } }, true), 0, 0, {} },
        { "open two-point sub-path is removed", polyline({ { 0, 0 }, { 1, 0 } }), 1, 0, {} },
    };
    for (const Case& c : cases) {
        PathSet set;
        set.subPaths.push_back(c.sub);
        // Each deletion leaves fewer than two points in the two-point cases, so the sub-path goes,
        // whether open or closed.
        ASSERT_TRUE(deletePoint(set, 0, c.point)) << c.what;
        ASSERT_EQ(set.subPaths.size(), c.subPathsLeft) << c.what;
        if (c.subPathsLeft) {
            EXPECT_EQ(anchorsOf(set.subPaths[0]), c.anchorsLeft) << c.what;
        }
    }
    PathSet set;
    set.subPaths.push_back(polyline({ { 0, 0 }, { 1, 0 } }));
    // Point index 2 is past the end and sub-path 1 does not exist; both calls are refused.
    EXPECT_FALSE(deletePoint(set, 0, 2));
    EXPECT_FALSE(deletePoint(set, 1, 0));
    // The delete gesture refuses the ends of open sub-paths; the model tells which they are.
    EXPECT_TRUE(isOpenEnd(set, 0, 0));
    EXPECT_TRUE(isOpenEnd(set, 0, 1));
    // Once closed, the sub-path has no ends.
    set.subPaths[0].closed = true;
    EXPECT_FALSE(isOpenEnd(set, 0, 0));
}

TEST(SubPathEdit, CuttingAtASegment)
{
    struct Case {
        const char* what;
        SubPath sub;
        int segment;
        std::vector<std::vector<PointD>> parts; // sub-paths of the set afterwards, in order
        bool firstClosed;
    };
    // In the first case segment 1 runs from (1, 0) to (1, 1), so the opened path starts at (1, 1)
    // and ends at (1, 0). In the open cases a part left with one point is dropped, and cutting a
    // two-point path at its only segment leaves nothing.
    const Case cases[] = {
        { "closed: the point after the segment comes first",
            polyline({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, true), 1,
            { { { 1, 1 }, { 0, 1 }, { 0, 0 }, { 1, 0 } } }, false },
        { "closed at its closing segment only opens",
            polyline({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, true), 3,
            { { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } }, false },
        { "open: the tail moves to a new sub-path", polyline({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }), 1,
            { { { 0, 0 }, { 1, 0 } }, { { 2, 0 }, { 3, 0 } } }, false },
        { "open: a one-point head is removed", polyline({ { 0, 0 }, { 1, 0 }, { 2, 0 } }), 0,
            { { { 1, 0 }, { 2, 0 } } }, false },
        { "open: a one-point tail is removed", polyline({ { 0, 0 }, { 1, 0 }, { 2, 0 } }), 1,
            { { { 0, 0 }, { 1, 0 } } }, false },
        { "open two points: nothing is left", polyline({ { 0, 0 }, { 1, 0 } }), 0, {}, false },
    };
    for (const Case& c : cases) {
        PathSet set;
        set.subPaths.push_back(c.sub);
        ASSERT_TRUE(cutAtSegment(set, 0, c.segment)) << c.what;
        ASSERT_EQ(set.subPaths.size(), c.parts.size()) << c.what;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(anchorsOf(set.subPaths[i]), c.parts[i]) << c.what;
            // No part stays closed after a cut.
            EXPECT_FALSE(set.subPaths[i].closed) << c.what;
        }
    }
    PathSet set;
    set.subPaths.push_back(polyline({ { 0, 0 }, { 1, 0 } }));
    // An open two-point sub-path has only segment 0.
    EXPECT_FALSE(cutAtSegment(set, 0, 1)) << "no closing segment";
}

TEST(SubPathEdit, JoiningEnds)
{
    SubPath a = polyline({ { 0, 0 }, { 1, 0 } });
    SubPath b = polyline({ { 5, 0 }, { 6, 0 } });
    // Reversing b swaps this point's state to in-only, so the state after the join shows whether b
    // was reversed.
    b.points[0].handleState = HANDLE_OUT_ONLY; // shows whether b was reversed
    struct Case {
        const char* what;
        bool aAtLast, bAtLast;
        std::vector<PointD> anchors;
        int stateOfB5; // the state of b's point (5, 0) afterwards
    };
    const Case cases[] = {
        { "last to first", true, false, { { 0, 0 }, { 1, 0 }, { 5, 0 }, { 6, 0 } }, HANDLE_OUT_ONLY },
        { "last to last reverses b", true, true, { { 0, 0 }, { 1, 0 }, { 6, 0 }, { 5, 0 } }, HANDLE_IN_ONLY },
        { "first to last", false, true, { { 5, 0 }, { 6, 0 }, { 0, 0 }, { 1, 0 } }, HANDLE_OUT_ONLY },
        { "first to first reverses b", false, false, { { 6, 0 }, { 5, 0 }, { 0, 0 }, { 1, 0 } },
            HANDLE_IN_ONLY },
    };
    for (const Case& c : cases) {
        PathSet set;
        // A third sub-path sits between a and b, so removing b must not disturb it and a must stay
        // at index 0.
        set.subPaths = { a, polyline({ { 9, 9 }, { 9, 8 } }), b };
        ASSERT_TRUE(joinEnds(set, 0, c.aAtLast, 2, c.bAtLast)) << c.what;
        ASSERT_EQ(set.subPaths.size(), 2u) << c.what;
        EXPECT_EQ(anchorsOf(set.subPaths[0]), c.anchors) << c.what;
        for (const PathPoint& p : set.subPaths[0].points)
            if (p.anchor == PointD { 5, 0 }) {
                EXPECT_EQ(p.handleState, c.stateOfB5) << c.what;
            }
        EXPECT_EQ(anchorsOf(set.subPaths[1]), (std::vector<PointD> { { 9, 9 }, { 9, 8 } }))
            << "others keep their place";
    }

    PathSet same;
    // The last anchor repeats the first; joining the sub-path's two ends drops that duplicate and
    // closes it.
    same.subPaths = { polyline({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 0 } }) };
    ASSERT_TRUE(joinEnds(same, 0, true, 0, false));
    EXPECT_TRUE(same.subPaths[0].closed);
    EXPECT_EQ(anchorsOf(same.subPaths[0]), (std::vector<PointD> { { 0, 0 }, { 1, 0 }, { 1, 1 } }))
        << "duplicate end deleted";

    PathSet refused;
    refused.subPaths = { polyline({ { 0, 0 }, { 1, 0 } }), polyline({ { 2, 0 }, { 3, 0 } }, true) };
    const PathSet before = refused;
    // Each refusal must leave the set exactly as it was; this is checked against the copy once all
    // three have run.
    EXPECT_FALSE(joinEnds(refused, 0, true, 1, false)) << "closed sub-paths have no ends";
    EXPECT_FALSE(joinEnds(refused, 0, true, 0, true)) << "an end cannot join itself";
    EXPECT_FALSE(joinEnds(refused, 0, true, 0, false)) << "two points cannot close on themselves";
    EXPECT_EQ(refused, before);
}

PathSet threeItems()
{
    // Three open two-point sub-paths and one group, all selected by default.
    PathSet set;
    set.subPaths = { polyline({ { 0, 0 }, { 1, 0 } }), polyline({ { 0, 1 }, { 1, 1 } }),
        polyline({ { 0, 2 }, { 1, 2 } }) };
    PathGroup g;
    g.subPaths = { polyline({ { 5, 5 }, { 6, 6 } }) };
    set.groups.push_back(g);
    return set;
}

TEST(PathSetEdit, GroupingMovesTheSelectedItemsInOrder)
{
    PathSet set = threeItems();
    // Sub-path 1 alone is deselected, so sub-paths 0 and 2 and the group go into the new group,
    // and only (0, 1) stays outside.
    set.subPaths[1].selected = false;
    ASSERT_TRUE(groupSelected(set));
    ASSERT_EQ(set.subPaths.size(), 1u);
    EXPECT_EQ(anchorsOf(set.subPaths[0])[0], (PointD { 0, 1 }));
    ASSERT_EQ(set.groups.size(), 1u);
    const PathGroup& added = set.groups[0];
    EXPECT_TRUE(added.selected);
    ASSERT_EQ(added.subPaths.size(), 2u);
    EXPECT_EQ(added.subPaths[0].points[0].anchor, (PointD { 0, 0 }));
    EXPECT_EQ(added.subPaths[1].points[0].anchor, (PointD { 0, 2 }));
    ASSERT_EQ(added.groups.size(), 1u) << "the selected group moved in";

    PathSet one = threeItems();
    deselectAll(one);
    one.subPaths[0].selected = true;
    const PathSet before = one;
    // One selected item is below the minimum of two, so the set must stay unchanged.
    EXPECT_FALSE(groupSelected(one)) << "a single item is not grouped";
    EXPECT_EQ(one, before);
}

// The outer group is selected by default; its sub-path is appended after the existing one, and its
// inner group, though also selected, comes out whole rather than being dissolved in the same call.
TEST(PathSetEdit, UngroupingMovesAnInnerGroupOutIntact)
{
    PathSet set;
    set.subPaths = { polyline({ { 0, 0 }, { 1, 0 } }) };
    PathGroup inner;
    inner.subPaths = { polyline({ { 7, 7 }, { 8, 8 } }) };
    PathGroup outer;
    outer.subPaths = { polyline({ { 3, 3 }, { 4, 4 } }) };
    outer.groups = { inner };
    set.groups = { outer };
    ASSERT_TRUE(ungroupSelected(set));
    ASSERT_EQ(set.subPaths.size(), 2u);
    EXPECT_EQ(set.subPaths[1].points[0].anchor, (PointD { 3, 3 }));
    ASSERT_EQ(set.groups.size(), 1u);
    EXPECT_EQ(set.groups[0], inner);
}

// The set starts one level deep (one group). Each round groups the sub-path with the group, adding
// a level, then adds a fresh sub-path so that two items are selected again.
TEST(PathSetEdit, GroupingStopsAtTheNestingBound)
{
    PathSet set;
    set.subPaths = { polyline({ { 0, 0 }, { 1, 0 } }) };
    set.groups.emplace_back();
    set.groups[0].subPaths = { polyline({ { 0, 1 }, { 1, 1 } }) };
    int levels = 1;
    while (groupSelected(set)) {
        ++levels;
        set.subPaths = { polyline({ { 0, 0 }, { 1, 0 } }) };
        // Stops the loop should grouping go on past the bound.
        ASSERT_LE(levels, kMaxGroupDepth + 1);
    }
    EXPECT_EQ(levels, kMaxGroupDepth);
    EXPECT_EQ(groupDepth(set), kMaxGroupDepth);
    PathSet back;
    // The deepest set grouping allows must survive writing and reading its records.
    EXPECT_TRUE(readPathRecords(pathRecords(set), back)) << "what grouping builds can be read back";
}

TEST(PathSetEdit, SelectionFlagsAndMoves)
{
    PathSet set = threeItems();
    deselectAll(set);
    for (const SubPath& sub : set.subPaths)
        EXPECT_FALSE(sub.selected);
    EXPECT_FALSE(set.groups[0].selected);
    // deselectAll clears only sub-path and group flags.
    EXPECT_TRUE(set.subPaths[0].points[0].selected()) << "point flags are left";

    set.subPaths[0].points[1].setSelected(false);
    set.subPaths[0].selected = true;
    // Only point 0 of the one selected sub-path is still selected, so (0, 0) moves to (10, 0) and
    // (1, 0) stays.
    moveSelection(set, { 10, 0 });
    EXPECT_EQ(set.subPaths[0].points[0].anchor, (PointD { 10, 0 }));
    EXPECT_EQ(set.subPaths[0].points[1].anchor, (PointD { 1, 0 })) << "unselected point stays";
    EXPECT_EQ(set.subPaths[1].points[0].anchor, (PointD { 0, 1 })) << "unselected sub-path stays";

    // Only sub-path 0 is selected here.
    setSelectedClosed(set, true);
    EXPECT_TRUE(set.subPaths[0].closed);
    EXPECT_FALSE(set.subPaths[1].closed);

    // moveAll reaches into groups: (5, 5) goes to (5, 6).
    moveAll(set, { 0, 1 });
    EXPECT_EQ(set.groups[0].subPaths[0].points[0].anchor, (PointD { 5, 6 }));
    moveGroup(set, 0, { 1, 0 });
    // The corner's control 1 sits on its anchor and moves with it, from (5, 6) to (6, 6).
    EXPECT_EQ(set.groups[0].subPaths[0].points[0].control1, (PointD { 6, 6 }));

    PathSet box = threeItems();
    deselectAll(box);
    for (SubPath& sub : box.subPaths)
        for (PathPoint& p : sub.points)
            p.setSelected(false);
    for (PathPoint& p : box.groups[0].subPaths[0].points)
        p.setSelected(false);
    // The corners (1, 2) and (6, 1) span x 1..6 and y 1..2: (1, 1) and (1, 2) lie on its edges and
    // are selected; (0, 1), every y = 0 point and the group's points lie outside.
    EXPECT_TRUE(selectInside(box, { 1, 2 }, { 6, 1 }));
    EXPECT_FALSE(box.subPaths[0].selected);
    EXPECT_TRUE(box.subPaths[1].selected && box.subPaths[1].points[1].selected());
    EXPECT_FALSE(box.subPaths[1].points[0].selected()) << "(0, 1) lies outside";
    EXPECT_TRUE(box.subPaths[2].points[1].selected()) << "the box is inclusive";
    EXPECT_FALSE(box.groups[0].selected);
    // A zero-size box still selects a point exactly on it and marks the group holding it selected.
    EXPECT_TRUE(selectInside(box, { 6, 6 }, { 6, 6 }));
    EXPECT_TRUE(box.groups[0].selected);

    // selectAll reaches points inside groups too.
    selectAll(box);
    EXPECT_TRUE(box.groups[0].subPaths[0].points[0].selected());
}

TEST(PathSetEdit, RectangleAndEllipsePaths)
{
    PathSet set;
    set.subPaths = { polyline({ { 0, 0 }, { 1, 0 } }) };
    addRectanglePath(set, 0.25, 0.5, 0.75, 1);
    EXPECT_FALSE(set.subPaths[0].selected) << "existing paths are deselected";
    const SubPath& rect = set.subPaths[1];
    EXPECT_TRUE(rect.closed && rect.selected);
    EXPECT_EQ(
        anchorsOf(rect), (std::vector<PointD> { { 0.25, 0.5 }, { 0.25, 1 }, { 0.75, 1 }, { 0.75, 0.5 } }));
    for (const PathPoint& p : rect.points)
        EXPECT_EQ(p.handleState, HANDLE_CORNER);
    PathSet alone;
    addRectanglePath(alone, 0, 0, 1, 1);
    // Record count and byte size must agree for a lone rectangle: six records of kPathRecordBytes
    // each.
    EXPECT_EQ(pathRecordCount(alone), 6u);
    EXPECT_EQ(pathRecords(alone).size(), 6 * kPathRecordBytes);

    PathSet ellipse;
    addEllipsePath(ellipse, 0, 0, 8, 4);
    const SubPath& e = ellipse.subPaths[0];
    ASSERT_EQ(e.points.size(), 4u);
    // For the box (0, 0)-(8, 4) the centre is (4, 2); horizontal handles are kEllipseHandle·8 long
    // and vertical ones kEllipseHandle·4.
    const double kw = kEllipseHandle * 8, kh = kEllipseHandle * 4;
    // The top point's control 1 points left, so the path runs top, left, bottom, right.
    const PathPoint expected[4] = {
        pointWith({ 4, 0 }, { 4 - kw, 0 }, { 4 + kw, 0 }, 1),
        pointWith({ 0, 2 }, { 0, 2 + kh }, { 0, 2 - kh }, 1),
        pointWith({ 4, 4 }, { 4 + kw, 4 }, { 4 - kw, 4 }, 1),
        pointWith({ 8, 2 }, { 8, 2 - kh }, { 8, 2 + kh }, 1),
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.points[i].handleState, HANDLE_SMOOTH);
        expectNear(e.points[i].anchor, expected[i].anchor);
        expectNear(e.points[i].control1, expected[i].control1);
        expectNear(e.points[i].control2, expected[i].control2);
    }
    // The quarter arcs stay within 0.03 % of the radius of the true ellipse.
    for (int i = 0; i < 4; ++i) {
        for (double t = 0; t <= 1; t += 0.0625) {
            PointD p = bezier(segmentOf(e, i), t);
            // The normalised radius of the ellipse with semi-axes 4 and 2 about (4, 2); it equals
            // 1 exactly on the ellipse.
            double r = std::sqrt((p.x - 4) * (p.x - 4) / 16 + (p.y - 2) * (p.y - 2) / 4);
            EXPECT_NEAR(r, 1.0, 3e-4);
        }
    }
}

TEST(PathSetEdit, RemapKeepsDevicePositions)
{
    PathSet set;
    set.subPaths = { polyline({ { 0.5, 0.5 }, { 1, 0 } }) };
    set.groups.emplace_back();
    set.groups[0].subPaths = { polyline({ { 0, 1 }, { 0.25, 0.75 } }) };
    // Cropping a 200 × 100 image to (50, 20)-(150, 70).
    MapRect from { 0, 0, 200, 100 }, to { 50, 20, 150, 70 };
    ASSERT_TRUE(remap(set, from, to));
    expectNear(set.subPaths[0].points[0].anchor, { 0.5, 0.6 });
    // The corner's control 1 sits on (1, 0), device (200, 0), which falls outside the crop at
    // (1.5, −0.4); values outside 0..1 are kept.
    expectNear(set.subPaths[0].points[1].control1, { 1.5, -0.4 });
    expectNear(set.groups[0].subPaths[0].points[1].anchor, { 0, 1.1 });
    // Left equals right, so the frame has no width and would divide by zero.
    EXPECT_FALSE(remap(set, from, { 5, 5, 5, 9 })) << "a frame without width";
}

} // namespace
} // namespace pnix
