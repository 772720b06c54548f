#include "canvas/canvas_model.h"
#include "canvas/path_clip_stream.h"
#include "canvas/path_clipboard.h"
#include "core/channel_image_test_util.h"
#include "core/image_files.h"
#include "document/document.h"
#include "formats/formats.h"
#include "paths/illustrator.h"
#include "paths/path_records.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace pnix {
namespace {

using test::bytesOf;

// One document with its history and canvas model.
struct Canvas {
    Canvas(int width, int height)
    {
        history.setModifiedListener([this](bool modified) { doc.setModified(modified); });
        EXPECT_TRUE(doc.allocatePlanes(width, height));
        doc.leaveNoImageState();
        model.initialUpdate();
    }
    PathSet& paths() { return model.pathLists().document.paths(); }
    std::vector<uint8_t> records() { return pathRecords(paths()); }

    History history;
    CPnixDoc doc;
    CanvasModel model { doc, history };
};

// A point given in pixels of a width x height image.
PointD at(double x, double y, int width, int height)
{
    return { x / width, y / height };
}

// Paths on fractional pixels of a width x height image: a selected closed rectangle, a selected
// open curve with a smooth point and a cusp, an unselected line, a selected group holding a
// curve and a nested group, and an unselected group.
PathSet samplePaths(int w, int h)
{
    PathSet set;
    SubPath rect;
    for (PointD p : { at(2.25, 3.5, w, h), at(2.25, 9.75, w, h), at(11.5, 9.75, w, h), at(11.5, 3.5, w, h) })
        appendPoint(rect, p);
    rect.closed = true;
    set.subPaths.push_back(rect);

    SubPath curve;
    appendPoint(curve, at(1, 1, w, h));
    appendPoint(curve, at(6.125, 4.5, w, h));
    pullSmoothHandle(curve.points[1], at(8.5, 2.75, w, h));
    appendPoint(curve, at(13, 7.5, w, h));
    makeIndependent(curve.points[2]);
    setControl(curve.points[2], 2, at(12.5, 1.25, w, h));
    set.subPaths.push_back(curve);

    SubPath line;
    appendPoint(line, at(0.5, 0.5, w, h));
    appendPoint(line, at(3.5, 0.5, w, h));
    line.selected = false;
    set.subPaths.push_back(line);

    PathGroup group;
    group.subPaths.push_back(curve);
    PathGroup inner;
    inner.subPaths.push_back(rect);
    group.groups.push_back(inner);
    set.groups.push_back(group);

    PathGroup unselected;
    unselected.subPaths.push_back(line);
    unselected.selected = false;
    set.groups.push_back(unselected);
    return set;
}

// The set re-expressed for another frame: what a paste must give, compared in pixels.
struct Flat {
    std::vector<double> pixels; // every anchor and control, in pixels
    std::vector<int> shape; // point counts, flags, states, closed and selected flags, nesting
};
void flatten(const PathSet& set, int w, int h, Flat& out)
{
    for (const SubPath& sub : set.subPaths) {
        out.shape.insert(out.shape.end(), { int(sub.points.size()), sub.closed, sub.selected });
        for (const PathPoint& p : sub.points) {
            for (PointD q : { p.anchor, p.control1, p.control2 }) {
                out.pixels.push_back(q.x * w);
                out.pixels.push_back(q.y * h);
            }
            out.shape.insert(out.shape.end(), { p.flags, p.handleState });
        }
    }
    for (const PathGroup& group : set.groups) {
        out.shape.insert(out.shape.end(), { -1, group.selected });
        flatten(group, w, h, out);
        out.shape.push_back(-2);
    }
}
testing::AssertionResult samePixels(const PathSet& a, int aw, int ah, const PathSet& b, int bw, int bh)
{
    Flat fa, fb;
    flatten(a, aw, ah, fa);
    flatten(b, bw, bh, fb);
    if (fa.shape != fb.shape || fa.pixels.size() != fb.pixels.size())
        return testing::AssertionFailure() << "the paths differ in shape";
    for (size_t i = 0; i < fa.pixels.size(); ++i)
        if (std::abs(fa.pixels[i] - fb.pixels[i]) > 1e-9)
            return testing::AssertionFailure()
                << "coordinate " << i << ": " << fa.pixels[i] << " against " << fb.pixels[i];
    return testing::AssertionSuccess();
}

void putInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4); // the tests run little-endian
}

