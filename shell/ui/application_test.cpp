/*
 * Exercises the application end to end, each test in its own ScopedTestEnvironment, whose config
 * and data homes take the settings file and the user folders. writeSettings puts settings text
 * where startUp reads it before the application is made. ScopedRecordingServices records every
 * message box and hands out queued answers, so no modal box waits for a click. CanvasTest starts a
 * real main window with a new 96×64 image in SetUp and shuts it down in TearDown. Canvas tests
 * then drive its viewport with synthetic mouse, key and drop events and compare the document's raw
 * channel bytes.
 */
#include "canvas/ui/canvas_view.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "formats/formats.h"
#include "paths/path_model.h"
#include "paths/path_records.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "platform/test_lock_holder.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/light_file.h"
#include "shell/file_association.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/settings_dialog.h"
#include "widgets/slider_edit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <clocale>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace pnix {
namespace {

// Reads the whole file as text; a file that cannot be opened yields an empty string, so the find
// checks that follow fail instead of throwing.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Base fixture: gives each test fresh configuration and data folders that the environment object
// owns for the test's lifetime.
class ApplicationTest : public ::testing::Test {
protected:
    // The path the settings store uses inside the test's config home; the folder name is used as
    // it stands.
    std::filesystem::path settingsFile() const { return env.configHome() / "ZOFIR" / "pnix.conf"; }
    void writeSettings(const std::string& text)
    {
        // The folder does not exist before the first start, and the ofstream would silently write
        // nothing without it.
        std::filesystem::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile()) << text;
    }

    test::ScopedTestEnvironment env;
};

TEST_F(ApplicationTest, FirstStartShowsNoImageAndWritesEverySettingAtExit)
{
    {
        // The scope ends the application and its services before the settings file is read, so the
        // check sees what shutDown wrote.
        PnixApplication app;
        platform::ScopedRecordingServices services;
        // An empty name means no document was given on the command line.
        ASSERT_TRUE(app.startUp({}));
        EXPECT_TRUE(services.messages.shown.empty()) << "no version question on a first start";
        EXPECT_TRUE(app.document().hasNoImage());
        std::string_view noImage = loadString(str::kNoImageTitle);
        EXPECT_EQ(app.mainFrame()->windowTitle(),
            QString::fromUtf8(noImage.data(), qsizetype(noImage.size())) + " - PNix");
        EXPECT_EQ(app.mainFrame()->statusBar()->currentMessage().toStdString(), loadString(str::kReady));
        // Start-up creates the user data folders and the two preset light files in the data home.
        for (const char* folder : { "Pen", "Texture", "Light", "Preset" })
            EXPECT_TRUE(std::filesystem::is_directory(env.dataHome() / "pnix" / folder)) << folder;
        EXPECT_TRUE(std::filesystem::exists(env.dataHome() / "pnix" / "Preset" / "preset.lit"));
        EXPECT_TRUE(std::filesystem::exists(env.dataHome() / "pnix" / "Preset" / "preview.lit"));
        // Start-up sets the numeric locale to "C", so decimals written to files use a point
        // whatever the user's locale.
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "numbers in files never take a comma";
        app.shutDown();
    }
    std::string stored = readFile(settingsFile());
    // The version is stored as a quoted string and the history size as a dword, 1000 on a first
    // start.
    EXPECT_NE(stored.find("RegVersion=\"4\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("HistoryMax=dword:1000"), std::string::npos);
    // Reading back through SettingsStore checks sections and values independently of the text
    // layout.
    SettingsStore reread(settingsFile());
    ASSERT_TRUE(reread.load());
    // The drawing colours of the tools that have them (the options pages write the others).
    for (const char* section : { "Settings", "MainFrame", "Recent File List", "ToolBar-Summary",
             "Option\\Paint", "Option\\Filter", "Option\\Warp" })
        EXPECT_TRUE(reread.sectionExists(section)) << section;
    for (const char* value : { "Command", "HistoryMax", "PasteSelectMode", "HidePageMode", "CenterViewMode",
             "PluginPath", "NewDocType", "NewDocWidth", "NewDocHeight", "CompressLevel", "MinLeftMemory",
             "CanFilterColorBump", "SliderBarColor", "SliderBackColor", "UseCrossCursor", "SavePreview" })
        EXPECT_TRUE(reread.get("Settings", value).has_value()) << value;
    for (const char* value : { "Maximized", "Left", "Right", "Top", "Bottom" })
        EXPECT_TRUE(reread.get("MainFrame", value).has_value()) << value;
}

TEST_F(ApplicationTest, StartsWithANewImageOfTheRememberedSize)
{
    // NewDocType 1 with a width and height makes start-up create that image; RegVersion 4 is the
    // current version, so no question is asked.
    writeSettings(
        "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:32\nNewDocHeight=dword:16\nRegVersion=\"4\"\n");
    PnixApplication app;
    platform::ScopedRecordingServices services;
    ASSERT_TRUE(app.startUp({}));
    EXPECT_FALSE(app.document().hasNoImage());
    EXPECT_EQ(app.document().image().size(), (Point { 32, 16 }));
    // Byte 3 of each pixel holds the height, so the far corner's 0 shows the new image starts
    // flat.
    EXPECT_EQ(app.document().image().pixel(31, 15)[3], 0) << "height 0 at start-up";
    EXPECT_TRUE(services.messages.shown.empty());
}

TEST_F(ApplicationTest, AnOldSettingsVersionIsOfferedForDeletion)
{
    // RegVersion 3 is older than the current one, so start-up asks whether to delete the settings.
    writeSettings(
        "[Settings]\nRegVersion=\"3\"\nNewDocType=dword:1\nNewDocWidth=dword:8\nNewDocHeight=dword:8\n");
    PnixApplication app;
    platform::ScopedRecordingServices services;
    // The queued Yes is the answer the recorded message box returns.
    services.messages.answers = { platform::Answer::Yes };
    ASSERT_TRUE(app.startUp({}));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kRegistryVersionQuestion);
    // The file asked for an 8×8 new image, yet none exists, which shows the settings were really
    // deleted before being used.
    EXPECT_TRUE(app.document().hasNoImage()) << "the deleted settings give the defaults";
}

TEST_F(ApplicationTest, AFolderThatCannotBeCreatedEndsStartUp)
{
    // A plain file named Pen sits where a folder must be created, so creating it fails.
    std::filesystem::create_directories(env.dataHome() / "pnix");
    std::ofstream(env.dataHome() / "pnix" / "Pen") << "not a folder";
    PnixApplication app;
    platform::ScopedRecordingServices services;
    // startUp reports false and a single message names the folder that could not be made.
    EXPECT_FALSE(app.startUp({}));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].text.find("Pen"), std::string::npos);
}

