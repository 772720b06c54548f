/*
 * Exercises a canvas model that turns pointer gestures, keys and script calls into edits of a
 * document's image and paths. Each test checks the resulting bytes, undo and redo, the modified
 * mark and what the model tells its listener. A fixture builds a 64x48 document of seeded random
 * pixels and wires the model to a shared history, the tool table, a pen and drawing colours. It
 * also records every listener callback into vectors the tests inspect. Helpers turn pixel points
 * into quarter-pixel centres and replay press, move and release sequences, and changesBetween
 * compares a snapshot with the live image. Path tests derive from the fixture and switch to the
 * path tool; a parameterised suite saves a document and checks which path edits mark it modified.
 */
#include "canvas/canvas_model.h"
#include "canvas/canvas_test_util.h"
#include "canvas/path_clipboard.h"
#include "core/channel_convert.h"
#include "core/channel_image_test_util.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "formats/formats.h"
#include "paint/drawing_colours.h"
#include "paint/effects.h"
#include "paths/path_records.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "shading/light_file.h"
#include "shading/renderer.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace pnix {
namespace {

using test::bytesOf;

// The smallest rectangle around every pixel whose bytes differ, and how many differ.
struct Changes {
    // Grown by union with one pixel-sized rectangle per differing pixel, so its right and bottom
    // edges are exclusive: a change whose last pixel is at x = 40 gives right 41, which is why the
    // expected rectangles below end one past the last pixel.
    Rect bounds;
    // Counts pixels, not bytes; a pixel with several changed bytes adds one, so a fully painted
    // rectangle's count equals its area().
    int count = 0;
};
// before must be a byte snapshot of an image with the same size and bytes per pixel as now, stored
// row after row. For pixel (3, 2) of this 64-wide document at 5 bytes per pixel the snapshot
// offset is (2 * 64 + 3) * 5 = 655.
Changes changesBetween(const std::vector<uint8_t>& before, const ChannelImage& now)
{
    Changes c;
    // The byte width is taken from the live image, so the comparison works for any channel layout
    // as long as the snapshot was taken from the same image.
    const int bpp = now.bytesPerPixel();
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x)
            if (std::memcmp(now.pixel(x, y), before.data() + (size_t(y) * now.width() + x) * bpp, size_t(bpp))
                != 0) {
                // A pixel at (x, y) adds the rectangle (x, y)-(x + 1, y + 1), so a single changed
                // pixel at (5, 5) gives bounds (5, 5, 6, 6).
                c.bounds = c.bounds.united({ x, y, x + 1, y + 1 });
                ++c.count;
            }
    return c;
}

// A document of random pixels under a model with every tool at its defaults, a 5-pixel pen, the
// drawing colours of a first start (white, height 255) and everything the model tells recorded.
class CanvasModelTest : public testing::Test {
protected:
    // 64 x 48 is 3072 pixels; the shapes and paths used below all lie within it except where a
    // test goes off the image on purpose.
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    // The tool table and the pen are filled before useTools hands them to the model, and the
    // listener is installed before initialUpdate, so whatever the model reports from then on lands
    // in the vectors below.
    CanvasModelTest()
    {
        options = test::defaultToolTable();
        test::makeFivePixelPen(pen, *tips);
        // Passes the history's modified state on to the document, so doc.isModified() follows undo
        // and redo: undoing back to the opened state clears it and redoing sets it again.
        history.setModifiedListener([this](bool modified) { doc.setModified(modified); });
        openDocument();
        test::useTools(model, options, pen, *tips);
        model.setDrawingColours(&colours);
        // The rectangle test relies on a press at (50, 40) moved to (52, 42) staying under this
        // distance, so that press and release still count as a click rather than a drag.
        model.setDragDistance(4);
        // Each callback appends to a fixture vector or counter, so a test can check both what was
        // told and how often.
        CanvasModel::Listener listener;
        listener.modified = [this](bool modified) { modifiedTold.push_back(modified); };
        listener.toolChanged = [this](int tool) { toolsTold.push_back(tool); };
        listener.cursorChanged = [this](CanvasCursor cursor) { cursors.push_back(cursor); };
        listener.info = [this](const CanvasInfo& info) { infos.push_back(info); };
        listener.position = [this](const std::string& text) { positions.push_back(text); };
        // Counts requests only; the work itself is done by calling model.idle(), as drag() and the
        // freehand test do.
        listener.idleWork = [this] { ++idleRequests; };
        model.setListener(std::move(listener));
        // The first update is made only after the document, tools, colours and listener are all in
        // place.
        model.initialUpdate();
    }

    void openDocument()
    {
        EXPECT_TRUE(doc.allocatePlanes(kWidth, kHeight));
        doc.leaveNoImageState();
        // A fixed seed gives every run the same pixels. Random bytes make it very unlikely that a
        // painted pixel already held the painted value, so changesBetween sees the whole painted
        // area.
        std::mt19937 random(7);
        for (int i = 0; i < doc.image().byteCount(); ++i)
            doc.image().mutableBits()[i] = uint8_t(random());
        // The selection plane is cleared after the image is filled, leaving the image's random
        // bytes untouched.
        clear(doc.selection().mutableView());
    }

    // The paint tool's own entry of the table; changing its shape or flags here takes effect at
    // the next press.
    ToolOptions& paintOptions() { return options[TOOL_PAINT]; }
    // A copy of the image bytes, so a snapshot stays fixed while the model goes on editing the
    // document.
    std::vector<uint8_t> image() const { return bytesOf(doc.image()); }

    // Pointer events go in quarter pixels at the pixel's centre: pixel (10, 10) is sent as (42,
    // 42). The return value is the model's answer to the press, which tests expect to be false
    // when the tool cannot act.
    bool press(Point p, Modifiers keys = 0) { return model.press(PointerButton::Left, pixelCentre(p), keys); }
    void move(Point p) { model.move(pixelCentre(p)); }
    void release(Point p) { model.release(PointerButton::Left, pixelCentre(p)); }
    // Press and release at one point with no move between, so the model sees no drag.
    void click(Point p, Modifiers keys = 0)
    {
        press(p, keys);
        release(p);
    }
    // Tests use the right button to pick colours, to take back polyline points and to cancel a
    // waiting centred shape.
    void rightClick(Point p, Modifiers keys = 0)
    {
        model.press(PointerButton::Right, pixelCentre(p), keys);
        model.release(PointerButton::Right, pixelCentre(p));
    }
    // A press, moves through the points between (with the idle work the application would do)
    // and a release at the last point.
    void drag(const std::vector<Point>& points, Modifiers keys = 0)
    {
        // The press uses the modifiers given; moves and release carry none.
        press(points.front(), keys);
        for (size_t i = 1; i < points.size(); ++i) {
            move(points[i]);
            // idle() is called until it reports no more work, so the work queued by each move is
            // finished before the next move is sent.
            while (model.idle()) { }
        }
        // With a single point the press and release fall on the same pixel with no move, as in the
        // "freehand click" case.
        release(points.back());
    }
    // Selecting the current tool again or an unknown number is ignored, as the tool-change test
    // checks.
    void useTool(int tool) { model.selectTool(tool); }
    // Writes the shape into the option entry of any tool, not only the paint tool; the size_t cast
    // is for indexing the std::array.
    void useShape(int shape, int tool = TOOL_PAINT) { options[size_t(tool)].shape = shape; }

