// Paths through the clipboard and .ai files, and pictures imported as floating images, on the
// real canvas with its menu commands and file dialogs.
#include "canvas/path_clip_stream.h"
#include "canvas/path_clipboard.h"
#include "canvas/ui/canvas_view.h"
#include "core/channel_image_test_util.h"
#include "core/image_files.h"
#include "document/document.h"
#include "paths/path_records.h"
#include "platform/clipboard.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shell/ui/application.h"
#include "shell/ui/canvas_app_fixture.h"
#include "shell/ui/main_frame.h"
#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pnix {
namespace {

constexpr int kWidth = test::kCanvasAppWidth, kHeight = test::kCanvasAppHeight;

// Every anchor and control of a set in pixels of a width x height image, in order.
void pixelsOf(const PathSet& set, int width, int height, std::vector<double>& out)
{
    for (const SubPath& sub : set.subPaths)
        for (const PathPoint& p : sub.points)
            for (PointD q : { p.anchor, p.control1, p.control2 })
                out.insert(out.end(), { q.x * width, q.y * height });
    for (const PathGroup& group : set.groups)
        pixelsOf(group, width, height, out);
}

class CanvasPathExchangeTest : public test::CanvasAppFixture {
protected:
    void SetUp() override
    {
        CanvasAppFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(app->clipboard(), nullptr);
        app->clipboard()->clear();
    }
    PathSet& paths() { return view->pathLists().document.paths(); }
    std::vector<uint8_t> records() { return pathRecords(paths()); }
    bool enabled(int id) { return view->commandState(id).enabled; }
    void run(int id)
    {
        while (view->viewIdle()) { }
        app->mainFrame()->runCommand(id);
    }
    // Runs a command whose file dialog is answered with `file`.
    void runWithFile(int id, const std::string& file)
    {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CMyFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(QString::fromStdString(file));
            dialog->accept();
            answered = true;
        });
        run(id);
        EXPECT_TRUE(answered);
    }
    // A closed quadrilateral and a curve on fractional pixels, the curve in a group.
    void drawPaths()
    {
        PathSet set;
        SubPath shape;
        for (PointD p :
            { PointD { 3.25, 4.5 }, PointD { 3.25, 30.75 }, PointD { 41.5, 30.75 }, PointD { 41.5, 4.5 } })
            appendPoint(shape, { p.x / kWidth, p.y / kHeight });
        shape.closed = true;
        set.subPaths.push_back(shape);
        SubPath curve;
        appendPoint(curve, { 10.0 / kWidth, 40.0 / kHeight });
        appendPoint(curve, { 30.5 / kWidth, 20.0 / kHeight });
        pullSmoothHandle(curve.points[1], { 36.0 / kWidth, 12.125 / kHeight });
        PathGroup group;
        group.subPaths.push_back(curve);
        set.groups.push_back(group);
        paths() = set;
        view->redrawAll();
    }
};

// Paths copied in one document and pasted into a document of another size keep their pixel
// positions; the paste undoes and redoes as one step.
TEST_F(CanvasPathExchangeTest, PathsPastedIntoAnotherSizeKeepTheirPixels)
{
    EXPECT_FALSE(enabled(cmd::PathCopy)) << "no paths";
    EXPECT_FALSE(enabled(cmd::PathPaste)) << "nothing on the clipboard";
    drawPaths();
    std::vector<double> copied;
    pixelsOf(paths(), kWidth, kHeight, copied);
    ASSERT_TRUE(enabled(cmd::PathCopy));
    run(cmd::PathCopy);
    EXPECT_TRUE(app->clipboard()->hasFormat(kPathsMime));
    EXPECT_TRUE(app->clipboard()->hasFormat(kIllustratorMime));

    // Another document, 40 x 30, opened from a file.
    const std::string other = (env.root() / "other.png").string();
    ASSERT_TRUE(saveImageFile(test::randomImage(40, 30, MASK_BGRA, 4), other));
    ASSERT_TRUE(app->openDocument(QString::fromStdString(other)));
    view = app->view();
    ASSERT_EQ(app->document().image().width(), 40);
    ASSERT_TRUE(paths().isEmpty());
    ASSERT_TRUE(enabled(cmd::PathPaste));
    run(cmd::PathPaste);
    std::vector<double> pasted;
    pixelsOf(paths(), 40, 30, pasted);
    ASSERT_EQ(pasted.size(), copied.size());
    for (size_t i = 0; i < copied.size(); ++i)
        EXPECT_NEAR(pasted[i], copied[i], 1e-9) << "coordinate " << i;
    const std::vector<uint8_t> after = records();

    run(cmd::EditUndo);
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_FALSE(enabled(cmd::EditUndo));
    run(cmd::EditRedo);
    EXPECT_EQ(records(), after);

    // Cut takes the selected paths away in one step.
    ASSERT_TRUE(enabled(cmd::PathCut));
    run(cmd::PathCut);
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_FALSE(enabled(cmd::PathCut));
    run(cmd::EditUndo);
    EXPECT_EQ(records(), after);
}