TEST_F(ApplicationTest, ClosingWhileAnotherInstanceHoldsTheSettingsLockReportsAndEnds)
{
    using namespace std::chrono_literals;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    ASSERT_TRUE(app.startUp({}));
    // A short lock wait makes shutDown give up on the held lock quickly.
    app.settings().setLockWait(200ms);
    // It lets go after a few seconds, so a shut-down that waits for it fails, not hangs.
    std::filesystem::create_directories(settingsFile().parent_path());
    // The holder takes the lock file beside the settings file, as another running instance would.
    test::ScopedLockHolder holder(settingsFile().string() + ".lock");
    ASSERT_TRUE(holder.locked());
    const auto start = std::chrono::steady_clock::now();
    app.shutDown();
    // Anything near 3 seconds would mean shutDown waited for the holder to let go.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kSettingsNotSaved);
    // Nothing is written when the lock could not be taken; the user is told once instead.
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

// --- idle processing ---------------------------------------------------------------------------

// Runs the event loop for `ms` milliseconds, letting it block between events as the program does.
void runLoopFor(int ms)
{
    // A local event loop quits from a single-shot timer; between events it blocks, which is when
    // IdleProcessing runs its steps.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(IdleProcessingTest, RunsWorkUntilDoneThenWaitsWithoutSpinning)
{
    IdleProcessing idle;
    // calls counts the first step, later the second, depth detects one step running inside
    // another, nested counts such overlaps.
    int calls = 0, later = 0, nested = 0, depth = 0;
    idle.setSteps({
        [&](int) {
            ++calls;
            ++depth;
            if (depth > 1)
                ++nested;
            // The second call spins a nested loop for 20 ms, as a message box would; a step
            // started inside it would raise depth to 2.
            if (calls == 2)
                runLoopFor(20); // a message box's nested loop: no step may run inside it
            --depth;
            // True on calls 1 to 4, false from the fifth on: the first step has work for four
            // rounds.
            return calls < 5;
        },
        [&](int) {
            ++later;
            return false;
        },
    });
    // Nothing is queued yet, so without wake the loop would block with no round to run.
    idle.wake();
    runLoopFor(50);
    EXPECT_GE(calls, 5) << "the work ran to its end";
    EXPECT_EQ(nested, 0);
    // Steps stop at the first that reports more work, so the second runs only when the first
    // returns false: calls 1 to 4 give later 0, call 5 gives later 1, and each further round adds
    // one to both, so later stays at calls - 4.
    EXPECT_EQ(later, calls - 4) << "later steps run only when the first has nothing to do";
    const int settled = calls;
    // The quit timer and such events may start a round each, hence a few are allowed; an idle loop
    // that kept its zero timer going would add thousands.
    runLoopFor(300);
    EXPECT_LE(calls - settled, 3) << "an idle program does not keep running rounds";
}

// --- the painting canvas in the real main window ---------------------------------------------

std::vector<uint8_t> imageBytes(const ChannelImage& image)
{
    // A byte copy of every channel, so images can be compared before and after an action.
    return { image.bits(), image.bits() + image.byteCount() };
}

class CanvasTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        // A 96×64 new image at start and the current version, so no question blocks SetUp.
        writeSettings("[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:96\nNewDocHeight=dword:"
                      "64\nRegVersion=\"4\"\n");
        ASSERT_TRUE(app.startUp({}));
        view = app.view();
        ASSERT_NE(view, nullptr);
        // The viewport only has its final size and image mapping once the window is exposed; at()
        // depends on both.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
    }
    void TearDown() override { app.shutDown(); }

    // Converts image coordinates to viewport pixels through the view's own mapping.
    QPoint at(int x, int y) const { return view->viewportPoint({ x, y }); }
    // Presses at the first point, moves through the middle ones and releases at the last; it needs
    // at least one point.
    void drag(const std::vector<Point>& points)
    {
        QWidget* target = view->viewport();
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at(points.front().x, points.front().y));
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(target, at(points[i].x, points[i].y));
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at(points.back().x, points.back().y));
    }
    // Sets the paint tool's shape directly in its options, which the canvas reads when the next
    // drag starts.
    void useShape(int shape) { app.toolOptions(TOOL_PAINT).shape = shape; }
    // The modified mark is the suffix string the title carries while the document has unsaved
    // changes.
    bool titleMarked() const
    {
        std::string_view mark = loadString(str::kModifiedTitleSuffix);
        return app.mainFrame()->windowTitle().contains(
            QString::fromUtf8(mark.data(), qsizetype(mark.size())));
    }

    PnixApplication app;
    // Messages are recorded, never shown (a modal box would wait for ever).
    platform::ScopedRecordingServices services;
    CPnixView* view = nullptr;
};

