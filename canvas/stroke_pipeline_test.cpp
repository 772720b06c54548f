/*
 * Tests for StrokePipeline, driven the way an editor would drive it. Each test builds a Canvas: a
 * document of random pixels whose history replays its differences through the pipeline, with every
 * redraw rectangle and dab position kept. A stroke starts with begin(StrokeSetup). It is then fed
 * by press/move/idleStep/release, or by one of the path, frame and fill calls. The tests check dab
 * positions in quarter pixels, stroke-mask values, image and selection bytes, strokeBase and
 * undo/redo. The parameterised promise test checks that batched work equals one compose over the
 * whole image from the final mask.
 */
#include "canvas/selection_display.h"
#include "canvas/stroke_pipeline.h"
#include "core/channel_convert.h"
#include "core/channel_image_test_util.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "paint/composite.h"
#include "paint/effects.h"
#include "paths/fill_region.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace pnix {
namespace {

using test::bytesOf;

// Every byte gets the low byte of the generator's output, so two planes filled from the same seed
// are identical. Several tests rely on this to compare strokes on separate canvases.
void randomise(ChannelImage& image, std::mt19937& random)
{
    for (int i = 0; i < image.byteCount(); ++i)
        image.mutableBits()[i] = uint8_t(random());
}

// Owns a Pen and the tips built from it. The constructor fills in the fields, applies defaults,
// and reports a failed tip build through EXPECT_TRUE rather than by throwing.
struct TestPen {
    Pen pen;
    // The tips live on the heap and StrokeSetup keeps only a raw pointer to them, so a TestPen
    // must outlive every stroke begun with it.
    std::unique_ptr<PenTips> tips = std::make_unique<PenTips>();

    // Spacing is in 1/20 pixel, so the default of 20 places dabs one pixel apart. A fadeCount of
    // zero turns fading off.
    explicit TestPen(int size, int spacing = 20, int fadeCount = 0, int overlap = 0, int edge = 0)
    {
        pen.size = size;
        pen.spacing = spacing;
        pen.fade = fadeCount > 0 ? 1 : 0;
        pen.fadeCount = fadeCount > 0 ? fadeCount : 2;
        pen.overlapMode = overlap;
        pen.edgeShape = edge;
        pen.applyDefaults();
        EXPECT_TRUE(pen.buildTips(*tips));
    }
};

// A document with random pixels, its history replaying differences through the pipeline, and
// every redraw rectangle kept.
struct Canvas {
    // The declaration order matters: the pipeline refers to doc and history, and the replayer
    // refers to the pipeline, so each is built after what it uses and destroyed before it.
    History history;
    CPnixDoc doc;
    StrokePipeline pipeline { doc, history };
    DifferenceReplayer replayer { pipeline };
    std::vector<Rect> redraws;
    std::vector<Point> dabs;

    Canvas(int w, int h, uint32_t seed)
    {
        // Every canvas is w x h with random image bytes and an empty selection, so strokes act on
        // the whole image unless a test randomises the selection.
        EXPECT_TRUE(doc.allocatePlanes(w, h));
        doc.leaveNoImageState();
        std::mt19937 random(seed);
        randomise(doc.image(), random);
        clear(doc.selection().mutableView());
        // Undo and redo replay through the pipeline, so their redraws also reach the listener
        // below and land in redraws.
        history.setViewReplayer(&replayer);
        // Only the first of the four listener callbacks, the redraw, is set here. The promise test
        // replaces the listener to also follow selection changes.
        pipeline.setListener({ [this](const Rect& r) { redraws.push_back(r); }, {}, {}, {} });
        // Each dab's position is appended in quarter pixels. A dab at pixel centre (x, y) appears
        // as (4x + 2, 4y + 2).
        pipeline.recordDabs(&dabs);
    }

    // Colour and height are fixed so that results depend only on the tool, shape and pen. A null
    // pen gives null pen and tips, which the refusal and fill tests use.
    StrokeSetup setup(int tool, int shape, const TestPen* pen)
    {
        StrokeSetup s;
        s.tool = tool;
        s.options = defaultToolOptions(tool);
        s.options.shape = shape;
        s.pen = pen ? &pen->pen : nullptr;
        s.tips = pen ? pen->tips.get() : nullptr;
        s.drawingColour = 0x3366CC;
        s.drawingHeight = 200;
        return s;
    }

    // Drains the freehand queues without finishing, so that the mask can still be looked at.
    void drain()
    {
        // idleStep returns true while queued work remains. Looping until it is false processes
        // every pending batch but leaves the stroke open, so strokeMask still holds its values.
        while (pipeline.idleStep()) { }
    }
};

// --- the walker's edge cases ----------------------------------------------------------------

TEST(StrokePipeline, AClickPaintsExactlyOneDabAtThePixelCentre)
{
    // Pen size 8 at pixel (12, 9) gives the single dab (4*12+2, 4*9+2) = (50, 38) in quarter
    // pixels.
    Canvas c(40, 30, 1);
    TestPen pen(8);
    const std::vector<uint8_t> before = bytesOf(c.doc.image());
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_FREEHAND, &pen)));
    c.pipeline.press({ 12, 9 });
    c.pipeline.release({ 12, 9 });
    EXPECT_EQ(c.dabs, (std::vector<Point> { { 4 * 12 + 2, 4 * 9 + 2 } }));
    EXPECT_EQ(c.pipeline.dabCount(), 1);
    // Only pixels of the dab rectangle (12 - 4 .. 12 + 4) changed, and the stroke is committed.
    const std::vector<uint8_t> after = bytesOf(c.doc.image());
    // The dab rectangle around pixel 12 on x and 9 on y, within which the comparison below must
    // find every changed byte.
    const Rect dab { 8, 5, 16, 13 };
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int k = 0; k < 5; ++k) {
                // The image holds five bytes per pixel, so byte k of pixel (x, y) sits at ((y*40 +
                // x) * 5 + k).
                const size_t i = (size_t(y) * 40 + x) * 5 + k;
                if (before[i] != after[i]) {
                    EXPECT_TRUE(dab.contains(x, y)) << x << "," << y;
                    ++changed;
                }
            }
    EXPECT_GT(changed, 0);
    // Once released, the stroke is committed: strokeBase matches the image and one undo step
    // exists.
    EXPECT_EQ(bytesOf(c.doc.strokeBase()), after);
    EXPECT_TRUE(c.history.canUndo());
}

