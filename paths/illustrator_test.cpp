/*
 * Checks the exchange text in both directions: the exact bytes writeIllustrator produces for fixed
 * sets, how readIllustrator handles each operator, the bounding box, and malformed or oversized
 * text, and round trips through both. Points are built in pixel units and divided by the image
 * size, so every expected number is a whole pixel value after the flip, where written y = H −
 * pixel y. The locale test and the file test restore or remove what they change. The file test
 * runs under recording services so that shown messages can be counted.
 */
#include "paths/illustrator.h"
#include "paths/path_records.h"
#include "platform/recording_services.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <locale>

namespace pnix {
namespace {

// The exact prolog the writer emits for a 100 × 50 image, with all three boxes at 0 0 100 50. The
// reader takes paths only after the %%EndSetup line, so the colour, stroke-setting and note lines
// that follow it must be skipped as settings and comments.
const char kProlog100x50[] = "%!PS-Adobe-2.0\r"
                             "%%Creator: Written by Pnix.It`s unreliable writer.\r"
                             "%%DocumentProcSets: Adobe_Illustrator_1.1 0 0\r"
                             "%%ColorUsage: Black&White\r"
                             "%%BoundingBox: 0 0 100 50\r"
                             "%%HiResBoundingBox: 0 0 100 50\r"
                             "%AI3_Cropmarks: 0 0 100 50\r"
                             "%%DocumentPreview: None\r"
                             "%%EndComments\r"
                             "%%BeginProlog\r"
                             "%%EndProlog\r"
                             "%%BeginSetup\r"
                             "Adobe_Illustrator_1.1 begin\r"
                             "n\r"
                             "%%EndSetup\r"
                             "0.0 0.0 0.0 1.0 k\r"
                             "0 i 0 J 0 j 1 w 4 M []0 d\r"
                             "%%Note:\r";
// Ends the path section; readPaths and the writer tests append it after the body.
const char kTrailer[] = "%%Trailer\r%%EOF\r";

// A point at whole pixels of a W × H image (path coordinates k / W, k / H).
struct Px {
    // Pixel position in path orientation, before the writer's H − y flip; pixelPoint divides it by
    // the image size.
    double x, y;
};

// The anchor is `a` divided by the image size, so {50, 40} on a 200 × 100 image gives (0.25, 0.4).
// Controls are set only for a non-corner state, and a one-handle state leaves its unused control
// at the origin.
PathPoint pixelPoint(int w, int h, Px a, int state = HANDLE_CORNER, Px c1 = {}, Px c2 = {})
{
    PathPoint p = cornerPoint({ a.x / w, a.y / h });
    if (state != HANDLE_CORNER) {
        p.control1 = { c1.x / w, c1.y / h };
        p.control2 = { c2.x / w, c2.y / h };
    }
    p.handleState = state;
    return p;
}

// The text lines after the prolog and before the trailer, for a set read on a 100 × 50 image.
PathSet readPaths(std::string_view body, int w = 100, int h = 50)
{
    // Wraps the body so that only the path lines vary. EXPECT rather than ASSERT lets the caller's
    // own checks still run and report on whatever was read.
    std::string text = std::string(kProlog100x50) + std::string(body) + kTrailer;
    PathSet set;
    EXPECT_TRUE(readIllustrator(set, text, w, h));
    return set;
}

TEST(IllustratorWriter, RectangleOnA100By50ImageMatchesTheFormatToTheByte)
{
    PathSet set;
    // In the unit square, path (0, 0) becomes (0, 50) and (1, 1) becomes (100, 0) through W·x and
    // H·(1 − y). The square is closed, so the writer repeats the first anchor with l before n.
    addRectanglePath(set, 0, 0, 1, 1);
    std::string text = writeIllustrator(set, 100, 50, IllustratorSelection::All);
    EXPECT_EQ(text,
        std::string(kProlog100x50)
            + "0.000000 50.000000 m\r"
              "0.000000 0.000000 l\r"
              "100.000000 0.000000 l\r"
              "100.000000 50.000000 l\r"
              "0.000000 50.000000 l\r"
              "n\r"
            + kTrailer);

    // Reading back drops the repeated first anchor, which leaves four corners; points[2] is the
    // one written as 100 0.
    PathSet back;
    ASSERT_TRUE(readIllustrator(back, text, 100, 50));
    ASSERT_EQ(back.subPaths.size(), 1u);
    const SubPath& rect = back.subPaths[0];
    EXPECT_TRUE(rect.closed);
    ASSERT_EQ(rect.points.size(), 4u);
    for (const PathPoint& p : rect.points)
        EXPECT_EQ(p.handleState, HANDLE_CORNER);
    EXPECT_EQ(rect.points[2].anchor, (PointD { 1, 1 }));
}

TEST(IllustratorWriter, SegmentOperatorsFollowTheHandlesInEffect)
{
    const int w = 100, h = 50;
    SubPath sub;
    // Each written y is 50 − y. The expected lines use l when neither control is in effect, v or V
    // when only the end's incoming control is, Y when only the start's outgoing control is, and c
    // or C with both. For example, the smooth end (20, 10) gets c and the cusp end (30, 20) gets
    // C.
    sub.points = {
        pixelPoint(w, h, { 0, 50 }, HANDLE_OUT_ONLY, { 10, 50 }, {}),
        pixelPoint(w, h, { 20, 40 }, HANDLE_SMOOTH, { 25, 40 }, { 15, 40 }),
        pixelPoint(w, h, { 30, 30 }, HANDLE_CUSP, { 35, 35 }, { 30, 25 }),
        pixelPoint(w, h, { 40, 20 }, HANDLE_IN_ONLY, {}, { 40, 25 }),
        pixelPoint(w, h, { 50, 10 }, HANDLE_CUSP, { 60, 10 }, { 45, 10 }),
        pixelPoint(w, h, { 60, 0 }),
        pixelPoint(w, h, { 70, 10 }, HANDLE_SMOOTH, { 75, 10 }, { 65, 10 }),
        pixelPoint(w, h, { 80, 20 }),
        pixelPoint(w, h, { 90, 30 }),
    };
    PathSet set;
    set.subPaths = { sub };
    std::string text = writeIllustrator(set, w, h, IllustratorSelection::All);
    // The sub-path is open, so its block ends in N with no closing segment.
    EXPECT_EQ(text,
        std::string(kProlog100x50)
            + "0.000000 0.000000 m\r"
              "10.000000 0.000000 15.000000 10.000000 20.000000 10.000000 c\r"
              "25.000000 10.000000 30.000000 25.000000 30.000000 20.000000 C\r"
              "35.000000 15.000000 40.000000 25.000000 40.000000 30.000000 c\r"
              "45.000000 40.000000 50.000000 40.000000 V\r"
              "60.000000 40.000000 60.000000 50.000000 Y\r"
              "65.000000 40.000000 70.000000 40.000000 v\r"
              "75.000000 40.000000 80.000000 30.000000 Y\r"
              "90.000000 20.000000 l\r"
              "N\r"
            + kTrailer);
}

TEST(IllustratorWriter, SelectionCutAndGroups)
{
    const int w = 100, h = 50;
    // A two-point horizontal line at pixel y. The written y is 50 − y, so line(20) appears as 30
    // and line(30) as 20.
    auto line = [&](double y) {
        SubPath s;
        s.points = { pixelPoint(w, h, { 0, y }), pixelPoint(w, h, { 10, y }) };
        return s;
    };
    PathSet set;
    set.subPaths = { line(10), line(20) };
    set.subPaths[0].selected = false;
    PathGroup inner;
    inner.subPaths = { line(30) };
    inner.selected = false; // written anyway: a selected group is written whole
    PathGroup outer;
    outer.groups = { inner };
    PathGroup unselected;
    unselected.selected = false;
    unselected.subPaths = { line(40) };
    set.groups = { outer, unselected };

    // A level's sub-paths are written before its groups. Each group is wrapped in u … U, nested
    // once more for the inner group.
    const std::string selectedBody = "0.000000 30.000000 m\r10.000000 30.000000 l\rN\r"
                                     "u\ru\r0.000000 20.000000 m\r10.000000 20.000000 l\rN\rU\rU\r";
    EXPECT_EQ(writeIllustrator(set, w, h, IllustratorSelection::Selected),
        std::string(kProlog100x50) + selectedBody + kTrailer);

    // Cut must give the same text and keep only what was not written: the first sub-path and the
    // unselected group.
    PathSet cut = set;
    EXPECT_EQ(cutIllustrator(cut, w, h), std::string(kProlog100x50) + selectedBody + kTrailer);
    ASSERT_EQ(cut.subPaths.size(), 1u);
    EXPECT_EQ(cut.subPaths[0], set.subPaths[0]);
    ASSERT_EQ(cut.groups.size(), 1u);
    EXPECT_EQ(cut.groups[0], unselected);

    // Nothing selected: only the prolog and the trailer.
    PathSet none = cut;
    deselectAll(none);
    EXPECT_EQ(
        writeIllustrator(none, w, h, IllustratorSelection::Selected), std::string(kProlog100x50) + kTrailer);

    // Groups come back nested.
    PathSet back;
    // The nested sub-path was written at y 20. The flip gives 50 − 20 = 30, which is path y 0.6.
    ASSERT_TRUE(readIllustrator(back, writeIllustrator(set, w, h, IllustratorSelection::All), w, h));
    ASSERT_EQ(back.subPaths.size(), 2u);
    ASSERT_EQ(back.groups.size(), 2u);
    ASSERT_EQ(back.groups[0].groups.size(), 1u);
    ASSERT_EQ(back.groups[0].groups[0].subPaths.size(), 1u);
    EXPECT_EQ(back.groups[0].groups[0].subPaths[0].points[0].anchor, (PointD { 0, 0.6 }));
    EXPECT_TRUE(back.groups[0].selected && back.groups[1].selected) << "new groups start selected";
}

// Anchors and every control that takes part in a segment agree within the text's six decimals.
void expectSameCurves(const PathSet& a, const PathSet& b, int w, int h)
{
    ASSERT_EQ(a.subPaths.size(), b.subPaths.size());
    ASSERT_EQ(a.groups.size(), b.groups.size());
    // One unit in the sixth decimal of a pixel, in path units; for x on a 200-wide image that is
    // 1e-6 / 200.
    const double tx = 1e-6 / w, ty = 1e-6 / h;
    for (size_t s = 0; s < a.subPaths.size(); ++s) {
        const SubPath &sa = a.subPaths[s], &sb = b.subPaths[s];
        ASSERT_EQ(sa.points.size(), sb.points.size()) << "sub-path " << s;
        EXPECT_EQ(sa.closed, sb.closed);
        // The comparison goes through segmentOf, so a control that is not in effect for its
        // point's state is never compared.
        for (int i = 0; i < sa.segmentCount(); ++i) {
            CubicSegment ca = segmentOf(sa, i), cb = segmentOf(sb, i);
            for (auto [pa, pb] :
                { std::pair { ca.p0, cb.p0 }, { ca.p1, cb.p1 }, { ca.p2, cb.p2 }, { ca.p3, cb.p3 } }) {
                EXPECT_NEAR(pa.x, pb.x, tx) << "sub-path " << s << " segment " << i;
                EXPECT_NEAR(pa.y, pb.y, ty) << "sub-path " << s << " segment " << i;
            }
        }
    }
    // Groups are compared recursively as path sets, level by level.
    for (size_t g = 0; g < a.groups.size(); ++g)
        expectSameCurves(a.groups[g], b.groups[g], w, h);
}

TEST(IllustratorReader, ExportThenImportGivesTheSameCurves)
{
    const int w = 200, h = 100;
    SubPath open;
    open.points = {
        pixelPoint(w, h, { 10, 10 }),
        pixelPoint(w, h, { 50, 40 }, HANDLE_SMOOTH, { 80, 40 }, { 40, 40 }),
        pixelPoint(w, h, { 90, 20 }, HANDLE_CUSP, { 95, 30 }, { 85, 5 }),
        pixelPoint(w, h, { 120, 60 }, HANDLE_IN_ONLY, {}, { 110, 70 }),
        pixelPoint(w, h, { 150, 80 }),
    };
    SubPath closed;
    closed.closed = true;
    closed.points = {
        pixelPoint(w, h, { 20, 80 }, HANDLE_SMOOTH, { 30, 80 }, { 10, 80 }),
        pixelPoint(w, h, { 60, 90 }),
        pixelPoint(w, h, { 40, 99 }, HANDLE_CUSP, { 30, 99 }, { 50, 95 }),
    };
    SubPath outside; // beyond the image on every side
    // Coordinates outside the boxes must pass through unclipped. After the flip on a 100-high
    // image, the y values become 100 + 20 = 120 and 100 − 130 = −30.
    outside.points = { pixelPoint(w, h, { -30, -20 }, HANDLE_OUT_ONLY, { -40, 120 }, {}),
        pixelPoint(w, h, { 250, 130 }) };
    PathSet set;
    set.subPaths = { open, closed };
    PathGroup inner;
    inner.subPaths = { outside };
    PathGroup outer;
    // `closed` appears both at the outer level and inside a group that holds a further group, so
    // the curves are compared on each level.
    outer.subPaths = { closed };
    outer.groups = { inner };
    set.groups = { outer };

    PathSet back;
    ASSERT_TRUE(readIllustrator(back, writeIllustrator(set, w, h, IllustratorSelection::All), w, h));
    expectSameCurves(set, back, w, h);
    ASSERT_EQ(back.groups.size(), 1u);
    ASSERT_EQ(back.groups[0].groups.size(), 1u);
    // "c" comes back smooth, "C" independent; the one-handle point keeps its state.
    EXPECT_EQ(back.subPaths[0].points[1].handleState, HANDLE_SMOOTH);
    EXPECT_EQ(back.subPaths[0].points[2].handleState, HANDLE_CUSP);
    EXPECT_EQ(back.subPaths[0].points[3].handleState, HANDLE_IN_ONLY);
    for (const SubPath& sub : back.subPaths)
        EXPECT_TRUE(sub.selected);
}

TEST(IllustratorReader, OperatorsBuildTheDocumentedPoints)
{
    // 100 × 50 image: y is flipped with the box height 50.
    PathSet set = readPaths("10 50 m\r"
                            "20 40 30 40 40 40 c\r" // smooth at (40, 10) with c2 (30, 10)
                            "50 40 60 30 y\r" // sets c1 of (40, 10) and appends a corner
                            "70 40 80 30 V\r" // independent with c2 (70, 10)
                            "90 30 L\r"
                            "95 30 95 45 10 50 C\r" // back onto the first anchor
                            "n\r");
    ASSERT_EQ(set.subPaths.size(), 1u);
    const SubPath& s = set.subPaths[0];
    EXPECT_TRUE(s.closed);
    ASSERT_EQ(s.points.size(), 5u) << "the repeated first anchor was dropped";
    // Converts pixel coordinates that are already flipped (y = 50 − written y) into path units.
    auto p = [](double x, double y) { return PointD { x / 100, y / 50 }; };
    EXPECT_EQ(s.points[0].anchor, p(10, 0));
    EXPECT_EQ(s.points[0].handleState, HANDLE_CUSP) << "took the dropped point's incoming handle";
    EXPECT_EQ(s.points[0].control1, p(20, 10));
    EXPECT_EQ(s.points[0].control2, p(95, 5));
    EXPECT_EQ(s.points[1].handleState, HANDLE_SMOOTH);
    EXPECT_EQ(s.points[1].control1, p(50, 10)) << "set by y";
    // c gave control2 (30, 10), then y set control1 to (50, 10). The opposite handle stays on the
    // line through (40, 10) at x 30. Its value is computed, so it is compared within rounding.
    EXPECT_NEAR(s.points[1].control2.x, 0.3, 1e-15) << "the smooth point keeps its other handle opposite";
    EXPECT_EQ(s.points[2].anchor, p(60, 20));
    EXPECT_EQ(s.points[2].handleState, HANDLE_CORNER);
    EXPECT_EQ(s.points[3].handleState, HANDLE_IN_ONLY)
        << "V made it independent, L removed its outgoing handle";
    EXPECT_EQ(s.points[3].control2, p(70, 10));
    EXPECT_EQ(s.points[4].anchor, p(90, 20));
    EXPECT_EQ(s.points[4].handleState, HANDLE_OUT_ONLY) << "C set control 1 of a corner";
    EXPECT_EQ(s.points[4].control1, p(95, 20));
}

TEST(IllustratorReader, NumbersAreTruncatedToWholePixels)
{
    // The reader flips first and then truncates toward zero: −3.7 becomes −3, and 50 − 51.5 = −1.5
    // becomes −1, not −2. There is no n, so the sub-path stays open.
    PathSet set = readPaths("10.7 29.8 m\r-3.7 51.5 l\r");
    ASSERT_EQ(set.subPaths.size(), 1u);
    EXPECT_EQ(set.subPaths[0].points[0].anchor, (PointD { 0.1, 20.0 / 50 })); // 50 - 29.8 = 20.2
    EXPECT_EQ(set.subPaths[0].points[1].anchor, (PointD { -0.03, -1.0 / 50 })); // towards zero
    EXPECT_FALSE(set.subPaths[0].closed);
}

TEST(IllustratorReader, BoundingBoxHeightFlipsY)
{
    // The box height 80 flips y (80 − 70 = 10), while the image height 50 still scales it: 10 / 50
    // = 0.2.
    std::string text = "%%BoundingBox: 0 0 100 80\r%%EndSetup\r10 70 m\r20 60 l\r";
    PathSet set;
    ASSERT_TRUE(readIllustrator(set, text, 100, 50));
    ASSERT_EQ(set.subPaths.size(), 1u);
    EXPECT_EQ(set.subPaths[0].points[0].anchor, (PointD { 0.1, 10.0 / 50 }));
    PathSet noBox;
    ASSERT_TRUE(readIllustrator(noBox, "%%EndSetup\r10 40 m\r", 100, 50));
    EXPECT_EQ(noBox.subPaths[0].points[0].anchor, (PointD { 0.1, 0.2 })) << "without a box: the image height";
}

TEST(IllustratorReader, TextShapesAndHostileInput)
{
    struct Case {
        const char* what;
        std::string text;
        size_t subPaths;
        size_t pointsInFirst;
    };
    const std::string setup = "%%EndSetup\r";
    // Each case gives the expected count of outer sub-paths and, when there is one, its point
    // count on a 100 × 50 image. In the *u case the grouped sub-path goes into a group, so the
    // outer level holds only 3 3 m.
    const Case cases[] = {
        { "LF line ends", setup + "\n1 1 m\n2 2 l\n3 3 l\n", 1, 3 },
        { "CRLF line ends", "%%EndSetup\r\n1 1 m\r\n2 2 l\r\n", 1, 2 },
        { "no EndSetup reads nothing", "1 1 m\r2 2 l\r", 0, 0 },
        { "no trailer: the end of the text ends", setup + "1 1 m\r2 2 l", 1, 2 },
        { "the trailer stops", setup + "1 1 m\r%%Trailer\r2 2 m\r", 1, 1 },
        { "EOF stops", setup + "1 1 m\r%%EOF\r2 2 l\r", 1, 1 },
        { "a zero byte ends the text", setup + "1 1 m\r" + std::string(1, '\0') + "2 2 l\r", 1, 1 },
        { "comments and settings are skipped", setup + "%%Note: 1 1 m\r1 1 m\r0 J\r[]0 d\r2 2 l\r", 1, 2 },
        { "segments before any m are skipped", setup + "2 2 l\r3 3 4 4 v\r1 1 m\r", 1, 1 },
        { "too few numbers: skipped", setup + "1 m\r1 1 m\r1 2 3 4 c\r5 5 l\r", 1, 2 },
        { "not finite: skipped", setup + "-nan 1 m\r-inf 1 m\r1e400 1 m\r1 1 m\r", 1, 1 },
        { "a malformed number: skipped", setup + "- 1 m\r1 1 m\r", 1, 1 },
        { "control characters and high bytes: skipped", setup + "1 1 m\r2 2 \x01l\r3 3 \xE9l\r", 1, 1 },
        { "an over-long line is skipped", setup + "1 1 m\r" + std::string(5000, ' ') + "2 2 l\r", 1, 1 },
        { "B, F, N and S leave it open", setup + "1 1 m\r2 2 l\rS\r", 1, 2 },
        { "stray U at the outer level", setup + "U\r1 1 m\r", 1, 1 },
        { "*u and *U group", setup + "*u\r1 1 m\r2 2 l\r*U\r3 3 m\r", 1, 1 },
    };
    // Every case must be accepted, because malformed lines are skipped rather than refused.
    for (const Case& c : cases) {
        PathSet set;
        ASSERT_TRUE(readIllustrator(set, c.text, 100, 50)) << c.what;
        ASSERT_EQ(set.subPaths.size(), c.subPaths) << c.what;
        if (c.subPaths) {
            EXPECT_EQ(set.subPaths[0].points.size(), c.pointsInFirst) << c.what;
        }
    }
}

TEST(IllustratorReader, HugeNumbersAreClampedBeforeConversion)
{
    PathSet huge;
    SubPath far;
    // Far past the bounds, W·x = 1e302 and H·(1 − y) ≈ 5e301 both clamp to 1e9 when written.
    appendPoint(far, { 1e300, -1e300 });
    huge.subPaths = { far };
    EXPECT_EQ(writeIllustrator(huge, 100, 50, IllustratorSelection::All),
        std::string(kProlog100x50) + "1000000000.000000 1000000000.000000 m\rN\r" + kTrailer)
        << "the writer limits numbers the same way";

    PathSet set;
    // The box's −1e300 height is clamped like any other number. x 1e20 clamps to 1e9, which is 1e7
    // in path units on a 100-wide image.
    ASSERT_TRUE(readIllustrator(set, "%%BoundingBox: 0 0 1e300 -1e300\r%%EndSetup\r1e20 -1e20 m\r", 100, 50));
    ASSERT_EQ(set.subPaths.size(), 1u);
    // H = -1e9 (clamped); y = H - (-1e20) clamps to 1e9.
    EXPECT_EQ(set.subPaths[0].points[0].anchor,
        (PointD { kMaxIllustratorNumber / 100, kMaxIllustratorNumber / 50 }));
}

TEST(IllustratorReader, RefusedTextAddsNothing)
{
    PathSet original;
    addRectanglePath(original, 0, 0, 1, 1);
    // One anchor from m plus kMaxIllustratorItems from l gives one more item than the bound.
    std::string tooMany = "%%EndSetup\r0 0 m\r";
    for (size_t i = 0; i < kMaxIllustratorItems; ++i)
        tooMany += "1 1 l\r";
    std::string tooDeep = "%%EndSetup\r";
    // kMaxGroupDepth + 1 nested u lines, one level beyond the limit.
    for (int i = 0; i <= kMaxGroupDepth; ++i)
        tooDeep += "u\r";
    struct Case {
        const char* what;
        std::string text;
        int width, height;
    };
    const Case cases[] = {
        { "more points than the bound", tooMany, 100, 50 },
        { "groups nested too deep", tooDeep + "1 1 m\r", 100, 50 },
        { "zero width", "%%EndSetup\r1 1 m\r", 0, 50 },
        { "zero height", "%%EndSetup\r1 1 m\r", 100, 0 },
    };
    for (const Case& c : cases) {
        // The set starts non-empty, so a refused read is shown to leave the existing paths in
        // place, not only to add nothing.
        PathSet set = original;
        EXPECT_FALSE(readIllustrator(set, c.text, c.width, c.height)) << c.what;
        EXPECT_EQ(set, original) << c.what;
    }
    PathSet deepest;
    std::string deep = "%%EndSetup\r";
    // Exactly kMaxGroupDepth levels is still accepted, so the limit is inclusive.
    for (int i = 0; i < kMaxGroupDepth; ++i)
        deep += "u\r";
    ASSERT_TRUE(readIllustrator(deepest, deep + "1 1 m\r", 100, 50));
    EXPECT_EQ(groupDepth(deepest), kMaxGroupDepth);
}

// A numeric facet with a decimal comma, as in German or French.
struct CommaDecimal : std::numpunct<char> {
    // A decimal comma with '.' grouping every three digits, so any locale-sensitive formatting or
    // parsing would change the text.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(IllustratorExchange, UserLocaleChangesNothing)
{
    const int w = 640, h = 480;
    PathSet set;
    addEllipsePath(set, 0.1234567, 0.25, 0.75, 0.9876543);
    // The reference text and its read-back are made under the default locales, before anything is
    // switched.
    const std::string expected = writeIllustrator(set, w, h, IllustratorSelection::All);
    PathSet expectedBack;
    ASSERT_TRUE(readIllustrator(expectedBack, expected, w, h));
    ASSERT_NE(expected.find("79.012"), std::string::npos) << "decimal points in the text";

    // Both the C locale and the C++ global locale are replaced, since formatting may go through
    // either. Any of the C locale names may be missing on a system; the first one found is kept.
    std::string previousC = std::setlocale(LC_ALL, nullptr);
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if (std::setlocale(LC_ALL, name))
            break;
    std::string text = writeIllustrator(set, w, h, IllustratorSelection::All);
    PathSet back;
    bool read = readIllustrator(back, text, w, h);
    // Restored before any assertion, because a failing ASSERT returns early and would leave the
    // locale changed for later tests.
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previous);