    // Records what the model asks the platform for; tests read services.messages.shown to see
    // which messages were shown.
    platform::ScopedRecordingServices services;
    // history and doc are declared before model, so they are built before the model takes
    // references to them and destroyed after it.
    History history;
    CPnixDoc doc;
    DrawingColours colours;
    std::array<ToolOptions, kToolTableSize> options;
    Pen pen;
    // Held by pointer so tests can hand the model either tips.get() or nullptr.
    std::unique_ptr<PenTips> tips = std::make_unique<PenTips>();
    // Constructed after every member it refers to, in declaration order.
    CanvasModel model { doc, history };
    std::vector<bool> modifiedTold;
    std::vector<int> toolsTold;
    std::vector<CanvasCursor> cursors;
    std::vector<CanvasInfo> infos;
    std::vector<std::string> positions;
    int idleRequests = 0;
};

// pixel() rounds towards minus infinity by whole pixels: quarter 3 stays in pixel 0, -1 falls into
// pixel -1, -5 into -2, and 402 into 100.
TEST(QuarterPointTest, EveryQuarterOfAPixelLiesInThatPixel)
{
    const struct {
        int32_t quarter;
        int pixel;
    } cases[] = { { 0, 0 }, { 2, 0 }, { 3, 0 }, { 4, 1 }, { 6, 1 }, { -1, -1 }, { -4, -1 }, { -5, -2 },
        { -8, -2 }, { 402, 100 } };
    for (auto c : cases) {
        // The other coordinate is held at 6 or 5, which both lie in pixel 1, so each line checks
        // one axis alone.
        EXPECT_EQ((QuarterPoint { c.quarter, 6 }.pixel()), (Point { c.pixel, 1 })) << c.quarter;
        EXPECT_EQ((QuarterPoint { 5, c.quarter }.pixel()), (Point { 1, c.pixel })) << c.quarter;
    }
    // A pixel's centre is four quarters per pixel plus two: -3 gives -12 + 2 = -10 and 7 gives 28
    // + 2 = 30.
    EXPECT_EQ(pixelCentre({ -3, 7 }), (QuarterPoint { -10, 30 }));
}

// A script's shapes and the pointer's gestures are one path through the model: the same shape
// given both ways leaves the same bytes and the same undo.
TEST_F(CanvasModelTest, PointerGesturesAndScriptedShapesPaintTheSameBytes)
{
    struct Case {
        const char* name;
        int shape;
        bool centre, square;
        std::vector<Point> points;
        // Drag sends press, moves and release; Clicks sends one click per point; ClicksThenEnter
        // adds the finish key for shapes that wait for more points.
        enum { Drag, Clicks, ClicksThenEnter } gesture;
    } const cases[] = {
        { "freehand", SHAPE_FREEHAND, false, false, { { 5, 5 }, { 20, 12 }, { 31, 30 }, { 55, 33 } },
            Case::Drag },
        { "freehand click", SHAPE_FREEHAND, false, false, { { 9, 9 } }, Case::Drag },
        { "lasso", SHAPE_LASSO, false, false, { { 5, 5 }, { 40, 8 }, { 35, 40 }, { 8, 30 } }, Case::Drag },
        { "line", SHAPE_LINE, false, false, { { 6, 40 }, { 50, 10 } }, Case::Drag },
        { "polygon", SHAPE_POLYGON_FILL, false, false, { { 10, 10 }, { 50, 12 }, { 40, 40 }, { 12, 30 } },
            Case::ClicksThenEnter },
        { "ellipse frame", SHAPE_ELLIPSE_FRAME, false, false, { { 8, 8 }, { 40, 30 } }, Case::Drag },
        { "ellipse fill, centred", SHAPE_ELLIPSE_FILL, true, false, { { 30, 20 }, { 40, 26 } },
            Case::Clicks },
        { "rectangle frame, square", SHAPE_RECTANGLE_FRAME, false, true, { { 5, 5 }, { 30, 12 } },
            Case::Drag },
        { "rectangle fill", SHAPE_RECTANGLE_FILL, false, false, { { 10, 12 }, { 20, 20 }, { 40, 30 } },
            Case::Drag },
        { "rectangle fill, clicked", SHAPE_RECTANGLE_FILL, false, false, { { 50, 40 }, { 60, 45 } },
            Case::Clicks },
    };
    // Every case is undone back to this snapshot, so no case paints over the result of another.
    const std::vector<uint8_t> original = image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paintOptions().shape = c.shape;
        paintOptions().fromCentre = c.centre;
        paintOptions().square = c.square;

        switch (c.gesture) {
        case Case::Drag:
            drag(c.points);
            break;
        case Case::Clicks:
            for (Point p : c.points)
                click(p);
            break;
        case Case::ClicksThenEnter:
            for (Point p : c.points)
                click(p);
            // A polygon stays open after its clicks and needs the finish key; the call must report
            // that it acted.
            EXPECT_TRUE(model.finishKey());
            break;
        }
        if (c.centre)
            rightClick(c.points.back()); // a centred shape waits for another; cancel it
        // Every gesture, including the cancelled centred shape, must leave the model idle before
        // undo is tried.
        EXPECT_EQ(model.dragMode(), DRAG_IDLE);
        const std::vector<uint8_t> byPointer = image();
        EXPECT_NE(byPointer, original);
        // ASSERT stops the case if the undo fails, since the rest of the case and later cases
        // compare against the original bytes.
        ASSERT_TRUE(model.undo());
        ASSERT_EQ(image(), original);

        // A rectangle drag's middle points only move the rubber band: the script gives the corners.
        std::vector<Point> points = c.points;
        if (c.shape == SHAPE_RECTANGLE_FILL && points.size() > 2)
            points.erase(points.begin() + 1, points.end() - 1);
        // The scripted shape must give the pointer's bytes exactly and one undo step of its own.
        ASSERT_TRUE(model.drawShape(points));
        EXPECT_EQ(image(), byPointer);
        ASSERT_TRUE(model.undo());
        EXPECT_EQ(image(), original);
    }
}

TEST_F(CanvasModelTest, FreehandFollowsPositionsWithinAPixelWhereShapesTakeThePixel)
{
    const std::vector<uint8_t> before = image();
    struct Painted {
        std::vector<uint8_t> bytes;
        Rect changed;
    };
    // Sends raw quarter-pixel positions, bypassing the pixel-centre helpers, records the bytes and
    // the changed bounds, then undoes so each call starts from the same image.
    auto clickAt = [&](QuarterPoint at) {
        model.press(PointerButton::Left, at, 0);
        model.release(PointerButton::Left, at);
        Painted out { image(), changesBetween(before, doc.image()).bounds };
        model.undo();
        return out;
    };
    // One dab of the 5-pixel pen around pixel (20, 20): a position a quarter pixel left of and
    // above the centre stamps another phase of the tip.
    const Painted centred = clickAt(pixelCentre({ 20, 20 }));
    // 81 quarters lies in pixel 20 (81 / 4 rounds down to 20) but one quarter short of that
    // pixel's centre at 82.
    const Painted offCentre = clickAt({ 81, 81 });
    EXPECT_NE(centred.bytes, offCentre.bytes);
    for (const Painted* painted : { &centred, &offCentre }) {
        EXPECT_FALSE(painted->changed.isEmpty());
        // The intersection equals the bounds only when they lie inside (18, 18)-(22, 22), the five
        // pixels from two before to two after pixel 20.
        EXPECT_EQ(painted->changed.intersected({ 18, 18, 23, 23 }), painted->changed);
    }

    useShape(SHAPE_RECTANGLE_FILL);
    auto dragAt = [&](QuarterPoint from, QuarterPoint to) {
        model.press(PointerButton::Left, from, 0);
        model.move(to);
        model.release(PointerButton::Left, to);
        std::vector<uint8_t> out = image();
        model.undo();
        return out;
    };
    // (40, 43) lies in pixel (10, 10) and (123, 92) in pixel (30, 23); a rectangle fill from those
    // off-centre positions must give the same bytes as one from the centres of those pixels.
    EXPECT_EQ(dragAt({ 40, 43 }, { 123, 92 }), dragAt(pixelCentre({ 10, 10 }), pixelCentre({ 30, 23 })));
}

