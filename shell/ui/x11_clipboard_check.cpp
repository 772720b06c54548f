// The system clipboard as other programs see it: PNix runs on Qt's xcb platform against a
// private Xvfb display, and xclip stands in for the other program. After a copy xclip lists the
// three formats and reads them (ImageMagick decodes the pictures); a PNG offered by xclip pastes
// as a floating picture with its pixels.
//
// A ctest test of its own: it starts the display itself and ends with status 77 (skipped) only
// when Xvfb cannot start. Missing xclip or ImageMagick fail it (scripts/deps.sh test installs
// them).
#include "canvas/clipboard_renditions.h"
#include "canvas/pnix_image_stream.h"
#include "canvas/ui/canvas_view.h"
#include "document/document.h"
#include "platform/clipboard.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pnix {
namespace {

constexpr int kWidth = 64, kHeight = 48;
// Long enough for a loaded machine; a working exchange takes a few milliseconds.
constexpr int kTimeoutMs = 10000;

// Runs the event loop (so that our clipboard answers) until `done` or the timeout.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct ToolRun {
    bool finished = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a tool to its end while our event loop keeps serving the clipboard.
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    ToolRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(kTimeoutMs))
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    run.finished = spinUntil([&] { return process.state() == QProcess::NotRunning; });
    if (!run.finished) {
        process.kill();
        process.waitForFinished(1000);
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The image and soft selection the copy takes: colour and alpha vary by pixel; inside kBox the
// selection runs through 0, 255, 128 and 60 along diagonals, so the box stays its bounds.
const Rect kBox { 6, 5, 26, 19 };

uint8_t selectionAt(int x, int y)
{
    static constexpr uint8_t kValues[] = { 0, 255, 128, 60 };
    return kBox.contains(x, y) ? kValues[(x - kBox.left + y) % 4] : 0;
}

void pixelAt(int x, int y, uint8_t* p)
{
    p[0] = uint8_t(x * 3);
    p[1] = uint8_t(y * 5);
    p[2] = uint8_t((x ^ y) * 4);
    p[3] = uint8_t(x + y);
    p[4] = (y & 1) ? 200 : 255;
}

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "xclip", "convert-im6.q16" })
            ASSERT_FALSE(tool(name).isEmpty()) << name << " is missing: run scripts/deps.sh test";
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << kWidth
                                << "\nNewDocHeight=dword:" << kHeight << "\nRegVersion=\"4\"\n";
        app.emplace();
        services.emplace();
        ASSERT_TRUE(app->startUp({}));
        view = app->view();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(app->clipboard(), nullptr);
        app->mainFrame()->resize(500, 400);
        app->mainFrame()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainFrame()));
    }
    void TearDown() override
    {
        if (xclipServing) {
            xclipServing->kill();
            xclipServing->waitForFinished(1000);
        }
        if (app)
            app->shutDown();
    }
    // Presses Ctrl+key on the canvas, with the idle work done before.
    void ctrl(Qt::Key key)
    {
        while (view->viewIdle()) { }
        QTest::keyClick(view->viewport(), key, Qt::ControlModifier);
    }
    void paintKnownImage()
    {
        // Into the stroke base too, as a stroke would have left it.
        for (ChannelImage* plane : { &app->document().image(), &app->document().strokeBase() }) {
            if (plane->width() != kWidth || plane->height() != kHeight || plane->mask() != MASK_FULL)
                continue;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixelAt(x, y, plane->mutableBits() + int64_t(y) * plane->stride() + 5 * x);
        }
        ChannelImage grey;
        ASSERT_TRUE(grey.allocate(kWidth, kHeight, MASK_GREY));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                grey.mutableBits()[int64_t(y) * grey.stride() + x] = selectionAt(x, y);
        ASSERT_TRUE(view->model().selection().loadAsSelection(grey, false));
        view->renderAll();
    }
    // One format of the clipboard as xclip reads it.
    ToolRun xclipRead(const char* target)
    {
        return runTool(tool("xclip"), { "-selection", "clipboard", "-t", target, "-o" });
    }
    // A picture decoded by ImageMagick into raw bytes of `layout` ("rgba" or "rgb").
    QByteArray decode(const QByteArray& file, const char* type, const char* layout)
    {
        const ToolRun run = runTool(tool("convert-im6.q16"),
            { QString::fromLatin1(type) + ":-", "-depth", "8", QString::fromLatin1(layout) + ":-" }, file);
        EXPECT_TRUE(run.finished && run.status == 0) << run.err.toStdString();
        return run.out;
    }

    test::ScopedTestEnvironment env;
    std::optional<PnixApplication> app;
    std::optional<platform::ScopedRecordingServices> services;
    CPnixView* view = nullptr;
    std::optional<QProcess> xclipServing;
};