    EXPECT_EQ(text, expected);
    ASSERT_TRUE(read);
    EXPECT_EQ(back, expectedBack);
}

TEST(IllustratorExchange, FilesHoldTheTextAndItsTerminatingZero)
{
    // Records shown messages instead of displaying them, so reported errors can be counted below.
    platform::ScopedRecordingServices services;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pnix-illustrator-test";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "paths.ai").string();
    PathSet set;
    addRectanglePath(set, 0.25, 0.2, 0.75, 0.6);
    ASSERT_TRUE(exportIllustratorFile(file, set, 100, 50));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text = writeIllustrator(set, 100, 50, IllustratorSelection::All);
    // The file holds the writer's text plus one zero byte, where the reader stops.
    EXPECT_EQ(bytes, text + std::string(1, '\0'));

    PathSet back;
    ASSERT_TRUE(importIllustratorFile(file, back, 100, 50));
    expectSameCurves(set, back, 100, 50);
    EXPECT_TRUE(services.messages.shown.empty());

    // A missing file and a missing folder each fail and add one message each; the successful round
    // trip above added none.
    EXPECT_FALSE(importIllustratorFile((dir / "missing.ai").string(), back, 100, 50));
    EXPECT_FALSE(exportIllustratorFile((dir / "no-such-folder" / "x.ai").string(), set, 100, 50));
    EXPECT_EQ(services.messages.shown.size(), 2u) << "each file error is reported";
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace pnix