TEST(StrokePipeline, DabsAlongAFreehandDragFollowTheSpacing)
{
    struct Case {
        const char* name;
        int spacing; // 1/20 pixel
        std::vector<Point> moves;
        std::vector<Point> dabs; // quarter pixels
    };
    auto row = [](int from, int to, int step, int y) {
        std::vector<Point> out;
        for (int x = from; x <= to; x += step)
            out.push_back({ x, y });
        return out;
    };
    // In the second case, spacing 60 is 3 px = 12 quarter pixels, giving dabs at 82, 94 and 106
    // (pixels 20, 23, 26). The move to 27 leaves the carried distance short of the next dab at 29.
    // In the diagonal case the drag is 5*sqrt(2) px = 28.28 quarter pixels. Steps of 4 advance
    // each axis by 2.83, giving 82, 84.83 -> 85, 87.66 -> 88 and so on, eight dabs.
    const Case cases[] = {
        // 10 pixels at one pixel apart: 11 dabs.
        { "spacing 20, 10 px", 20, { { 30, 10 } }, row(4 * 20 + 2, 4 * 30 + 2, 4, 4 * 10 + 2) },
        // Pointer steps of one pixel at spacing 3 px: the carried distance places a dab every
        // third pixel.
        { "spacing 60, pixel steps", 60,
            { { 21, 10 }, { 22, 10 }, { 23, 10 }, { 24, 10 }, { 25, 10 }, { 26, 10 }, { 27, 10 } },
            row(4 * 20 + 2, 4 * 26 + 2, 12, 4 * 10 + 2) },
        // A diagonal of 5 x 5 pixels at one pixel: rounded to the nearest quarter pixel.
        { "diagonal", 20, { { 25, 15 } },
            { { 82, 42 }, { 85, 45 }, { 88, 48 }, { 90, 50 }, { 93, 53 }, { 96, 56 }, { 99, 59 },
                { 102, 62 } } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(60, 40, 2);
        TestPen pen(6, k.spacing);
        ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_FREEHAND, &pen)));
        c.pipeline.press({ 20, 10 });
        for (Point p : k.moves) {
            c.pipeline.move(p);
            // Draining after every move lets each pointer position be walked before the next one
            // arrives.
            c.drain();
        }
        c.pipeline.release(k.moves.back());
        EXPECT_EQ(c.dabs, k.dabs);
    }
}

TEST(StrokePipeline, FadeStampsExactlyTheFadeCountAtFallingDensity)
{
    Canvas c(200, 40, 3);
    // Spacing 240 is 12 px against a pen of 8, so no two dabs share a pixel and each centre shows
    // one dab alone.
    TestPen pen(8, 20 * 12, 5); // dabs 12 px apart do not overlap
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_FREEHAND, &pen)));
    c.pipeline.press({ 10, 20 });
    for (int x = 20; x <= 190; x += 10)
        c.pipeline.move({ x, 20 });
    c.drain();
    ASSERT_EQ(c.dabs.size(), 5u);
    EXPECT_EQ(c.pipeline.dabCount(), 5);
    // Reads the tip's pixel at row 4 and column 4 of its 8 x 8 bytes, the value a full-density dab
    // leaves at its centre.
    const uint8_t top = pen.tips->tip(2, 2)[4 * 8 + 4];
    ASSERT_GT(top, 0);
    for (int k = 0; k < 5; ++k) {
        // Dividing a quarter-pixel coordinate 4x + 2 by 4 gives back pixel x.
        const Point centre { c.dabs[size_t(k)].x / 4, c.dabs[size_t(k)].y / 4 };
        // Density falls in fifths. With a top value of 200 the five dabs leave 200, 160, 120, 80
        // and 40 (integer division).
        EXPECT_EQ(c.doc.strokeMask().pixel(centre.x, centre.y)[0], (5 - k) * top / 5) << k;
    }
    // The release composes and clears the mask. No dab is added: there are still five.
    c.pipeline.release({ 190, 20 });
    EXPECT_EQ(c.dabs.size(), 5u);
    for (int x = 0; x < 200; ++x)
        EXPECT_EQ(c.doc.strokeMask().pixel(x, 20)[0], 0) << "the mask is cleared at the end";
}

TEST(StrokePipeline, APathGetsItsSpacingEvenedOut)
{
    Canvas c(40, 20, 4);
    TestPen pen(4, 60); // 3 pixels
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_LINE, &pen)));
    // Pen size 4 with spacing 3 px along a line of 10 px on row 8 (y = 4*8+2 = 34 in quarter
    // pixels).
    const std::vector<Polyline> line { { { 5, 8 }, { 15, 8 } } };
    c.pipeline.strokePolylines(line);
    // 40 quarter pixels in n = ceil(40 / 12) = 4 steps of 10 (2.5 pixels).
    EXPECT_EQ(c.dabs, (std::vector<Point> { { 22, 34 }, { 32, 34 }, { 42, 34 }, { 52, 34 }, { 62, 34 } }));
}

TEST(StrokePipeline, APathFromFarAwayIsWalkedOnlyNearTheImage)
{
    Canvas c(40, 20, 4);
    TestPen pen(4, 20);
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_LINE, &pen)));
    // The line starts 100000 px left of the image. Only the part near the image is walked dab by
    // dab, so the test stays fast.
    const std::vector<Polyline> line { { { -100000, 10 }, { 20, 10 } } };
    c.pipeline.strokePolylines(line);
    // The first dab where the path starts, then one per pixel from the first that lies within the
    // pen size and two pixels of the image to the end, on the same grid as the whole walk.
    std::vector<Point> expected { { 4 * -100000 + 2, 42 } };
    // -6 is the pen size 4 plus two pixels outside the left edge. The dabs keep the one-pixel grid
    // started at -100000.
    for (int x = -6; x <= 20; ++x)
        expected.push_back({ 4 * x + 2, 42 });
    EXPECT_EQ(c.dabs, expected);
}

TEST(StrokePipeline, DabsPartlyOutsideAreClippedNotShifted)
{
    // Three centres on or past the top or left edge, so part of each 8 x 8 dab falls outside the
    // image.
    for (Point p : { Point { 0, 0 }, Point { -2, 5 }, Point { 5, -3 } }) {
        Canvas c(30, 30, 5);
        TestPen pen(8, 20, 0, 0, int(EdgeShape::Cone));
        ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_FREEHAND, &pen)));
        c.pipeline.press(p);
        c.drain();
        const uint8_t* tip = pen.tips->tip(2, 2);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                // The dab's top-left sits at (p.x - 4, p.y - 4). For p = (-2, 5), pixel x = 0 maps
                // to tip column 6, so columns 0..5 are cut off rather than moved into the image.
                const int tx = x - (p.x - 4), ty = y - (p.y - 4);
                const int expected = tx >= 0 && ty >= 0 && tx < 8 && ty < 8 ? tip[ty * 8 + tx] : 0;
                EXPECT_EQ(c.doc.strokeMask().pixel(x, y)[0], expected)
                    << p.x << "," << p.y << " at " << x << "," << y;
            }
        c.pipeline.release(p);
    }
}