TEST_F(CanvasTest, ARectangleFillByDragChangesExactlyTheRectanglesPixels)
{
    useShape(SHAPE_RECTANGLE_FILL);
    const ChannelImage& image = app.document().image();
    const std::vector<uint8_t> before = imageBytes(image);
    const QSize shown = view->viewport()->size();
    // The image is centred in the viewport: an 800×600 viewport would put image (0, 0) at (352,
    // 268).
    EXPECT_EQ(at(0, 0), QPoint((shown.width() - 96) / 2, (shown.height() - 64) / 2))
        << "the image is centred";
    // A rectangle from (10, 12) to (40, 30) covers both corners: 31 columns by 19 rows.
    drag({ { 10, 12 }, { 20, 20 }, { 40, 30 } });
    EXPECT_EQ(view->dragMode(), DRAG_IDLE);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= 10 && x <= 40 && y >= 12 && y <= 30;
            const uint8_t* now = image.pixel(x, y);
            // The pixel's offset in the live image locates the same pixel in the earlier copy.
            const uint8_t* old = before.data() + (image.pixel(x, y) - image.bits());
            // The first five bytes of a pixel must change inside the rectangle and stay the same
            // everywhere else.
            EXPECT_EQ(std::equal(now, now + 5, old), !inside) << x << "," << y;
        }
    }
    // The painted rectangle is on screen too: opaque now, no longer the transparent checkerboard.
    const QImage& picture = view->cachedPicture();
    // Inside the rectangle the shaded picture differs from the checkerboard still shown outside
    // it.
    EXPECT_NE(picture.pixel(at(25, 20)), picture.pixel(at(60, 50)));

    // The title follows the modified flag through undo and redo.
    const std::vector<uint8_t> painted = imageBytes(image);
    EXPECT_TRUE(titleMarked()) << app.mainFrame()->windowTitle().toStdString();
    // Undo brings the history back to the saved state, so both the bytes and the unmarked title
    // return.
    app.mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_EQ(imageBytes(image), before);
    EXPECT_FALSE(titleMarked()) << "undone back to the saved state";
    app.mainFrame()->runCommand(cmd::EditRedo);
    EXPECT_EQ(imageBytes(image), painted);
    EXPECT_TRUE(titleMarked());
}

TEST_F(CanvasTest, CtrlZInAToolWindowsTextFieldUndoesTheCanvas)
{
    useShape(SHAPE_RECTANGLE_FILL);
    const std::vector<uint8_t> before = imageBytes(app.document().image());
    drag({ { 5, 5 }, { 30, 30 } });
    ASSERT_NE(imageBytes(app.document().image()), before);

    // A tool window owned by the main frame, with its own text field holding the focus, as an
    // options field would.
    QWidget toolWindow(app.mainFrame(), Qt::Tool);
    auto* field = new QLineEdit(&toolWindow);
    field->setText(QStringLiteral("12"));
    toolWindow.show();
    field->setFocus();
    // The application's key routing sees Ctrl+Z before the focused field, so the canvas undoes
    // while the field keeps its text.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(imageBytes(app.document().image()), before);
    EXPECT_EQ(field->text(), QStringLiteral("12")) << "the key went to the canvas, not the field";
}