TEST_F(CanvasModelTest, ShapesCoverTheRectangleTheirOptionsGive)
{
    struct Case {
        const char* name;
        int shape;
        bool centre, square;
        Point from, to;
        // Exclusive right and bottom edges, as changesBetween gives them.
        Rect covered; // the changed pixels' bounds
        bool full; // every pixel of it changed
    } const cases[] = {
        { "rectangle", SHAPE_RECTANGLE_FILL, false, false, { 10, 12 }, { 40, 30 }, { 10, 12, 41, 31 }, true },
        { "rectangle backwards", SHAPE_RECTANGLE_FILL, false, false, { 40, 30 }, { 10, 12 },
            { 10, 12, 41, 31 }, true },
        { "centred", SHAPE_RECTANGLE_FILL, true, false, { 20, 20 }, { 24, 22 }, { 16, 18, 25, 23 }, true },
        { "square", SHAPE_RECTANGLE_FILL, false, true, { 3, 4 }, { 6, 15 }, { 3, 4, 7, 8 }, true },
        // The height follows the horizontal distance: (10, 10) to (14, 30) spans (6, 6)-(14, 14).
        { "centred square ellipse", SHAPE_ELLIPSE_FILL, true, true, { 10, 10 }, { 14, 30 }, { 6, 6, 15, 15 },
            false },
    };
    // Each case sets all three shape options, so nothing carries over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paintOptions().shape = c.shape;
        paintOptions().fromCentre = c.centre;
        paintOptions().square = c.square;
        const std::vector<uint8_t> before = image();
        drag({ c.from, c.to });
        const Changes changes = changesBetween(before, doc.image());
        EXPECT_EQ(changes.bounds, c.covered);
        if (c.full) {
            // Only for filled rectangles; an ellipse changes fewer pixels than its bounding
            // rectangle.
            EXPECT_EQ(changes.count, c.covered.area());
        }
        // Undone so the next case's snapshot is the same random image.
        model.undo();
    }
}

TEST_F(CanvasModelTest, RectangleClicksWaitForTheSecondCornerAndCentredShapesStay)
{
    useShape(SHAPE_RECTANGLE_FILL);
    // Press and release without moving (or moving less than the drag distance), then a press
    // elsewhere: the rectangle spans the two presses.
    press({ 50, 40 });
    move({ 52, 42 });
    release({ 52, 42 });
    EXPECT_EQ(model.dragMode(), DRAG_RECT_WAITING);
    const std::vector<uint8_t> before = image();
    click({ 60, 45 });
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    // The rectangle runs from the first press (50, 40) to the second click (60, 45); the release
    // at (52, 42) does not set a corner.
    EXPECT_EQ(changesBetween(before, doc.image()).bounds, (Rect { 50, 40, 61, 46 }));

    // With the centre option the shape waits again for the next rectangle from the same centre.
    paintOptions().fromCentre = 1;
    // The first click sets the centre; the second places a rectangle around it.
    click({ 20, 20 });
    click({ 24, 22 });
    EXPECT_EQ(model.dragMode(), DRAG_RECT_WAITING);
    const std::vector<uint8_t> once = image();
    click({ 26, 25 });
    EXPECT_EQ(model.dragMode(), DRAG_RECT_WAITING) << "placed again";
    // The centre stays at (20, 20): the click at (26, 25) is six across and five down, so the new
    // rectangle spans (14, 15) to (26, 25).
    EXPECT_EQ(changesBetween(once, doc.image()).bounds, (Rect { 14, 15, 27, 26 }));
    // Undo is refused while the centred shape is waiting.
    EXPECT_FALSE(model.undo()) << "no undo during a drag";
    rightClick({ 30, 30 });
    EXPECT_EQ(model.dragMode(), DRAG_IDLE) << "the right button cancels the waiting shape";
    EXPECT_TRUE(model.undo());
    // Undoing once removes only the last placement and leaves the earlier ones.
    EXPECT_EQ(image(), once) << "each placement is its own undo step";
}

TEST_F(CanvasModelTest, APolygonIsFinishedByEnterOrADoubleClickAndTakenBackPointByPoint)
{
    useShape(SHAPE_POLYGON_FILL);
    const std::vector<uint8_t> before = image();
    const Point corners[] = { { 10, 10 }, { 40, 10 }, { 40, 40 } };
    for (Point p : corners)
        click(p);
    EXPECT_EQ(model.dragMode(), DRAG_POLYLINE_WAITING);
    // Each right click takes back one corner; the third empties the polygon and ends the waiting.
    for (int i = 0; i < 3; ++i)
        rightClick({ 50, 40 });
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    EXPECT_EQ(image(), before) << "an emptied polygon paints nothing";
    // The finish key returns false when there is no polygon to finish.
    EXPECT_FALSE(model.finishKey()) << "Enter does nothing without a polygon";

    for (Point p : corners)
        click(p);
    EXPECT_TRUE(model.finishKey());
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    EXPECT_EQ(changesBetween(before, doc.image()).bounds, (Rect { 10, 10, 41, 41 }));
    // (15, 35) lies below the long side from (10, 10) to (40, 40), where y > x, so it is outside
    // the triangle; 5 is the number of bytes per pixel in this document.
    EXPECT_EQ(std::memcmp(doc.image().pixel(15, 35), before.data() + (35 * kWidth + 15) * 5, 5), 0)
        << "outside it";
    const std::vector<uint8_t> triangle = image();
    model.undo();

    // A double click after the last corner finishes too; so does a click on the first corner.
    for (Point p : corners)
        click(p);
    // The double click comes after the third corner's click and must give the same bytes as the
    // finish key.
    model.doubleClick(PointerButton::Left, pixelCentre(corners[2]), 0);
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    EXPECT_EQ(image(), triangle);
    model.undo();
    // (11, 9) is a pixel away from the first corner on each axis and still closes the polygon.
    for (Point p : { corners[0], corners[1], corners[2], Point { 11, 9 } })
        click(p);
    EXPECT_EQ(model.dragMode(), DRAG_IDLE) << "closed on a click near the first corner";
    EXPECT_EQ(image(), triangle);
}