// The stream keeps every point on its pixel for any pair of sizes, fractions included.
TEST(PathClipStream, PastesKeepPixelPositionsAcrossSizes)
{
    struct Case {
        int sourceWidth, sourceHeight, width, height;
    };
    for (const Case& c : { Case { 64, 48, 64, 48 }, Case { 64, 48, 37, 91 }, Case { 16, 16, 4096, 3 },
             Case { 3000, 2000, 20, 15 } }) {
        SCOPED_TRACE(testing::Message()
            << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x" << c.height);
        const PathSet copied = selectedPaths(samplePaths(c.sourceWidth, c.sourceHeight));
        std::vector<uint8_t> bytes { 9 }; // appended after what is there
        ASSERT_TRUE(writePathClip(copied, c.sourceWidth, c.sourceHeight, bytes));
        ASSERT_EQ(bytes.size(), 1 + 8 + pathRecordCount(copied) * kPathRecordBytes);
        PathSet pasted;
        ASSERT_TRUE(readPathClip(std::span(bytes).subspan(1), c.width, c.height, pasted));
        EXPECT_TRUE(samePixels(copied, c.sourceWidth, c.sourceHeight, pasted, c.width, c.height));
    }
}

// Copying takes the selected sub-paths and selected groups whole, in order.
TEST(PathClipStream, SelectedPathsAreTheSelectedSubPathsAndGroups)
{
    const PathSet set = samplePaths(64, 48);
    const PathSet copied = selectedPaths(set);
    ASSERT_EQ(copied.subPaths.size(), 2u);
    EXPECT_EQ(copied.subPaths[0], set.subPaths[0]);
    EXPECT_EQ(copied.subPaths[1], set.subPaths[1]);
    ASSERT_EQ(copied.groups.size(), 1u);
    EXPECT_EQ(copied.groups[0], set.groups[0]);
    EXPECT_TRUE(anyPathSelected(set));
    PathSet none = set;
    deselectAll(none);
    EXPECT_FALSE(anyPathSelected(none));
    EXPECT_TRUE(selectedPaths(none).isEmpty());
}

class PathClipboardTest : public testing::Test {
protected:
    PathClipboardTest()
    {
        source.paths() = samplePaths(64, 48);
        target.paths() = {};
        SubPath mine;
        appendPoint(mine, at(5, 5, 40, 30));
        appendPoint(mine, at(20, 25, 40, 30));
        target.paths().subPaths.push_back(mine);
    }

    platform::ScopedRecordingServices services;
    Canvas source { 64, 48 };
    Canvas target { 40, 30 };
    RecordingClipboard clipboard;
};

// Copy in one document, paste into one of another size: the pasted paths sit on the pixels they
// were copied from, after the paths already there; the paste is one undo step, byte for byte.
TEST_F(PathClipboardTest, CopyAndPasteIntoAnotherSizeKeepPixelsAndUndo)
{
    const std::vector<uint8_t> sourceBefore = source.records();
    ASSERT_TRUE(copyPaths(source.model, source.doc, clipboard));
    EXPECT_EQ(source.records(), sourceBefore) << "copying changes nothing";
    EXPECT_FALSE(source.model.canUndo());
    EXPECT_EQ(clipboard.formats(), (std::vector<std::string> { kPathsMime, kIllustratorMime }));
    EXPECT_TRUE(clipboardOffersPaths(clipboard));
    EXPECT_EQ(clipboard.renders(), 0) << "nothing rendered before it is asked for";

    const std::vector<uint8_t> before = target.records();
    const PathSet mine = target.paths();
    ASSERT_TRUE(pastePaths(target.model, target.doc, clipboard));
    const std::vector<uint8_t> after = target.records();
    PathSet pasted = target.paths();
    ASSERT_EQ(pasted.subPaths.front(), mine.subPaths.front());
    pasted.subPaths.erase(pasted.subPaths.begin());
    // The stream is preferred to the Illustrator text, which would truncate the fractions.
    EXPECT_TRUE(samePixels(selectedPaths(samplePaths(64, 48)), 64, 48, pasted, 40, 30));
    EXPECT_EQ(target.doc.pathBlock().size(), after.size()) << "the document keeps the new paths";

    ASSERT_TRUE(target.model.undo());
    EXPECT_EQ(target.records(), before);
    EXPECT_FALSE(target.model.canUndo()) << "one step";
    ASSERT_TRUE(target.model.redo());
    EXPECT_EQ(target.records(), after);
}

// Cut removes exactly what it copied, in one undo step; the copy pastes back where it was.
TEST_F(PathClipboardTest, CutRemovesTheSelectedPathsInOneStep)
{
    const std::vector<uint8_t> before = source.records();
    ASSERT_TRUE(cutPaths(source.model, source.doc, clipboard));
    const std::vector<uint8_t> after = source.records();
    ASSERT_EQ(source.paths().subPaths.size(), 1u);
    EXPECT_FALSE(source.paths().subPaths[0].selected);
    ASSERT_EQ(source.paths().groups.size(), 1u);
    EXPECT_FALSE(source.paths().groups[0].selected);

    ASSERT_TRUE(source.model.undo());
    EXPECT_EQ(source.records(), before);
    EXPECT_FALSE(source.model.canUndo());
    ASSERT_TRUE(source.model.redo());
    EXPECT_EQ(source.records(), after);

    ASSERT_TRUE(pastePaths(source.model, source.doc, clipboard));
    // The unselected paths stay first, the pasted ones follow.
    PathSet pasted = source.paths();
    pasted.subPaths.erase(pasted.subPaths.begin());
    pasted.groups.erase(pasted.groups.begin());
    EXPECT_TRUE(samePixels(selectedPaths(samplePaths(64, 48)), 64, 48, pasted, 64, 48));

    // Nothing selected: nothing to copy or cut, the clipboard keeps what it had.
    deselectAll(source.paths());
    const std::vector<uint8_t> deselected = source.records();
    clipboard.clear();
    EXPECT_FALSE(copyPaths(source.model, source.doc, clipboard));
    EXPECT_FALSE(cutPaths(source.model, source.doc, clipboard));
    EXPECT_TRUE(clipboard.formats().empty());
    EXPECT_EQ(source.records(), deselected);
}

// Illustrator text from another program pastes at its pixel coordinates, truncated to whole
// pixels; the copied text is what the writer makes of the selected paths.
TEST_F(PathClipboardTest, IllustratorTextFromAnotherProgramPastes)
{
    ASSERT_TRUE(copyPaths(source.model, source.doc, clipboard));
    std::vector<uint8_t> text;
    ASSERT_TRUE(clipboard.read(kIllustratorMime, text));
    EXPECT_EQ(std::string(text.begin(), text.end()),
        writeIllustrator(selectedPaths(samplePaths(64, 48)), 64, 48, IllustratorSelection::All));

    SubPath square;
    for (PointD p : { at(10, 20, 40, 30), at(10, 10, 40, 30), at(30, 10, 40, 30), at(30, 20, 40, 30) })
        appendPoint(square, p);
    square.closed = true;
    PathSet written;
    written.subPaths.push_back(square);
    std::string ai = writeIllustrator(written, 40, 30, IllustratorSelection::All);
    // Fractions another program may write are truncated.
    const size_t move = ai.find("10.000000 10.000000 m");
    ASSERT_NE(move, std::string::npos);
    ai.replace(move, 21, "10.750000 10.000000 m");
    clipboard.put(kIllustratorMime, std::vector<uint8_t>(ai.begin(), ai.end()));
    EXPECT_FALSE(clipboard.hasFormat(kPathsMime));
    ASSERT_TRUE(pastePaths(target.model, target.doc, clipboard));
    ASSERT_EQ(target.paths().subPaths.size(), 2u);
    EXPECT_TRUE(samePixels(written, 40, 30, PathSet { { target.paths().subPaths[1] }, {} }, 40, 30));
}

// Damaged streams are refused before anything changes: no path, no undo step.
TEST_F(PathClipboardTest, DamagedStreamsChangeNothing)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(writePathClip(selectedPaths(samplePaths(64, 48)), 64, 48, good));
    const size_t firstRecord = 8, coordinate = firstRecord, kind = firstRecord + 52;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        { "empty", [](auto& b) { b.clear(); } },
        { "sizes cut short", [](auto& b) { b.resize(7); } },
        { "width 0", [](auto& b) { putInt32(b, 0, 0); } },
        { "negative height", [](auto& b) { putInt32(b, 4, -48); } },
        { "records cut mid-record", [](auto& b) { b.resize(b.size() - 3); } },
        { "no end of paths", [](auto& b) { b.resize(b.size() - kPathRecordBytes); } },
        { "unknown record kind", [=](auto& b) { putInt32(b, kind, 99); } },
        { "coordinate not a number",
            [=](auto& b) {
                const double nan = std::numeric_limits<double>::quiet_NaN();
                std::memcpy(b.data() + coordinate, &nan, 8);
            } },
        { "a size change beyond the doubles",
            [=](auto& b) {
                putInt32(b, 0, std::numeric_limits<int32_t>::max());
                const double huge = 1e300;
                std::memcpy(b.data() + coordinate, &huge, 8);
            } },
    };
    const std::vector<uint8_t> before = target.records();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        PathSet out;
        out.subPaths.emplace_back();
        const PathSet untouched = out;
        EXPECT_FALSE(readPathClip(bytes, 40, 30, out));
        EXPECT_EQ(out, untouched);
        clipboard.put(kPathsMime, bytes);
        EXPECT_FALSE(pastePaths(target.model, target.doc, clipboard));
        EXPECT_EQ(target.records(), before);
        EXPECT_FALSE(target.model.canUndo());
    }
    // A damaged stream beside readable Illustrator text: the text is taken.
    std::vector<uint8_t> bytes = good;
    bytes.resize(5);
    clipboard.put(kPathsMime, bytes);
    const std::string ai
        = writeIllustrator(selectedPaths(samplePaths(40, 30)), 40, 30, IllustratorSelection::All);
    clipboard.put(kIllustratorMime, std::vector<uint8_t>(ai.begin(), ai.end()), false);
    EXPECT_TRUE(pastePaths(target.model, target.doc, clipboard));
    // A target without width takes nothing.
    EXPECT_FALSE(readPathClip(good, 0, 30, target.paths()));
}