TEST_F(CanvasTest, ASavedDocumentReopensWithTheSamePixelsPathsAndLight)
{
    useShape(SHAPE_FREEHAND);
    drag({ { 8, 8 }, { 50, 40 } });
    PathSet paths;
    // A rectangle path given in fractions of the image's size.
    addRectanglePath(paths, 0.1, 0.2, 0.6, 0.7);
    MemoryBlock records;
    // Encodes the paths as records, the form the document keeps and the file stores.
    ASSERT_TRUE(pathRecords(paths, records));
    app.document().setPathBlock(records);
    LightSettings light = app.document().lightSettings();
    light.positionX = -60;
    light.positionY = 40;
    light.maxApparentHeight = 2.5;
    app.document().applyLight(light);
    // The encoded light settings serve as the exact reference after reopening.
    const std::vector<uint8_t> lightBytes = encodeLight(app.document().lightSettings());

    const std::vector<uint8_t> pixels = imageBytes(app.document().image());
    const std::vector<uint8_t> pathBytes(records.bits(), records.bits() + records.size());
    const QString file = QString::fromStdString((env.root() / "saved.pnx").string());
    // Saving as clears the modified mark and puts the file at the head of the recent list.
    ASSERT_TRUE(app.saveDocumentAs(file));
    EXPECT_FALSE(titleMarked());
    EXPECT_EQ(app.recentFiles().value(0), file);

    // The document is saved, so closing asks nothing and leaves no image.
    app.mainFrame()->runCommand(cmd::FileClose);
    ASSERT_TRUE(app.document().hasNoImage());
    ASSERT_TRUE(app.openDocument(file));
    EXPECT_EQ(imageBytes(app.document().image()), pixels);
    const MemoryBlock& reread = app.document().pathBlock();
    EXPECT_EQ(std::vector<uint8_t>(reread.bits(), reread.bits() + reread.size()), pathBytes);
    EXPECT_EQ(encodeLight(app.document().lightSettings()), lightBytes);
    // After opening, the title is built from the file name.
    EXPECT_EQ(app.mainFrame()->windowTitle(), QStringLiteral("saved.pnx - PNix"));
}

TEST_F(CanvasTest, TheSettingsDialogsAssociationBoxWritesAndRemovesTheDesktopEntry)
{
    // Replaces the MIME database refresh with a no-op and keeps the previous one to restore at the
    // end.
    MimeDatabaseRefresh previous = setMimeDatabaseRefresh([](const std::filesystem::path&) {});
    const std::filesystem::path desktop = env.dataHome() / "applications" / "pnix.desktop";
    const std::filesystem::path mime = env.dataHome() / "mime" / "packages" / "pnix.xml";
    for (bool on : { true, false }) {
        // runCommand blocks inside the dialog's modal loop, so a zero timer is how the test
        // reaches the dialog while it is open.
        QTimer::singleShot(0, [on] {
            auto* dialog = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->control<QCheckBox>(CSettingsDialog::kAssociateId)->setChecked(on);
            dialog->accept();
        });
        app.mainFrame()->runCommand(cmd::Settings);
        // Checked writes both the desktop entry and the MIME package file; unchecked removes both.
        EXPECT_EQ(std::filesystem::exists(desktop), on);
        EXPECT_EQ(std::filesystem::exists(mime), on);
        EXPECT_EQ(app.state().settings.associated, on);
    }
    setMimeDatabaseRefresh(std::move(previous));
}

TEST_F(CanvasTest, TheFilterToolIgnoresPressesAndCtrlDGoesBackAndForth)
{
    const std::vector<uint8_t> before = imageBytes(app.document().image());
    // Presses with the filter tool change nothing; filters run through their own commands.
    app.mainFrame()->runCommand(toolCommandId(TOOL_FILTER));
    drag({ { 10, 10 }, { 50, 40 } });
    EXPECT_EQ(imageBytes(app.document().image()), before);
    app.mainFrame()->runCommand(toolCommandId(TOOL_SMOOTH));
    // PreviousTool swaps with the tool used before: smooth goes back to filter, and the next call
    // returns to smooth.
    app.mainFrame()->runCommand(cmd::PreviousTool);
    EXPECT_EQ(view->currentTool(), TOOL_FILTER);
    app.mainFrame()->runCommand(cmd::PreviousTool);
    EXPECT_EQ(view->currentTool(), TOOL_SMOOTH);
    EXPECT_TRUE(app.mainFrame()->action(toolCommandId(TOOL_SMOOTH))->isChecked());
    // The current tool is kept in the application state for the next start.
    EXPECT_EQ(app.state().command, TOOL_SMOOTH) << "remembered for the next start";

    // The path commands reach the canvas's paths and follow their selection.
    app.mainFrame()->runCommand(toolCommandId(TOOL_PATH));
    app.toolOptions(TOOL_PATH).shape = SHAPE_RECTANGLE_FRAME;
    // A drag with the path tool adds a rectangle frame path rather than painting.
    drag({ { 10, 10 }, { 40, 30 } });
    app.mainFrame()->runCommand(cmd::PathSelectAll);
    // Deselect is enabled only while some path is selected.
    EXPECT_TRUE(view->commandState(cmd::PathDeselect).enabled);
    app.mainFrame()->runCommand(cmd::PathDeselect);
    EXPECT_FALSE(view->commandState(cmd::PathDeselect).enabled);
    // Undo brings back the selection that Deselect cleared.
    app.mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_TRUE(view->commandState(cmd::PathDeselect).enabled) << "path commands are undone";
}