TEST_F(CanvasModelTest, PressesThatCannotActChangeNothing)
{
    struct Case {
        const char* name;
        int tool;
        int shape;
        bool withPen;
        int message; // string id shown, or 0
    } const cases[] = {
        { "plug-in filter", TOOL_FILTER, SHAPE_FREEHAND, true, 0 },
        { "selection without its outline", TOOL_SELECT, SHAPE_RECTANGLE_FILL, true, 0 },
        { "stroke without a pen", TOOL_PAINT, SHAPE_FREEHAND, false, str::kNoPen },
        { "frame without a pen", TOOL_ERASE, SHAPE_RECTANGLE_FRAME, false, str::kNoPen },
        { "whole shape", TOOL_PAINT, SHAPE_WHOLE, true, 0 },
    };
    // Turns off the selection outline that the "selection without its outline" case needs to be
    // missing.
    model.setSelectionEditing(false);
    const std::vector<uint8_t> before = image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so each case counts only its own messages.
        services.messages.shown.clear();
        useTool(c.tool);
        useShape(c.shape, c.tool);
        // The model's pen is replaced on every case, so pen and tips are passed back for the cases
        // that need them.
        model.setPen(c.withPen ? &pen : nullptr, c.withPen ? tips.get() : nullptr);
        EXPECT_FALSE(press({ 10, 10 }));
        move({ 30, 20 });
        release({ 30, 20 });
        EXPECT_EQ(model.dragMode(), DRAG_IDLE);
        EXPECT_EQ(image(), before);
        // A press that cannot act must not even leave an empty undo step.
        EXPECT_FALSE(model.canUndo());
        // Only the cases without a pen show a message, and exactly one; ASSERT guards the index
        // below.
        ASSERT_EQ(services.messages.shown.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(services.messages.shown[0].stringId, c.message);
        }
    }
    // Without an image nothing at all happens.
    doc.enterNoImageState();
    // The model is updated again so it sees the document without an image before the press.
    model.initialUpdate();
    useTool(TOOL_PAINT);
    EXPECT_FALSE(press({ 10, 10 }));
    EXPECT_FALSE(model.applyToAll());
    // With no image the cursor falls back to the plain arrow even though the paint tool is
    // selected.
    EXPECT_EQ(model.cursor(0).kind, CursorKind::Arrow);
}

TEST_F(CanvasModelTest, AFreehandStrokeIsUndoneToEveryByteAndRedoneExactly)
{
    const std::vector<uint8_t> before = image();
    press({ 10, 10 });
    // The freehand mode starts with the press itself, before any move.
    EXPECT_EQ(model.dragMode(), DRAG_FREEHAND);
    for (Point p : { Point { 20, 14 }, Point { 35, 30 }, Point { 60, 40 } })
        move(p);
    // Moves only queue the painting and ask for idle processing; the counter shows at least one
    // request.
    EXPECT_GT(idleRequests, 0) << "the work waits for the idle processing";
    EXPECT_FALSE(model.undo()) << "no undo while the stroke is drawn";
    // The queued work is finished before the release, as drag() does.
    while (model.idle()) { }
    release({ 62, 20 });
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    const std::vector<uint8_t> painted = image();
    ASSERT_NE(painted, before);
    EXPECT_TRUE(doc.isModified());
    // Told once, although the stroke was made of several moves.
    EXPECT_EQ(modifiedTold, (std::vector<bool> { true }));

    ASSERT_TRUE(model.undo());
    EXPECT_EQ(image(), before);
    // The history's saved point is where the document was opened, so undoing the only step clears
    // the mark.
    EXPECT_FALSE(doc.isModified()) << "undone back to the saved state";
    EXPECT_FALSE(model.undo());
    ASSERT_TRUE(model.redo());
    EXPECT_EQ(image(), painted);
    EXPECT_TRUE(doc.isModified());
    // Nothing is left to redo after the one step was redone.
    EXPECT_FALSE(model.redo());
}

TEST_F(CanvasModelTest, TheRightButtonPicksTheColourAndHeightUnderThePointer)
{
    // A white pixel of height 200; the drawing colour black of height 0.
    fill(doc.image().mutableView(), Rect { 5, 5, 6, 6 }, 255, 255, 255, 200, 255);
    struct Case {
        Modifiers keys;
        int32_t colour;
        int32_t height;
    } const cases[] = {
        { 0, 0xFFFFFF, 200 },
        // Ctrl moves the colour a tenth of the way and the height one step.
        { MODIFIER_CTRL, 0x191919, 1 },
    };
    for (const Case& c : cases) {
        // Reset before each case so both start from black of height 0.
        colours.setDrawingColour(0x000000, false);
        colours.setDrawingHeight(0, false);
        rightClick({ 5, 5 }, c.keys);
        EXPECT_EQ(colours.drawingColour(), c.colour) << c.keys;
        EXPECT_EQ(colours.drawingHeight(), c.height) << c.keys;
    }
    // The picked colour paints.
    useShape(SHAPE_RECTANGLE_FILL);
    // A plain right click picks white of height 200 again before the fill.
    rightClick({ 5, 5 });
    drag({ { 20, 20 }, { 30, 30 } });
    EXPECT_EQ(pixelColour(doc.image().view(), 25, 25), 0xFFFFFF);
    // Byte 3 holds the height, the same byte the height export writes as grey.
    EXPECT_EQ(doc.image().pixel(25, 25)[3], 200);
}

TEST_F(CanvasModelTest, ApplyToAllFillsTheWholeImageOrStrokesAndFillsThePaths)
{
    colours.setDrawingColour(0x336699, false);
    const std::vector<uint8_t> before = image();
    useShape(SHAPE_WHOLE);
    ASSERT_TRUE(model.applyToAll());
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += pixelColour(doc.image().view(), x, y) != 0x336699 || doc.image().pixel(x, y)[4] != 255;
    EXPECT_EQ(wrong, 0) << "every pixel takes the drawing colour, opaque";
    const std::vector<uint8_t> filled = image();
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(image(), before);
    ASSERT_TRUE(model.redo());
    EXPECT_EQ(image(), filled);
    // Undone so the path parts start from the random image again.
    ASSERT_TRUE(model.undo());

    // Without paths a path fill has nothing to fill; a rectangle path is stroked along its edges
    // and filled inside.
    useShape(SHAPE_PATH_FILL);
    // With no paths the call still reports success but leaves the image unchanged.
    EXPECT_TRUE(model.applyToAll());
    EXPECT_EQ(image(), before);
    // The path's edges run along x = 10 and 40 and y = 10 and 30.
    model.pathLists().document.addRectangle({ 10, 10, 40, 30 });
    useShape(SHAPE_PATH);
    ASSERT_TRUE(model.applyToAll());
    const Changes stroked = changesBetween(before, doc.image());
    // The pen reaches two pixels beyond each edge: 10 - 2 = 8 and 40 + 2 = 42, which ends at 43
    // exclusive, and likewise 30 + 2 ends at 33.
    EXPECT_EQ(stroked.bounds, (Rect { 8, 8, 43, 33 })) << "the 5-pixel pen around the edges";
    // 600 is the area the rectangle encloses; painting the whole inside would reach at least that
    // many changed pixels.
    EXPECT_LT(stroked.count, 30 * 20) << "the inside is not painted";
    ASSERT_TRUE(model.undo());
    useShape(SHAPE_PATH_FILL);
    ASSERT_TRUE(model.applyToAll());
    // The fill stays inside the edges, ending at 40 and 30 exclusive, where the stroke went two
    // pixels past them.
    EXPECT_EQ(changesBetween(before, doc.image()).bounds, (Rect { 10, 10, 40, 30 }));

    // The path tool has nothing to apply; neither has a press in progress.
    useTool(TOOL_PATH);
    // The path tool edits no plane, so there is nothing to apply.
    EXPECT_FALSE(model.applyToAll());
}

