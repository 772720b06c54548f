// Shows the main window with the tool windows (tool grid, tool options, brush editor, brush list,
// texture list, shading settings and the information panel) as a new user sees them, and saves a picture of
// the screen and of each frame: scripts/screenshot_tools.sh runs it under a virtual X display.
#include "document/document.h"
#include "formats/formats.h"
#include "paint/default_textures.h"
#include "paint/drawing_colours.h"
#include "paint/texture.h"
#include "platform/program_folders.h"
#include "platform/settings_store.h"
#include "platform/ui/qt_services.h"
#include "shading/light_settings.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/tool_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <cstdio>

using namespace pnix;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    createProgramFolders();

    SettingsStore store;
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    registerImageFormats();
    ensureDefaultTextureFiles(&light);
    DrawingColours colours;
    colours.load(store, TOOL_PAINT);

    CMainFrame frame;
    frame.setFullMenu(true);
    frame.setDocumentTitle(QStringLiteral("無題"), false);
    frame.setGeometry(0, 0, 860, 640);
    frame.show();

    ToolOptionsServices services;
    services.colours = &colours;
    services.imageOpen = [] { return true; };
    ToolWindows tools(store, &light, services);
    // A small image, so that the shading settings page shows its light.
    CPnixDoc document;
    document.setPresetLight(&light);
    document.OnNewDocument({ 1, 64, 64 });
    ShadingWindowServices shading;
    shading.store = &store;
    shading.document = [&document] { return &document; };
    tools.setShadingServices(shading);
    tools.create(
        &frame, TOOL_PAINT, [] { return true; }, [] { return false; });
    frame.router().setHandlers({ &tools });
    TexturePreparation textures(colours);
    buildToolTextureThumbnails(colours, light);
    colours.refreshTextures();
    tools.executeCommand(32818); // the tool grid's frame

    PageWindows& pages = tools.pages();
    // The brush list in a frame of its own beside the brush editor.
    CPageFrameWnd* penFrame = pages.frameWindowOfPage(PAGE_PEN_EDITOR);
    pages.dropTab(penFrame, PAGE_PEN_LIST, QPoint(1000, 620), QPoint(0, 0));
    pages.frameWindowOfPage(PAGE_TOOLS)->move(880, 10);
    pages.frameWindowOfPage(PAGE_TOOL_OPTIONS)->move(880, 150);
    pages.frameWindowOfPage(PAGE_ALL_COLOURS)->move(20, 700);
    penFrame->move(560, 660);
    pages.frameWindowOfPage(PAGE_PEN_LIST)->move(1000, 620);
    tools.penList().selectPen(10);
    // The texture list in a frame of its own, paint given its fourth texture (colour and height).
    pages.dropTab(
        pages.frameWindowOfPage(PAGE_TEXTURE_LIST), PAGE_TEXTURE_LIST, QPoint(1000, 820), QPoint(0, 0));
    pages.frameWindowOfPage(PAGE_TEXTURE_LIST)->move(1000, 820);
    tools.textureList().selectItem(3);
    frame.updateCommandStates();

    QTimer::singleShot(1200, [&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0).save(out + QStringLiteral("/tool_windows.png"));
        for (CPageFrameWnd* w : pages.frameWindows()) {
            if (w->isVisible())
                w->grab().save(out + QStringLiteral("/frame_%1.png").arg(w->windowTitle()));
        }
        // The information page with a line being drawn.
        if (InfoPage* info = tools.infoPage()) {
            pages.selectTab(pages.frameWindowOfPage(PAGE_INFO), 2);
            InfoInput in;
            in.kind = InfoKind::Line;
            in.start = { 120, 80 };
            in.position = { 200, 140 };
            in.red = 250;
            in.green = 128;
            in.blue = 12;
            in.height = 200;
            in.alpha = 255;
            info->showInfo(in);
            pages.frameWindowOfPage(PAGE_INFO)->grab().save(out + QStringLiteral("/frame_info.png"));
        }
        // The shading settings page, with the highlight curves shown.
        if (ShadingSettingsWindow* page = tools.shadingWindow()) {
            pages.selectTab(pages.frameWindowOfPage(PAGE_SHADING), 1);
            page->componentList()->setCurrentIndex(HighlightGreen);
            emit page->componentList()->activated(HighlightGreen);
            QApplication::processEvents();
            pages.frameWindowOfPage(PAGE_SHADING)->grab().save(out + QStringLiteral("/frame_shading.png"));
            page->disableAll();
            QApplication::processEvents();
            pages.frameWindowOfPage(PAGE_SHADING)
                ->grab()
                .save(out + QStringLiteral("/frame_shading_no_image.png"));
            page->enableAll();
        }
        // The colour pages (全色 in each of its types, 中間色, 色調整, パレット), by their places in the
        // first start's frame.
        if (AllColoursWindow* all = tools.allColoursWindow()) {
            CPageFrameWnd* colourFrame = pages.frameWindowOfPage(PAGE_ALL_COLOURS);
            pages.selectTab(colourFrame, 0);
            for (int type = 0; type < kAllColoursTypeCount; ++type) {
                all->typeButton(type)->click();
                all->slider()->setValue(type == ALL_COLOURS_HUE_SATURATION ? 64 : 0);
                QApplication::processEvents();
                colourFrame->grab().save(out + QStringLiteral("/frame_all_colours_%1.png").arg(type));
            }
            pages.selectTab(colourFrame, 1);
            QApplication::processEvents();
            colourFrame->grab().save(out + QStringLiteral("/frame_gradation.png"));
            colours.setDrawingColour(0x3080E0, false);
            pages.selectTab(colourFrame, 2);
            QApplication::processEvents();
            colourFrame->grab().save(out + QStringLiteral("/frame_colour_adjust.png"));
            pages.selectTab(colourFrame, 3);
            QApplication::processEvents();
            colourFrame->grab().save(out + QStringLiteral("/frame_palette.png"));
        }
        // The texture settings dialog over a colour-and-height texture and over a height texture.
        for (int item : { 3, 6 }) {
            CTextureDialog dialog(&light);
            if (const TextureRecord* record = tools.textureList().item(item))
                dialog.setRecord(*record);
            dialog.show();
            QApplication::processEvents();
            dialog.grab().save(out + QStringLiteral("/texture_dialog_%1.png").arg(item));
        }
        // Every tool's options page.
        pages.selectTab(pages.frameWindowOfPage(PAGE_TOOL_OPTIONS), 0);
        for (int tool = 0; tool < kToolTableSize; ++tool) {
            tools.toolChanged(tool);
            QApplication::processEvents();
            pages.frameWindowOfPage(PAGE_TOOL_OPTIONS)
                ->grab()
                .save(out + QStringLiteral("/options_%1.png").arg(tool));
        }
        tools.shutDown();
        app.quit();
    });
    return app.exec();
}
