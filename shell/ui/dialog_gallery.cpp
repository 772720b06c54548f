// Shows every dialog of the shell, the canvas's image dialogs and a page of the custom controls,
// and saves a picture of each as PNG into the folder given on the command line: the client area
// below a drawn caption that carries the window title (a display without a window manager draws
// none).
//   dialog_gallery OUTPUT_FOLDER
#include "canvas/ui/background_dialog.h"
#include "canvas/ui/float_settings_dialog.h"
#include "canvas/ui/image_size_dialog.h"
#include "core/channel_image.h"
#include "paint/fake_item_list.h"
#include "platform/program_folders.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/light_settings.h"
#include "shell/file_dialog_rules.h"
#include "shell/ui/about_box.h"
#include "shell/ui/new_image_dialog.h"
#include "shell/ui/settings_dialog.h"
#include "widgets/colour_button.h"
#include "widgets/colour_dialog.h"
#include "widgets/confirm_box.h"
#include "widgets/dialog_services.h"
#include "widgets/file_dialogs.h"
#include "widgets/item_list_window.h"
#include "widgets/slider_edit.h"
#include "widgets/small_controls.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>

namespace pnix {
namespace {

// Runs a local event loop until a timer quits it after the given milliseconds. Unlike a single
// processEvents, this gives timers and queued paints the full time to run.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The grabbed client area below a caption bar holding the window title.
QImage withCaption(QWidget* window)
{
    QImage client = window->grab().toImage();
    QFontMetrics fm(window->font());
    // The caption is the font's line height plus 8 pixels, so the title has 4 pixels above and
    // below it.
    const int caption = fm.height() + 8;
    QImage out(client.width(), client.height() + caption, QImage::Format_RGB32);
    out.fill(QColor(0, 0, 128));
    QPainter p(&out);
    p.setFont(window->font());
    p.setPen(Qt::white);
    // The title is inset 6 pixels on each side and centred vertically in the caption.
    p.drawText(
        QRect(6, 0, out.width() - 12, caption), Qt::AlignLeft | Qt::AlignVCenter, window->windowTitle());
    p.drawImage(0, caption, client);
    return out;
}

// Shows the window, waits, writes the captioned PNG, prints one line and hides the window again,
// so only one gallery window is up at a time. The result is whether the PNG was written.
bool save(QWidget* window, const QString& folder, const QString& name, int settleMs = 150)
{
    window->show();
    window->raise();
    settle(settleMs);
    // The file is the given name with .png inside the output folder.
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = withCaption(window).save(file);
    std::printf(
        "%s %s (%dx%d)\n", ok ? "saved" : "FAILED", qPrintable(file), window->width(), window->height());
    window->hide();
    return ok;
}

// Gives the colour buttons fixed colours and no texture. Its setters and swap do nothing, so the
// buttons always draw the same values.
class Colours final : public ToolColourSource {
public:
    uint32_t toolColour(bool foreground) const override { return foreground ? 0x2040E0 : 0xF0C000; }
    bool colourChoice() const override { return true; }
    void setColourChoice(bool) override { }
    void swapColours() override { }
    uint32_t drawingColour() const override { return 0x2040E0; }
    void setDrawingColour(uint32_t) override { }
    const ChannelImage* textureThumbnail(bool) const override { return nullptr; }
    int textureImageType(bool) const override { return 0; }
};

// A picture for the image dialogs' previews: a warm ground with a raised disc and a carved
// groove, transparent in its top-right corner so that the checkerboard shows.
ChannelImage reliefPicture(int w, int h)
{
    ChannelImage image;
    // If allocation fails, the empty image is returned unfilled.
    if (!image.allocate(w, h, MASK_FULL))
        return image;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel is five bytes within a row of stride bytes. The row offset is widened to
            // 64 bits before the multiply.
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride() + x * 5;
            // This is the distance from the disc centre (0.35w, 0.5h) in units of the radius 0.3h,
            // below 1 inside the disc. For 320 by 200 the centre is (112, 100) and the radius is
            // 60.
            const double disc = std::hypot(x - w * 0.35, y - h * 0.5) / (h * 0.3);
            // This is the vertical distance from a sine wave around a quarter of the height, with
            // an amplitude of a tenth of it. Within 6 pixels of the wave counts as the groove.
            const double groove = std::abs(y - h * 0.25 - std::sin(x * 0.05) * h * 0.1);
            const bool inDisc = disc < 1;
            p[0] = inDisc ? 40 : 200;
            p[1] = inDisc ? 60 : 220;
            p[2] = inDisc ? 200 : 236;
            // Byte 3 is 128, plus a dome of up to 100 inside the disc, minus 90 in the groove. It
            // ranges from 38 (groove outside the disc) to 228 (disc centre), so it never leaves a
            // byte.
            p[3] = uint8_t(128 + (inDisc ? 100 * std::sqrt(1 - disc * disc) : 0) - (groove < 6 ? 90 : 0));
            // Byte 4 is zero where x is past three quarters of the width and y is within the top
            // quarter: x > 240 and y < 50 for 320 by 200. It is 255 elsewhere.
            p[4] = x > w * 3 / 4 && y < h / 4 ? 0 : 255;
        }
    return image;
}

// A page with each custom control, to look at them together.
class ControlsPage final : public ControlPage {
public:
    ControlsPage()
    {
        setWindowTitle(QStringLiteral("SliderEdit / ColourButton / MenuButton / PathLabel / ItemListWindow"));
        auto* grid = new QGridLayout(this);
        int row = 0;
        struct SliderRow {
            int label, format, minimum, maximum, value, numerator, denominator;
        };
        // The values are passed to configure in field order. The last row has its minimum, maximum
        // and value all equal, so its range holds a single value.
        const SliderRow sliders[] = {
            { str::kAmbientBrightnessLabel, str::kPercentFormat, 0, 255, 128, 100, 255 },
            { str::kHighlightSizeLabel, str::kDegreesFormat, 0, 90, 45, 1, 1 },
            { str::kCompressionLabel, str::kCompressionFormat, 0, 9, 3, 1, 1 },
            { str::kFadeLabel, str::kFadeCountFormat, 5, 5, 5, 1, 1 },
        };
        for (const SliderRow& s : sliders) {
            // The ids are 2000 upward for these sliders, 2100 for the disabled one, 3000 to 3007
            // for the colour buttons and 4000 and 4001 after them, so none repeats.
            auto* slider = add(2000 + row, new SliderEdit(this));
            slider->configure(s.label, s.format, s.minimum, s.maximum, false, s.numerator, s.denominator);
            slider->setValue(s.value);
            grid->addWidget(slider, row++, 0, 1, 4);
        }
        auto* disabled = add(2100, new SliderEdit(this));
        disabled->configure(str::kDensityLabel, str::kIntegerFormat, 0, 128);
        disabled->setEnabled(false);
        grid->addWidget(disabled, row++, 0, 1, 4);

        // Eight kinds are laid out in two rows of four, by kind / 4 and kind % 4. Only kind 3 is
        // checked, and row then skips both rows.
        for (int kind = 0; kind <= 7; ++kind) {
            auto* button = add(3000 + kind, new ColourButton(this));
            button->setSource(&m_colours);
            button->setKind(kind);
            button->setColour(0x30A060);
            button->setFixedSize(48, 48);
            if (kind == 3)
                button->setCheckState(1);
            grid->addWidget(button, row + kind / 4, kind % 4);
        }
        row += 2;
        grid->addWidget(add(4000, new MenuButton(QStringLiteral("筆の選択"), this)), row++, 0, 1, 2);
        auto* path = add(4001, new PathLabel(this));
        // The path is much longer than the fixed width of 240, so the label must shorten it to
        // fit.
        path->setText(
            QStringLiteral("/home/ユーザー/とても長いフォルダの名前/さらに深いフォルダ/筆/既定の筆.pen"));
        path->setFixedWidth(240);
        grid->addWidget(path, row++, 0, 1, 4);

        // Eight items with the third current and four sizes of very different shapes for the list
        // window to lay out.
        m_list.items = { 1, 2, 3, 4, 5, 6, 7, 8 };
        m_list.current = 2;
        m_list.sizes = { { 32, 32 }, { 64, 20 }, { 16, 16 }, { 100, 200 } };
        auto* items = new ItemListWindow(&m_list, penListConfig(), nullptr, this);
        // Sized by initialSize(3) rather than by the layout.
        items->setFixedSize(items->initialSize(3));
        grid->addWidget(items, row++, 0, 1, 4);
    }

private:
    Colours m_colours;
    test::FakeItemList m_list;
};

} // namespace
} // namespace pnix