TEST_F(CanvasModelTest, TheSlideToolMovesTheImageByTheDragAndUndoes)
{
    useTool(TOOL_SLIDE);
    EXPECT_EQ(model.cursor(0).kind, CursorKind::OpenHand);
    ChannelImage expected;
    // The expected result is made independently from a full copy of the image.
    ASSERT_TRUE(extract(expected, doc.image(), MASK_FULL));
    // The press at (10, 10) and the release at (17, 7) differ by 7 across and -3 down; the move in
    // between does not change the result.
    ASSERT_TRUE(slideImage(expected, nullptr, 7, -3));
    const std::vector<uint8_t> before = image();
    press({ 10, 10 });
    // The hand closes while the press is held.
    EXPECT_EQ(model.cursor(0).kind, CursorKind::ClosedHand);
    move({ 15, 8 });
    release({ 17, 7 });
    EXPECT_EQ(image(), bytesOf(expected));
    EXPECT_TRUE(doc.isModified());
    // After the release the open hand is reported through the listener, not only returned by
    // cursor().
    EXPECT_EQ(cursors.back().kind, CursorKind::OpenHand);
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(image(), before);
}

TEST_F(CanvasModelTest, ToolChangesAreToldAndCtrlDGoesBackAndForth)
{
    // Selecting the same tool twice and then tool 42 must tell the listener only one change.
    useTool(TOOL_SMOOTH);
    useTool(TOOL_SMOOTH);
    useTool(42);
    EXPECT_EQ(toolsTold, (std::vector<int> { TOOL_SMOOTH }))
        << "the current tool and unknown ones are ignored";
    // Goes back to the paint tool the fixture started with; a second call returns to smooth, so
    // the model remembers one previous tool and swaps with it.
    model.selectPreviousTool();
    EXPECT_EQ(model.currentTool(), TOOL_PAINT);
    model.selectPreviousTool();
    EXPECT_EQ(model.currentTool(), TOOL_SMOOTH);
    // strokeBase follows the edit target of the current tool.
    useTool(TOOL_SELECT);
    // The select tool works on the selection plane, and the document's stroke base takes the grey
    // mask to match.
    EXPECT_EQ(model.pipeline().workTarget(), TARGET_SELECTION);
    EXPECT_EQ(doc.strokeBase().mask(), MASK_GREY);
    useTool(TOOL_PATH);
    EXPECT_EQ(model.pipeline().workTarget(), TARGET_NONE) << "the path tool edits no plane";
}

TEST_F(CanvasModelTest, TheCursorFollowsTheToolTheShapeAndTheKeys)
{
    struct Case {
        int tool;
        int shape;
        Modifiers keys;
        CursorKind kind;
    } const cases[] = {
        { TOOL_PAINT, SHAPE_FREEHAND, 0, CursorKind::Tool },
        { TOOL_FILTER, SHAPE_FREEHAND, 0, CursorKind::Arrow },
        { TOOL_SLIDE, SHAPE_MOVE, 0, CursorKind::OpenHand },
        { TOOL_PATH, SHAPE_LINE, 0, CursorKind::Tool },
        { TOOL_PATH, SHAPE_LINE, MODIFIER_SHIFT, CursorKind::AddPoint },
        { TOOL_PATH, SHAPE_LINE, MODIFIER_CTRL | MODIFIER_SHIFT, CursorKind::AddPoint }, // Shift first
        { TOOL_PATH, SHAPE_RECTANGLE_FRAME, MODIFIER_CTRL, CursorKind::DeletePoint },
        { TOOL_PATH, SHAPE_ELLIPSE_FRAME, MODIFIER_ALT, CursorKind::MoveAll },
        { TOOL_PATH, SHAPE_MOVE, MODIFIER_ALT, CursorKind::ChangeHandle },
        { TOOL_PATH, SHAPE_ADD_POINT, MODIFIER_CTRL, CursorKind::DeletePoint },
        { TOOL_PATH, SHAPE_DELETE_POINT, MODIFIER_CTRL, CursorKind::AddPoint },
        { TOOL_PATH, SHAPE_SPLIT_LINE, MODIFIER_SHIFT, CursorKind::SplitLine },
    };
    for (const Case& c : cases) {
        useTool(c.tool);
        useShape(c.shape, c.tool);
        // The cursor is computed for the modifiers passed in, without a pointer event.
        const CanvasCursor cursor = model.cursor(c.keys);
        // With Ctrl the add and delete point shapes swap with each other, and Alt gives a
        // different cursor for the ellipse frame and the move shape.
        EXPECT_EQ(cursor.kind, c.kind) << c.tool << " " << c.shape << " " << c.keys;
        // The cursor always carries the current tool along with its kind.
        EXPECT_EQ(cursor.tool, c.tool);
    }
}

TEST_F(CanvasModelTest, ThePenOutlineShowsOnlyWhereThePenDrawsUnderThePointer)
{
    struct Case {
        int tool;
        int shape;
        bool outline;
    } const cases[] = {
        { TOOL_PAINT, SHAPE_FREEHAND, true },
        { TOOL_PAINT, SHAPE_LINE, true },
        { TOOL_ERASE, SHAPE_ELLIPSE_FRAME, true },
        { TOOL_WARP, SHAPE_RECTANGLE_FRAME, true },
        { TOOL_PAINT, SHAPE_RECTANGLE_FILL, false }, // filled: no pen
        { TOOL_PAINT, SHAPE_PATH, false }, // stroked by "実行", not by the pointer
        { TOOL_PAINT, SHAPE_WHOLE, false },
        { TOOL_BUMP, SHAPE_FREEHAND, false }, // no pen
        { TOOL_PATH, SHAPE_LINE, false },
        { TOOL_SELECT, SHAPE_MOVE, false },
    };
    for (const Case& c : cases) {
        useTool(c.tool);
        useShape(c.shape, c.tool);
        const CanvasCursor cursor = model.cursor(0);
        // Only tools and shapes that stamp the pen under the pointer show its outline.
        EXPECT_EQ(cursor.penOutline, c.outline) << c.tool << " " << c.shape;
        if (c.outline) {
            // Where the outline shows, the cursor kind is the tool's own.
            EXPECT_EQ(cursor.kind, CursorKind::Tool);
        }
    }
}