TEST_F(CanvasTest, TheRightButtonAndEnterReachTheCanvas)
{
    // A polygon: the right button takes its last corner back and Enter finishes it.
    useShape(SHAPE_POLYGON_FILL);
    const ChannelImage& image = app.document().image();
    QWidget* target = view->viewport();
    // Four left clicks lay four corners of a square.
    for (Point p : { Point { 10, 10 }, Point { 40, 10 }, Point { 40, 40 }, Point { 10, 40 } })
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at(p.x, p.y));
    // The right button removes the last corner, (10, 40), leaving the triangle (10, 10), (40, 10),
    // (40, 40).
    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, at(50, 50));
    EXPECT_EQ(view->dragMode(), DRAG_POLYLINE_WAITING);
    // Return ends the polygon and fills it, leaving the drag idle.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->dragMode(), DRAG_IDLE);
    // Byte 4 is alpha: (35, 15) lies inside the triangle and is opaque, while (15, 35), inside the
    // square, stays clear.
    EXPECT_EQ(image.pixel(35, 15)[4], 255) << "inside the triangle";
    EXPECT_EQ(image.pixel(15, 35)[4], 0) << "outside it: (10, 40) was taken back";

    // Idle, the right button picks the colour and height under the pointer; with Ctrl the colour
    // moves a tenth of the way.
    const uint8_t* painted = image.pixel(35, 15);
    app.drawingColours().setDrawingColour(0x000000, false);
    app.drawingColours().setDrawingHeight(0, false);
    QTest::mouseClick(target, Qt::RightButton, Qt::ControlModifier, at(35, 15));
    EXPECT_EQ(app.drawingColours().drawingColour(),
        int32_t(painted[2] / 10 | painted[1] / 10 << 8 | painted[0] / 10 << 16));
    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, at(35, 15));
    // Without Ctrl the whole colour and the height byte are picked.
    EXPECT_EQ(app.drawingColours().drawingColour(), int32_t(painted[2] | painted[1] << 8 | painted[0] << 16));
    EXPECT_EQ(app.drawingColours().drawingHeight(), painted[3]);
}

// A right-click pick reaches the windows that show the drawing colour and height: the colour
// adjustment window and the tool options page's height slider.
TEST_F(CanvasTest, ARightClickPickReachesTheColourWindows)
{
    ToolWindows* tools = app.toolWindows();
    ASSERT_NE(tools->colourAdjustWindow(), nullptr);
    ASSERT_NE(tools->allColoursWindow(), nullptr);
    ASSERT_NE(tools->gradationWindow(), nullptr);
    useShape(SHAPE_RECTANGLE_FILL);
    DrawingColours& colours = app.drawingColours();
    colours.setDrawingColour(0x3366CC, false);
    colours.setDrawingHeight(180, false);
    drag({ { 10, 10 }, { 30, 30 } });
    const uint8_t* painted = app.document().image().pixel(20, 20);
    // The same packing the drawing colour uses, with red in the low byte.
    const uint32_t pickedColour = uint32_t(painted[2] | painted[1] << 8 | painted[0] << 16);
    // Resetting to black and height 0 makes the later pick visible in every window.
    colours.setDrawingColour(0x000000, false);
    colours.setDrawingHeight(0, false);
    EXPECT_EQ(tools->colourAdjustWindow()->shownColour(), 0u);

    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, at(20, 20));
    EXPECT_EQ(uint32_t(colours.drawingColour()), pickedColour);
    EXPECT_EQ(tools->colourAdjustWindow()->shownColour(), pickedColour);
    // The height shown on the options page must follow the picked height as well.
    auto* height = tools->optionsPage()->control<SliderEdit>(option_control::kDrawingHeight);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->value(), painted[3]);
    EXPECT_EQ(colours.drawingHeight(), painted[3]);
}