// ".ai" export and import: the paths come back on their pixels (whole pixels here), the import
// is one undo step, and a file that cannot be read changes nothing.
TEST_F(PathClipboardTest, AiFilesRoundTripAndImportUndoes)
{
    test::ScopedTestEnvironment env;
    const std::string file = (env.root() / "paths.ai").string();
    PathSet whole;
    SubPath square;
    for (PointD p : { at(2, 3, 64, 48), at(2, 40, 64, 48), at(50, 40, 64, 48), at(50, 3, 64, 48) })
        appendPoint(square, p);
    square.closed = true;
    SubPath curve;
    appendPoint(curve, at(4, 4, 64, 48));
    appendPoint(curve, at(20, 30, 64, 48));
    pullSmoothHandle(curve.points[1], at(28, 22, 64, 48));
    appendPoint(curve, at(40, 10, 64, 48));
    makeIndependent(curve.points[2]);
    setControl(curve.points[2], 2, at(36, 2, 64, 48));
    whole.subPaths = { square, curve };
    PathGroup group;
    group.subPaths = { curve };
    whole.groups.push_back(group);
    source.paths() = whole;
    ASSERT_TRUE(exportPaths(source.model, source.doc, file));

    Canvas other { 64, 48 };
    ASSERT_TRUE(importPaths(other.model, other.doc, file));
    // The same pixels; a mirrored control is computed again, so the last bits may differ.
    EXPECT_TRUE(samePixels(other.paths(), 64, 48, whole, 64, 48));
    const std::vector<uint8_t> after = other.records();
    ASSERT_TRUE(other.model.undo());
    EXPECT_TRUE(other.paths().isEmpty());
    EXPECT_FALSE(other.model.canUndo());
    ASSERT_TRUE(other.model.redo());
    EXPECT_EQ(other.records(), after);

    const std::vector<uint8_t> before = target.records();
    services.messages.shown.clear();
    EXPECT_FALSE(importPaths(target.model, target.doc, (env.root() / "missing.ai").string()));
    EXPECT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(target.records(), before);
    EXPECT_FALSE(target.model.canUndo());
}