TEST_F(CanvasModelTest, ThePositionAndTheInformationFollowThePointer)
{
    useShape(SHAPE_RECTANGLE_FILL);
    paintOptions().square = 1;
    // Sent directly rather than through move() to show what the model reports before any press.
    model.move(pixelCentre({ 7, 9 }));
    // Each coordinate is right-aligned in four characters after the comma and the leading spaces.
    EXPECT_EQ(positions.back(), "   7,   9");
    // Only one information report has been made up to this point.
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].layout, InfoLayout::Position);
    // Byte 2 holds red and byte 4 alpha, so the panel reports the raw bytes under the pointer.
    EXPECT_EQ(infos[0].red, doc.image().pixel(7, 9)[2]);
    EXPECT_EQ(infos[0].alpha, doc.image().pixel(7, 9)[4]);

    press({ 10, 12 });
    model.move(pixelCentre({ 40, 30 }));
    // During a shape drag the panel switches to the shape layout with the start and current
    // corners.
    EXPECT_EQ(infos.back().layout, InfoLayout::Shape);
    EXPECT_EQ(infos.back().start, (Point { 10, 12 }));
    EXPECT_EQ(infos.back().end, (Point { 40, 30 }));
    // The square option set above is reported even though this shape is not yet placed.
    EXPECT_TRUE(infos.back().square);
    EXPECT_FALSE(infos.back().fromCentre);
    // The release reports the pixel the fill has changed.
    release({ 40, 30 });
    EXPECT_EQ(infos.back().layout, InfoLayout::Position);
    // The panel reports the filled pixel under the release, now opaque.
    EXPECT_EQ(infos.back().alpha, 255);
    // An inactive application's panel does not follow; off the image the pixel reads 0.
    const size_t told = infos.size();
    // The second argument marks the application as inactive; the panel must not receive a new
    // report.
    model.move(pixelCentre({ 1, 1 }), false);
    EXPECT_EQ(infos.size(), told);
    model.move(pixelCentre({ -5, 80 }));
    // Negative and off-image positions are still printed in the same widths.
    EXPECT_EQ(positions.back(), "  -5,  80");
    // Off the image the pixel bytes read as 0, so alpha reads 0.
    EXPECT_EQ(infos.back().alpha, 0);
}

TEST_F(CanvasModelTest, ExportsWriteTheShadedPictureAndTheChannels)
{
    // The file formats must be registered before the model can write them or loadImageFile can
    // read them back.
    registerImageFormats();
    test::ScopedTestEnvironment environment;
    struct Case {
        ExportKind kind;
        const char* name;
    } const cases[] = {
        { ExportKind::Shaded, "shaded.png" },
        { ExportKind::SeamlessShaded, "seamless.tif" },
        { ExportKind::Colour, "colour.bmp" },
        { ExportKind::Height, "height.tif" },
    };
    for (const Case& c : cases) {
        // Every file goes under the temporary root the environment provides.
        const std::string path = (environment.root() / c.name).string();
        ASSERT_TRUE(model.exportTo(c.kind, path)) << c.name;
        ChannelImage back;
        ASSERT_TRUE(loadImageFile(back, path)) << c.name;
        EXPECT_EQ(back.size(), (Point { kWidth, kHeight })) << c.name;
        if (c.kind == ExportKind::Height) {
            // The height export writes the height byte as the first channel of a grey image.
            EXPECT_EQ(back.pixel(20, 20)[0], doc.image().pixel(20, 20)[3]) << "heights as grey";
        }
    }
    // The export to .jpg must fail and leave no file behind.
    EXPECT_FALSE(model.exportTo(ExportKind::Shaded, (environment.root() / "shaded.jpg").string()));
    EXPECT_FALSE(std::filesystem::exists(environment.root() / "shaded.jpg"));
}

TEST_F(CanvasModelTest, APreviewLightIsOnlyShownExportsAndTheDocumentKeepTheirLight)
{
    registerImageFormats();
    test::ScopedTestEnvironment environment;
    int redrawsTold = 0;
    CanvasModel::Listener listener;
    // Replaces the fixture's listener with one that only counts full redraws.
    listener.everythingChanged = [&] { ++redrawsTold; };
    model.setListener(std::move(listener));
    const std::vector<uint8_t> documentLight = encodeLight(doc.lightSettings());
    LightSettings preview = doc.lightSettings();
    preview.positionX = -90;
    preview.positionY = 60;
    preview.lightBrightness = 160;
    // Normalised so the comparison below is between two lights in the same form.
    normaliseLight(preview);
    ASSERT_NE(encodeLight(preview), documentLight);

    model.setPreviewLight(&preview);
    preview.positionX = 0; // the model keeps its own copy
    EXPECT_TRUE(model.hasPreviewLight());
    EXPECT_EQ(model.displayLight().positionX, -90);
    // Setting a preview leaves the document's light bytes unchanged.
    EXPECT_EQ(encodeLight(doc.lightSettings()), documentLight) << "saves write the document's light";
    const auto shadedBytes = [&](const LightSettings& light) {
        ChannelImage out;
        EXPECT_TRUE(renderToImage(doc.image(), out, 0, light));
        return bytesOf(out);
    };
    const std::string path = (environment.root() / "shaded.tif").string();
    ASSERT_TRUE(model.exportTo(ExportKind::Shaded, path));
    ChannelImage exported;
    ASSERT_TRUE(loadImageFile(exported, path));
    // The exported picture is rendered with the document's light, not with the preview being
    // shown.
    EXPECT_EQ(bytesOf(exported), shadedBytes(doc.lightSettings()));
    EXPECT_NE(bytesOf(exported), shadedBytes(model.displayLight()));
    EXPECT_EQ(redrawsTold, 0) << "the view decides when the preview is drawn";

    model.setPreviewLight(nullptr);
    EXPECT_FALSE(model.hasPreviewLight());
    // Without a preview the display light is the document's own object, not a copy.
    EXPECT_EQ(&model.displayLight(), &doc.lightSettings());

    // Applying takes the light into the document and redraws everything.
    preview.positionX = -90;
    // The preview value is changed back before applying, since the line above set positionX to 0
    // in the caller's copy.
    model.applyLight(preview);
    EXPECT_EQ(doc.lightSettings().positionX, -90);
    EXPECT_EQ(doc.lightSettings().lightBrightness, 160);
    // Applying asks for exactly one full redraw.
    EXPECT_EQ(redrawsTold, 1);
}

// --- paths -----------------------------------------------------------------------------------------

class CanvasPathTest : public CanvasModelTest {
protected:
    // Every path test starts with the path tool selected.
    CanvasPathTest() { useTool(TOOL_PATH); }
    PathSet& paths() { return model.pathLists().document.paths(); }
    // Converts a path coordinate into device coordinates, so tests compare anchors in pixel terms.
    PointD shown(PointD p) { return model.pathLists().document.toDevice(p); }
    // A copy of the path bytes the document holds, so snapshots stay fixed while the paths change.
    std::vector<uint8_t> pathBlock() const
    {
        const MemoryBlock& block = doc.pathBlock();
        return { block.bits(), block.bits() + block.size() };
    }
};