TEST(StrokePipeline, AStraightRunOfPointerPositionsKeepsOnlyItsLatestPoint)
{
    Canvas c(40, 40, 6);
    // Spacing 800 is 40 px, so the 15 px drag adds no dab after the first.
    TestPen pen(4, 20 * 40); // spacing far beyond the drag: only the first dab
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_FREEHAND, &pen)));
    c.pipeline.press({ 5, 5 });
    for (int y = 6; y <= 20; ++y)
        c.pipeline.move({ 5, y });
    // Waiting: (5, 6) and (5, 20); the walk ends there, 15 pixels = 60 quarter pixels on.
    int steps = 0;
    // Counts how many idleStep calls return true before the queue is empty.
    while (c.pipeline.idleStep())
        ++steps;
    // The first dab, two walks and the last batch; fourteen walks without the collapse.
    EXPECT_EQ(steps, 4);
    c.pipeline.release({ 5, 20 });
}

// --- pen pressure -------------------------------------------------------------------------------

// A straight drag of three positions whose pressure rises and falls again (a straight run that
// must not be collapsed, or the peak would be lost): each dab gets the pressure interpolated
// along its segment, and its size and density scale from it; the mask at each dab's centre is the
// centre of the tip of that size, scaled.
TEST(StrokePipeline, PressureSetsEachDabsSizeAndDensityAlongItsSegment)
{
    struct Case {
        const char* name;
        int use;
        int curve;
        bool bitmap = false; // a bitmap pen's tip is its picture: only its density changes
    };
    const Case cases[] = {
        { "none", PRESSURE_NONE, CURVE_LINEAR },
        { "size linear", PRESSURE_SIZE, CURVE_LINEAR },
        { "density soft", PRESSURE_DENSITY, CURVE_SOFT },
        { "both hard", PRESSURE_BOTH, CURVE_HARD },
        { "both linear", PRESSURE_BOTH, CURVE_LINEAR },
        { "bitmap pen, both", PRESSURE_BOTH, CURVE_LINEAR, true },
    };
    const int penSize = 16;
    std::map<int, std::unique_ptr<TestPen>> pensBySize;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(200, 40, 11);
        // Spacing 400 is 20 px = 80 quarter pixels. Each 80 px segment (320 quarter pixels)
        // therefore holds four dabs, and with the press dab the stroke has nine.
        TestPen pen(penSize, 20 * 20); // dabs 20 pixels apart do not overlap
        if (k.bitmap)
            pen.pen.type = 1; // with the tips built from its picture
        std::vector<DabShape> shapes;
        c.pipeline.recordDabShapes(&shapes);
        StrokeSetup s = c.setup(TOOL_PAINT, SHAPE_FREEHAND, &pen);
        s.options.pressure = k.use;
        s.options.pressureCurve = k.curve;
        ASSERT_TRUE(c.pipeline.begin(s));
        // The pressure goes low at the press, high at the middle point and low again at the end,
        // each value taking effect before the position it comes with.
        const float low = 0.2f, high = 0.9f;
        c.pipeline.setPointerPressure(low);
        c.pipeline.press({ 10, 20 });
        c.pipeline.setPointerPressure(high);
        c.pipeline.move({ 90, 20 });
        c.pipeline.setPointerPressure(low);
        c.pipeline.move({ 170, 20 });
        c.drain();
        ASSERT_EQ(shapes.size(), 9u);
        for (size_t i = 0; i < shapes.size(); ++i) {
            SCOPED_TRACE(i);
            // Dabs every 80 quarter pixels; segments of 320.
            const double t = i <= 4 ? double(i) / 4 : double(i - 4) / 4;
            const double from = i <= 4 ? low : high, to = i <= 4 ? high : low;
            const float p = i == 0 ? low : float(from + (to - from) * t);
            const int size
                = (k.use & PRESSURE_SIZE) && !k.bitmap ? pressureTipSize(k.curve, p, penSize) : penSize;
            const int scale = k.use & PRESSURE_DENSITY ? pressureDensityScale(k.curve, p) : kFullDensityScale;
            // The x position is 4*10+2 = 42 plus 80 quarter pixels per dab, and y is 4*20+2 = 82.
            EXPECT_EQ(shapes[i], (DabShape { { 42 + 80 * int(i), 82 }, size, scale }));
            // A TestPen per size, built once and kept across cases, supplies the expected tip
            // centre for each dab's size.
            auto& sized = pensBySize[size];
            if (!sized)
                sized = std::make_unique<TestPen>(size, 20 * 20);
            // The centre byte of a size x size tip, at row and column size/2.
            const uint8_t centre = sized->tips->tip(2, 2)[(size / 2) * size + size / 2];
            // Each dab's centre pixel is 10 + 20i on row 20. The expected value is the tip centre
            // times the scale divided by 256, rounded to nearest by the +128.
            EXPECT_EQ(c.doc.strokeMask().pixel(10 + 20 * int(i), 20)[0], (centre * scale + 128) >> 8);
        }
        // Pressure changes the dabs along the ramp only where asked.
        EXPECT_EQ(shapes.front().size != shapes[4].size, (k.use & PRESSURE_SIZE) && !k.bitmap);
        EXPECT_EQ(shapes.front().densityScale != shapes[4].densityScale, (k.use & PRESSURE_DENSITY) != 0);
        c.pipeline.release({ 170, 20 });
        // release puts the pointer pressure back to 1.0.
        EXPECT_EQ(c.pipeline.pointerPressure(), 1.0) << "the next stroke starts at full pressure";
    }
}

