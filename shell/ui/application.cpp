/*
 * Runs the program as a whole. startUp loads settings and subsystems in a fixed order, builds the
 * main frame, view and tool windows through createFrame, and opens the first document; shutDown
 * later writes the same state back. The object owns the single document, history, plugins, colours
 * and settings and hands them to the windows as pointers and callbacks. File commands pass through
 * saveModified before replacing the document and keep up to eight recent paths. An
 * application-wide event filter routes accelerator keys and dropped files, while IdleProcessing
 * runs background steps when the event loop would wait.
 */
#include "shell/ui/application.h"

#include "canvas/ui/canvas_view.h"
#include "core/allocator.h"
#include "formats/formats.h"
#include "paint/default_textures.h"
#include "platform/program_folders.h"
#include "plugins/pixia_host.h"
#include "plugins/ui/filter_menu.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/light_presets.h"
#include "shell/file_association.h"
#include "shell/file_dialog_rules.h"
#include "shell/recent_files.h"
#include "shell/ui/about_box.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/new_image_dialog.h"
#include "shell/ui/settings_dialog.h"
#include "widgets/confirm_box.h"
#include "widgets/control_host.h"
#include "widgets/dialog_services.h"
#include "widgets/file_dialogs.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pnix {
namespace {

constexpr int kMaxRecentFiles = RecentFileList::kMaxEntries;
constexpr const char* kRecentSection = "Recent File List";

// The program's icon in the user's icon theme folder, named as the desktop entry names it.
std::filesystem::path userIconFile()
{
    // Follows the freedesktop icon theme layout, so a desktop entry naming "pnix" finds the
    // 256-pixel PNG written by setDesktopRegistration.
    return userDataHome() / "icons" / "hicolor" / "256x256" / "apps" / "pnix.png";
}

void setDesktopRegistration(bool on)
{
    // Turning registration on sets the file association for this program and writes the drawn
    // icon; turning it off also removes the icon file.
    const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
    setAssociation(on, program);
    // Errors go into ec, so a folder that cannot be made or an icon file that is absent does not
    // throw.
    std::error_code ec;
    if (on) {
        std::filesystem::create_directories(userIconFile().parent_path(), ec);
        programIcon(256).save(QString::fromStdString(userIconFile().string()), "PNG");
    } else {
        std::filesystem::remove(userIconFile(), ec);
    }
}

// The start-up choice of the general settings, as the document takes it.
CPnixDoc::NewDocumentDefaults newDocumentDefaults(const AppSettings& s)
{
    return { s.newDocType, s.newDocWidth, s.newDocHeight };
}

// Whether a document's path names its own file: a document without one has "Nothing".
bool namesFile(const std::string& path)
{
    // An empty path also counts as naming no file.
    return !path.empty() && path != "Nothing";
}

} // namespace

// --- idle processing ----------------------------------------------------------------------------

IdleProcessing::IdleProcessing(QObject* parent)
    : QObject(parent)
{
    // The single-shot, zero-interval timer runs one round as soon as the loop is free. The lambda
    // restarts it while a step reports more work; otherwise it marks the object quiet until new
    // events arrive.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (runOnce())
            m_timer.start();
        else
            m_quiet = true;
    });
    // aboutToBlock lets a round start each time the loop is about to wait. The application-wide
    // filter lets eventFilter see every event.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IdleProcessing::aboutToBlock);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void IdleProcessing::wake()
{
    // wake clears the quiet flag, so aboutToBlock will also schedule later rounds.
    m_quiet = false;
    if (!m_timer.isActive())
        m_timer.start();
}