TEST_F(CanvasPathTest, FramesBecomePathsThatMoveAndUndo)
{
    useShape(SHAPE_RECTANGLE_FRAME, TOOL_PATH);
    const std::vector<uint8_t> before = image();
    // The middle point only moves the rubber band; the corners are (10, 10) and (40, 30).
    drag({ { 10, 10 }, { 30, 20 }, { 40, 30 } });
    ASSERT_EQ(paths().subPaths.size(), 1u);
    // A rectangle frame becomes one closed sub-path of four corner points.
    EXPECT_EQ(paths().subPaths[0].points.size(), 4u);
    EXPECT_FALSE(pathBlock().empty()) << "the document keeps the edited paths";
    EXPECT_TRUE(doc.isModified()) << "documents keep their paths: a new one must be saved";
    EXPECT_EQ(modifiedTold, (std::vector<bool> { true }));
    EXPECT_EQ(image(), before) << "a path tool frame paints nothing";

    // Move: a drag on the rectangle's edge moves the whole sub-path.
    useShape(SHAPE_MOVE, TOOL_PATH);
    const PointD start = shown(paths().subPaths[0].points[0].anchor);
    // (25, 10) lies on the rectangle's top edge, and the drag ends 10 pixels across and 10 down
    // from it.
    drag({ { 25, 10 }, { 30, 15 }, { 35, 20 } });
    EXPECT_EQ(shown(paths().subPaths[0].points[0].anchor), (PointD { start.x + 10, start.y + 10 }));

    // Group needs two selected items; select all and deselect follow the paths.
    EXPECT_FALSE(model.pathCommandEnabled(PathCommand::Group));
    EXPECT_TRUE(model.pathCommandEnabled(PathCommand::SelectAll));
    EXPECT_TRUE(model.pathCommandEnabled(PathCommand::Open));
    EXPECT_FALSE(model.pathCommandEnabled(PathCommand::Close));
    model.runPathCommand(PathCommand::Deselect);
    // After deselecting, the command to deselect is no longer enabled.
    EXPECT_FALSE(model.pathCommandEnabled(PathCommand::Deselect)) << "nothing selected any more";

    // Each of the three edits is its own undo step, undone in reverse order.
    model.undo(); // the deselection
    model.undo(); // the move
    EXPECT_EQ(shown(paths().subPaths[0].points[0].anchor), start);
    EXPECT_TRUE(doc.isModified());
    model.undo(); // the rectangle
    EXPECT_TRUE(paths().isEmpty());
    // With the rectangle undone the history is back at the opened state.
    EXPECT_FALSE(doc.isModified()) << "back where the document was opened";
    model.redo();
    EXPECT_EQ(paths().subPaths.size(), 1u);
    EXPECT_TRUE(doc.isModified());
}

// Every way of changing the paths of a saved document marks it modified, so that closing asks
// before they are lost; selecting alone does not. Undoing back to the saved paths clears the mark
// again and redoing sets it again.
class CanvasPathEditTest;
// edit runs the change on the fixture; modifies says whether it must mark the saved document
// modified.
struct PathEditCase {
    const char* name;
    void (*edit)(CanvasPathEditTest&);
    bool modifies;
};

// The public using declarations below make the fixture's protected members reachable from the case
// lambdas, which are defined outside the class.
class CanvasPathEditTest : public CanvasPathTest, public testing::WithParamInterface<PathEditCase> {
public:
    // As in the program: a save restarts the history's count of modifications.
    CanvasPathEditTest() { doc.setHistory(&history); }

    using CanvasModelTest::click;
    using CanvasModelTest::doc;
    using CanvasModelTest::drag;
    using CanvasModelTest::model;
    using CanvasModelTest::useShape;

    // Provides the root directory for the saved document and the exported path file.
    test::ScopedTestEnvironment environment;
    // Stands in for the system clipboard in the paste case.
    RecordingClipboard clipboard;
};

TEST_P(CanvasPathEditTest, EditsOfASavedDocumentModifyItAndUndoBackToTheSaveDoesNot)
{
    useShape(SHAPE_RECTANGLE_FRAME, TOOL_PATH);
    // Two rectangles, (10, 10)-(40, 30) and (45, 35)-(60, 44), give the group case two items.
    drag({ { 10, 10 }, { 30, 20 }, { 40, 30 } });
    drag({ { 45, 35 }, { 50, 40 }, { 60, 44 } });
    ASSERT_EQ(paths().subPaths.size(), 2u);
    ASSERT_TRUE(doc.isModified());
    // The host provides the native writer the save needs.
    CPnixDoc::Host host;
    host.writeNative = writeNativeDocument;
    doc.setHost(std::move(host));
    ASSERT_TRUE(doc.OnSaveDocument((environment.root() / "saved.pnx").string()));
    // The save must clear the modified mark before the edit is tried.
    ASSERT_FALSE(doc.isModified());
    const std::vector<uint8_t> saved = pathBlock();
    // Cleared so only reports caused by the edit itself are seen.
    modifiedTold.clear();

    GetParam().edit(*this);
    const std::vector<uint8_t> edited = pathBlock();
    // Even the selection-only cases must change the stored path bytes, so selection is part of
    // them.
    ASSERT_NE(edited, saved) << "the edit changed the paths";
    // The document's bytes must match the records of the paths on screen.
    EXPECT_EQ(pathRecords(paths()), edited) << "the document holds what is shown";
    EXPECT_EQ(doc.isModified(), GetParam().modifies);
    EXPECT_EQ(modifiedTold.empty(), !GetParam().modifies) << "the window is told too";

    // At most four undos, stopping as soon as the bytes match the save, so cases made of one or
    // two steps are undone exactly.
    for (int step = 0; step < 4 && pathBlock() != saved; ++step)
        ASSERT_TRUE(model.undo());
    EXPECT_EQ(pathBlock(), saved);
    EXPECT_FALSE(doc.isModified());
    // Redo runs to the end of the history to come back to the edited state.
    while (model.canRedo())
        model.redo();
    EXPECT_EQ(pathBlock(), edited);
    EXPECT_EQ(doc.isModified(), GetParam().modifies);
}

INSTANTIATE_TEST_SUITE_P(Paths, CanvasPathEditTest,
    testing::Values(PathEditCase { "DrawAFrame",
                        [](CanvasPathEditTest& t) {
                            // Adds a third sub-path as an ellipse frame below the first rectangle.
                            t.useShape(SHAPE_ELLIPSE_FRAME, TOOL_PATH);
                            t.drag({ { 5, 30 }, { 15, 40 }, { 20, 45 } });
                        },
                        true },
        PathEditCase { "DragAnAnchor",
            [](CanvasPathEditTest& t) {
                // (10, 10) is the first rectangle's corner, so the drag moves that anchor.
                t.useShape(SHAPE_MOVE, TOOL_PATH);
                t.drag({ { 10, 10 }, { 12, 14 }, { 14, 17 } });
            },
            true },
        PathEditCase { "Group",
            [](CanvasPathEditTest& t) {
                // Grouping needs both rectangles selected first.
                t.model.runPathCommand(PathCommand::SelectAll);
                t.model.runPathCommand(PathCommand::Group);
            },
            true },
        PathEditCase { "Open",
            [](CanvasPathEditTest& t) {
                t.model.runPathCommand(PathCommand::SelectAll);
                t.model.runPathCommand(PathCommand::Open);
            },
            true },
        PathEditCase { "Paste",
            [](CanvasPathEditTest& t) {
                t.model.runPathCommand(PathCommand::SelectAll);
                // A copy of both selected paths is pasted back into the same document.
                ASSERT_TRUE(copyPaths(t.model, t.doc, t.clipboard));
                ASSERT_TRUE(pastePaths(t.model, t.doc, t.clipboard));
            },
            true },
        PathEditCase { "ImportAi",
            [](CanvasPathEditTest& t) {
                // Exported to a file and imported again, adding the paths a second time.
                const std::string file = (t.environment.root() / "paths.ai").string();
                ASSERT_TRUE(exportPaths(t.model, t.doc, file));
                ASSERT_TRUE(importPaths(t.model, t.doc, file));
            },
            true },
        PathEditCase {
            "Deselect", [](CanvasPathEditTest& t) { t.model.runPathCommand(PathCommand::Deselect); }, false },
        PathEditCase { "DeselectThenSelectAll",
            [](CanvasPathEditTest& t) {
                // The second command reselects what the first cleared; neither counts as a
                // modification.
                t.model.runPathCommand(PathCommand::Deselect);
                t.model.runPathCommand(PathCommand::SelectAll);
            },
            false },
        PathEditCase { "ClickAnEdge",
            [](CanvasPathEditTest& t) {
                // Clicking (25, 10), on the first rectangle's top edge, only selects it.
                t.model.runPathCommand(PathCommand::Deselect);
                t.useShape(SHAPE_MOVE, TOOL_PATH);
                t.click({ 25, 10 });
            },
            false },
        PathEditCase { "RubberBandAroundOnePath",
            [](CanvasPathEditTest& t) {
                t.model.runPathCommand(PathCommand::Deselect);
                t.useShape(SHAPE_MOVE, TOOL_PATH);
                // The rubber band from (5, 5) to (42, 32) encloses only the first rectangle; the
                // second lies beyond it.
                t.drag({ { 5, 5 }, { 30, 30 }, { 42, 32 } });
            },
            false }),
    [](const testing::TestParamInfo<PathEditCase>& info) { return std::string(info.param.name); });