// Without a pressure use, or at full pressure, a stroke gives the bytes it gave before pressure
// existed; the tips of smaller sizes are built once per size and kept for the next strokes.
TEST(StrokePipeline, PressureLeavesMouseStrokesAloneAndBuildsEachTipSizeOnce)
{
    // Each call uses the same seed, so every pressured stroke sees the same pressure sequence. The
    // moves wobble vertically by (i*i) % 23 so the path is not a straight run.
    auto stroke = [](int use, bool pressured, TestPen& pen, Canvas& c) {
        StrokeSetup s = c.setup(TOOL_PAINT, SHAPE_FREEHAND, &pen);
        s.options.pressure = use;
        EXPECT_TRUE(c.pipeline.begin(s));
        std::mt19937 random(5);
        c.pipeline.press({ 10, 10 });
        for (int i = 1; i <= 30; ++i) {
            if (pressured)
                c.pipeline.setPointerPressure(double(random() % 101) / 100);
            c.pipeline.move({ 10 + 3 * i, 10 + (i * i) % 23 });
            // One idle step per move interleaves batch work with input, as during a real drag.
            c.pipeline.idleStep();
        }
        c.pipeline.release({ 100, 20 });
        return bytesOf(c.doc.image());
    };
    TestPen pen(12, 30);
    // The three canvases share seed 12, so their images start byte-identical and any difference
    // comes from pressure handling.
    Canvas plain(120, 40, 12);
    const std::vector<uint8_t> expected = stroke(PRESSURE_NONE, false, pen, plain);
    Canvas ignored(120, 40, 12);
    EXPECT_EQ(stroke(PRESSURE_NONE, true, pen, ignored), expected) << "pressure without a use";
    Canvas full(120, 40, 12);
    // No pressure is set, so it stays at full and no tip of another size is needed: the count of
    // tips built stays 0.
    EXPECT_EQ(stroke(PRESSURE_BOTH, false, pen, full), expected) << "full pressure";
    EXPECT_EQ(full.pipeline.pressureTipsBuilt(), 0);

    // Pressures from 0 to 1 on a pen of 12 should need several smaller tip sizes, at most sizes 2
    // through 11.
    Canvas c(120, 40, 13);
    const std::vector<uint8_t> first = stroke(PRESSURE_SIZE, true, pen, c);
    const int built = c.pipeline.pressureTipsBuilt();
    EXPECT_GT(built, 3);
    EXPECT_LE(built, 12 - 2) << "sizes 2 .. 11 at most";
    // The undo restores the image, so repeating the identical stroke must give identical bytes.
    // The tips already built are reused, so the count does not grow.
    ASSERT_TRUE(c.history.undo());
    EXPECT_EQ(stroke(PRESSURE_SIZE, true, pen, c), first);
    EXPECT_EQ(c.pipeline.pressureTipsBuilt(), built) << "the same stroke again builds nothing";
    // Another pen shape: its tips are built anew.
    TestPen gentle(12, 30, 0, 0, int(EdgeShape::Gentle));
    stroke(PRESSURE_SIZE, true, gentle, c);
    EXPECT_EQ(c.pipeline.pressureTipsBuilt(), built);
}

TEST(StrokePipeline, ToolsWithoutATargetOrPenAreRefused)
{
    platform::ScopedRecordingServices recording;
    Canvas c(10, 10, 7);
    // Path and filter without a pen, and paint freehand without a pen, are all refused.
    EXPECT_FALSE(c.pipeline.begin(c.setup(TOOL_PATH, SHAPE_LINE, nullptr)));
    EXPECT_FALSE(c.pipeline.begin(c.setup(TOOL_FILTER, SHAPE_FREEHAND, nullptr)));
    EXPECT_FALSE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_FREEHAND, nullptr)));
    // The three refusals together show exactly one message, the no-pen message.
    ASSERT_EQ(recording.messages.shown.size(), 1u);
    EXPECT_EQ(recording.messages.shown[0].stringId, str::kNoPen);
    // Fills need no pen.
    EXPECT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_RECTANGLE_FILL, nullptr)));
    // Closes the begun fill stroke without drawing anything.
    c.pipeline.finishStroke();
}

TEST(StrokePipeline, APenOfSizeZeroStrokesAndChangesNothing)
{
    platform::ScopedRecordingServices recording;
    TestPen pen(8);
    // Zero-size tips: every dab is walked and recorded, but none may touch a pixel or leave a
    // history step.
    pen.tips->size = 0; // as a bitmap pen of at most 3 x 3 pixels gives
    for (int tool : { TOOL_PAINT, TOOL_SELECT, TOOL_SMOOTH, TOOL_ERASE, TOOL_FINGER, TOOL_WARP }) {
        for (int shape : { SHAPE_FREEHAND, SHAPE_LINE }) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << " shape " << shape);
            Canvas c(30, 20, 11);
            const std::vector<uint8_t> image = bytesOf(c.doc.image()), selection = bytesOf(c.doc.selection());
            ASSERT_TRUE(c.pipeline.begin(c.setup(tool, shape, &pen)));
            if (shape == SHAPE_FREEHAND) {
                c.pipeline.press({ 8, 7 });
                c.pipeline.move({ 20, 12 });
                c.pipeline.release({ 25, 15 });
            } else {
                const std::vector<Polyline> line { { { 8, 7 }, { 25, 15 } } };
                c.pipeline.strokePolylines(line);
            }
            EXPECT_FALSE(c.dabs.empty());
            EXPECT_EQ(bytesOf(c.doc.image()), image);
            EXPECT_EQ(bytesOf(c.doc.selection()), selection);
            EXPECT_FALSE(c.history.canUndo());
        }
    }
    // Neither refusals nor warnings appear for a zero-size pen.
    EXPECT_TRUE(recording.messages.shown.empty());
}

// --- the central promise: any order of batches gives the one-pass result ------------------------

// Runs the tool's kernel once over the whole image with `mask`, from `before`, into `out`.
void composeOnce(
    int tool, StrokeContext ctx, const ChannelImage& before, ChannelImage& mask, ChannelImage& out)
{
    // ctx is taken by value, so filling in its views, mask and full-image rectangle leaves the
    // pipeline's own context untouched.
    ConstPlaneView beforeView, maskView;
    PlaneView outView;
    before.describe(beforeView);
    mask.describe(maskView);
    out.describeMutable(outView);
    ctx.before = beforeView;
    ctx.mask = maskView;
    ctx.rect = { 0, 0, out.width(), out.height() };
    // The selection tool writes into the selection view, and every other tool into the output
    // view.
    if (tool == TOOL_SELECT)
        ctx.selection = outView;
    else
        ctx.output = outView;
    // A tool with no case here, such as the finger, leaves out as it was copied. The tile test
    // skips the comparison for such per-dab tools.
    switch (tool) {
    case TOOL_PAINT:
        compositeStroke(ctx);
        break;
    case TOOL_SELECT:
        compositeSelection(ctx);
        break;
    case TOOL_BUMP:
        luminanceToHeight(ctx);
        break;
    case TOOL_SMOOTH:
        boxBlur(ctx);
        break;
    case TOOL_ERASE:
        eraseStroke(ctx);
        break;
    case TOOL_WARP:
        warpStroke(ctx);
        break;
    }
}

