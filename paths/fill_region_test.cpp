/*
 * Checks the fill functions pixel by pixel against brute-force predicates that restate the
 * header's rules in integer arithmetic. Each test fills a freshly zeroed Mask, whose plane
 * includes row padding, through its PlaneView. expectMatches then compares every pixel and the
 * returned bounds with the predicate, and checks that no padding byte was written. Picture tests
 * pin down edge cases as text, where '?' marks any value other than 0 or 255.
 */
#include "core/channel_image.h"
#include "paths/fill_region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace pnix {
namespace {

// A zeroed MASK_GREY plane, row padding included.
struct Mask {
    Mask(int width, int height)
    {
        // The whole buffer, padding included, is zeroed so that paddingUntouched can detect any
        // stray write past the row width.
        EXPECT_TRUE(image.allocate(width, height, MASK_GREY));
        std::memset(image.mutableBits(), 0, size_t(image.byteCount()));
        EXPECT_TRUE(image.describeMutable(view));
    }
    bool at(int x, int y) const { return image.pixel(x, y)[0] == 255; }
    // The plane as rows of '#' (255) and '.' (0).
    std::string picture() const
    {
        std::string out;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                out += at(x, y) ? '#' : image.pixel(x, y)[0] == 0 ? '.' : '?';
            out += '\n';
        }
        return out;
    }
    // Bytes from width up to stride in each row must still hold the zero written by the
    // constructor.
    bool paddingUntouched() const
    {
        for (int y = 0; y < image.height(); ++y)
            for (int i = image.width(); i < image.stride(); ++i)
                if (image.bits()[int64_t(y) * image.stride() + i] != 0)
                    return false;
        return true;
    }

    ChannelImage image;
    PlaneView view;
};

int64_t fixed(double v)
{
    // Repeats the header's vertex rounding: clamp to ±2^20, scale by 256, round halves away from
    // zero, so 2.5 becomes 640 and -0.5/256 becomes -1.
    return std::llround(std::clamp(v, -kFillCoordinateLimit, kFillCoordinateLimit) * kFillSubpixel);
}

// Brute force: is the centre of pixel (x, y) inside? Counts the edges that cross the horizontal
// line through the centre at or left of it, by the sign of a cross product (no division).
bool insidePolygons(const std::vector<Polyline>& polygons, int x, int y, FillRule rule)
{
    // The centre in the same 1/256 units: pixel 2 has its centre at 2·256 + 128 = 640. Coordinates
    // are clamped to 2^28, so every product below stays under 2^59.
    const int64_t cx = int64_t(x) * 256 + 128, cy = int64_t(y) * 256 + 128;
    int crossings = 0, winding = 0;
    for (const Polyline& poly : polygons) {
        if (poly.size() < 2)
            continue;
        for (size_t i = 0; i < poly.size(); ++i) {
            int64_t ax = fixed(poly[i].x), ay = fixed(poly[i].y);
            int64_t bx = fixed(poly[(i + 1) % poly.size()].x), by = fixed(poly[(i + 1) % poly.size()].y);
            int dir = +1;
            // Each edge is turned to run downwards so that one half-open test serves both
            // directions; dir keeps the original direction for the winding count.
            if (ay > by) {
                std::swap(ax, bx);
                std::swap(ay, by);
                dir = -1;
            }
            // Half-open in y: the edge's top end counts and its bottom end does not, so a
            // horizontal edge (ay == by) never counts and a shared vertex is counted once.
            if (!(ay <= cy && cy < by))
                continue;
            // With by > ay the sum equals (by − ay) times (edge x at cy − cx), so it is ≤ 0
            // exactly when the crossing lies at or left of the centre, and a centre on the edge
            // counts as right of it.
            if ((ax - cx) * (by - ay) + (bx - ax) * (cy - ay) <= 0) {
                ++crossings;
                winding += dir;
            }
        }
    }
    return rule == FillRule::EvenOdd ? (crossings & 1) != 0 : winding != 0;
}