// Importing a picture floats it at (0, 0) over its rectangle, after composing a picture already
// floating, all one undo step; a file that cannot be read changes nothing.
TEST_F(PathClipboardTest, ImportsFloatAfterComposingAndUndoInOneStep)
{
    test::ScopedTestEnvironment env;
    registerImageFormats();
    const ChannelImage colour = test::randomImage(12, 9, MASK_BGRA, 5);
    const std::string file = (env.root() / "import.png").string();
    ASSERT_TRUE(saveImageFile(colour, file));
    CPnixDoc& doc = target.doc;
    doc.image() = test::randomImage(40, 30, MASK_FULL, 6);
    target.model.initialUpdate();
    CanvasModel& model = target.model;

    ASSERT_TRUE(model.importImage(file, PASTE_IMAGE, false));
    ASSERT_TRUE(model.floating().exists());
    EXPECT_EQ(model.floating().position(), (Point { 0, 0 }));
    EXPECT_EQ(bytesOf(model.floating().image()), bytesOf(colour));
    EXPECT_EQ(model.selection().display().bounds(), (Rect { 0, 0, 12, 9 }));

    const std::vector<uint8_t> image = bytesOf(doc.image()), selection = bytesOf(doc.selection());
    ASSERT_TRUE(model.importImage(file, PASTE_HEIGHT, false));
    EXPECT_NE(bytesOf(doc.image()), image) << "the first picture was composed";
    ASSERT_TRUE(model.floating().exists());
    EXPECT_EQ(model.floating().image().mask(), MASK_GREY);
    EXPECT_EQ(model.floating().settings(), FloatSettings::defaultsFor(MASK_GREY));
    const std::vector<uint8_t> heights = bytesOf(model.floating().image());

    // Refused: the message, and the floating heights, image and selection as they were.
    const std::vector<uint8_t> composed = bytesOf(doc.image()), stencil = bytesOf(doc.selection());
    services.messages.shown.clear();
    EXPECT_FALSE(model.importImage((env.root() / "missing.png").string(), PASTE_IMAGE, false));
    EXPECT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(bytesOf(model.floating().image()), heights);
    EXPECT_EQ(bytesOf(doc.image()), composed);
    EXPECT_EQ(bytesOf(doc.selection()), stencil);

    // One undo takes back the second import with its composing.
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(bytesOf(doc.image()), image);
    EXPECT_EQ(bytesOf(doc.selection()), selection);
    ASSERT_TRUE(model.floating().exists());
    EXPECT_EQ(bytesOf(model.floating().image()), bytesOf(colour));
    ASSERT_TRUE(model.redo());
    EXPECT_EQ(bytesOf(doc.image()), composed);
    EXPECT_EQ(bytesOf(model.floating().image()), heights);
    ASSERT_TRUE(model.undo());
    ASSERT_TRUE(model.undo());
    EXPECT_FALSE(model.floating().exists());
    EXPECT_FALSE(model.canUndo());
}

} // namespace
} // namespace pnix
