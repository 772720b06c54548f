/*
 * Brings together the pen list, palette list, texture list and the page windows of the tool
 * subsystem. The constructor wires the lists to the settings store. create() loads the lists once
 * and registers a factory per page; the page windows call these factories to build each page. Each
 * built page is held in a QPointer, so accessors and later calls see null once a page is
 * destroyed. shutDown, which the destructor also calls, saves the arrangement and then the lists.
 * The command methods forward straight to the page windows.
 */
#include "shell/ui/tool_windows.h"

#include "core/image_files.h"
#include "document/document.h"
#include "paint/default_textures.h"
#include "paint/ui/pen_pages.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/tool_pages.h"
#include "widgets/item_list_window.h"

namespace pnix {

ToolWindows::ToolWindows(
    SettingsStore& store, const LightSettings* previewLight, ToolOptionsServices services, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_light(previewLight)
    , m_services(std::move(services))
    , m_pens(&store, previewLight)
    , m_pages(std::make_unique<PageWindows>(&store))
    , m_palette(&store)
    , m_textures(&store, previewLight, m_services.colours)
{
    // The store given to the constructor always replaces whatever store the services carried.
    m_services.store = &store;
    if (m_services.colours) {
        // The colour source exists only with drawing colours. The destructor clears the default
        // source under the same condition.
        m_colourSource = std::make_unique<DrawingColourSource>(*m_services.colours);
        ColourButton::setDefaultSource(m_colourSource.get());
    }
}

ToolWindows::~ToolWindows()
{
    // shutDown does nothing when create never ran or an earlier shutDown already saved.
    shutDown();
    if (m_colourSource)
        ColourButton::setDefaultSource(nullptr);
}

void ToolWindows::create(
    QWidget* mainWindow, int tool, std::function<bool()> savePreview, std::function<bool()> hidePageMode)
{
    // A second call to create is ignored, so lists and frames are loaded and made at most once.
    if (m_created)
        return;
    m_created = true;
    m_tool = tool;
    m_savePreview = std::move(savePreview);
    // The default pen file is ensured before the pen list loads, and the tool is applied only
    // after loading, so it picks from the loaded pens.
    ensureDefaultPenFile();
    m_pens.ensureLoaded();
    m_pens.toolChanged(tool);
    ensureDefaultPaletteFile();
    m_palette.ensureLoaded();
    // A chosen texture is prepared at once, and the tool options page shows what it left.
    m_textures.setChosen([this] {
        if (m_services.colours)
            m_services.colours->refreshTextures();
    });
    m_textures.setEditRequest([this](int i) { editTexture(i); });
    // The default textures are written through the image writers the program registers first.
    if (findImageCodec(std::string(kDefaultTextureFile))) {
        ensureDefaultTextureFiles(m_light);
        m_textures.ensureLoaded();
    }

    m_pages->setPageFactory(PAGE_TOOLS, [this](QWidget* parent) {
        m_grid = new ToolGridPage(parent);
        // A grid made after tool changes still starts on the current tool, because m_tool is kept
        // up to date by toolChanged.
        m_grid->setCurrentTool(m_tool);
        connect(m_grid, &ToolGridPage::toolChosen, this, &ToolWindows::toolChosen);
        return m_grid.data();
    });
    m_pages->setPageFactory(PAGE_TOOL_OPTIONS, [this](QWidget* parent) {
        m_options = new ToolOptionsWindow(m_services, parent);
        m_options->setTool(m_tool);
        // A new page may need another size: the frame fits itself again.
        connect(m_options, &ToolOptionsWindow::pageRebuilt, this, [this] {
            if (CPageFrameWnd* frame = m_pages->frameWindowOfPage(PAGE_TOOL_OPTIONS))
                frame->fitToPage();
        });
        // This runs after m_options is assigned so the new window is among the subscribers. The
        // colour adjustment factory below does the same.
        subscribeToColours();
        return m_options.data();
    });
    m_pages->setPageFactory(PAGE_ALL_COLOURS, [this](QWidget* parent) {
        m_allColours = new AllColoursWindow(m_services.colours, &m_store, parent);
        return m_allColours.data();
    });
    m_pages->setPageFactory(PAGE_INTERMEDIATE, [this](QWidget* parent) {
        m_gradation = new GradationWindow(m_services.colours, &m_store, parent);
        return m_gradation.data();
    });
    m_pages->setPageFactory(PAGE_COLOUR_ADJUST, [this](QWidget* parent) {
        m_adjust = new ColourAdjustWindow(m_services.colours, parent);
        subscribeToColours();
        return m_adjust.data();
    });
    m_pages->setPageFactory(PAGE_PALETTE, [this](QWidget* parent) {
        m_paletteWindow = makePaletteWindow(&m_palette, m_services.colours, parent);
        return m_paletteWindow.data();
    });
    m_pages->setPageFactory(PAGE_PEN_EDITOR, [this](QWidget* parent) {
        m_editor = new PenEditorPage(&m_pens, m_light, parent);
        return m_editor.data();
    });
    m_pages->setPageFactory(PAGE_PEN_LIST, [this](QWidget* parent) {
        m_penListWindow = makePenListWindow(&m_pens, &m_store, parent);
        return m_penListWindow.data();
    });
    m_pages->setMenuRequest(PAGE_PEN_LIST, [this](const QPoint& at) {
        if (m_penListWindow)
            m_penListWindow->showContextMenu(at);
    });
    m_pages->setPageFactory(PAGE_TEXTURE_LIST, [this](QWidget* parent) {
        m_textureListWindow = makeTextureListWindow(&m_textures, &m_store, parent);
        return m_textureListWindow.data();
    });
    m_pages->setMenuRequest(PAGE_TEXTURE_LIST, [this](const QPoint& at) {
        if (m_textureListWindow)
            m_textureListWindow->showContextMenu(at);
    });
    m_pages->setPageFactory(PAGE_SHADING, [this](QWidget* parent) {
        m_shading = new ShadingSettingsWindow(m_shadingServices, parent);
        // m_shading must be assigned first, because showDocumentLight returns at once without it.
        showDocumentLight();
        return m_shading.data();
    });
    m_pages->setPageFactory(PAGE_INFO, [this](QWidget* parent) {
        m_info = new InfoPage(parent);
        return m_info.data();
    });
    m_pages->addIdleWork([this] {
        if (m_editor)
            m_editor->applyPending();
    });
    m_pages->setHidePageMode(std::move(hidePageMode));
    // The frames are created last, after every factory, menu request and the hide mode are in
    // place.
    m_pages->createFrames(mainWindow);
}

// A drawing colour change reaches the tool options window first, then the colour adjustment
// window, whichever of the two was made first.
void ToolWindows::subscribeToColours()
{
    DrawingColours* colours = m_services.colours;
    if (!colours)
        return;
    // Both windows are unsubscribed and then subscribed again in a fixed order. Building the
    // second window therefore never puts it ahead of the first.
    colours->unsubscribe(m_options);
    colours->unsubscribe(m_adjust);
    if (m_options)
        colours->subscribe(m_options);
    if (m_adjust)
        colours->subscribe(m_adjust);
}

void ToolWindows::shutDown()
{
    if (!m_created)
        return;
    // The flag is cleared first, so a later call, including the destructor's, returns at once.
    m_created = false;
    // The pages are closed before the lists are saved, so values the pages write on closing are
    // written first.
    m_pages->saveAndDestroy();
    // The preference is asked separately for each list. Without a callback, previews are saved.
    m_pens.setSavePreview(!m_savePreview || m_savePreview());
    m_pens.saveAtExit();
    m_palette.saveAtExit();
    m_textures.setSavePreview(!m_savePreview || m_savePreview());
    m_textures.saveAtExit();
}

void ToolWindows::editTexture(int i)
{
    const TextureRecord* item = m_textures.item(i);
    // An index with no item opens no dialog.
    if (!item)
        return;
    // The dialog's parent is the texture list window, or null when that page does not exist.
    CTextureDialog dialog(m_light, m_textureListWindow);
    dialog.setRecord(*item);
    // Only an accepted dialog changes the list; cancelling leaves the item as it was.
    if (dialog.exec() == QDialog::Accepted)
        m_textures.changeItem(i, dialog.record());
}

void ToolWindows::toolChanged(int tool)
{
    // m_tool is kept so pages built later start on this tool. Pages not built yet are skipped.
    m_tool = tool;
    m_pens.toolChanged(tool);
    if (m_grid)
        m_grid->setCurrentTool(tool);
    if (m_options)
        m_options->setTool(tool);
}

void ToolWindows::showDocumentLight()
{
    if (!m_shading)
        return;
    // Without a document callback, or with a document that has no image, the page is disabled.
    CPnixDoc* doc = m_shadingServices.document ? m_shadingServices.document() : nullptr;
    if (doc && !doc->hasNoImage())
        m_shading->enableAll();
    else
        m_shading->disableAll();
}

void ToolWindows::documentChanged()
{
    // The options page, the shading page and the information panel are each updated only if they
    // have been built.
    if (ToolOptionsPage* page = optionsPage())
        page->updateEnabling();
    showDocumentLight();
    if (m_info)
        m_info->clear();
}

void ToolWindows::idle()
{
    m_pages->runIdleWork();
}

ToolOptionsPage* ToolWindows::optionsPage() const
{
    // The window exists only after its factory ran, and its page may be null too.
    return m_options ? m_options->page() : nullptr;
}

bool ToolWindows::handlesCommand(int id) const
{
    return m_pages->handlesCommand(id);
}

void ToolWindows::executeCommand(int id)
{
    m_pages->executeCommand(id);
}

CommandState ToolWindows::commandState(int id) const
{
    return m_pages->commandState(id);
}

} // namespace pnix