TEST_F(CanvasTest, ClosingAModifiedDocumentAsksFirstAndCancelKeepsItOpen)
{
    useShape(SHAPE_RECTANGLE_FILL);
    drag({ { 5, 5 }, { 30, 30 } });
    int asked = 0;
    int answer = QMessageBox::Cancel;
    app.setSaveQuestion([&](const QString&) {
        ++asked;
        return answer;
    });
    // close() returns false when the close event is refused; Cancel keeps the window up.
    EXPECT_FALSE(app.mainFrame()->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(app.mainFrame()->isVisible());
    // The close command asks again, and Cancel again keeps the image.
    app.mainFrame()->runCommand(cmd::FileClose);
    EXPECT_FALSE(app.document().hasNoImage()) << "cancelled";
    answer = QMessageBox::No;
    // No closes without saving; three questions were asked in all.
    app.mainFrame()->runCommand(cmd::FileClose);
    EXPECT_TRUE(app.document().hasNoImage());
    // Without an image the frame falls back to its reduced menu.
    EXPECT_FALSE(app.mainFrame()->hasFullMenu()) << "the reduced menu without an image";
    EXPECT_EQ(asked, 3);
}

// Paths are kept in the document: drawing one must not be lost by closing without a question,
// while selecting paths is no change worth asking about.
TEST_F(CanvasTest, ClosingAfterAPathIsDrawnAsksButNotAfterSelectingOnly)
{
    int asked = 0;
    app.setSaveQuestion([&](const QString&) {
        ++asked;
        return int(QMessageBox::Cancel);
    });
    app.mainFrame()->runCommand(toolCommandId(TOOL_PATH));
    // Drawing a path changes the document, so the title is marked and closing must ask.
    app.toolOptions(TOOL_PATH).shape = SHAPE_ELLIPSE_FRAME;
    drag({ { 10, 10 }, { 40, 30 } });
    ASSERT_EQ(view->pathLists().document.paths().subPaths.size(), 1u);
    EXPECT_TRUE(titleMarked());
    app.mainFrame()->runCommand(cmd::FileClose);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(app.document().hasNoImage()) << "cancelled";

    const QString file = QString::fromStdString((env.root() / "paths.pnx").string());
    // Saving stores the path and clears the modified mark.
    ASSERT_TRUE(app.saveDocumentAs(file));
    EXPECT_FALSE(titleMarked());
    // Deselecting alters only the selection, which leaves the document unmodified.
    app.mainFrame()->runCommand(cmd::PathDeselect);
    ASSERT_FALSE(view->pathLists().document.paths().subPaths[0].selected);
    EXPECT_FALSE(titleMarked());
    // Nothing is unsaved, so closing proceeds without a question and asked stays 1.
    app.mainFrame()->runCommand(cmd::FileClose);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(app.document().hasNoImage());

    ASSERT_TRUE(app.openDocument(file));
    EXPECT_EQ(view->pathLists().document.paths().subPaths.size(), 1u) << "the saved path is back";
}

TEST_F(CanvasTest, AFileThatCannotBeOpenedLeavesTheDocumentWithItsPaths)
{
    app.mainFrame()->runCommand(toolCommandId(TOOL_PATH));
    app.toolOptions(TOOL_PATH).shape = SHAPE_ELLIPSE_FRAME;
    drag({ { 10, 10 }, { 40, 30 } });
    // The path bytes are taken before the failed open so they can be compared afterwards.
    const MemoryBlock paths = app.document().pathBlock();
    ASSERT_FALSE(paths.isEmpty());
    const std::vector<uint8_t> before(paths.bits(), paths.bits() + paths.size());
    // Opening a file that does not exist fails and keeps the open document, paths included.
    EXPECT_FALSE(app.openDocument(QString::fromStdString((env.root() / "missing.bmp").string())));
    const MemoryBlock& kept = app.document().pathBlock();
    EXPECT_EQ(std::vector<uint8_t>(kept.bits(), kept.bits() + kept.size()), before);
    EXPECT_EQ(view->pathLists().document.paths().subPaths.size(), 1u);
}

TEST_F(CanvasTest, ProgressRequestsShowTheirTextAndAnswerEscape)
{
    CMainFrame* frame = app.mainFrame();
    // A request carrying text shows it in the status bar and answers 0.
    EXPECT_EQ(frame->progressRequest(14, 0, QStringLiteral("フィルター")), 0);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("フィルター"));
    // A request with a value moves the progress bar to it.
    frame->progressRequest(3, 40);
    EXPECT_EQ(frame->progressBar()->value(), 40);
    QTest::keyClick(view, Qt::Key_Escape);
    // Escape pressed on the view since the last poll makes the next poll answer 1.
    EXPECT_EQ(frame->progressRequest(8, 50), 1) << "Escape was pressed since the last poll";
    // This call restores the Ready text and empties the bar.
    EXPECT_EQ(frame->progressRequest(0, 0), 0);
    std::string_view ready = loadString(str::kReady);
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), ready);
    EXPECT_EQ(frame->progressBar()->value(), 0);
}