int main(int argc, char** argv)
{
    using namespace pnix;
    QApplication app(argc, argv);
    // A missing translation is only reported, and the gallery goes on.
    if (!installToolkitTranslation())
        std::printf("the toolkit's Japanese texts are not installed: stock dialogs stay in English\n");
    // With no argument, the folder is "screenshots" under the current directory. mkpath below
    // creates it along with any parent folders.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    createProgramFolders();
    SettingsStore store;
    // Each save is and-ed in, so the exit status is 1 if any picture failed to save and 0
    // otherwise.
    bool ok = true;

    CNewImageDialog newImage(store);
    newImage.setFileName(QStringLiteral("無題"));
    ok &= save(&newImage, folder, QStringLiteral("new_image"));

    AppSettings settings;
    settings.pluginPath = (userDataFolder() / "Plugins").string();
    CSettingsDialog settingsDialog(settings);
    ok &= save(&settingsDialog, folder, QStringLiteral("settings"));

    CConfirmBox confirm(str::kTiffSaveWarning);
    ok &= save(&confirm, folder, QStringLiteral("confirm"));

    // The first argument picks an open dialog (true) or a save dialog (false). These dialogs and
    // the folder chooser get 600 ms to settle instead of the default 150.
    CMyFileDialog open(true, str::kOpenPenFileTitle, str::kOpenImageFilter, kSlotDocument, "", store);
    ok &= save(&open, folder, QStringLiteral("file_open"), 600);
    CMyFileDialog saveAs(
        false, str::kSavePathTitle, str::kSaveDocumentFilter, kSlotDocument, "picture.tif", store);
    ok &= save(&saveAs, folder, QStringLiteral("file_save"), 600);

    CChooseFolder chooser(
        QString::fromStdString(userDataFolder().string()), uiText(str::kChoosePluginFolderTitle));
    ok &= save(&chooser, folder, QStringLiteral("choose_folder"), 600);

    CMyColorDialog colour(0x2040E0, store);
    ok &= save(&colour, folder, QStringLiteral("colour"));

    CAboutDlg about;
    ok &= save(&about, folder, QStringLiteral("about"));

    LightSettings light;
    // The light is reset and then normalised before the two preview dialogs receive it.
    resetLight(light);
    normaliseLight(light);
    // One 320 by 200 picture serves as the preview for both the image size and the background
    // dialogs.
    const ChannelImage relief = reliefPicture(320, 200);
    CFloatSettingsDialog floatSettings(FloatSettings::defaultsFor(MASK_FULL), MASK_FULL);
    ok &= save(&floatSettings, folder, QStringLiteral("float_settings"));
    CImageSizeDialog imageSize(relief, light, store);
    ok &= save(&imageSize, folder, QStringLiteral("image_size"));
    CBackgroundDialog background(relief, true, light, store);
    ok &= save(&background, folder, QStringLiteral("background"));

    ControlsPage controls;
    ok &= save(&controls, folder, QStringLiteral("controls"));
    return ok ? 0 : 1;
}