// Paths exported through the save dialog read back through the open dialog on the same pixels
// (whole pixels); the import is one undo step.
TEST_F(CanvasPathExchangeTest, AiExportThenImportRoundTrips)
{
    EXPECT_FALSE(enabled(cmd::ExportPath)) << "no paths";
    EXPECT_TRUE(enabled(cmd::ImportPath));
    SubPath shape;
    for (PointD p : { PointD { 3, 4 }, PointD { 3, 30 }, PointD { 41, 30 }, PointD { 41, 4 } })
        appendPoint(shape, { p.x / kWidth, p.y / kHeight });
    shape.closed = true;
    paths().subPaths.push_back(shape);
    ASSERT_TRUE(enabled(cmd::ExportPath));
    const std::string file = (env.root() / "shape.ai").string();
    runWithFile(cmd::ExportPath, file);
    ASSERT_TRUE(std::filesystem::exists(file));

    const std::vector<uint8_t> one = records();
    runWithFile(cmd::ImportPath, file);
    ASSERT_EQ(paths().subPaths.size(), 2u);
    std::vector<double> first, second;
    pixelsOf(PathSet { { paths().subPaths[0] }, {} }, kWidth, kHeight, first);
    pixelsOf(PathSet { { paths().subPaths[1] }, {} }, kWidth, kHeight, second);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(paths().subPaths[1].closed);
    run(cmd::EditUndo);
    EXPECT_EQ(records(), one);
}

// A picture imported as image, then one as heights: each floats at (0, 0) over its rectangle, the
// second composes the first in its step, and undo goes back through both.
TEST_F(CanvasPathExchangeTest, ImportedPicturesFloatAndUndo)
{
    const ChannelImage picture = test::randomImage(20, 10, MASK_BGRA, 8);
    const std::string file = (env.root() / "picture.png").string();
    ASSERT_TRUE(saveImageFile(picture, file));
    const std::vector<uint8_t> image = test::bytesOf(app->document().image());

    ASSERT_TRUE(enabled(cmd::ImportImage));
    runWithFile(cmd::ImportImage, file);
    const FloatingImage& floating = view->model().floating();
    ASSERT_TRUE(floating.exists());
    EXPECT_EQ(test::bytesOf(floating.image()), test::bytesOf(picture));
    EXPECT_EQ(floating.position(), (Point { 0, 0 }));
    EXPECT_EQ(view->model().selection().display().bounds(), (Rect { 0, 0, 20, 10 }));

    runWithFile(cmd::ImportHeight, file);
    ASSERT_TRUE(floating.exists());
    EXPECT_EQ(floating.image().mask(), MASK_GREY);
    const std::vector<uint8_t> composed = test::bytesOf(app->document().image());
    EXPECT_NE(composed, image);

    // A file that cannot be read changes nothing and says so.
    services->messages.shown.clear();
    EXPECT_FALSE(view->importImage((env.root() / "missing.png").string(), PASTE_IMAGE));
    EXPECT_EQ(services->messages.shown.size(), 1u);
    EXPECT_EQ(floating.image().mask(), MASK_GREY);

    run(cmd::EditUndo);
    ASSERT_TRUE(floating.exists());
    EXPECT_EQ(test::bytesOf(floating.image()), test::bytesOf(picture));
    EXPECT_EQ(test::bytesOf(app->document().image()), image);
    run(cmd::EditUndo);
    EXPECT_FALSE(floating.exists());
    EXPECT_EQ(test::bytesOf(app->document().image()), image);
    run(cmd::EditRedo);
    run(cmd::EditRedo);
    EXPECT_EQ(test::bytesOf(app->document().image()), composed);
    EXPECT_EQ(floating.image().mask(), MASK_GREY);
}

} // namespace
} // namespace pnix