TEST_F(X11ClipboardTest, ACopyIsReadByOtherProgramsInEachFormat)
{
    paintKnownImage();
    ctrl(Qt::Key_C);
    ASSERT_NE(app->clipboard()->ownSource(), nullptr) << "Ctrl+C made us the clipboard's owner";

    const ToolRun targets = xclipRead("TARGETS");
    ASSERT_TRUE(targets.finished) << "xclip got no answer from our clipboard";
    ASSERT_EQ(targets.status, 0) << targets.err.toStdString();
    const QList<QByteArray> listed = targets.out.split('\n');
    for (const char* format : { kPnixImageMime, kPngMime, kBmpMime })
        EXPECT_TRUE(listed.contains(format)) << format << " not among: " << targets.out.toStdString();

    // The stream, byte for byte as the engine writes the copied part.
    PastedPicture copied;
    ASSERT_TRUE(copyPicture(app->document(), kBox, CopyKind::All, copied));
    std::vector<uint8_t> stream;
    ASSERT_TRUE(writePnixImage(copied.picture, copied.mask, copied.x, copied.y, stream));
    const ToolRun pnix = xclipRead(kPnixImageMime);
    ASSERT_TRUE(pnix.finished && pnix.status == 0) << pnix.err.toStdString();
    EXPECT_TRUE(
        pnix.out == QByteArray(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size())))
        << "stream of " << pnix.out.size() << " bytes against " << stream.size();

    // PNG: the colour bytes unchanged, alpha = alpha x selection / 255 (truncated).
    const ToolRun png = xclipRead(kPngMime);
    ASSERT_TRUE(png.finished && png.status == 0) << png.err.toStdString();
    const QByteArray rgba = decode(png.out, "png", "rgba");
    const int w = kBox.right - kBox.left, h = kBox.bottom - kBox.top;
    ASSERT_EQ(rgba.size(), qsizetype(w) * h * 4) << "a " << w << " x " << h << " picture";
    // BMP: colour where fully selected over full alpha, white where not selected.
    const ToolRun bmp = xclipRead(kBmpMime);
    ASSERT_TRUE(bmp.finished && bmp.status == 0) << bmp.err.toStdString();
    const QByteArray rgb = decode(bmp.out, "bmp", "rgb");
    ASSERT_EQ(rgb.size(), qsizetype(w) * h * 3);
    int pngWrong = 0, bmpWrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t p[5];
            pixelAt(kBox.left + x, kBox.top + y, p);
            const int s = selectionAt(kBox.left + x, kBox.top + y);
            const auto* got = reinterpret_cast<const uint8_t*>(rgba.data()) + (y * w + x) * 4;
            const uint8_t want[4] = { p[2], p[1], p[0], uint8_t(p[4] * s / 255) };
            if (!std::equal(want, want + 4, got) && pngWrong++ == 0)
                ADD_FAILURE() << "PNG pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1])
                              << " " << int(got[2]) << " " << int(got[3]) << " against " << int(want[0])
                              << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
            const auto* shown = reinterpret_cast<const uint8_t*>(rgb.data()) + (y * w + x) * 3;
            const bool white = shown[0] == 255 && shown[1] == 255 && shown[2] == 255;
            const bool colour = shown[0] == p[2] && shown[1] == p[1] && shown[2] == p[0];
            if (((s == 0 && !white) || (s == 255 && p[4] == 255 && !colour)) && bmpWrong++ == 0)
                ADD_FAILURE() << "BMP pixel " << x << "," << y << " with selection " << s << ": "
                              << int(shown[0]) << " " << int(shown[1]) << " " << int(shown[2]);
        }
    }
    EXPECT_EQ(pngWrong, 0);
    EXPECT_EQ(bmpWrong, 0);
}

