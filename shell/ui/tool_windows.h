#pragma once
// The tool windows of the program in one place: the pen list, the texture list and the palette
// (loaded at start, saved at exit), the page windows with their arrangement, and the pages of this
// subsystem and the shell (tool grid, tool options, colour windows, brush editor, brush list,
// texture list, palette, information).
// The application creates it with the main window, routes the 表示 commands to it and tells it
// about tool changes.
#include "colour/palette.h"
#include "colour/ui/colour_windows.h"
#include "colour/ui/palette_window.h"
#include "paint/pen_list.h"
#include "paint/texture_list.h"
#include "paint/ui/pen_pages.h"
#include "paint/ui/texture_pages.h"
#include "paint/ui/tool_options_page.h"
#include "resources/commands.h"
#include "shading/ui/shading_settings_window.h"
#include "shell/ui/tool_pages.h"
#include "widgets/item_list_window.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace pnix {

class PageWindows;

class ToolWindows : public QObject, public CommandHandler {
    Q_OBJECT
public:
    // `store`, `previewLight` and `services.colours` must outlive the object. With drawing colours
    // the colour buttons of every window show them (ColourButton's default source).
    ToolWindows(SettingsStore& store, const LightSettings* previewLight, ToolOptionsServices services,
        QObject* parent = nullptr);
    ~ToolWindows() override;

    // Reads the pen list (copying the shipped "default.pen" into the user's Pen folder when it
    // is missing) and the palette (writing the default palette when there is none) and creates the frames,
    // owned by `mainWindow`, for the current tool. The two preferences are asked when they matter (at exit
    // and at every activation change).
    void create(
        QWidget* mainWindow, int tool, std::function<bool()> savePreview, std::function<bool()> hidePageMode);
    // Writes the arrangement, closes the frames (the tool options page writes its values) and
    // saves the pen list and the palette.
    void shutDown();

    // The current tool changed: its pen, options page and grid cell follow.
    void toolChanged(int tool);
    // A document was opened or closed: the options page enables what needs an image, the
    // shading settings page shows the document's light (or nothing without an image), and the
    // information panel starts blank.
    void documentChanged();
    // The application's idle work: the brush editor's pending change.
    void idle();

    PenList& penList() { return m_pens; }
    PageWindows& pages() { return *m_pages; }
    ToolOptionsPage* optionsPage() const;
    InfoPage* infoPage() const { return m_info; }
    ToolGridPage* toolGrid() const { return m_grid; }
    PenEditorPage* penEditor() const { return m_editor; }
    ItemListWindow* penListWindow() const { return m_penListWindow; }
    // What the shading settings page works with; set before create().
    void setShadingServices(ShadingWindowServices services) { m_shadingServices = std::move(services); }
    ShadingSettingsWindow* shadingWindow() const { return m_shading; }
    AllColoursWindow* allColoursWindow() const { return m_allColours; }
    GradationWindow* gradationWindow() const { return m_gradation; }
    ColourAdjustWindow* colourAdjustWindow() const { return m_adjust; }
    PaletteList& paletteList() { return m_palette; }
    PaletteWindow* paletteWindow() const { return m_paletteWindow; }
    TextureList& textureList() { return m_textures; }
    TextureListWindow* textureListWindow() const { return m_textureListWindow; }
    // "設定変更" of texture i: the settings dialog, registered into the list when accepted.
    void editTexture(int i);

    bool handlesCommand(int id) const override;
    void executeCommand(int id) override;
    CommandState commandState(int id) const override;

signals:
    // A tool chosen in the tool grid.
    void toolChosen(int tool);

private:
    // Enables the shading settings page over the document's light, or disables it without an image.
    void showDocumentLight();
    void subscribeToColours();

    SettingsStore& m_store;
    const LightSettings* m_light;
    ToolOptionsServices m_services;
    std::unique_ptr<DrawingColourSource> m_colourSource;
    PenList m_pens;
    std::unique_ptr<PageWindows> m_pages;
    int m_tool = 0;
    bool m_created = false;
    std::function<bool()> m_savePreview;
    QPointer<ToolGridPage> m_grid;
    QPointer<ToolOptionsWindow> m_options;
    QPointer<PenEditorPage> m_editor;
    QPointer<ItemListWindow> m_penListWindow;
    QPointer<InfoPage> m_info;
    ShadingWindowServices m_shadingServices;
    QPointer<ShadingSettingsWindow> m_shading;
    QPointer<AllColoursWindow> m_allColours;
    QPointer<GradationWindow> m_gradation;
    QPointer<ColourAdjustWindow> m_adjust;
    PaletteList m_palette;
    QPointer<PaletteWindow> m_paletteWindow;
    TextureList m_textures;
    QPointer<TextureListWindow> m_textureListWindow;
};

} // namespace pnix