bool insideEllipse(Rect r, int x, int y)
{
    int64_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    // Doubling keeps the centre offset an integer: for r = {2, 2, 10, 8} and x = 2, X = 5 − 12 =
    // −7.
    int64_t X = 2 * x + 1 - (r.left + r.right), Y = 2 * y + 1 - (r.top + r.bottom);
    return X * X * h * h + Y * Y * w * w <= w * w * h * h;
}

// Compares a filled mask with a predicate over every pixel, and the returned bounds with the
// bounds of the predicate's pixels.
template <class Inside>
void expectMatches(const Mask& mask, Rect returned, Inside&& inside, const std::string& what)
{
    // The box starts inverted so that the first inside pixel sets all four edges; if no pixel is
    // inside it stays empty and is compared as Rect {}.
    Rect box { INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN };
    int mismatches = 0;
    for (int y = 0; y < mask.image.height(); ++y) {
        for (int x = 0; x < mask.image.width(); ++x) {
            bool expected = inside(x, y);
            // Only the first three mismatches of a case are reported, which keeps one broken shape
            // from flooding the output.
            if (expected != mask.at(x, y) && ++mismatches <= 3)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") should be " << expected;
            if (expected)
                box = { std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                    std::max(box.bottom, y + 1) };
        }
    }
    EXPECT_EQ(returned, box.isEmpty() ? Rect {} : box) << what;
    EXPECT_TRUE(mask.paddingUntouched()) << what;
}

// The table covers concave, self-intersecting, overlapping and reversed shapes, shapes partly or
// wholly off the mask, degenerate ones, and off-grid and huge coordinates, each under both rules.
TEST(FillPolygons, MatchBruteForceOverATableOfShapes)
{
    struct Case {
        const char* what;
        std::vector<Polyline> polygons;
    };
    const double third = 1.0 / 3;
    const Case cases[] = {
        { "triangle", { { { 2.5, 1.25 }, { 20, 3 }, { 6, 14.75 } } } },
        { "concave C",
            { { { 2, 2 }, { 18, 2 }, { 18, 5 }, { 6, 5 }, { 6, 10 }, { 18, 10 }, { 18, 13 }, { 2, 13 } } } },
        { "pentagram (self-intersecting)",
            { { { 11, 0.5 }, { 17, 15 }, { 2, 5.5 }, { 20, 5.5 }, { 5, 15 } } } },
        { "overlapping squares, same direction",
            { { { 1, 1 }, { 12, 1 }, { 12, 10 }, { 1, 10 } },
                { { 6, 5 }, { 20, 5 }, { 20, 15 }, { 6, 15 } } } },
        { "square with a reversed hole",
            { { { 1, 1 }, { 21, 1 }, { 21, 15 }, { 1, 15 } },
                { { 5, 4 }, { 5, 11 }, { 15, 11 }, { 15, 4 } } } },
        { "partly outside", { { { -10, -5 }, { 30, 8 }, { 5, 40 } } } },
        { "wholly below and right", { { { 30, 30 }, { 40, 30 }, { 35, 40 } } } },
        { "wholly left", { { { -20, 2 }, { -5, 2 }, { -10, 10 } } } },
        { "covers everything", { { { -100, -100 }, { 100, -100 }, { 100, 100 }, { -100, 100 } } } },
        { "zero width", { { { 5, 2 }, { 5, 12 }, { 5, 2 } } } },
        { "zero height", { { { 2, 5.5 }, { 20, 5.5 } } } },
        { "one point", { { { 7.5, 7.5 } } } },
        { "sliver between pixel centres", { { { 2.2, 0 }, { 2.4, 0 }, { 2.4, 10 }, { 2.2, 10 } } } },
        { "thin diagonal", { { { 0, 0 }, { 23, 16 }, { 23.3, 16 } } } },
        { "fractions off the grid",
            { { { 1 + third, 2.7777 }, { 19.0001, 1.5 }, { 13.5, 14.999 }, { 3.14159, 11.1 } } } },
        { "centres exactly on edges", { { { 0.5, 0.5 }, { 10.5, 0.5 }, { 10.5, 8.5 }, { 0.5, 8.5 } } } },
        { "huge coordinates", { { { -5e6, 8 }, { 5e6, 3 }, { 0, 5e6 } } } },
        { "two disjoint triangles",
            { { { 0, 0 }, { 5, 0 }, { 0, 5 } }, { { 22, 15 }, { 15, 15 }, { 22, 8 } } } },
    };
    for (const Case& c : cases) {
        for (FillRule rule : { FillRule::EvenOdd, FillRule::Winding }) {
            Mask mask(23, 16); // stride 24: one padding byte per row
            Rect filled = fillPolygons(mask.view, c.polygons, rule);
            std::string what
                = std::string(c.what) + (rule == FillRule::EvenOdd ? " (even-odd)" : " (winding)");
            expectMatches(
                mask, filled, [&](int x, int y) { return insidePolygons(c.polygons, x, y, rule); }, what);
        }
    }
}