TEST_F(CanvasTest, ExportsWriteTheShadedPictureAndTheChannels)
{
    useShape(SHAPE_RECTANGLE_FILL);
    drag({ { 10, 10 }, { 30, 30 } });
    struct Case {
        int command;
        const char* name;
        int mask;
    } const cases[] = {
        { 32794, "shaded.png", MASK_BGRA },
        { 32894, "seamless.tif", MASK_BGRA },
        { 32792, "colour.bmp", MASK_BGRA },
        { 32857, "height.tif", MASK_GREY },
    };
    // Each case exports through the view and reads the file back to check its 96×64 size.
    for (const Case& c : cases) {
        const std::string path = (env.root() / c.name).string();
        ASSERT_TRUE(view->exportTo(c.command, path)) << c.name;
        ChannelImage back;
        ASSERT_TRUE(loadImageFile(back, path)) << c.name;
        EXPECT_EQ(back.size(), (Point { 96, 64 })) << c.name;
        if (c.mask == MASK_GREY) {
            // A grey export stores the height channel, byte 3, as its single value.
            EXPECT_EQ(back.pixel(20, 20)[0], app.document().image().pixel(20, 20)[3]) << "heights as grey";
        }
    }
    // An extension that has no writer is refused without creating a file, with exactly one
    // message.
    EXPECT_FALSE(view->exportTo(32794, (env.root() / "shaded.jpg").string()))
        << "unknown extensions are refused";
    EXPECT_FALSE(std::filesystem::exists(env.root() / "shaded.jpg"));
    EXPECT_EQ(services.messages.shown.size(), 1u);
}

TEST_F(CanvasTest, TheInformationPanelShowsThePixelUnderThePointerWhileItIsShown)
{
    // The window is made active and the test waits for it before the panel is brought forward.
    app.mainFrame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.mainFrame()));
    app.mainFrame()->runCommand(32851); // 情報 comes to the front of its frame
    InfoPage* info = app.toolWindows()->infoPage();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->isVisible());
    // Field numbers map through kInfoControlIds to the controls whose text the panel shows.
    auto field = [info](int f) { return info->fieldText(kInfoControlIds[size_t(f)]).toStdString(); };
    auto number = [](int v) { return std::to_string(v); };
    const ChannelImage& image = app.document().image();

    app.drawingColours().setDrawingColour(0x336699, false);
    app.drawingColours().setDrawingHeight(200, false);
    useShape(SHAPE_RECTANGLE_FILL);
    QWidget* target = view->viewport();
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at(10, 12));
    QTest::mouseMove(target, at(40, 30));
    // A rectangle drag: start, end, centre and size, and the pixel as it is before the fill.
    const std::pair<int, int> dragged[] = { { INFO_X, 40 }, { INFO_Y, 30 }, { INFO_START_X, 10 },
        { INFO_START_Y, 12 }, { INFO_END_X, 40 }, { INFO_END_Y, 30 }, { INFO_CENTRE_X, 25 },
        { INFO_CENTRE_Y, 21 }, { INFO_WIDTH, 31 }, { INFO_HEIGHT, 19 }, { INFO_ALPHA, 0 } };
    for (auto [f, value] : dragged)
        EXPECT_EQ(field(f), number(value)) << "field " << f;
    // A rectangle drag has no length, so that field stays blank.
    EXPECT_EQ(field(INFO_LENGTH), "");

    // The release paints under the pointer: the panel shows the new pixel, by position only.
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at(40, 30));
    const uint8_t* painted = image.pixel(40, 30);
    // The colour 0x336699 puts red in the low byte, so red is 0x99, green 0x66, blue 0x33.
    const std::pair<int, int> shown[] = { { INFO_X, 40 }, { INFO_Y, 30 }, { INFO_RED, 0x99 },
        { INFO_GREEN, 0x66 }, { INFO_BLUE, 0x33 }, { INFO_PIXEL_HEIGHT, painted[3] }, { INFO_ALPHA, 255 } };
    for (auto [f, value] : shown)
        EXPECT_EQ(field(f), number(value)) << "field " << f;
    EXPECT_NE(painted[3], 0) << "the fill raised the pixel";
    // After the release only the pixel fields remain; the drag's fields are blanked.
    for (int f : { INFO_START_X, INFO_END_X, INFO_CENTRE_Y, INFO_WIDTH, INFO_LENGTH })
        EXPECT_EQ(field(f), "") << "field " << f;

    // Moving over an untouched pixel shows that one.
    QTest::mouseMove(target, at(70, 50));
    const uint8_t* blank = image.pixel(70, 50);
    EXPECT_EQ(field(INFO_X), "70");
    EXPECT_EQ(field(INFO_Y), "50");
    EXPECT_EQ(field(INFO_RED), number(blank[2]));
    EXPECT_EQ(field(INFO_ALPHA), "0");

    // A freehand stroke ending under the pointer is reported with its paint.
    useShape(SHAPE_FREEHAND);
    // The stroke ends at (70, 50), so the panel shows that pixel's new alpha after the stroke.
    drag({ { 60, 50 }, { 65, 50 }, { 70, 50 } });
    EXPECT_EQ(field(INFO_ALPHA), number(image.pixel(70, 50)[4]));
    EXPECT_NE(image.pixel(70, 50)[4], 0);

    // Hidden, the panel is left as it was.
    app.mainFrame()->runCommand(32851);
    ASSERT_FALSE(info->isVisible());
    QTest::mouseMove(target, at(20, 20));
    EXPECT_EQ(field(INFO_X), "70");

    // Closing the document blanks it.
    app.setSaveQuestion([](const QString&) { return int(QMessageBox::No); });
    app.mainFrame()->runCommand(cmd::FileClose);
    ASSERT_TRUE(app.document().hasNoImage());
    EXPECT_EQ(field(INFO_X), "");
}

