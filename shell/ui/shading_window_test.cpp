// The shading settings page in the real main window: light files, apply and the preview reach
// the document, its title and its saved file, and the canvas shows a preview exactly as "適用"
// would light it.
#include "canvas/ui/canvas_view.h"
#include "document/document.h"
#include "platform/program_folders.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/light_file.h"
#include "shading/light_presets.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "widgets/slider_edit.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

using namespace shading_id;

// Sends a mouse event straight to the widget with matching local and global positions. The
// changing button is always LeftButton; `buttons` gives the held state, so a release passes
// NoButton.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(
        type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class ShadingPageTest : public ::testing::Test {
protected:
    // The settings file makes start-up open a 64x48 new image. chooseFile is replaced so that "開く"
    // takes the path in `answer` without showing a file dialog.
    void SetUp() override
    {
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:64\nNewDocHeight=dword:"
                                   "48\nRegVersion=\"4\"\n";
        ASSERT_TRUE(app.startUp({}));
        view = app.view();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
        window = app.toolWindows()->shadingWindow();
        ASSERT_NE(window, nullptr) << "the page is made with its frame";
        window->services().chooseFile = [this](bool, const std::string&, QWidget*) { return answer; };
        // A relief, so that the light shows.
        ChannelImage& image = app.document().image();
        for (int y = 0; y < image.height(); ++y) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
            for (int x = 0; x < image.width(); ++x, p += 5) {
                p[0] = uint8_t(40 + x);
                p[1] = uint8_t(90 + y);
                p[2] = 200;
                p[3] = uint8_t((x * 9 + y * 5) % 200);
                p[4] = 255;
            }
        }
        // The bytes were written directly, so the view is told to redraw everything.
        view->redrawAll();
    }
    void TearDown() override { app.shutDown(); }

    // True while the window title contains the modified mark.
    bool titleMarked() const
    {
        std::string_view mark = loadString(str::kModifiedTitleSuffix);
        return app.mainFrame()->windowTitle().contains(
            QString::fromUtf8(mark.data(), qsizetype(mark.size())));
    }
    // The shaded picture at 1:1 as the canvas holds it after a paint.
    QImage shaded()
    {
        // Repaints at once, then calls viewIdle until it returns false. copy() gives the test its
        // own image, so a value kept for comparison cannot change with later paints.
        view->viewport()->repaint();
        while (view->viewIdle()) { }
        return view->shadedLevel(0).copy();
    }

    test::ScopedTestEnvironment env;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    CPnixView* view = nullptr;
    ShadingSettingsWindow* window = nullptr;
    std::optional<std::string> answer;
};

TEST_F(ShadingPageTest, AnOpenedAndAppliedLightIsSavedAndKeepsTheTitleMarkedUntilThen)
{
    ASSERT_TRUE(window->isEnabled());
    EXPECT_FALSE(titleMarked());
    // A stroke, to be undone once the light has changed.
    app.toolOptions(TOOL_PAINT).shape = SHAPE_RECTANGLE_FILL;
    QWidget* canvas = view->viewport();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 4, 4 }));
    QTest::mouseMove(canvas, view->viewportPoint({ 20, 20 }));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 20, 20 }));
    while (view->viewIdle()) { }
    ASSERT_TRUE(titleMarked());
    // The presets were put into the Light folder at start.
    const std::vector<LightPreset> presets = lightPresets();
    // The chosen preset's file is what the replaced chooser hands to "開く".
    const LightPreset& evening = presets[3];
    answer = (userDataFolder() / "Light" / evening.fileName).string();
    window->control<QAbstractButton>(kOpen)->click();
    EXPECT_EQ(encodeLight(app.document().lightSettings()), encodeLight(evening.light));
    EXPECT_TRUE(titleMarked()) << app.mainFrame()->windowTitle().toStdString();

    // Undoing the stroke takes the history back to its clean state: the light change stays.
    app.mainFrame()->runCommand(cmd::EditUndo);
    // Undo brings the history count back to 0, yet the document stays modified because the opened
    // light is not part of that history.
    ASSERT_EQ(app.history().modCount(), 0);
    EXPECT_TRUE(app.document().isModified());
    EXPECT_TRUE(titleMarked());

    window->slider(kHighlightSize)->setValue(700);
    window->control<QAbstractButton>(kApply)->click();
    EXPECT_EQ(app.document().lightSettings().highlightSize, 700);
    const std::vector<uint8_t> applied = encodeLight(app.document().lightSettings());
    const QString file = QString::fromStdString((env.root() / "lit.pnx").string());
    // Saving clears the mark. Closing must then disable the page, and reopening must restore both
    // the light and the slider from the file.
    ASSERT_TRUE(app.saveDocumentAs(file));
    EXPECT_FALSE(titleMarked());
    app.mainFrame()->runCommand(cmd::FileClose);
    ASSERT_FALSE(window->isEnabled()) << "no image, no window";
    ASSERT_TRUE(app.openDocument(file));
    EXPECT_EQ(encodeLight(app.document().lightSettings()), applied);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->slider(kHighlightSize)->value(), 700) << "refilled from the reopened document";
    EXPECT_FALSE(titleMarked());
}

TEST_F(ShadingPageTest, TheCanvasPreviewsADragExactlyAsApplyLightsIt)
{
    ASSERT_TRUE(window->previewOn());
    const QImage documentLit = shaded();
    LightDirectionControl* disk = window->directionControl();
    // Pressing at the disk centre and dragging by a third of its width and a fifth of its height
    // changes the light direction while the button is still held.
    const QPoint centre(disk->width() / 2, disk->height() / 2);
    send(disk, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    send(disk, QEvent::MouseMove, centre + QPoint(disk->width() / 3, disk->height() / 5), Qt::LeftButton);
    const QImage duringDrag = shaded();
    EXPECT_NE(duringDrag, documentLit) << "the drag shows before it is applied";
    // Shading twice without changes must give the same image, so the comparisons above do not
    // depend on timing.
    EXPECT_EQ(shaded(), duringDrag);
    send(disk, QEvent::MouseButtonRelease, centre, Qt::NoButton);

    const std::vector<uint8_t> before = encodeLight(app.document().lightSettings());
    // Applying stores the dragged light in the document; the canvas must not change, because the
    // preview already showed that light.
    window->control<QAbstractButton>(kApply)->click();
    ASSERT_NE(encodeLight(app.document().lightSettings()), before);
    EXPECT_EQ(shaded(), duringDrag) << "the preview was the applied light";

    // Unapplied edits thrown away: the canvas shows the document's light again.
    window->slider(kLightBrightness)->setValue(30);
    EXPECT_NE(shaded(), duringDrag);
    window->control<QAbstractButton>(kUndo)->click();
    EXPECT_EQ(shaded(), duringDrag);
}

} // namespace
} // namespace pnix