// Centre (11, 8) lies in the star's inner pentagon, which is crossed twice: a hole under even-odd
// but filled under winding.
TEST(FillPolygons, RulesDifferWhereTheShapeOverlapsItself)
{
    const std::vector<Polyline> star = { { { 11, 0.5 }, { 17, 15 }, { 2, 5.5 }, { 20, 5.5 }, { 5, 15 } } };
    Mask evenOdd(23, 16), winding(23, 16);
    fillPolygons(evenOdd.view, star, FillRule::EvenOdd);
    fillPolygons(winding.view, star, FillRule::Winding);
    EXPECT_FALSE(evenOdd.at(11, 8)) << "the pentagon in the middle is a hole under even-odd";
    EXPECT_TRUE(winding.at(11, 8));
    EXPECT_TRUE(evenOdd.at(11, 3));
}

TEST(FillPolygons, PixelCentreRuleInPictures)
{
    Mask rect(6, 4);
    // Corners on pixel edges x 1..4, y 1..3 must cover exactly columns 1–3 of rows 1–2.
    fillPolygons(
        rect.view, std::vector<Polyline> { { { 1, 1 }, { 4, 1 }, { 4, 3 }, { 1, 3 } } }, FillRule::EvenOdd);
    EXPECT_EQ(rect.picture(),
        "......\n"
        ".###..\n"
        ".###..\n"
        "......\n");
    // Centres on the hypotenuse x + y = 5 count as right of it: outside.
    Mask triangle(6, 6);
    fillPolygons(
        triangle.view, std::vector<Polyline> { { { 0, 0 }, { 6, 0 }, { 0, 6 } } }, FillRule::EvenOdd);
    EXPECT_EQ(triangle.picture(),
        "#####.\n"
        "####..\n"
        "###...\n"
        "##....\n"
        "#.....\n"
        "......\n");
}

// The cases include an empty width, an empty height, a reversed rectangle, shapes partly and
// wholly off the mask, and one far larger than it.
TEST(FillEllipse, MatchesTheInscribedEllipse)
{
    const Rect cases[] = {
        { 2, 2, 10, 8 },
        { 0, 0, 1, 1 },
        { 0, 0, 1, 5 },
        { 3, 3, 3, 9 },
        { 3, 3, 9, 3 },
        { -5, -5, 15, 9 },
        { 30, 30, 40, 40 },
        { -1000, -600, 1200, 700 },
        { 10, 0, 2, 8 },
        { 0, 0, 23, 16 },
        { 5, -3, 6, 20 },
        { -7, 4, 30, 5 },
    };
    for (const Rect& r : cases) {
        Mask mask(23, 16);
        Rect filled = fillEllipse(mask.view, r);
        std::string what = "ellipse " + std::to_string(r.left) + "," + std::to_string(r.top) + ","
            + std::to_string(r.right) + "," + std::to_string(r.bottom);
        expectMatches(
            mask, filled, [&](int x, int y) { return insideEllipse(r, x, y); }, what);
    }
    Mask circle(5, 5);
    // Corner pixel (0, 0): X = Y = −4 gives 16·25 + 16·25 = 800 > 625, so it is out, while (1, 0)
    // gives 4·25 + 16·25 = 500 ≤ 625 and is in.
    fillEllipse(circle.view, { 0, 0, 5, 5 });
    EXPECT_EQ(circle.picture(),
        ".###.\n"
        "#####\n"
        "#####\n"
        "#####\n"
        ".###.\n");
}