TEST_F(CanvasTest, ExecuteWithTheWholeShapeFillsTheWholeImageUndoably)
{
    ToolOptionsPage* page = app.toolWindows()->optionsPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->tool(), TOOL_PAINT);
    // Choosing the shape on the page writes it into the paint tool's options.
    page->chooseShape(SHAPE_WHOLE);
    EXPECT_EQ(app.toolOptions(TOOL_PAINT).shape, SHAPE_WHOLE) << "the canvas follows the page";
    auto* execute = page->control<QPushButton>(option_control::kExecute);
    ASSERT_NE(execute, nullptr);
    ASSERT_TRUE(execute->isVisible());
    ASSERT_TRUE(execute->isEnabled());

    app.drawingColours().setDrawingColour(0x336699, false);
    const ChannelImage& image = app.document().image();
    const std::vector<uint8_t> before = imageBytes(image);
    QTest::mouseClick(execute, Qt::LeftButton);
    const std::vector<uint8_t> filled = imageBytes(image);
    int wrong = 0;
    // Counting wrong pixels gives one failure line rather than one for each of the 6144 pixels.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            wrong += pixelColour(image.view(), x, y) != 0x336699 || image.pixel(x, y)[4] != 255;
    EXPECT_EQ(wrong, 0) << "every pixel takes the drawing colour, opaque";
    EXPECT_TRUE(titleMarked());

    // The whole fill is one step of history: undo restores every byte and redo repeats it.
    app.mainFrame()->runCommand(cmd::EditUndo);
    EXPECT_EQ(imageBytes(image), before);
    app.mainFrame()->runCommand(cmd::EditRedo);
    EXPECT_EQ(imageBytes(image), filled);

    // Without an image there is nothing to run on; a new image enables the button again.
    app.setSaveQuestion([](const QString&) { return int(QMessageBox::No); });
    app.mainFrame()->runCommand(cmd::FileClose);
    ASSERT_TRUE(app.document().hasNoImage());
    // The execute button follows whether there is an image.
    EXPECT_FALSE(execute->isEnabled());
    // FileNew opens a modal dialog; the zero timer accepts it from inside that dialog's loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    app.mainFrame()->runCommand(cmd::FileNew);
    ASSERT_FALSE(app.document().hasNoImage());
    EXPECT_TRUE(execute->isEnabled());
}

TEST_F(CanvasTest, AFileDroppedOnTheWindowIsOpened)
{
    const QString file = QString::fromStdString((env.root() / "dropped.pnx").string());
    // Saves the fresh image so that a real file exists to drop.
    ASSERT_TRUE(app.saveDocumentAs(file));
    app.mainFrame()->runCommand(cmd::FileClose);
    ASSERT_TRUE(app.document().hasNoImage());
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    // The frame must accept the drag enter, or no drop would follow.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.mainFrame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Dropping a local file URL opens it in place of the empty document.
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.mainFrame(), &drop);
    EXPECT_FALSE(app.document().hasNoImage());
    EXPECT_EQ(app.document().image().size(), (Point { 96, 64 }));
}

TEST_F(ApplicationTest, TheCommandLineFileIsOpenedAndAnUnreadableOneEndsStartUp)
{
    writeSettings("[Settings]\nRegVersion=\"4\"\n");
    const std::filesystem::path picture = env.root() / "start.bmp";
    {
        ChannelImage image;
        ASSERT_TRUE(image.allocate(7, 5, MASK_BGR));
        fill(image.mutableView(), std::nullopt, 10, 20, 30, 0, 0);
        // Registers the image formats before saving, since no application has started in this test
        // yet.
        registerImageFormats();
        ASSERT_TRUE(saveImageFile(image, picture.string()));
    }
    {
        // In this scope the first application ends before the second starts, so the two never
        // coexist.
        PnixApplication app;
        platform::ScopedRecordingServices services;
        // A readable file named at start-up is opened, titled by its name and added to the recent
        // list.
        ASSERT_TRUE(app.startUp(QString::fromStdString(picture.string())));
        EXPECT_EQ(app.document().image().size(), (Point { 7, 5 }));
        EXPECT_EQ(app.mainFrame()->windowTitle(), QStringLiteral("start.bmp - PNix"));
        EXPECT_EQ(app.recentFiles().value(0).toStdString(), picture.string());
    }
    PnixApplication app;
    platform::ScopedRecordingServices services;
    // An unreadable file makes startUp return false after the reader has reported the problem.
    EXPECT_FALSE(app.startUp(QString::fromStdString((env.root() / "missing.bmp").string())));
    EXPECT_FALSE(services.messages.shown.empty()) << "the reader told the user";
}

} // namespace
} // namespace pnix