void IdleProcessing::aboutToBlock()
{
    // Nothing is scheduled while quiet, while a round is running, or while the timer is already
    // pending.
    if (m_quiet || m_running || m_timer.isActive())
        return;
    m_timer.start();
    // The loop was about to wait: make it look at the timer first.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

bool IdleProcessing::runOnce()
{
    // A step that processes events could re-enter through the timer; the flag makes such a nested
    // call return false at once.
    if (m_running)
        return false;
    m_running = true;
    bool more = false;
    // Steps run in order and empty ones are skipped. The first step that returns true ends the
    // round, so later steps wait until earlier ones have no more work.
    for (const Step& step : m_steps) {
        if (step && step(m_round)) {
            more = true;
            break;
        }
    }
    // m_round counts rounds since eventFilter last reset it, so steps see 0 only on the first
    // round after a burst of events.
    ++m_round;
    m_running = false;
    return more;
}

bool IdleProcessing::eventFilter(QObject* watched, QEvent* event)
{
    // Any event but our own timer's may bring new idle work.
    if (watched != &m_timer && watched != this && event->type() != QEvent::Timer) {
        // Resetting the round to zero lets once-per-burst work run again. The filter always
        // returns false, so it never consumes an event.
        m_quiet = false;
        m_round = 0;
    }
    return false;
}

// --- the application object ---------------------------------------------------------------------

QString findSharedDataFolder()
{
    // Looks first for an installed layout, with share/pnix beside the program's folder. Otherwise
    // it uses the compiled-in source resources folder, or an empty string when none is defined.
    QDir programDir(QCoreApplication::applicationDirPath());
    QString installed = programDir.absoluteFilePath(QStringLiteral("../share/pnix"));
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
#ifdef PNIX_SOURCE_RESOURCES
    return QStringLiteral(PNIX_SOURCE_RESOURCES);
#else
    return {};
#endif
}

void choosePlatformDefault(int argc, char** argv)
{
    // An explicit "-platform" or "-platform=..." argument wins, and the environment is then left
    // alone. The variable only matters if set before the Qt application object is constructed.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return;
    // An empty QT_QPA_PLATFORM counts as unset. xcb is chosen only when DISPLAY names an X
    // display; otherwise the toolkit keeps its own choice.
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    // Tool windows are placed by the program, which Wayland does not allow; X11 does.
    if ((!chosen || !*chosen) && display && *display)
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

PnixApplication::PnixApplication()
    : m_messages(QStringLiteral("PNix"))
    , m_settings(userSettingsFile())
{
    // installServices returns the services in place before it; they are kept so the destructor can
    // reinstall them.
    m_previousServices = platform::installServices({ &m_messages, &m_status });
    // saveModified asks every save question through m_saveQuestion. It is a three-way box whose
    // Yes, No or Cancel answer saveModified interprets.
    m_saveQuestion = [this](const QString& title) {
        return QMessageBox::question(m_frame.get(), QStringLiteral("PNix"),
            QStringLiteral("%1 への変更を保存しますか?").arg(title),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    };
}

PnixApplication::~PnixApplication()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // The make-room hook captures this, so it is cleared before the history it calls is destroyed.
    setMakeRoomHook({});
    // The view is a child of the frame and is deleted with it. m_view is cleared first so
    // callbacks that test it see null.
    m_view = nullptr;
    m_frame.reset();
    platform::installServices(m_previousServices);
}

bool PnixApplication::startUp(const QString& file)
{
    // Numbers in files and exchanged texts never follow the user's locale (the toolkit has set
    // the others from the environment by now).
    std::setlocale(LC_NUMERIC, "C");

    // The settings root, the recent-file list, and the version question.
    m_settings.load();
    // The recent files and the version check read from the settings just loaded, so load must come
    // first.
    exchangeRecentFiles(Direction::Load);
    checkSettingsVersion(m_settings);

    setSharedDataFolder(findSharedDataFolder().toStdString());
    // If the program's folders cannot be created, start-up stops before any window exists.
    if (!createProgramFolders())
        return false;
    registerImageFormats();
    installDialogServices(m_settings);
    // The toolkit's own texts in Japanese, once per process.
    static const bool translated = installToolkitTranslation();
    (void)translated;

    // The subsystems, in their order.
    exchangeApplicationState(m_state, m_settings, Direction::Load);
    // The stored history maximum is capped at kHistoryMaxLimit.
    m_history.setMax(std::min(m_state.settings.historyMax, kHistoryMaxLimit));
    m_history.setCompressLevel(m_state.settings.compressLevel);
    m_history.setMinLeftMemory(m_state.settings.minLeftMemory);
    // Any caller of the make-room hook has the history free room for the given number of bytes.
    setMakeRoomHook([this](uint64_t bytes) { m_history.makeRoom(bytes); });
    PluginFilters::Options pluginOptions;
    // The plugin list cache is resolved beside the program under "Preset".
    pluginOptions.cachePath = ResolveBesideProgram("pluglist.dat", "Preset").string();
    m_plugins.setOptions(std::move(pluginOptions));
    m_plugins.loadAtStart();
    loadProcessLights(m_lights);
    installLightPresets();
    m_document.setPresetLight(&m_lights.presetLight);
    for (int tool = 0; tool < kToolTableSize; ++tool)
        m_toolOptions[size_t(tool)] = loadToolOptions(m_settings, tool);
    // The default records name the default texture: it must be there before they are read.
    ensureDefaultTextureFiles(&m_lights.previewLight);
    m_colours.load(m_settings, m_state.command);
    sliderColours()
        = { uint32_t(m_state.settings.sliderBarColor), uint32_t(m_state.settings.sliderBackColor) };

    CPnixDoc::Host host;
    host.readNative = readNativeDocument;
    host.writeNative = writeNativeDocument;
    // The accepted size becomes the next proposal only once the image exists: a size that failed
    // for lack of memory would otherwise be offered again.
    auto acceptedNewImage = std::make_shared<std::optional<NewImageSettings>>();
    // Both callbacks share one slot through the shared_ptr. askNewImage clears it and fills it
    // only when the dialog is accepted. newImageMade saves it to the settings and then clears it,
    // so a cancelled dialog or a failed image saves nothing.
    host.askNewImage
        = [this, acceptedNewImage](const std::string& name) -> std::optional<CPnixDoc::NewImageChoice> {
        CNewImageDialog dialog(m_settings, m_frame.get());
        dialog.setFileName(QString::fromStdString(name));
        dialog.setRememberAccepted(false);
        acceptedNewImage->reset();
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        *acceptedNewImage = dialog.remembered();
        return CPnixDoc::NewImageChoice { dialog.imageWidth(), dialog.imageHeight(), dialog.initialHeight(),
            dialog.fileName().toStdString() };
    };
    host.newImageMade = [this, acceptedNewImage](const CPnixDoc::NewImageChoice&) {
        if (*acceptedNewImage)
            exchangeNewImageSettings(m_settings, Direction::Save, **acceptedNewImage);
        acceptedNewImage->reset();
    };
    host.confirmForeignSave
        = [this] { return CConfirmBox::confirm(m_settings, str::kTiffSaveWarning, m_frame.get()); };
    host.updateAllViews = [this] {
        if (m_view)
            m_view->invalidateImageRect();
    };
    m_document.setHost(std::move(host));
    m_document.setHistory(&m_history);
    // When the history's modified state changes, the document is marked and the title's modified
    // mark is refreshed.
    m_history.setModifiedListener([this](bool modified) {
        m_document.setModified(modified);
        updateTitle();
    });

    // The first document: this creates the main window with its bars.
    createFrame();
    // Without a file, a new document is made from the settings' start-up choice; with one, its
    // absolute path is opened. On failure startUp returns false with m_started unset, so shutDown
    // will write nothing.
    const bool opened = file.isEmpty()
        ? m_document.OnNewDocument(newDocumentDefaults(m_state.settings))
        : m_document.OnOpenDocument(QFileInfo(file).absoluteFilePath().toStdString());
    if (!opened)
        return false;
    if (!file.isEmpty()) {
        m_document.setTitle(QFileInfo(file).fileName().toStdString());
        addRecentFile(QFileInfo(file).absoluteFilePath());
    }
    documentChanged();

    // Window placement is restored only after the first document exists, and drops are accepted
    // from here on.
    m_frame->exchangePlacement(m_settings, Direction::Load);
    m_frame->repaint();
    m_frame->setAcceptDrops(true);
    // The tool windows read savePreview and hidePageMode through callbacks, so later settings
    // changes reach them without another call.
    m_tools->create(
        m_frame.get(), m_state.command, [this] { return m_state.settings.savePreview; },
        [this] { return m_state.settings.hidePageMode; });
    m_view->setPen(&m_tools->penList().currentPen(), &m_tools->penList().tips());
    // The textures subscribe after the windows, which hear of colour changes first; the records
    // read from the settings get their thumbnails, then the current tool is prepared once.
    m_texturePreparation = std::make_unique<TexturePreparation>(m_colours);
    // Texture preparation runs in idle rounds, and setWake restarts those rounds when it has work.
    m_texturePreparation->setWake([this] { m_idle.wake(); });
    buildToolTextureThumbnails(m_colours, m_lights.previewLight);
    m_colours.refreshTextures();
    exchangeOutlineOptions(m_settings, Direction::Load, m_view->model().selection());
    connect(m_tools.get(), &ToolWindows::toolChosen, this,
        [this](int tool) { m_frame->runCommand(toolCommandId(tool)); });
    // The filter sees events for every object in the application: keys go to routeKey and drops
    // onto the frame open documents.
    qApp->installEventFilter(this);
    // Order matters. The first step always returns false, so the rest still run. The view's step
    // returns true while it has more idle work, which ends the round early, so the tool and
    // texture step runs only once the view is done.
    m_idle.setSteps({
        [this](int round) {
            // The platform's own idle work, once after each burst of events: the menus and bars
            // follow the command states.
            if (round == 0 && m_frame)
                m_frame->updateCommandStates();
            return false;
        },
        [this](int) { return m_view && m_view->viewIdle(); },
        [this](int) {
            m_tools->idle();
            // Drawing colour changes since the last pass: one rebuild of the tinted textures.
            if (m_texturePreparation)
                m_texturePreparation->flush();
            return false;
        },
    });
    // shutDown saves state only when this is set, that is, after a complete start-up.
    m_started = true;
    return true;
}

void PnixApplication::createFrame()
{
    m_frame = std::make_unique<CMainFrame>();
    // The 64-pixel drawn icon becomes the default icon of every window.
    QApplication::setWindowIcon(QIcon(programIcon(64)));
    m_status.setStatusBar(m_frame->statusBar());
    // Progress requests and Escape polling from the status service go to the frame; they answer 0
    // and false while no frame exists.
    m_status.setProgressHandlers(
        [this](int request, int value, std::string_view text) {
            return m_frame ? m_frame->progressRequest(
                       request, value, QString::fromUtf8(text.data(), qsizetype(text.size())))
                           : 0;
        },
        [this] { return m_frame && m_frame->pollEscape(); });
    // Plugins get the frame's native window through m_pluginWindow. The options are copied,
    // changed and set back, so the cache path set in startUp is kept.
    m_pluginWindow = statusWindow(uint64_t(m_frame->winId()));
    PluginFilters::Options pluginOptions = m_plugins.options();
    pluginOptions.window = &m_pluginWindow;
    m_plugins.setOptions(std::move(pluginOptions));
    // The frame is the view's parent and owns it; m_view is only a pointer to it.
    auto* view = new CPnixView(m_document, m_history, m_state, m_settings, m_frame.get());
    m_view = view;
    view->setDrawingColours(&m_colours);
    // The clipboard is made only once and is reused if a frame is created again.
    if (!m_clipboard)
        m_clipboard = std::make_unique<QtClipboard>();
    // Paste and copy states follow the clipboard's format list, kept as it changes.
    m_clipboard->setChangeNotice([this] {
        if (m_frame)
            m_frame->updateCommandStates();
    });
    view->setClipboard(m_clipboard.get());
    ToolOptionsServices toolServices;
    toolServices.colours = &m_colours;
    toolServices.imageOpen = [this] { return !m_document.hasNoImage(); };
    // The execute callback ignores its integer argument and calls the view's applyToAll.
    toolServices.execute = [this](int) {
        if (m_view)
            m_view->applyToAll();
    };
    toolServices.filterCount = [this] { return m_plugins.count(); };
    toolServices.showFilterMenu = [this](QWidget* button) { showFilterMenu(button); };
    toolServices.repeatFilter = [this] { runFilter(-1, true); };
    toolServices.canRepeatFilter = [this] { return m_plugins.canRepeat(); };
    toolServices.selectColourAndHeight = m_state.settings.canFilterColorBump;
    toolServices.optionsChanged
        = [this](int tool, const ToolOptions& options) { toolOptions(tool) = options; };
    m_tools = std::make_unique<ToolWindows>(m_settings, &m_lights.previewLight, toolServices);
    ShadingWindowServices shading;
    shading.store = &m_settings;
    shading.lights = &m_lights;
    shading.document = [this] { return &m_document; };
    // A light change redraws the whole view and updates the title.
    shading.lightChanged = [this] {
        if (m_view)
            m_view->redrawAll();
        updateTitle();
    };
    shading.preview = [this](const LightSettings* light) {
        if (m_view)
            m_view->setPreviewLight(light);
    };
    m_tools->setShadingServices(std::move(shading));
    view->setPen(&m_tools->penList().currentPen(), &m_tools->penList().tips());
    view->setOptionsQuery([this](int tool) -> const ToolOptions& { return toolOptions(tool); });
    view->setIdleRequest([this] { m_idle.wake(); });
    view->setPositionListener([this](const QString& text) {
        if (m_frame)
            m_frame->setPositionText(text);
    });
    view->setZoomListener([this](const QString& text) {
        if (m_frame)
            m_frame->setZoomText(text);
    });
    view->setInfoListener([this](const InfoInput& info) {
        InfoPage* page = m_tools ? m_tools->infoPage() : nullptr;
        if (page && page->isVisible())
            page->showInfo(info);
    });
    view->setModifiedListener([this](bool) { updateTitle(); });
    // A tool change updates the tool windows, gives the view the pen for the new tool, and
    // refreshes the command states.
    view->setToolListener([this, view](int tool) {
        m_tools->toolChanged(tool);
        view->setPen(&m_tools->penList().currentPen(), &m_tools->penList().tips());
        if (m_frame)
            m_frame->updateCommandStates();
    });
    m_frame->setCentralWidget(view);
    // The frame's router is given the view, the tool windows and this object, in that order.
    m_frame->router().setHandlers({ view, m_tools.get(), this });
    m_frame->setRecentFiles(m_recentFiles);
    m_frame->exchangeBarState(m_settings, Direction::Load);
    // Choosing a recent file first offers to save; Cancel keeps the current document.
    connect(m_frame.get(), &CMainFrame::recentFileChosen, this, [this](const QString& path) {
        if (saveModified())
            openDocument(path);
    });
    // While plugins are busy the close is refused. Otherwise the bar state is saved before the
    // question, so it survives even a cancelled close; placement is saved only when the close goes
    // ahead.
    connect(m_frame.get(), &CMainFrame::closeRequested, this, [this](bool* accept) {
        // A filter or a search processes events while it polls for Escape: it cannot be left.
        if (m_pluginsBusy) {
            *accept = false;
            return;
        }
        m_frame->exchangeBarState(m_settings, Direction::Save);
        *accept = saveModified();
        if (*accept)
            m_frame->exchangePlacement(m_settings, Direction::Save);
    });
}

// Runs whenever the document is replaced or closed, refreshing the view, the tool windows, the
// title and the command states.
void PnixApplication::documentChanged()
{
    if (m_view)
        m_view->OnInitialUpdate();
    if (m_tools)
        m_tools->documentChanged();
    updateTitle();
    if (m_frame)
        m_frame->updateCommandStates();
}

void PnixApplication::updateTitle()
{
    if (!m_frame)
        return;
    // The full menu is shown only while there is an image.
    m_frame->setFullMenu(!m_document.hasNoImage());
    m_frame->setDocumentTitle(QString::fromStdString(m_document.title()), m_document.isModified());
}

// Uses the section "Recent File List" with the names "File1" to "File8"; empty values are skipped
// on load.
void PnixApplication::exchangeRecentFiles(Direction direction)
{
    if (direction == Direction::Load) {
        m_recentFiles.clear();
        for (int i = 1; i <= kMaxRecentFiles; ++i) {
            std::string path;
            ProfileExchange(
                m_settings, Direction::Load, kRecentSection, "File" + std::to_string(i), path, std::string());
            if (!path.empty())
                m_recentFiles << QString::fromStdString(path);
        }
        return;
    }
    // Saving writes all eight names, with empty values past the list's end. With three files,
    // File4 to File8 are written empty, so none keeps an old path.
    for (int i = 1; i <= kMaxRecentFiles; ++i) {
        std::string path = i <= m_recentFiles.size() ? m_recentFiles.at(i - 1).toStdString() : std::string();
        ProfileExchange(
            m_settings, Direction::Save, kRecentSection, "File" + std::to_string(i), path, std::string());
    }
}

void PnixApplication::addRecentFile(const QString& path)
{
    // Removing before prepending keeps each path once. The list is then cut to eight and passed to
    // the frame's menu.
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > kMaxRecentFiles)
        m_recentFiles.removeLast();
    if (m_frame)
        m_frame->setRecentFiles(m_recentFiles);
}

// --- document commands --------------------------------------------------------------------------

bool PnixApplication::saveModified()
{
    // No question is asked when there is no image or nothing has changed.
    if (m_document.hasNoImage() || !m_document.isModified())
        return true;
    // Yes returns whether the save succeeded, so a cancelled Save As dialog also cancels the
    // caller's action. Cancel or any other answer returns false.
    switch (m_saveQuestion(QString::fromStdString(m_document.title()))) {
    case QMessageBox::Yes:
        return saveCommand();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool PnixApplication::newDocument()
{
    if (!saveModified())
        return false;
    if (!m_document.OnNewDocument(newDocumentDefaults(m_state.settings)))
        return false;
    documentChanged();
    return true;
}

bool PnixApplication::openDocument(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The document lets go of its paths before it reads; a file that cannot be read must not take
    // the open document's paths with it.
    const MemoryBlock paths = m_document.pathBlock();
    if (!m_document.OnOpenDocument(absolute.toStdString())) {
        m_document.setPathBlock(paths);
        // A file that failed to open is dropped from the recent list, so the menu stops offering
        // it.
        m_recentFiles.removeAll(absolute);
        if (m_frame)
            m_frame->setRecentFiles(m_recentFiles);
        return false;
    }
    // The title and the recent list change only when the open left an image.
    if (!m_document.hasNoImage()) {
        m_document.setTitle(QFileInfo(absolute).fileName().toStdString());
        addRecentFile(absolute);
    }
    documentChanged();
    return true;
}

void PnixApplication::openCommand()
{
    if (!saveModified())
        return;
    CMyFileDialog dialog(true, str::kOpenDocumentTitle, str::kOpenImageFilterPng, kSlotDocument,
        std::string(), m_settings, m_frame.get());
    if (dialog.exec() != QDialog::Accepted)
        return;
    openDocument(QString::fromStdString(dialog.path()));
}

bool PnixApplication::saveDocumentAs(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // On success the title becomes the file name and the path moves to the top of the recent list;
    // on failure neither changes.
    if (!m_document.OnSaveDocument(absolute.toStdString()))
        return false;
    m_document.setTitle(QFileInfo(absolute).fileName().toStdString());
    addRecentFile(absolute);
    updateTitle();
    return true;
}

bool PnixApplication::saveCommand()
{
    const std::string& path = m_document.pathName();
    // A document without its own file, or whose path saveNeedsNewName rejects, goes through the
    // Save As dialog instead.
    if (!namesFile(path) || CPnixDoc::saveNeedsNewName(path))
        return saveAsCommand();
    return saveDocumentAs(QString::fromStdString(path));
}

bool PnixApplication::saveAsCommand()
{
    std::string proposed = m_document.pathName();
    // An unnamed document is proposed as its title plus ".pnx"; a rejected path keeps its name
    // with the extension replaced by "pnx".
    if (!namesFile(proposed))
        proposed = m_document.title() + ".pnx";
    else if (CPnixDoc::saveNeedsNewName(proposed))
        proposed = replaceExtension(proposed, "pnx");
    CMyFileDialog dialog(false, str::kSaveDocumentAsTitle, str::kSaveDocumentFilterPng, kSlotDocument,
        proposed, m_settings, m_frame.get());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return saveDocumentAs(QString::fromStdString(dialog.path()));
}

void PnixApplication::revert()
{
    // Re-reads the document's own file without asking to save.
    const std::string path = m_document.pathName();
    const std::string title = m_document.title();
    const MemoryBlock paths = m_document.pathBlock();
    if (!m_document.OnOpenDocument(path)) {
        // The file went away or became unreadable: the edited document stays as it is.
        m_document.setPathBlock(paths);
        return;
    }
    // The title from before the read is put back.
    m_document.setTitle(title);
    documentChanged();
}

void PnixApplication::closeDocument()
{
    if (!saveModified())
        return;
    // Cancel at the save question leaves the document open.
    m_document.close();
    documentChanged();
}

void PnixApplication::settingsCommand()
{
    SettingsEffects effects;
    // The settings dialog applies its changes through these callbacks; association changes
    // register or unregister the program and its icon.
    effects.setHistoryMax = [this](int32_t max) { m_history.setMax(max); };
    effects.setMinLeftMemory = [this](int32_t megabytes) {
        m_history.setMinLeftMemory(megabytes);
        m_history.makeRoom(0);
    };
    effects.setCenterViewMode = [this](bool centre) {
        if (m_view)
            m_view->setCentring(centre);
    };
    effects.setAssociation = [](bool on) { setDesktopRegistration(on); };
    runSettingsDialog(
        m_state, effects, m_frame.get(), [this](const std::string& folder) { searchPlugins(folder); });
    // The compression level and the cursor are taken from the state after the dialog returns.
    m_history.setCompressLevel(m_state.settings.compressLevel);
    if (m_view)
        m_view->updateCursor();
}

void PnixApplication::searchPlugins(const std::string& folder)
{
    // The flag stays set for the whole search, so window closes and filter runs are refused
    // meanwhile.
    m_pluginsBusy = true;
    m_plugins.search(folder);
    m_pluginsBusy = false;
    if (m_tools && m_tools->optionsPage())
        m_tools->optionsPage()->updateEnabling();
}

void PnixApplication::showFilterMenu(QWidget* button)
{
    if (!m_view)
        return;
    const int mask = filterChannelMask(toolOptions(TOOL_FILTER));
    const FilterMenu menu = m_plugins.menu(mask, m_view->model().selectionExists());
    // The menu opens at the button's top-right corner in screen coordinates; a negative index
    // means nothing was chosen.
    const int index = chooseFilter(menu, button->mapToGlobal(QPoint(button->width(), 0)), button);
    if (index >= 0)
        runFilter(index, false);
}

bool PnixApplication::runFilter(int index, bool repeat)
{
    if (!m_view || m_pluginsBusy)
        return false;
    const int mask = filterChannelMask(toolOptions(TOOL_FILTER));
    m_pluginsBusy = true;
    // An index of -1 with repeat set repeats the last filter; the mask comes from the filter
    // tool's options.
    const bool ok = repeat ? m_plugins.repeat(mask, m_document, m_view->model())
                           : m_plugins.run(index, mask, false, m_document, m_view->model());
    m_pluginsBusy = false;
    m_frame->progressRequest(0, 0);
    // Afterwards the options page enabling, the title and the command states are brought up to
    // date.
    if (m_tools && m_tools->optionsPage())
        m_tools->optionsPage()->updateEnabling();
    updateTitle();
    if (m_frame)
        m_frame->updateCommandStates();
    return ok;
}

void PnixApplication::openManual()
{
    // The manual is looked for in the shared data folder first, then beside the program.
    std::filesystem::path manual = sharedDataFolder() / "pnix.html";
    if (!std::filesystem::exists(manual))
        manual = ResolveBesideProgram("pnix.html");
    // A missing manual is not reported.
    if (std::filesystem::exists(manual))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(manual.string())));
}

// Lists the ids this object handles in the frame's router; executeCommand and commandState cover
// the same set.
bool PnixApplication::handlesCommand(int id) const
{
    switch (id) {
    case cmd::FileNew:
    case cmd::FileOpen:
    case cmd::FileClose:
    case cmd::FileSave:
    case cmd::FileSaveAs:
    case cmd::FileRevert:
    case cmd::Settings:
    case cmd::AppExit:
    case cmd::HelpManual:
    case cmd::HelpAbout:
        return true;
    default:
        return false;
    }
}

void PnixApplication::executeCommand(int id)
{
    switch (id) {
    case cmd::FileNew:
        newDocument();
        break;
    case cmd::FileOpen:
        openCommand();
        break;
    case cmd::FileClose:
        closeDocument();
        break;
    case cmd::FileSave:
        saveCommand();
        break;
    case cmd::FileSaveAs:
        saveAsCommand();
        break;
    case cmd::FileRevert:
        revert();
        break;
    case cmd::Settings:
        settingsCommand();
        break;
    case cmd::AppExit:
        if (m_frame)
            m_frame->close();
        break;
    case cmd::HelpManual:
        openManual();
        break;
    case cmd::HelpAbout: {
        CAboutDlg about(m_frame.get());
        about.exec();
        break;
    }
    default:
        break;
    }
}

CommandState PnixApplication::commandState(int id) const
{
    // Commands that need an image are enabled only when one exists; the second member is false for
    // every id.
    const bool image = !m_document.hasNoImage();
    switch (id) {
    case cmd::FileNew:
    case cmd::FileOpen:
    case cmd::Settings:
    case cmd::AppExit:
    case cmd::HelpManual:
    case cmd::HelpAbout:
        return { true, false };
    case cmd::FileClose:
    case cmd::FileSave:
    case cmd::FileSaveAs:
        return { image, false };
    case cmd::FileRevert: {
        const std::string& path = m_document.pathName();
        // Revert needs an image, unsaved changes and a real file to read back.
        return { image && m_document.isModified() && namesFile(path), false };
    }
    default:
        // Ids not listed get a default-constructed state.
        return {};
    }
}

// --- keyboard routing and dropped files ---------------------------------------------------------

bool PnixApplication::routeKey(QObject* watched, QKeyEvent* key)
{
    // Only events aimed at widgets are routed, and none before the frame exists.
    if (!m_frame || !watched->isWidgetType())
        return false;
    const int code = key->key();
    // Shift and Control, whether pressed or released, update the view's cursor and then pass on.
    if (code == Qt::Key_Shift || code == Qt::Key_Control) {
        // Cursors that depend on the modifiers change at once.
        if (m_view)
            m_view->updateCursor();
        return false;
    }
    // From here on only key presses are handled; every other release passes through.
    if (key->type() != QEvent::KeyPress)
        return false;
    if (code == Qt::Key_Alt && !QApplication::activeModalWidget()) {
        // Alt from a tool window brings the main window forward, where the menus are.
        m_frame->activateWindow();
        return false;
    }
    // Escape is recorded for pollEscape, which the status service's progress polling reads.
    if (code == Qt::Key_Escape)
        m_frame->noteEscape();
    // The frame's accelerators come first from every window but a modal dialog or an open menu,
    // so that Ctrl+Z in a tool window's text field undoes.
    if (keyBelongsToModalDialog(watched) || QApplication::activeModalWidget()
        || QApplication::activePopupWidget())
        return false;
    // A key the frame knows as an accelerator runs its command and is consumed. An id of 0 means
    // no match, and the key goes on to its widget.
    const int id = m_frame->acceleratorCommand(QKeySequence(key->keyCombination()));
    if (id == 0)
        return false;
    m_frame->runCommand(id);
    return true;
}

bool PnixApplication::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return routeKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::DragEnter:
        // Drags are accepted only onto the main window and only when they carry URLs.
        if (watched == m_frame.get() && static_cast<QDragEnterEvent*>(event)->mimeData()->hasUrls()) {
            static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
            return true;
        }
        return false;
    case QEvent::Drop:
        if (watched == m_frame.get()) {
            const QList<QUrl> urls = static_cast<QDropEvent*>(event)->mimeData()->urls();
            // Local files open one after another, each after the save question. With one document,
            // the last file that opens stays open.
            static_cast<QDropEvent*>(event)->acceptProposedAction();
            // Each dropped file opens as if chosen with 開く.
            for (const QUrl& url : urls)
                if (url.isLocalFile() && saveModified())
                    openDocument(url.toLocalFile());
            return true;
        }
        return false;
    default:
        return false;
    }
}

void PnixApplication::shutDown()
{
    // The flag makes shutDown run at most once, and never after a failed start-up.
    if (!m_started)
        return;
    m_started = false;
    // The tool windows shut down before the application state is written.
    m_tools->shutDown();
    exchangeApplicationState(m_state, m_settings, Direction::Save);
    m_colours.save(m_settings);
    if (m_view)
        exchangeOutlineOptions(m_settings, Direction::Save, m_view->model().selection());
    exchangeRecentFiles(Direction::Save);
    if (m_frame && m_frame->isVisible()) {
        // Shut down without the window being closed (tests, session end): remember it all the same.
        m_frame->exchangeBarState(m_settings, Direction::Save);
        m_frame->exchangePlacement(m_settings, Direction::Save);
    }
    // The settings version is written last, before the settings are saved.
    writeSettingsVersion(m_settings);
    // Waits a few seconds at most for another instance that holds the settings lock.
    saveSettingsAtExit(m_settings);
}

} // namespace pnix