TEST_F(CanvasPathTest, AnEditThatChangesNothingIsNotAnUndoStep)
{
    useShape(SHAPE_MOVE, TOOL_PATH);
    // A click on empty canvas with the move shape selects nothing.
    click({ 30, 30 }); // a rubber band over nothing, nothing selected
    model.runPathCommand(PathCommand::Deselect);
    EXPECT_FALSE(model.canUndo());
    // Not even an empty group is left open in the history.
    EXPECT_EQ(history.group(), 0);
}

TEST_F(CanvasPathTest, LinesAreDrawnPointByPointAndTakenBackWithTheRightButton)
{
    useShape(SHAPE_LINE, TOOL_PATH);
    // (70, 40) lies beyond the 64-pixel width, so it is off the image.
    for (Point p : { Point { 10, 10 }, Point { 40, 10 }, Point { 40, 40 }, Point { 70, 40 } })
        click(p);
    EXPECT_EQ(model.dragMode(), DRAG_POLYLINE_WAITING);
    // A right click takes back the last point wherever it is made.
    rightClick({ 60, 60 }); // takes (70, 40) back
    EXPECT_TRUE(model.finishKey());
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    ASSERT_EQ(paths().subPaths.size(), 1u);
    const SubPath& line = paths().subPaths[0];
    EXPECT_FALSE(line.closed);
    ASSERT_EQ(line.points.size(), 3u);
    // The third point's anchor lies at the pixel position clicked, in device coordinates.
    EXPECT_EQ(shown(line.points[2].anchor), (PointD { 40, 40 }));
    model.undo();
    EXPECT_TRUE(paths().isEmpty());

    // Taking back every point leaves nothing and no undo step.
    click({ 10, 10 });
    click({ 20, 10 });
    // Two right clicks take back both points; no sub-path and no undo step are left.
    rightClick({ 0, 0 });
    rightClick({ 0, 0 });
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    EXPECT_TRUE(paths().isEmpty());
}

TEST_F(CanvasPathTest, LinesJoinOpenEndsAndCloseOnTheirStart)
{
    useShape(SHAPE_LINE, TOOL_PATH);
    // An open line, then a second one from its last point that is released on its first: one
    // closed path of four points.
    for (Point p : { Point { 10, 10 }, Point { 40, 10 } })
        click(p);
    // Ends the first line as an open path from (10, 10) to (40, 10).
    model.finishKey();
    ASSERT_EQ(paths().subPaths.size(), 1u);
    // Starts on that line's last point and is released on its first, so it continues the same path
    // and closes it: four corners and no new sub-path.
    for (Point p : { Point { 40, 10 }, Point { 40, 40 }, Point { 10, 40 }, Point { 10, 10 } })
        click(p);
    EXPECT_EQ(model.dragMode(), DRAG_IDLE) << "released on an open end: the line ended there";
    ASSERT_EQ(paths().subPaths.size(), 1u);
    EXPECT_TRUE(paths().subPaths[0].closed);
    EXPECT_EQ(paths().subPaths[0].points.size(), 4u);

    // A line released on its own first point closes by itself.
    for (Point p : { Point { 45, 5 }, Point { 60, 5 }, Point { 60, 20 }, Point { 45, 5 } })
        click(p);
    ASSERT_EQ(paths().subPaths.size(), 2u);
    EXPECT_TRUE(paths().subPaths[1].closed);
    EXPECT_EQ(paths().subPaths[1].points.size(), 3u);

    // A line released on another path's open end joins it into one open path.
    for (Point p : { Point { 10, 44 }, Point { 30, 44 } })
        click(p);
    // Leaves an open path from (10, 44) to (30, 44).
    model.finishKey();
    // Released on (30, 44), that path's open end, so the two become one open path ending at (10,
    // 44).
    for (Point p : { Point { 60, 44 }, Point { 60, 30 }, Point { 30, 44 } })
        click(p);
    ASSERT_EQ(paths().subPaths.size(), 3u);
    const SubPath& joined = paths().subPaths[2];
    EXPECT_FALSE(joined.closed);
    ASSERT_EQ(joined.points.size(), 4u);
    EXPECT_EQ(shown(joined.points.back().anchor), (PointD { 10, 44 }));
}

TEST_F(CanvasPathTest, KeysTurnALinePressIntoPointEdits)
{
    // A rectangle path to edit.
    model.pathLists().document.addRectangle({ 10, 10, 40, 30 });
    useShape(SHAPE_LINE, TOOL_PATH);
    // Shift adds a point on the segment instead of starting a line.
    press({ 25, 10 }, MODIFIER_SHIFT);
    release({ 25, 10 });
    EXPECT_EQ(model.dragMode(), DRAG_IDLE);
    ASSERT_EQ(paths().subPaths.size(), 1u);
    EXPECT_EQ(paths().subPaths[0].points.size(), 5u);
    EXPECT_TRUE(model.canUndo());
    // Ctrl deletes it again.
    press({ 25, 10 }, MODIFIER_CTRL);
    release({ 25, 10 });
    // Ctrl on the same spot deletes the point just added.
    EXPECT_EQ(paths().subPaths[0].points.size(), 4u);
    // Alt drags the whole path.
    drag({ { 40, 20 }, { 45, 25 } }, MODIFIER_ALT);
    // The Alt drag from (40, 20) to (45, 25) moves every point by 5 across and 5 down, so the
    // first corner goes from (10, 10) to (15, 15).
    EXPECT_EQ(shown(paths().subPaths[0].points[0].anchor), (PointD { 15, 15 }));
}

} // namespace
} // namespace pnix