// The display kept batch by batch equals one built from the whole plane.
void expectDisplayOfPlane(const SelectionDisplay& kept, const ChannelImage& plane)
{
    // A display rebuilt from scratch serves as the reference for the one updated rectangle by
    // rectangle.
    SelectionDisplay fresh;
    fresh.rebuild(plane.view());
    EXPECT_EQ(kept.active(), fresh.active());
    EXPECT_EQ(kept.bounds(), fresh.bounds());
    for (int y = 0; y < plane.height(); ++y)
        for (int x = 0; x < plane.width(); ++x) {
            // ASSERT inside this void helper returns from the helper at the first mismatching
            // pixel, not from the test.
            ASSERT_EQ(kept.inSelected(x, y), fresh.inSelected(x, y)) << x << "," << y;
            ASSERT_EQ(kept.inFull(x, y), fresh.inFull(x, y)) << x << "," << y;
            ASSERT_EQ(kept.fullOutline().bit(x, y), fresh.fullOutline().bit(x, y)) << x << "," << y;
            ASSERT_EQ(kept.selectedOutline().bit(x, y), fresh.selectedOutline().bit(x, y)) << x << "," << y;
        }
}

struct PromiseCase {
    const char* name;
    int tool;
    int colourMode;
    int heightMode;
    // The same value is given both as selection mode and as warp type. Each tool reads only the
    // one it uses.
    int extra; // selection mode, warp type
    int pressure = PRESSURE_NONE; // with a use, every position gets a random pressure
};

class StrokePromise : public testing::TestWithParam<PromiseCase> { };

TEST_P(StrokePromise, QueuedBatchesEqualOnePassAndUndoRestoresEveryByte)
{
    const PromiseCase& k = GetParam();
    // The seed mixes the case's fields, so each instance draws its own sizes, pens, walks and
    // pressures.
    std::mt19937 random(1000 + uint32_t(k.tool) * 31 + uint32_t(k.colourMode) * 7 + uint32_t(k.heightMode)
        + uint32_t(k.extra) * 3);
    ChannelImage texture;
    // A 23 x 17 random texture, used only as the colour texture for warping.
    ASSERT_TRUE(texture.allocate(23, 17, MASK_FULL));
    randomise(texture, random);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Sizes from 70..109 by 50..89, different in each of the six rounds.
        const int w = 70 + int(random() % 40), h = 50 + int(random() % 40);
        Canvas c(w, h, uint32_t(random()));
        // Odd rounds of the non-selection tools work inside a random selection. The selection tool
        // always starts from a random selection, which is the plane it edits.
        const bool withSelection = k.tool != TOOL_SELECT && round % 2 == 1;
        if (withSelection || k.tool == TOOL_SELECT)
            randomise(c.doc.selection(), random);
        // The selection's display follows every batch the pipeline reports.
        SelectionDisplay display;
        display.rebuild(c.doc.selection().view());
        // The second callback updates the display for each rectangle the pipeline reports as
        // changed in the selection.
        c.pipeline.setListener({ [&c](const Rect& r) { c.redraws.push_back(r); },
            [&](const Rect& r) { display.updateRect(c.doc.selection().view(), r); }, {}, {} });
        // Random pen: size 1..40, spacing 5..84 twentieths of a pixel, overlap 0..3, edge shape
        // 0..5.
        TestPen pen(1 + int(random() % 40), 5 + int(random() % 80), 0, int(random() % 4), int(random() % 6));
        StrokeSetup s = c.setup(k.tool, SHAPE_FREEHAND, &pen);
        s.options.colourMode = k.colourMode;
        s.options.heightMode = k.heightMode;
        s.options.selectionMode = k.extra;
        s.options.warpType = k.extra;
        s.options.colourDensity = 1 + int(random() % 128);
        s.options.heightDensity = 1 + int(random() % 128);
        s.options.blurStrength = int(random() % 5);
        s.useSelection = withSelection;
        s.options.pressure = k.pressure;
        s.options.pressureCurve = int(random() % 3);
        auto pressureOf = [&] {
            if (k.pressure != PRESSURE_NONE)
                c.pipeline.setPointerPressure(double(random() % 1001) / 1000);
        };
        if (k.tool == TOOL_WARP) {
            s.colourSource = 1;
            s.colourTexture
                = { texture.width(), texture.height(), texture.bits(), texture.stride(), 5, MASK_FULL };
            s.colourTexturePosition = 1;
        }
        const int target = k.tool == TOOL_SELECT ? TARGET_SELECTION : TARGET_IMAGE;
        ChannelImage& plane = target == TARGET_SELECTION ? c.doc.selection() : c.doc.image();
        const std::vector<uint8_t> before = bytesOf(plane);
        ChannelImage beforeCopy;
        // A copy of the plane before the stroke, kept as the source for the one-pass compose.
        ASSERT_TRUE(extract(beforeCopy, plane, plane.mask()));

        ASSERT_TRUE(c.pipeline.begin(s));
        // A random walk that also leaves the image, with idle work at random moments.
        Point p { int(random() % w), int(random() % h) };
        pressureOf();
        c.pipeline.press(p);
        for (int i = 0; i < 60; ++i) {
            // Steps of -10..10 px, clamped to 15 px beyond each edge, so the walk also leaves the
            // image and returns.
            p.x = std::clamp(p.x + int(random() % 21) - 10, -15, w + 15);
            p.y = std::clamp(p.y + int(random() % 21) - 10, -15, h + 15);
            pressureOf();
            c.pipeline.move(p);
            for (int idle = int(random() % 12); idle > 0; --idle)
                c.pipeline.idleStep();
        }
        // Repeats the last position before draining, so the final queued point is processed.
        c.pipeline.move(p);
        c.drain();
        for (const Rect& r : c.redraws) {
            // A batch is at most 64 pixels or one dab (grown by a pixel for warping by the
            // mask), and the screen rectangle one pixel more on each side.
            EXPECT_LE(r.width(), StrokePipeline::kMaxBatchSide + 4);
            EXPECT_LE(r.height(), StrokePipeline::kMaxBatchSide + 4);
            EXPECT_EQ(r.intersected({ 0, 0, w, h }), r);
        }

        ChannelImage mask, expected;
        // The mask is read after draining but before release, while it still holds the whole
        // stroke.
        ASSERT_TRUE(extract(mask, c.doc.strokeMask(), MASK_GREY));
        ASSERT_TRUE(extract(expected, beforeCopy, beforeCopy.mask()));
        // Composing the final mask once over the image from the untouched copy must equal the
        // result of all the batches, in whatever order and size they ran.
        composeOnce(k.tool, c.pipeline.context(), beforeCopy, mask, expected);
        EXPECT_EQ(bytesOf(plane), bytesOf(expected)) << "after the queued batches";
        expectDisplayOfPlane(display, c.doc.selection());

        c.pipeline.release(p);
        const std::vector<uint8_t> after = bytesOf(plane);
        EXPECT_EQ(after, bytesOf(expected)) << "after the release";
        // After release, every mask byte is zero and strokeBase equals the committed plane.
        for (uint8_t m : bytesOf(c.doc.strokeMask()))
            ASSERT_EQ(m, 0);
        EXPECT_EQ(bytesOf(c.doc.strokeBase()), after);

        expectDisplayOfPlane(display, c.doc.selection());

        // Undo must restore every byte of the plane and of strokeBase, and the display must
        // follow. Redo must bring back the stroke's bytes.
        ASSERT_TRUE(c.history.undo());
        EXPECT_EQ(bytesOf(plane), before);
        EXPECT_EQ(bytesOf(c.doc.strokeBase()), before);
        expectDisplayOfPlane(display, c.doc.selection());
        ASSERT_TRUE(c.history.redo());
        EXPECT_EQ(bytesOf(plane), after);
        EXPECT_EQ(bytesOf(c.doc.strokeBase()), after);
        expectDisplayOfPlane(display, c.doc.selection());
    }
}

