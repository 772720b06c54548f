/*
 * Exercises the shading settings window only through its public controls and the services it is
 * given. The fixture gives each test a normalised preset light, a small new document that uses it,
 * and a window built on first use. The services record every preview as an encoded light, or as
 * nullopt when the window passes no light, and count light-change calls. File dialogs are answered
 * from `answer`, and each offer is logged. Helpers send synthetic press, move and release events
 * with the buttons held, so the direction disk and the curve graph see real drags. `onGraph` turns
 * curve coordinates into widget pixels through the curve's editor.
 */
#include "document/document.h"
#include "platform/program_folders.h"
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "shading/light_file.h"
#include "shading/ui/shading_settings_window.h"
#include "widgets/colour_button.h"
#include "widgets/slider_edit.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace pnix {
namespace {

using namespace shading_id;

// Pointer events with the buttons held, as a real drag delivers them.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // The global position comes from mapToGlobal of the same local point, so a handler reading
    // either one gets the same spot. The button that changed is always LeftButton, while `buttons`
    // carries what is still held: NoButton on release.
    QMouseEvent event(
        type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses at the first point, moves through each later point with the left button held, and
// releases at the last one. A list with one point is a plain click. The list must not be empty,
// because its first element is read without a check.
void drag(QWidget* w, std::initializer_list<QPoint> path)
{
    auto it = path.begin();
    send(w, QEvent::MouseButtonPress, *it, Qt::LeftButton);
    QPoint last = *it;
    for (++it; it != path.end(); ++it) {
        send(w, QEvent::MouseMove, *it, Qt::LeftButton);
        last = *it;
    }
    send(w, QEvent::MouseButtonRelease, last, Qt::NoButton);
}

// Maps through the curve editor's toDevice and rounds each axis to the nearest pixel, with halves
// going away from zero. For example, device (99.5, 60.2) becomes (100, 60).
QPoint onGraph(const AngleCurveGraph* graph, int curve, PointD p)
{
    const PointD d = graph->editor(curve).toDevice(p);
    return QPoint(int(std::lround(d.x)), int(std::lround(d.y)));
}

// Returns a copy of the first subpath's points, or an empty vector when the editor holds no
// subpath. Because it is a copy, a snapshot taken before an edit keeps its values to compare
// against later.
std::vector<PathPoint> pointsOf(const AngleCurveGraph* graph, int curve)
{
    const PathSet& set = graph->editor(curve).paths();
    return set.subPaths.empty() ? std::vector<PathPoint> {} : set.subPaths.front().points;
}

// Members are destroyed in reverse order. `m_window` is declared last, so it goes first, before
// `doc` and the counters its service lambdas reach through `this`.
class ShadingWindowTest : public ::testing::Test {
protected:
    // The preset is reset and normalised before the document takes its address, so the new
    // document starts from that light. The preset must outlive the document, and as a member
    // declared before `doc` it does. EXPECT rather than ASSERT lets a failed document creation
    // still report the test's own checks.
    ShadingWindowTest()
    {
        resetLight(preset);
        normaliseLight(preset);
        doc.setPresetLight(&preset);
        EXPECT_TRUE(doc.OnNewDocument({ 1, 8, 8 }));
    }

    // Every lambda captures `this`, so a window built from these services is only valid while the
    // fixture lives. The preview lambda stores an encoded copy, which lets later checks compare
    // bytes even after the window's light has changed.
    ShadingWindowServices services()
    {
        ShadingWindowServices s;
        s.store = &store;
        s.lights = &lights;
        s.document = [this] { return &doc; };
        s.lightChanged = [this] { ++lightChanges; };
        s.preview = [this](const LightSettings* light) {
            previews.push_back(
                light ? std::optional<std::vector<uint8_t>>(encodeLight(*light)) : std::nullopt);
        };
        s.chooseFile = [this](bool open, const std::string& initial, QWidget*) {
            offered.push_back({ open, initial });
            return answer;
        };
        return s;
    }

    // The window over the document, enabled as the view's initial update does it.
    ShadingSettingsWindow& window()
    {
        // Built once per fixture and enabled. Later calls return the same window until closeWindow
        // destroys it.
        if (!m_window) {
            m_window = std::make_unique<ShadingSettingsWindow>(services());
            m_window->enableAll();
        }
        return *m_window;
    }
    // The next window() call builds a fresh window, which reads the store again.
    // StoredModeAndComponentAreKeptInRange also relies on the destruction to see what the window
    // writes back.
    void closeWindow() { m_window.reset(); }

    QAbstractButton* button(int id) { return window().control<QAbstractButton>(id); }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices. The
    // signal is emitted by hand so the window's handler runs as it would for a user's pick.
    void chooseComponent(int index)
    {
        QComboBox* list = window().componentList();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    test::ScopedTestEnvironment environment;
    platform::ScopedRecordingServices recorded;
    SettingsStore store;
    LightStore lights;
    LightSettings preset;
    CPnixDoc doc;
    int lightChanges = 0;
    // One entry per preview call, in order. nullopt means the window dropped the preview by
    // passing a null light.
    std::vector<std::optional<std::vector<uint8_t>>> previews;
    // Each entry is (open dialog?, initial path) for one file dialog offered.
    std::vector<std::pair<bool, std::string>> offered;
    // Returned from every file dialog. When empty, the window is given no file.
    std::optional<std::string> answer;

private:
    std::unique_ptr<ShadingSettingsWindow> m_window;
};

TEST_F(ShadingWindowTest, ShowsTheDocumentsLightWithTheSliderAndAngleTexts)
{
    doc.lightSettings().positionX = 30;
    doc.lightSettings().positionY = -40;
    doc.lightSettings().ambientColour = 0x102030;
    doc.lightSettings().maxApparentHeight = 2.5;
    ShadingSettingsWindow& w = window();
    EXPECT_EQ(w.directionControl()->positionX(), 30);
    EXPECT_EQ(w.directionControl()->positionY(), -40);
    EXPECT_EQ(w.ambientButton()->colour(), 0x102030u);
    EXPECT_EQ(w.ambientButton()->kind(), 1) << "the colour buttons take the drawing colour";
    EXPECT_EQ(w.heightEdit()->text(), "2.5");
    EXPECT_FALSE(w.isChanged());
    EXPECT_FALSE(button(kApply)->isEnabled());
    EXPECT_FALSE(button(kUndo)->isEnabled());
    EXPECT_EQ(w.directionControl()->toolTip(), uiText(kDirection));

    struct Case {
        int slider;
        int value;
        const char* shown;
    };
    // Size scales linearly, so 1024 shows 180 and 512 shows 90. Brightness 512 shows 200%, and 100
    // shows 39%, since 100×200/512 ≈ 39.06 gives the whole percent 39.
    for (const Case& c : { Case { kHighlightSize, 1024, "180" }, { kHighlightSize, 512, "90" },
             { kHighlightBrightness, 512, "200%" }, { kHighlightBrightness, 100, "39%" } }) {
        w.slider(c.slider)->setValue(c.value);
        EXPECT_EQ(w.slider(c.slider)->valueText(), c.shown) << c.slider << " at " << c.value;
    }
    EXPECT_TRUE(w.isChanged()) << "slider edits mark the window changed";
    EXPECT_TRUE(button(kApply)->isEnabled());

    // A size of 30 gives 30×180/1024 ≈ 5.27, which the angle label shows as "5°" once a highlight
    // component is chosen.
    w.slider(kHighlightSize)->setValue(30);
    chooseComponent(HighlightRed);
    EXPECT_EQ(w.angleLabelText(), "5°");
    EXPECT_EQ(w.control<QLabel>(kAngleLabel)->text(), "5°");
    w.slider(kHighlightSize)->setValue(512);
    EXPECT_EQ(w.control<QLabel>(kAngleLabel)->text(), "90°") << "follows the slider at once";
    // With the size still at 512, a diffuse component shows 180°, so the label follows the slider
    // only for highlight components.
    chooseComponent(DiffuseGreen);
    EXPECT_EQ(w.control<QLabel>(kAngleLabel)->text(), "180°");
}

TEST_F(ShadingWindowTest, TheDiskTakesPressesInsideItAndDragsStayOnIt)
{
    ShadingWindowServices s = services();
    ShadingSettingsWindow& w = window();
    LightDirectionControl* disk = w.directionControl();
    // The corner is first proven to lie outside the disk, so the ignored press, and the move into
    // the centre that follows it, test the hit check and nothing else.
    const QPoint corner(1, 1);
    ASSERT_FALSE(disk->insideDisk(corner));
    send(disk, QEvent::MouseButtonPress, corner, Qt::LeftButton);
    send(disk, QEvent::MouseMove, QPoint(disk->width() / 2, disk->height() / 2), Qt::LeftButton);
    send(disk, QEvent::MouseButtonRelease, QPoint(disk->width() / 2, disk->height() / 2), Qt::NoButton);
    EXPECT_EQ(disk->positionX(), doc.lightSettings().positionX) << "a press outside the disk does nothing";
    EXPECT_FALSE(w.isChanged());

    // The centre maps to position (0, 0).
    send(disk, QEvent::MouseButtonPress, QPoint(disk->width() / 2, disk->height() / 2), Qt::LeftButton);
    EXPECT_EQ(disk->positionX(), 0);
    EXPECT_EQ(disk->positionY(), 0) << "the centre lights from the front";
    EXPECT_TRUE(w.isChanged()) << "the press alone is an edit";
    // The count is taken after the press so only the two following moves are counted against it.
    const size_t afterPress = previews.size();
    // A point three widths to the right is pulled back onto the rim, giving x equal to
    // kLightDiskRadius and y 0.
    send(disk, QEvent::MouseMove, QPoint(disk->width() * 3, disk->height() / 2), Qt::LeftButton);
    EXPECT_EQ(disk->positionX(), kLightDiskRadius) << "dragged beyond the rim: on the rim";
    EXPECT_EQ(disk->positionY(), 0);
    // Up and to the left beyond the corner: clamping each axis alone would give (-R, -R), which
    // fails the radius check. Both coordinates being well below zero shows the point is pulled
    // back toward the centre along its direction.
    send(disk, QEvent::MouseMove, QPoint(-disk->width(), -disk->height()), Qt::LeftButton);
    const int x = disk->positionX(), y = disk->positionY();
    EXPECT_LE(x * x + y * y, kLightDiskRadius * kLightDiskRadius);
    EXPECT_LT(x, -85);
    EXPECT_LT(y, -85);
    EXPECT_EQ(previews.size(), afterPress + 2) << "every move of the drag reaches the window";
    send(disk, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::NoButton);
    // Apply copies the dragged position into the document's light.
    ASSERT_TRUE(w.apply());
    EXPECT_EQ(doc.lightSettings().positionX, x);
    EXPECT_EQ(doc.lightSettings().positionY, y);
}

TEST_F(ShadingWindowTest, CurveEndsKeepTheirAngleInEveryDrag)
{
    ShadingSettingsWindow& w = window();
    AngleCurveGraph* graph = w.graph();
    // A fixed size makes the pixel offsets used in the drags below mean the same distance on each
    // run.
    graph->resize(200, 120);
    // The default diffuse red curve has three points: two ends and one middle point.
    ASSERT_EQ(pointsOf(graph, DiffuseRed).size(), 3u);

    // The first point, dragged to the left and far above the graph: only its brightness changes,
    // and it stops at 1; then below it, where it stops at 0.
    drag(graph, { onGraph(graph, 0, { 0, 1 }), QPoint(20, -300) });
    EXPECT_EQ(pointsOf(graph, DiffuseRed)[0].anchor, (PointD { 0, 1 }));
    EXPECT_TRUE(w.isChanged());
    // The drag passes through the middle of the graph and then far below it. The first point ends
    // at 0, with x still 0.
    drag(graph, { onGraph(graph, 0, { 0, 1 }), QPoint(20, 60), QPoint(20, 900) });
    EXPECT_EQ(pointsOf(graph, DiffuseRed)[0].anchor, (PointD { 0, 0 }));
    // The last point dragged toward (0.7, 0.25) keeps x = 1. Its y lands within 0.02 of 0.25
    // because the target was rounded to a whole pixel.
    drag(graph, { onGraph(graph, 0, { 1, 0 }), onGraph(graph, 0, { 0.7, 0.25 }) });
    EXPECT_EQ(pointsOf(graph, DiffuseRed)[2].anchor.x, 1);
    EXPECT_NEAR(pointsOf(graph, DiffuseRed)[2].anchor.y, 0.25, 0.02);

    // Moving a selection that holds an end point moves the end only up and down.
    for (PathPoint& p : graph->editor(DiffuseRed).paths().subPaths[0].points)
        p.setSelected(true);
    // All three points are selected, so one drag moves them together.
    const QPoint middle = onGraph(graph, 0, { 0.5, 0 });
    drag(graph, { middle, middle + QPoint(-20, -24) });
    const std::vector<PathPoint> moved = pointsOf(graph, DiffuseRed);
    EXPECT_EQ(moved[0].anchor.x, 0);
    EXPECT_EQ(moved[2].anchor.x, 1);
    EXPECT_GT(moved[1].anchor.x, 0.55) << "the middle point moves in both axes";
    EXPECT_GT(moved[1].anchor.y, 0.15);
    // The first point had been left at y 0 and the middle one started at 0, so equal y values show
    // both rose by the same amount.
    EXPECT_NEAR(moved[0].anchor.y - 0, moved[1].anchor.y - 0, 0.01);
}

TEST_F(ShadingWindowTest, DeleteModeKeepsTheEndsAndAddModeInserts)
{
    ShadingSettingsWindow& w = window();
    AngleCurveGraph* graph = w.graph();
    // Clicking the mode button switches the graph's edit mode.
    button(kModeDelete)->click();
    EXPECT_EQ(graph->editMode(), AngleCurveGraph::MODE_DELETE);
    // A one-point drag is a click. Clicking either end removes nothing and does not count as an
    // edit.
    for (PointD end : { PointD { 0, 1 }, PointD { 1, 0 } })
        drag(graph, { onGraph(graph, 0, end) });
    EXPECT_EQ(pointsOf(graph, DiffuseRed).size(), 3u) << "the first and last points cannot be deleted";
    EXPECT_FALSE(w.isChanged());
    // The middle point can be deleted, and that does count as an edit.
    drag(graph, { onGraph(graph, 0, { 0.5, 0 }) });
    EXPECT_EQ(pointsOf(graph, DiffuseRed).size(), 2u);
    EXPECT_TRUE(w.isChanged());

    button(kModeAdd)->click();
    // In add mode a click at (0.5, 0.5) inserts a point, bringing the curve back to three.
    drag(graph, { onGraph(graph, 0, { 0.5, 0.5 }) });
    EXPECT_EQ(pointsOf(graph, DiffuseRed).size(), 3u);
    EXPECT_EQ(w.values().editMode, AngleCurveGraph::MODE_ADD);
}

TEST_F(ShadingWindowTest, SameCopiesTheSelectedCurveWithinItsGroup)
{
    ShadingSettingsWindow& w = window();
    AngleCurveGraph* graph = w.graph();
    chooseComponent(HighlightGreen);
    ASSERT_EQ(graph->selectedCurve(), HighlightGreen);
    PathPoint& first = graph->editor(HighlightGreen).paths().subPaths[0].points[0];
    // The anchor is moved straight on the editor, which does not mark the window changed, as the
    // next assertion confirms. Only the Same click below does.
    moveAnchor(first, { 0, 0.5 });
    const PathSet diffuseBefore = graph->editor(DiffuseRed).paths();
    ASSERT_FALSE(w.isChanged());
    button(kSame)->click();
    EXPECT_TRUE(w.isChanged());
    // Same copies the selected green highlight curve onto red and blue, including its moved first
    // point.
    for (int c : { HighlightRed, HighlightBlue })
        EXPECT_EQ(pointsOf(graph, c), pointsOf(graph, HighlightGreen)) << c;
    EXPECT_EQ(pointsOf(graph, HighlightRed)[0].anchor.y, 0.5);
    // The diffuse curves keep exactly what they had before.
    for (int c : { DiffuseRed, DiffuseGreen, DiffuseBlue })
        EXPECT_EQ(graph->editor(c).paths(), diffuseBefore) << c;
}

TEST_F(ShadingWindowTest, APressAndReleaseOnAPointMarksTheWindowChanged)
{
    ShadingSettingsWindow& w = window();
    const std::vector<PathPoint> before = pointsOf(w.graph(), DiffuseRed);
    // A press and release with no movement counts as an edit even though the points stay where
    // they were.
    drag(w.graph(), { onGraph(w.graph(), 0, { 0.5, 0 }) });
    EXPECT_TRUE(w.isChanged());
    EXPECT_EQ(pointsOf(w.graph(), DiffuseRed).size(), before.size());
    EXPECT_EQ(pointsOf(w.graph(), DiffuseRed)[1].anchor, before[1].anchor);
}

// The drawing colour the colour buttons take.
class OneColour final : public ToolColourSource {
public:
    // Every query returns the one `colour`, and setDrawingColour replaces it. The remaining
    // members return fixed values and do nothing.
    uint32_t toolColour(bool) const override { return colour; }
    bool colourChoice() const override { return true; }
    void setColourChoice(bool) override { }
    void swapColours() override { }
    uint32_t drawingColour() const override { return colour; }
    void setDrawingColour(uint32_t c) override { colour = c; }
    const ChannelImage* textureThumbnail(bool) const override { return nullptr; }
    int textureImageType(bool) const override { return 0; }
    // The ambient button takes this starting value; the test checks it after apply.
    uint32_t colour = 0x2040C0;
};

TEST_F(ShadingWindowTest, ColourButtonsArrowsAndHandlesAreEditsThatApply)
{
    ShadingSettingsWindow& w = window();
    OneColour drawing;
    // Both buttons read the drawing colour from `drawing` when clicked.
    for (ColourButton* b : { w.ambientButton(), w.lightButton() })
        b->setSource(&drawing);
    // The click takes the current drawing colour, 0x2040C0, into the ambient button.
    w.ambientButton()->click();
    EXPECT_TRUE(w.isChanged());
    // Changed before the second click, so the light button ends up with a colour different from
    // the ambient one.
    drawing.colour = 0x00A0FF;
    w.lightButton()->click();

    // The up-down steps the apparent height as an integer.
    QWidget* arrows = w.control(kHeightArrows);
    w.heightEdit()->setText("16.75");
    // A press one pixel from the top hits the up arrow, and one near the bottom row hits the down
    // arrow. From 16.75, up shows 17, and down from there shows 16.
    send(arrows, QEvent::MouseButtonPress, QPoint(arrows->width() / 2, 1), Qt::LeftButton);
    send(arrows, QEvent::MouseButtonRelease, QPoint(arrows->width() / 2, 1), Qt::NoButton);
    EXPECT_EQ(w.heightEdit()->text(), "17");
    send(arrows, QEvent::MouseButtonPress, QPoint(arrows->width() / 2, arrows->height() - 2), Qt::LeftButton);
    send(arrows, QEvent::MouseButtonRelease, QPoint(arrows->width() / 2, arrows->height() - 2), Qt::NoButton);
    EXPECT_EQ(w.heightEdit()->text(), "16");

    // "MH": a press on the selected middle point resets its handles and pulls smooth ones; a
    // press on a handle then drags that handle alone.
    AngleCurveGraph* graph = w.graph();
    graph->resize(200, 120);
    button(kModeHandles)->click();
    const QPoint middle = onGraph(graph, 0, { 0.5, 0 });
    // In handle mode the drag from the middle point leaves its anchor at (0.5, 0). It turns its
    // handles smooth, and x values summing to 1 show they are mirrored about x = 0.5.
    drag(graph, { middle, middle + QPoint(-20, -10) });
    PathPoint pulled = pointsOf(graph, DiffuseRed)[1];
    EXPECT_EQ(pulled.handleState, HANDLE_SMOOTH);
    EXPECT_EQ(pulled.anchor, (PointD { 0.5, 0 }));
    EXPECT_NEAR(pulled.control1.x + pulled.control2.x, 1.0, 1e-9) << "mirrored about the anchor";
    // Dragging the second handle up by 15 pixels makes the point a cusp. Only that handle moves,
    // and upward on screen raises its y.
    drag(graph, { onGraph(graph, 0, pulled.control2), onGraph(graph, 0, pulled.control2) + QPoint(0, -15) });
    const PathPoint cusp = pointsOf(graph, DiffuseRed)[1];
    EXPECT_EQ(cusp.handleState, HANDLE_CUSP);
    EXPECT_EQ(cusp.control1, pulled.control1) << "the other handle stays";
    EXPECT_GT(cusp.control2.y, pulled.control2.y);

    ASSERT_TRUE(w.apply());
    const LightSettings& light = doc.lightSettings();
    EXPECT_EQ(light.ambientColour, 0x2040C0);
    EXPECT_EQ(light.lightColour, 0x00A0FF);
    EXPECT_EQ(light.maxApparentHeight, 16);
    // After apply, the middle point's incoming control y equals the handle y edited above, so the
    // graph's curve reached the document.
    const std::vector<CurvePoint> curve = curvePoints(light.angleCurves[DiffuseRed]);
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_EQ(curve[1].incoming.y, cusp.control2.y) << "the edited curve was applied";
}

TEST_F(ShadingWindowTest, OpeningAFileAndUndoingLeaveNothingToApply)
{
    LightSettings saved = preset;
    saved.positionX = 77;
    saved.positionY = 11;
    saved.highlightSize = 500;
    // The file sits inside the user data folder's Light subfolder, so the window can remember it
    // by its bare name.
    const std::filesystem::path file = userDataFolder() / "Light" / "saved.lit";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(writeLightFile(saved, file));
    ShadingSettingsWindow& w = window();

    // An unapplied edit made before opening is discarded: the window is refilled from the newly
    // loaded document light, so both Apply and Undo end up disabled.
    w.slider(kLightBrightness)->setValue(10);
    ASSERT_TRUE(button(kApply)->isEnabled());
    answer = file.string();
    button(kOpen)->click();
    ASSERT_EQ(offered.size(), 1u);
    // `first` true means an open dialog was offered.
    EXPECT_TRUE(offered[0].first);
    EXPECT_EQ(doc.lightSettings().positionX, 77);
    EXPECT_EQ(w.directionControl()->positionX(), 77) << "refilled from the document";
    EXPECT_EQ(w.slider(kHighlightSize)->value(), 500);
    EXPECT_FALSE(button(kApply)->isEnabled());
    EXPECT_FALSE(button(kUndo)->isEnabled());
    EXPECT_TRUE(doc.isModified()) << "what the document saves changed";
    EXPECT_EQ(lights.lastLightFile, "saved.lit") << "remembered inside the Light folder";
    EXPECT_EQ(lightChanges, 1);

    // The next dialog starts at the file opened last.
    w.slider(kLightBrightness)->setValue(10);
    // With no answer the save dialog yields no file. The check is only that the dialog starts at
    // the file opened last, passed as (false, full path).
    answer.reset();
    button(kSave)->click();
    EXPECT_EQ(offered.back(), std::make_pair(false, file.string()));
    // Undo refills the slider from the document and clears the changed state.
    button(kUndo)->click();
    EXPECT_EQ(w.slider(kLightBrightness)->value(), doc.lightSettings().lightBrightness);
    EXPECT_FALSE(w.isChanged());
    EXPECT_FALSE(button(kApply)->isEnabled());
    EXPECT_FALSE(button(kUndo)->isEnabled());

    // A file that cannot be read leaves the document's light alone.
    answer = (file.parent_path() / "missing.lit").string();
    button(kOpen)->click();
    EXPECT_EQ(doc.lightSettings().positionX, 77);
    EXPECT_EQ(lights.lastLightFile, "saved.lit");
}

TEST_F(ShadingWindowTest, SaveWritesTheDocumentsLight)
{
    ShadingSettingsWindow& w = window();
    w.slider(kLightBrightness)->setValue(10); // not applied: not saved
    // This path lies outside the Light folder, so the remembered name is the whole path.
    const std::filesystem::path file = environment.root() / "mine.lit";
    answer = file.string();
    button(kSave)->click();
    LightSettings read;
    ASSERT_TRUE(readLightFile(read, file));
    // The saved bytes match the document's light. The brightness slider edit, never applied, is
    // not in the file.
    EXPECT_EQ(encodeLight(read), encodeLight(doc.lightSettings()));
    EXPECT_EQ(lights.lastLightFile, file) << "outside the Light folder: the whole name";
}

TEST_F(ShadingWindowTest, ApplyStopsAtAnApparentHeightThatIsNoNumber)
{
    ShadingSettingsWindow& w = window();
    // The window is shown and active so that focus moves, and the hasFocus checks below, behave as
    // they would for a user.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::vector<uint8_t> before = encodeLight(doc.lightSettings());
    // A non-number, both infinities, NaN, an empty string, and 1e999, which overflows a double.
    // Each must make apply fail with one message and leave the document as it was.
    for (const char* text : { "abc", "inf", "-inf", "nan", "", "1e999" }) {
        SCOPED_TRACE(text);
        recorded.messages.shown.clear();
        w.slider(kLightBrightness)->setValue(20);
        w.heightEdit()->setText(text);
        // Focus is moved elsewhere first, so the hasFocus check proves the failed apply moved it
        // back to the height edit.
        w.slider(kAmbientBrightness)->setFocus();
        EXPECT_FALSE(w.apply());
        ASSERT_EQ(recorded.messages.shown.size(), 1u);
        EXPECT_EQ(recorded.messages.shown[0].stringId, str::kNotANumber);
        EXPECT_TRUE(w.heightEdit()->hasFocus());
        EXPECT_TRUE(w.isChanged());
        EXPECT_TRUE(button(kApply)->isEnabled());
        EXPECT_EQ(encodeLight(doc.lightSettings()), before) << "nothing stale was applied";
        EXPECT_EQ(lightChanges, 0);
    }
    // Surrounding spaces are accepted. The brightness set inside the loop is applied together with
    // the height.
    w.heightEdit()->setText(" 3.5 ");
    EXPECT_TRUE(w.apply());
    EXPECT_EQ(doc.lightSettings().maxApparentHeight, 3.5);
    EXPECT_EQ(doc.lightSettings().lightBrightness, 20);
    EXPECT_FALSE(w.isChanged());
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(lightChanges, 1);
}

TEST_F(ShadingWindowTest, WithoutAnImageEverythingIsDisabledAndBlank)
{
    ShadingSettingsWindow& w = window();
    w.slider(kLightBrightness)->setValue(20);
    // The document is closed and the window disabled, as happens when no image is open.
    doc.close();
    w.disableAll();
    EXPECT_FALSE(w.isEnabled());
    for (int id : { kOpen, kSave, kApply, kUndo, kDirection, kHeight, kAmbientColour, kAmbientBrightness,
             kHighlightSize, kComponent, kGraph, kModeMove, kSame, kPreview })
        EXPECT_FALSE(w.control(id)->isEnabled()) << id;
    EXPECT_FALSE(w.imageOpen());
    // Called directly, these actions do nothing: no dialog is offered and apply fails.
    w.openLightFile();
    w.sameCurves();
    EXPECT_FALSE(w.apply());
    EXPECT_TRUE(offered.empty());

    // The graph shows its grid and axes on the window's colour, the disk only its cross.
    QImage graph = w.graph()->grab().toImage();
    const QRgb background = w.palette().color(QPalette::Window).rgb();
    // The grab has a two-pixel frame, and grid lines fall every sixteenth of the inner width and
    // every eighth of the inner height. For a 200-pixel grab, innerW is 196, the first grid line
    // is at 196/16 + 2 = 14, the midpoint to the next is at 588/32 + 2 = 20, and the vertical axis
    // is at 98 + 2 = 100.
    const int innerW = graph.width() - 4, innerH = graph.height() - 4;
    const int betweenX = 3 * innerW / 32 + 2, betweenY = 3 * innerH / 16 + 2; // between grid lines
    EXPECT_EQ(graph.pixel(betweenX, betweenY), background);
    EXPECT_EQ(graph.pixel(innerW / 2 + 2, betweenY), qRgb(0, 0, 0)) << "the axis";
    EXPECT_EQ(graph.pixel(innerW / 16 + 2, betweenY), qRgb(100, 100, 100)) << "the grid";
    bool coloured = false;
    // Any pixel whose red and blue differ is taken as curve colour.
    for (int y = 0; y < graph.height(); ++y)
        for (int x = 0; x < graph.width(); ++x)
            coloured = coloured || qRed(graph.pixel(x, y)) != qBlue(graph.pixel(x, y));
    EXPECT_FALSE(coloured) << "no curve is drawn";
    QImage disk = w.directionControl()->grab().toImage();
    // This point lies where the white disk would otherwise be drawn.
    EXPECT_EQ(disk.pixel(disk.width() / 4, disk.height() / 3), background) << "no white disk";
    bool red = false;
    // A pure red pixel would be the light marker.
    for (int y = 0; y < disk.height(); ++y)
        for (int x = 0; x < disk.width(); ++x)
            red = red || disk.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_FALSE(red) << "no marker";
}

TEST_F(ShadingWindowTest, StoredModeAndComponentAreKeptInRange)
{
    struct Case {
        int command, range, mode, component;
    };
    // The stored mode is limited to 0..3 and the component to 0..5: 9 becomes 3, 99 becomes 5, and
    // negative values become 0.
    for (const Case& c : { Case { 2, 4, 2, 4 }, { 9, 99, 3, 5 }, { -4, -1, 0, 0 } }) {
        // Each case needs a fresh window, because the stored values are read only when the window
        // is built.
        closeWindow();
        store.setInt("Light", "Command", c.command);
        store.setInt("Light", "Range", c.range);
        doc.close(); // without an image the window keeps the stored component
        ShadingSettingsWindow& w = window();
        EXPECT_EQ(w.values().editMode, c.mode) << c.command;
        EXPECT_EQ(w.graph()->editMode(), c.mode);
        EXPECT_EQ(w.values().component, c.component) << c.range;
        EXPECT_EQ(w.componentList()->currentIndex(), c.component);
    }
    // Closing writes the window's mode and component back to the store. The last case leaves both
    // at 0, so 0 is read back.
    closeWindow();
    EXPECT_EQ(store.getInt("Light", "Command", -1), 0);
    EXPECT_EQ(store.getInt("Light", "Range", -1), 0);
}

TEST_F(ShadingWindowTest, PreviewShowsWhatApplyWouldGive)
{
    ShadingSettingsWindow& w = window();
    ASSERT_TRUE(w.previewOn()) << "on by default";
    AngleCurveGraph* graph = w.graph();
    // A handle pulled far outside the graph makes a curve that cannot be sampled whole: the
    // preview keeps quiet about it.
    button(kModeHandles)->click();
    const QPoint middle = onGraph(graph, 0, { 0.5, 0 });
    // In handle mode a press on the middle point starts pulling its handles.
    send(graph, QEvent::MouseButtonPress, middle, Qt::LeftButton);
    ASSERT_EQ(graph->dragState(), AngleCurveGraph::Drag::PullHandles);
    // A handle a million pixels away still yields a preview light rather than a null one.
    send(graph, QEvent::MouseMove, middle + QPoint(1000000, -30), Qt::LeftButton);
    ASSERT_FALSE(previews.empty());
    ASSERT_TRUE(previews.back());
    const std::vector<uint8_t> shownDuringDrag = *previews.back();
    send(graph, QEvent::MouseButtonRelease, middle + QPoint(1000000, -30), Qt::NoButton);
    // The later slider edit gives a new preview that differs from the one shown during the drag,
    // and no message was shown at any point.
    w.slider(kLightBrightness)->setValue(150);
    ASSERT_TRUE(previews.back());
    const std::vector<uint8_t> shown = *previews.back();
    EXPECT_NE(shown, shownDuringDrag);
    EXPECT_TRUE(recorded.messages.shown.empty());

    // The applied light encodes to exactly the last preview, and apply then passes null to drop
    // the preview.
    ASSERT_TRUE(w.apply());
    EXPECT_EQ(encodeLight(doc.lightSettings()), shown) << "the preview was the applied light";
    EXPECT_FALSE(previews.back()) << "applying drops the preview";

    // "元に戻す" and unticking drop it; ticking again shows the edits at once.
    w.slider(kLightBrightness)->setValue(40);
    EXPECT_TRUE(previews.back());
    // Undo drops the preview as well.
    w.undoEdits();
    EXPECT_FALSE(previews.back());
    w.slider(kLightBrightness)->setValue(40);
    // Unticking drops the preview, and edits made while unticked send none.
    w.previewCheck()->click();
    EXPECT_FALSE(w.previewOn());
    EXPECT_FALSE(previews.back());
    const size_t count = previews.size();
    w.slider(kLightBrightness)->setValue(41);
    EXPECT_EQ(previews.size(), count) << "no preview while unticked";
    // Ticking again sends at once a preview that holds the edit made while unticked.
    w.previewCheck()->click();
    ASSERT_TRUE(previews.back());
    LightSettings preview;
    ASSERT_TRUE(decodeLight(*previews.back(), preview));
    EXPECT_EQ(preview.lightBrightness, 41);

    // A height half typed is passed over quietly: the preview keeps the last good one and
    // follows the other edits.
    recorded.messages.shown.clear();
    // "7" is a valid height. "7e" is not, but instead of a message the preview keeps 7 and still
    // follows the brightness edit.
    w.heightEdit()->setText("7");
    w.heightEdit()->setText("7e");
    w.slider(kLightBrightness)->setValue(55);
    EXPECT_TRUE(recorded.messages.shown.empty());
    ASSERT_TRUE(decodeLight(*previews.back(), preview));
    EXPECT_EQ(preview.lightBrightness, 55);
    EXPECT_EQ(preview.maxApparentHeight, 7);
    // The unticked state is written to the store when the window closes.
    w.previewCheck()->click();
    closeWindow();
    EXPECT_FALSE(store.getInt("Light", "Preview", 1)) << "remembered";
}

} // namespace
} // namespace pnix