TEST(FillEllipse, HugeRectanglesUseExactArithmetic)
{
    // A circle of radius 2^20 touching the mask: the top rows follow x² + y² <= r² exactly.
    const int r = 1 << 20;
    Mask mask(8, 4);
    Rect filled = fillEllipse(mask.view, { -r, 0, r, 2 * r });
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // X = 2x + 1, Y = 2y + 1 - 2r, radius in these units 2r.
            long double X = 2.0L * x + 1, Y = 2.0L * y + 1 - 2.0L * r, R = 2.0L * r;
            EXPECT_EQ(mask.at(x, y), X * X + Y * Y <= R * R) << x << "," << y;
        }
    }
    EXPECT_FALSE(filled.isEmpty());
    // INT32 extremes clamp to ±2^20, leaving an ellipse centred on the origin with half-axes 2^20
    // whose middle covers the whole 8×4 mask.
    EXPECT_EQ(fillEllipse(mask.view, { INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX }), (Rect { 0, 0, 8, 4 }))
        << "edges clamped, the middle of a giant ellipse covers the mask";
}

TEST(FillRectangle, ClipsToTheMask)
{
    struct Case {
        Rect r, expected;
    };
    // The cases are inside, clipped at the left and top, clipped at the right and bottom, wholly
    // right of the 6-wide mask, zero height, and reversed.
    const Case cases[] = {
        { { 1, 1, 3, 2 }, { 1, 1, 3, 2 } },
        { { -3, -3, 2, 2 }, { 0, 0, 2, 2 } },
        { { 4, 2, 99, 99 }, { 4, 2, 6, 4 } },
        { { 6, 0, 9, 4 }, {} },
        { { 3, 3, 3, 4 }, {} },
        { { 5, 1, 2, 3 }, {} },
    };
    for (const Case& c : cases) {
        Mask mask(6, 4);
        EXPECT_EQ(fillRectangle(mask.view, c.r), c.expected);
        expectMatches(
            mask, c.expected, [&](int x, int y) { return c.expected.contains(x, y); }, "rectangle");
    }
}

TEST(FillPathRegion, ClosesTheLastSubPathAndFillsEvenOdd)
{
    // With frame {0, 0, 10, 10}, the rectangles span pixels 1..9 and 3..7. The open triangle must
    // be closed by the fill and overlaps the outer rectangle in its top-left corner.
    PathSet set;
    addRectanglePath(set, 0.1, 0.1, 0.9, 0.9);
    addRectanglePath(set, 0.3, 0.3, 0.7, 0.7);
    SubPath open;
    appendPoint(open, { 0, 0 });
    appendPoint(open, { 0.4, 0 });
    appendPoint(open, { 0, 0.4 });
    set.subPaths.push_back(open);
    Mask mask(10, 10);
    Rect filled;
    ASSERT_TRUE(fillPathRegion(set, { 0, 0, 10, 10 }, mask.view, &filled));
    EXPECT_TRUE(set.subPaths.back().closed);
    EXPECT_EQ(filled, (Rect { 0, 0, 9, 9 }));
    // The inner rectangle and the triangle's overlap with the outer one are holes.
    EXPECT_EQ(mask.picture(),
        "###.......\n"
        "#.#######.\n"
        "#########.\n"
        ".##....##.\n"
        ".##....##.\n"
        ".##....##.\n"
        ".##....##.\n"
        ".########.\n"
        ".########.\n"
        "..........\n");

    // A rectangle path covers exactly the rectangle fill's pixels.
    PathSet rect;
    // Path coordinates 0.2–0.7 by 0.2–0.9 map to pixel edges {2, 2, 7, 9}, the rectangle filled
    // for comparison.
    addRectanglePath(rect, 0.2, 0.2, 0.7, 0.9);
    Mask byPath(10, 10), byRect(10, 10);
    ASSERT_TRUE(fillPathRegion(rect, { 0, 0, 10, 10 }, byPath.view));
    fillRectangle(byRect.view, { 2, 2, 7, 9 });
    EXPECT_EQ(byPath.picture(), byRect.picture());
}

} // namespace
} // namespace pnix