TEST_F(X11ClipboardTest, APngOfferedByAnotherProgramPastesAsAFloatingPicture)
{
    paintKnownImage();
    // A 5 x 4 picture with partial alpha, written as 8-bit RGBA by ImageMagick.
    constexpr int w = 5, h = 4;
    QByteArray raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raw.append(char(40 * x + 7))
                .append(char(60 * y + 3))
                .append(char(x * y * 9))
                .append(char(255 - 30 * x - y));
    const std::string file = (env.root() / "offered.png").string();
    const ToolRun made = runTool(tool("convert-im6.q16"),
        { "-size", "5x4", "-depth", "8", "rgba:-", QString::fromStdString("PNG32:" + file) }, raw);
    ASSERT_TRUE(made.finished && made.status == 0) << made.err.toStdString();

    // xclip stays in front of us (-quiet) and serves the clipboard until it is ended.
    xclipServing.emplace();
    xclipServing->start(tool("xclip"),
        { "-quiet", "-selection", "clipboard", "-t", kPngMime, "-i", QString::fromStdString(file) });
    ASSERT_TRUE(xclipServing->waitForStarted(kTimeoutMs));
    ASSERT_TRUE(spinUntil([&] {
        // Ours is gone once the stream is no longer listed (an earlier test may have copied).
        return app->clipboard()->hasFormat(kPngMime) && !app->clipboard()->hasFormat(kPnixImageMime);
    })) << "xclip's picture never showed on the clipboard";
    ASSERT_EQ(app->clipboard()->ownSource(), nullptr);
    ASSERT_TRUE(view->commandState(cmd::EditPaste).enabled);

    ctrl(Qt::Key_V);
    const FloatingImage& floating = view->model().floating();
    ASSERT_TRUE(floating.exists());
    EXPECT_EQ(floating.position(), (Point { 0, 0 })) << "a foreign picture floats at the origin";
    const ChannelImage& picture = floating.image();
    ASSERT_EQ(picture.width(), w);
    ASSERT_EQ(picture.height(), h);
    ASSERT_EQ(picture.mask(), MASK_BGRA);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = picture.pixel(x, y);
            const auto* want = reinterpret_cast<const uint8_t*>(raw.data()) + (y * w + x) * 4;
            ASSERT_TRUE(p[0] == want[2] && p[1] == want[1] && p[2] == want[0] && p[3] == want[3])
                << "pixel " << x << "," << y;
        }
    }
    // Its stencil is the picture's rectangle, fully selected.
    const ChannelImage& selection = app->document().selection();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(selection.pixel(x, y)[0], (x < w && y < h) ? 255 : 0) << x << "," << y;
}

// Xvfb on the first free display; it writes the display's number to the pipe.
class VirtualDisplay {
public:
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            if (std::FILE* null = std::fopen("/dev/null", "w")) {
                ::dup2(::fileno(null), 1);
                ::dup2(::fileno(null), 2);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
                "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        pollfd wait { fds[0], POLLIN, 0 };
        char c = 0;
        while (::poll(&wait, 1, kTimeoutMs) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return false;
        m_display = ":" + number;
        return true;
    }
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace
} // namespace pnix

// The leak checker's hook: the xcb platform's D-Bus connection keeps a buffer until the process
// ends, which is no leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    pnix::VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb could not start: the X11 clipboard tests are skipped\n");
        return 77;
    }
    ::setenv("DISPLAY", display.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
