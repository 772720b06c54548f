// File → 書き出し → 法線マップ and 高さ (16ビット) on the real canvas: the save dialog with the normal
// map's options, what the files hold and what is remembered for the next time.
#include "canvas/ui/canvas_view.h"
#include "core/image_files.h"
#include "document/document.h"
#include "formats/format_test_util.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shading/normal_map.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace pnix {
namespace {

// Size given to new documents through the settings file written in SetUp; the relief loop and the
// sampled height check walk these same bounds.
constexpr int kWidth = 72, kHeight = 70;

// Members are destroyed in reverse order of declaration, so app is shut down and destroyed before
// services and env, whose configuration directory holds the settings file that startUp reads.
class CanvasMapsExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings file has to exist before startUp, because the first document is created
        // from NewDocWidth and NewDocHeight, giving a kWidth x kHeight canvas.
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << kWidth
                                << "\nNewDocHeight=dword:" << kHeight << "\nRegVersion=\"4\"\n";
        // A failed ASSERT here only leaves SetUp; TearDown still runs and calls shutDown.
        ASSERT_TRUE(app.startUp({}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
        // A relief that is steep across and gentle down, so that both components show.
        ChannelImage& image = app.document().image();
        // Rows start at y * stride(), not y * kWidth * 5, because stride() may be larger than the
        // packed row; each pixel is 5 bytes, and byte 3 is the one the height test later reads
        // back as the height. For example, x = 0, 1, 2 on row 0 gives 0, 37, 74, and each row down
        // adds 1; sums above 255 wrap in the uint8_t cast.
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
            for (int x = 0; x < kWidth; ++x, p += 5)
                p[3] = uint8_t((x * 37) % 200 + y);
        }
        // Both the exported map and expectedMap read these light settings, so they have to be set
        // before any export for the byte comparison to hold.
        app.document().lightSettings().maxApparentHeight = 30;
    }
    void TearDown() override { app.shutDown(); }

    // Runs a command whose save dialog `answer` fills in; false when no save dialog came.
    bool runWithDialog(int id, const std::function<void(CMyFileDialog&)>& answer)
    {
        // Set only by the timer callback; it stays false when no CMyFileDialog is the active modal
        // widget.
        bool answered = false;
        // A zero-delay timer fires from inside the modal loop that runCommand enters for its
        // dialog, so the callback sees the open dialog and answers it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CMyFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer(*dialog);
            answered = true;
        });
        app.mainFrame()->runCommand(id);
        return answered;
    }

    // Renders the expected map from the document's current image and light settings with the given
    // options; EXPECT rather than ASSERT because the function returns a value.
    ChannelImage expectedMap(NormalGreen green, bool seamless)
    {
        ChannelImage map;
        EXPECT_TRUE(renderNormalMap(
            app.document().image(), map, app.document().lightSettings(), { green, seamless }));
        return map;
    }

    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    PnixApplication app;
};

TEST_F(CanvasMapsExportTest, NormalMapWithItsRememberedOptions)
{
    const std::string first = (env.root() / "relief_n.png").string();
    // Index 1 of normalGreen is checked below against NormalGreen::Down, and the seamless box
    // against the seamless flag.
    ASSERT_TRUE(runWithDialog(cmd::ExportNormalMap, [&](CMyFileDialog& dialog) {
        auto* green = dialog.findChild<QComboBox*>(QStringLiteral("normalGreen"));
        auto* seamless = dialog.findChild<QCheckBox*>(QStringLiteral("normalSeamless"));
        ASSERT_TRUE(green && seamless);
        EXPECT_EQ(green->currentIndex(), 0) << "green up by default";
        EXPECT_FALSE(seamless->isChecked());
        EXPECT_TRUE(dialog.nameFieldText().endsWith(QStringLiteral(".png")));
        green->setCurrentIndex(1);
        seamless->setChecked(true);
        dialog.selectFile(QString::fromStdString(first));
        dialog.accept();
    }));
    ChannelImage written;
    ASSERT_TRUE(loadImageFile(written, first));
    // The file is compared byte for byte with a fresh rendering that uses the options chosen in
    // the dialog.
    EXPECT_TRUE(test::sameBytes(written, expectedMap(NormalGreen::Down, true)));

    // The next time the dialog opens with those choices; a cancel writes nothing and keeps them.
    const std::string second = (env.root() / "second.tif").string();
    ASSERT_TRUE(runWithDialog(cmd::ExportNormalMap, [&](CMyFileDialog& dialog) {
        auto* green = dialog.findChild<QComboBox*>(QStringLiteral("normalGreen"));
        auto* seamless = dialog.findChild<QCheckBox*>(QStringLiteral("normalSeamless"));
        ASSERT_TRUE(green && seamless);
        EXPECT_EQ(green->currentIndex(), 1);
        EXPECT_TRUE(seamless->isChecked());
        // This change is made only in a dialog that is then rejected; the accepted export below
        // still expects NormalGreen::Down, so a cancel does not store it.
        green->setCurrentIndex(0);
        dialog.reject();
    }));
    // The rejected dialog wrote no file.
    EXPECT_FALSE(std::filesystem::exists(second));
    // Only seamless is changed here, so green keeps the remembered index 1 (NormalGreen::Down).
    ASSERT_TRUE(runWithDialog(cmd::ExportNormalMap, [&](CMyFileDialog& dialog) {
        dialog.findChild<QCheckBox*>(QStringLiteral("normalSeamless"))->setChecked(false);
        dialog.selectFile(QString::fromStdString(second));
        dialog.accept();
    }));
    ASSERT_TRUE(loadImageFile(written, second));
    EXPECT_TRUE(test::sameBytes(written, expectedMap(NormalGreen::Down, false)));
}

TEST_F(CanvasMapsExportTest, HeightsAsSixteenBitGrey)
{
    const std::string path = (env.root() / "relief_h16.png").string();
    ASSERT_TRUE(runWithDialog(cmd::ExportHeight16, [&](CMyFileDialog& dialog) {
        // The 16-bit height export offers no normal-map options in its dialog.
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("normalGreen")), nullptr);
        dialog.selectFile(QString::fromStdString(path));
        dialog.accept();
    }));
    const std::vector<uint8_t> file = test::readBytes(path);
    // In a PNG, bytes 24 and 25 are the IHDR bit depth and colour type (8-byte signature, then
    // chunk length, type, width and height of 4 bytes each); colour type 0 means greyscale.
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(file[24], 16) << "bits per sample";
    EXPECT_EQ(file[25], 0) << "grey";
    // Our reader keeps the high byte of v * 257: the heights themselves.
    ChannelImage back;
    ASSERT_TRUE(loadImageFile(back, path));
    ASSERT_TRUE(back.maskIs(MASK_GREY));
    // Samples rows 0, 23, 46, 69 and columns 0, 7, ..., 70 rather than every pixel.
    for (int y = 0; y < kHeight; y += 23)
        for (int x = 0; x < kWidth; x += 7)
            ASSERT_EQ(back.pixel(x, y)[0], app.document().image().pixel(x, y)[3]) << x << "," << y;
}

} // namespace
} // namespace pnix