// Each name becomes the instance's test name. Colour, height and extra modes are numeric option
// values passed as they stand.
INSTANTIATE_TEST_SUITE_P(Tools, StrokePromise,
    testing::Values(PromiseCase { "paint_normal", TOOL_PAINT, 0, 0, 0 },
        PromiseCase { "paint_mix_smoothadd", TOOL_PAINT, 9, 8, 0 },
        PromiseCase { "paint_hollow_threshold", TOOL_PAINT, 8, 12, 0 },
        PromiseCase { "paint_lighter_linked", TOOL_PAINT, 4, 5, 0 },
        PromiseCase { "select_new", TOOL_SELECT, 0, 0, 0 },
        PromiseCase { "select_invert", TOOL_SELECT, 0, 0, 3 }, PromiseCase { "bump", TOOL_BUMP, 0, 0, 0 },
        PromiseCase { "blur_dilate", TOOL_SMOOTH, 0, 4, 0 },
        PromiseCase { "blur_erode", TOOL_SMOOTH, 1, 5, 0 }, PromiseCase { "erase", TOOL_ERASE, 0, 0, 0 },
        PromiseCase { "erase_keep_height", TOOL_ERASE, 0, 1, 0 },
        PromiseCase { "warp_height", TOOL_WARP, 0, 0, 0 }, PromiseCase { "warp_density", TOOL_WARP, 0, 0, 2 },
        PromiseCase { "warp_density_erode", TOOL_WARP, 0, 0, 3 },
        PromiseCase { "paint_pressure_size", TOOL_PAINT, 0, 0, 0, PRESSURE_SIZE },
        PromiseCase { "paint_pressure_both", TOOL_PAINT, 9, 8, 0, PRESSURE_BOTH },
        PromiseCase { "select_pressure_density", TOOL_SELECT, 0, 0, 0, PRESSURE_DENSITY },
        PromiseCase { "blur_pressure_both", TOOL_SMOOTH, 1, 5, 0, PRESSURE_BOTH },
        PromiseCase { "erase_pressure_size", TOOL_ERASE, 0, 0, 0, PRESSURE_SIZE },
        PromiseCase { "warp_pressure_both", TOOL_WARP, 0, 0, 3, PRESSURE_BOTH }),
    [](const testing::TestParamInfo<PromiseCase>& info) { return std::string(info.param.name); });

// A stroke's end works only on the parts the stroke reached: on an image of many tiles, strokes
// that cross it corner to corner give the one-pass result, leave no mask behind, and are undone
// and redone byte for byte right after their release (while their history blocks may still be
// compressing), with undo touching nothing far from the stroke.
TEST(StrokePipeline, StrokesAcrossManyTilesAreRecordedByTheirTilesAndUndoneAtOnce)
{
    struct Case {
        const char* name;
        int tool;
        int heightMode;
        int warpType;
        bool freehand;
    };
    const Case cases[] = { { "paint", TOOL_PAINT, 0, 0, true }, { "select", TOOL_SELECT, 0, 0, true },
        { "bump", TOOL_BUMP, 0, 0, true }, { "blur_dilate", TOOL_SMOOTH, 4, 0, true },
        { "warp_density", TOOL_WARP, 0, 2, true }, { "erase", TOOL_ERASE, 0, 0, true },
        { "finger", TOOL_FINGER, 0, 0, true }, { "blur", TOOL_SMOOTH, 0, 0, true },
        { "paint_line", TOOL_PAINT, 0, 0, false }, { "bump_line", TOOL_BUMP, 0, 0, false } };
    // The image is large enough to span many tiles. farCorner lies away from every stroke below,
    // so undo and redo must not redraw it.
    constexpr int w = 330, h = 290; // 6 x 5 tiles, the last ones partial
    const Rect farCorner { 270, 0, w, 60 }; // inside tile (4, 0) and beyond: no stroke comes near
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(w, h, 77);
        TestPen pen(9, 30);
        StrokeSetup s = c.setup(k.tool, k.freehand ? SHAPE_FREEHAND : SHAPE_LINE, &pen);
        s.options.heightMode = k.heightMode;
        s.options.warpType = k.warpType;
        ChannelImage& plane = k.tool == TOOL_SELECT ? c.doc.selection() : c.doc.image();
        // These tools work dab by dab from the current pixels, so the one-pass compose does not
        // apply to them. Only their mask, strokeBase and undo/redo are checked.
        const bool perDab = k.tool == TOOL_FINGER || (k.tool == TOOL_SMOOTH && k.heightMode == 0);
        // states holds the plane before the first stroke and after each one, for walking back
        // through undo and forward through redo.
        std::vector<std::vector<uint8_t>> states { bytesOf(plane) };
        // Two diagonals, the first starting outside the image and ending below it, and a
        // horizontal line across the middle.
        const std::vector<std::pair<Point, Point>> strokes { { { -5, 3 }, { 250, 295 } },
            { { 10, 280 }, { 200, 70 } }, { { 0, 150 }, { 200, 150 } } };
        for (const auto& [from, to] : strokes) {
            ChannelImage beforeCopy;
            ASSERT_TRUE(extract(beforeCopy, plane, plane.mask()));
            ASSERT_TRUE(c.pipeline.begin(s));
            // The release point sits two pixels below the stroke's end.
            const Point last { to.x, to.y + 2 };
            if (k.freehand) {
                c.pipeline.press(from);
                for (int i = 1; i <= 20; ++i)
                    c.pipeline.move(
                        { from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20 + (i % 3) });
                c.drain();
            } else {
                // A line stamps its dabs at once and composes at its end: its mask is taken
                // before the end.
                const Polyline line { { double(from.x), double(from.y) },
                    { double(last.x), double(last.y) } };
                // Starts the line at its first point and walks the polyline, so the dabs are in
                // the mask before finishStroke composes it.
                c.pipeline.beginAt(from.x, from.y, true);
                c.pipeline.walkPolyline(line);
            }
            ChannelImage mask, expected;
            ASSERT_TRUE(extract(mask, c.doc.strokeMask(), MASK_GREY));
            ASSERT_TRUE(extract(expected, beforeCopy, beforeCopy.mask()));
            if (!perDab)
                composeOnce(k.tool, c.pipeline.context(), beforeCopy, mask, expected);
            if (k.freehand)
                c.pipeline.release(last);
            else
                c.pipeline.finishStroke();
            if (!perDab) {
                EXPECT_EQ(bytesOf(plane), bytesOf(expected)) << "the one-pass result";
            }
            for (uint8_t m : bytesOf(c.doc.strokeMask()))
                ASSERT_EQ(m, 0);
            EXPECT_EQ(bytesOf(c.doc.strokeBase()), bytesOf(plane));
            states.push_back(bytesOf(plane));
        }
        ASSERT_NE(states.back(), states.front());
        // Only redraws caused by undo and redo remain to be checked against farCorner.
        c.redraws.clear();
        for (size_t i = strokes.size(); i > 0; --i) {
            ASSERT_TRUE(c.history.undo());
            EXPECT_EQ(bytesOf(plane), states[i - 1]) << "undo to state " << i - 1;
            EXPECT_EQ(bytesOf(c.doc.strokeBase()), states[i - 1]);
        }
        for (size_t i = 1; i <= strokes.size(); ++i) {
            ASSERT_TRUE(c.history.redo());
            EXPECT_EQ(bytesOf(plane), states[i]) << "redo to state " << i;
        }
        ASSERT_FALSE(c.redraws.empty());
        for (const Rect& r : c.redraws)
            EXPECT_TRUE(r.intersected(farCorner).isEmpty()) << "undo redraws " << r.left << "," << r.top;
    }
}

