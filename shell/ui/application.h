#pragma once
// The application object: start-up in its fixed order, the process-wide objects, the commands
// the application itself answers (new, open, revert, close, save, settings, manual, about),
// keyboard routing before any window sees a key, idle processing, and shut-down.
#include "document/document.h"
#include "document/history.h"
#include "paint/drawing_colours.h"
#include "paint/texture.h"
#include "paint/tool_options.h"
#include "platform/settings_store.h"
#include "platform/ui/qt_clipboard.h"
#include "platform/ui/qt_services.h"
#include "plugins/plugin_filters.h"
#include "resources/commands.h"
#include "shading/light_file.h"
#include "shell/app_settings.h"
#include "shell/ui/tool_windows.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

namespace pnix {

class CMainFrame;
class CPnixView;

// Runs the idle work when the event loop is about to wait: in order, stopping at the first that
// reports more work. While work remains it keeps itself going with a zero timer; when there is
// none it stops until the next event arrives, so an idle program takes no processor time.
// Nested event loops (message boxes, menus) never run a step inside another.
class IdleProcessing : public QObject {
    Q_OBJECT
public:
    // A step gets the number of rounds run since the last event (0: the first of a burst).
    using Step = std::function<bool(int round)>;
    explicit IdleProcessing(QObject* parent = nullptr);
    void setSteps(std::vector<Step> steps) { m_steps = std::move(steps); }
    // Asks for a round soon (work was queued).
    void wake();
    // One round now; true while more work remains.
    bool runOnce();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aboutToBlock();
    std::vector<Step> m_steps;
    QTimer m_timer;
    bool m_running = false;
    bool m_quiet = false; // a round found nothing to do and no event came since
    int m_round = 0;
};

class PnixApplication : public QObject, public CommandHandler {
    Q_OBJECT
public:
    PnixApplication();
    ~PnixApplication() override;
    PnixApplication(const PnixApplication&) = delete;
    PnixApplication& operator=(const PnixApplication&) = delete;

    // Runs the start-up sequence; false when the program must end. `file` is the document named
    // on the command line, if any.
    bool startUp(const QString& file);
    // Saves the remembered state; the settings version is written last.
    void shutDown();

    CMainFrame* mainFrame() const { return m_frame.get(); }
    CPnixView* view() const { return m_view; }
    CPnixDoc& document() { return m_document; }
    History& history() { return m_history; }
    ApplicationState& state() { return m_state; }
    SettingsStore& settings() { return m_settings; }
    LightStore& lights() { return m_lights; }
    DrawingColours& drawingColours() { return m_colours; }
    IdleProcessing& idle() { return m_idle; }
    // The system clipboard (null before the frame is made).
    Clipboard* clipboard() { return m_clipboard.get(); }
    ToolWindows* toolWindows() const { return m_tools.get(); }
    // The plug-in filters: the list, the menu and the last run.
    PluginFilters& plugins() { return m_plugins; }
    // Searches `folder` for plug-ins, as "ﾌﾟﾗｸﾞｲﾝを検索" does.
    void searchPlugins(const std::string& folder);
    // Runs filter `index` (or, with `repeat`, the last one) on the plug-in tool's channels.
    bool runFilter(int index, bool repeat);
    ToolOptions& toolOptions(int tool)
    {
        return m_toolOptions[size_t(std::clamp(tool, 0, kToolTableSize - 1))];
    }
    const QStringList& recentFiles() const { return m_recentFiles; }

    // Document operations as the commands run them; false when nothing happened.
    bool openDocument(const QString& path);
    bool saveDocumentAs(const QString& path);
    // The save-if-modified question: Yes saves (false when that fails), No goes on, Cancel stops.
    bool saveModified();
    // Replaces the question asked by saveModified (tests): answers QMessageBox::Yes, No or Cancel.
    void setSaveQuestion(std::function<int(const QString& title)> ask) { m_saveQuestion = std::move(ask); }

    // CommandHandler: the application's and the document's commands.
    bool handlesCommand(int id) const override;
    void executeCommand(int id) override;
    CommandState commandState(int id) const override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createFrame();
    void documentChanged();
    void updateTitle();
    void addRecentFile(const QString& path);
    void exchangeRecentFiles(Direction direction);
    bool newDocument();
    void openCommand();
    bool saveCommand();
    bool saveAsCommand();
    void revert();
    void closeDocument();
    void settingsCommand();
    void openManual();
    void showFilterMenu(QWidget* button);
    bool routeKey(QObject* watched, QKeyEvent* key);

    platform::QtMessageService m_messages;
    platform::QtStatusService m_status;
    platform::Services m_previousServices;
    SettingsStore m_settings;
    ApplicationState m_state;
    History m_history;
    LightStore m_lights;
    CPnixDoc m_document;
    DrawingColours m_colours;
    std::array<ToolOptions, kToolTableSize> m_toolOptions;
    QStringList m_recentFiles;
    IdleProcessing m_idle;
    // Before the frame, so that it outlives the view that uses it.
    std::unique_ptr<QtClipboard> m_clipboard;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<ToolWindows> m_tools; // the tool windows and the pen list
    std::unique_ptr<TexturePreparation> m_texturePreparation; // the current tool's textures
    CPnixView* m_view = nullptr;
    std::function<int(const QString&)> m_saveQuestion;
    PluginFilters m_plugins;
    PnixWindow m_pluginWindow {}; // the main window as filters see it
    bool m_pluginsBusy = false; // a search or a filter runs: the main window stays open
    bool m_started = false;
};

// The folder of shipped read-only data: <prefix>/share/pnix beside the installed program, else
// the source tree's resources/ for a program run from its build folder.
QString findSharedDataFolder();

// Before the toolkit starts: the X11 platform when a display is set and the user chose none.
void choosePlatformDefault(int argc, char** argv);

} // namespace pnix