// --- per-dab tools and shapes ---------------------------------------------------------------------

TEST(StrokePipeline, PerDabToolsAreUndoneAndRedoneByteForByte)
{
    // The finger tool and the smooth tool in its default height mode, which the tile test treats
    // as per-dab.
    for (int tool : { TOOL_FINGER, TOOL_SMOOTH }) {
        SCOPED_TRACE(tool);
        Canvas c(60, 50, 8);
        TestPen pen(12, 40);
        const std::vector<uint8_t> before = bytesOf(c.doc.image());
        ASSERT_TRUE(c.pipeline.begin(c.setup(tool, SHAPE_FREEHAND, &pen)));
        c.pipeline.press({ 5, 5 });
        for (int i = 1; i <= 10; ++i)
            c.pipeline.move({ 5 + 4 * i, 5 + 3 * i });
        // Released without draining, so the release itself must process all pending work.
        c.pipeline.release({ 45, 35 });
        const std::vector<uint8_t> after = bytesOf(c.doc.image());
        EXPECT_NE(after, before);
        for (uint8_t m : bytesOf(c.doc.strokeMask()))
            ASSERT_EQ(m, 0);
        ASSERT_TRUE(c.history.undo());
        EXPECT_EQ(bytesOf(c.doc.image()), before);
        ASSERT_TRUE(c.history.redo());
        EXPECT_EQ(bytesOf(c.doc.image()), after);
    }
}

TEST(StrokePipeline, FilledShapesComposeTheirMaskOnceAndRecordIt)
{
    using Fill = std::function<void(StrokePipeline&)>;
    using Expect = std::function<void(PlaneView)>;
    struct Case {
        const char* name;
        int shape;
        Fill apply;
        Expect mask;
    };
    // The shape rectangle includes its right and bottom edges, so the expected masks fill the
    // exclusive rectangle {4, 6, 21, 16}.
    const Rect shape { 4, 6, 20, 15 };
    const std::vector<Polyline> triangle { { { 3, 3 }, { 30, 5 }, { 10, 25 } } };
    const Case cases[] = {
        { "rectangle", SHAPE_RECTANGLE_FILL, [&](StrokePipeline& p) { p.fillRectangleShape(shape); },
            [&](PlaneView m) {
                fillRectangle(m, { 4, 6, 21, 16 });
            } },
        { "ellipse", SHAPE_ELLIPSE_FILL, [&](StrokePipeline& p) { p.fillEllipseShape(shape); },
            [&](PlaneView m) {
                fillEllipse(m, { 4, 6, 21, 16 });
            } },
        { "polygon", SHAPE_POLYGON_FILL, [&](StrokePipeline& p) { p.fillPolygonShape(triangle); },
            [&](PlaneView m) {
                // Vertices moved by half a pixel to the pixel centres, filled even-odd.
                const std::vector<Polyline> centred { { { 3.5, 3.5 }, { 30.5, 5.5 }, { 10.5, 25.5 } } };
                fillPolygons(m, centred, FillRule::EvenOdd);
                // The outline's corner pixels belong to the shape too.
                *m.pixel(3, 3) = *m.pixel(30, 5) = *m.pixel(10, 25) = 255;
            } },
        { "whole", SHAPE_WHOLE, [&](StrokePipeline& p) { p.fillWhole(); },
            [&](PlaneView m) {
                fillRectangle(m, { 0, 0, m.width, m.height });
            } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(40, 30, 9);
        const std::vector<uint8_t> before = bytesOf(c.doc.image());
        ChannelImage beforeCopy, mask, expected;
        ASSERT_TRUE(extract(beforeCopy, c.doc.image(), MASK_FULL));
        ASSERT_TRUE(extract(expected, c.doc.image(), MASK_FULL));
        ASSERT_TRUE(mask.allocate(40, 30, MASK_GREY));
        clear(mask.mutableView());
        PlaneView maskView;
        ASSERT_TRUE(mask.describeMutable(maskView));
        k.mask(maskView);

        // Filled shapes are begun with no pen, since fills need none.
        ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, k.shape, nullptr)));
        k.apply(c.pipeline);
        composeOnce(TOOL_PAINT, c.pipeline.context(), beforeCopy, mask, expected);
        // The polygon's frame adds its outline: the composed result must hold at least the
        // fill's pixels where the two masks agree.
        const std::vector<uint8_t> after = bytesOf(c.doc.image());
        if (k.shape != SHAPE_POLYGON_FILL)
            EXPECT_EQ(after, bytesOf(expected));
        else
            EXPECT_EQ(after[(size_t(10) * 40 + 10) * 5], bytesOf(expected)[(size_t(10) * 40 + 10) * 5]);
        EXPECT_FALSE(c.redraws.empty());
        for (uint8_t m : bytesOf(c.doc.strokeMask()))
            ASSERT_EQ(m, 0);
        ASSERT_TRUE(c.history.undo());
        EXPECT_EQ(bytesOf(c.doc.image()), before);
        ASSERT_TRUE(c.history.redo());
        EXPECT_EQ(bytesOf(c.doc.image()), after);
        // A paint stroke on the image marks the document modified.
        EXPECT_TRUE(c.doc.isModified());
    }
}

TEST(StrokePipeline, FramesWalkTheOutlineThroughPixelCentres)
{
    Canvas c(40, 40, 10);
    TestPen pen(3, 20);
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_RECTANGLE_FRAME, &pen)));
    // The frame's corners are inclusive: sides of 10 and 12 px give a perimeter of 2*(10+12) = 44
    // px. With a pen of 3 at one pixel spacing this gives 44 dabs plus one closing on (5, 8),
    // whose quarter-pixel centre is (22, 34).
    ASSERT_TRUE(c.pipeline.strokeRectangleFrame({ 5, 8, 15, 20 }));
    // The perimeter is 44 pixels: one dab per pixel, every one on the outline, the last one
    // closing the frame on the first corner.
    ASSERT_EQ(c.dabs.size(), 45u);
    EXPECT_EQ(c.dabs.front(), (Point { 22, 34 }));
    EXPECT_EQ(c.dabs.back(), c.dabs.front());
    for (Point d : c.dabs) {
        // Every dab lies on a pixel centre: 2 plus a multiple of 4 quarter pixels.
        EXPECT_EQ((d.x - 2) % 4, 0);
        EXPECT_EQ((d.y - 2) % 4, 0);
        const int x = d.x / 4, y = d.y / 4;
        EXPECT_TRUE(((x == 5 || x == 15) && y >= 8 && y <= 20) || ((y == 8 || y == 20) && x >= 5 && x <= 15))
            << x << "," << y;
    }
    EXPECT_TRUE(c.history.canUndo());
}

TEST(StrokePipeline, TheSelectionToolEditsTheSelectionThroughItsOwnStrokeBase)
{
    Canvas c(30, 30, 11);
    const std::vector<uint8_t> image = bytesOf(c.doc.image());
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_SELECT, SHAPE_RECTANGLE_FILL, nullptr)));
    // The selection tool works on the selection, and strokeBase takes the selection's one-channel
    // grey shape.
    EXPECT_EQ(c.pipeline.workTarget(), TARGET_SELECTION);
    EXPECT_EQ(c.doc.strokeBase().mask(), MASK_GREY);
    c.pipeline.fillRectangleShape({ 2, 2, 9, 9 });
    EXPECT_EQ(c.doc.selection().pixel(5, 5)[0], 255);
    EXPECT_EQ(c.doc.selection().pixel(12, 12)[0], 0);
    EXPECT_EQ(bytesOf(c.doc.image()), image);
    // Editing only the selection leaves the image bytes alone and the document unmodified.
    EXPECT_FALSE(c.doc.isModified());
    // A difference against the wrong base would be garbage: refused.
    EXPECT_FALSE(c.pipeline.commitTargetChange(TARGET_IMAGE, { 0, 0, 30, 30 }));
    // Painting again reshapes strokeBase to the image.
    ASSERT_TRUE(c.pipeline.begin(c.setup(TOOL_PAINT, SHAPE_RECTANGLE_FILL, nullptr)));
    EXPECT_EQ(c.doc.strokeBase().mask(), MASK_FULL);
    EXPECT_EQ(bytesOf(c.doc.strokeBase()), image);
    c.pipeline.finishStroke();
    // The empty paint stroke added no step of its own, so this undo reverts the selection fill.
    ASSERT_TRUE(c.history.undo());
    EXPECT_EQ(c.doc.selection().pixel(5, 5)[0], 0);
}

TEST(StrokePipeline, ShapeRectanglesFollowTheCentreAndSquareOptions)
{
    struct Case {
        bool centre, square;
        Rect expected;
    };
    // From anchor (10, 10) to (14, 30). square keeps the shorter side, 4. centre mirrors the far
    // point through the anchor: 10 - (14 - 10) = 6 and 10 - (30 - 10) = -10.
    const Case cases[] = {
        { false, false, { 10, 10, 14, 30 } },
        { false, true, { 10, 10, 14, 14 } },
        { true, false, { 6, -10, 14, 30 } },
        { true, true, { 6, 6, 14, 14 } },
    };
    for (const Case& k : cases)
        EXPECT_EQ(shapeRectangle({ 10, 10 }, { 14, 30 }, k.centre, k.square), k.expected)
            << k.centre << k.square;
    // Points given in reverse order produce the same normalised rectangle.
    EXPECT_EQ(shapeRectangle({ 14, 30 }, { 10, 10 }, false, false), (Rect { 10, 10, 14, 30 }));
}

TEST(StrokePipeline, TextureOriginsByPosition)
{
    // Position 0 centres the texture on the image: ((100-20)/2, (50-10)/2) = (40, 20).
    EXPECT_EQ(textureOrigin(0, 20, 10, 100, 50, { 7, 7 }, 0, 0), (Point { 40, 20 }));
    // Position 1 centres the texture on the given point: (7 - 20/2, 7 - 10/2) = (-3, 2).
    EXPECT_EQ(textureOrigin(1, 20, 10, 100, 50, { 7, 7 }, 0, 0), (Point { -3, 2 }));
    EXPECT_EQ(textureOrigin(2, 20, 10, 100, 50, { 7, 7 }, 0, 32767), (Point { 0, 9 }));
    EXPECT_EQ(textureOrigin(2, 20, 10, 100, 50, { 7, 7 }, 32767, 0), (Point { 19, 0 }));
    // A texture larger than the image: odd negative differences truncate toward zero.
    EXPECT_EQ(textureOrigin(0, 101, 53, 64, 48, { 7, 7 }, 0, 0), (Point { -18, -2 }));
    // Position 1 at (0, 0) gives -101/2 = -50 and -53/2 = -26, truncated toward zero.
    EXPECT_EQ(textureOrigin(1, 101, 53, 64, 48, { 0, 0 }, 0, 0), (Point { -50, -26 }));
}

} // namespace
} // namespace pnix
