#pragma once
// The application object: start-up in its fixed order, the process-wide objects, and shut-down.
#include <QString>
#include <QStringList>
#include <memory>

#include "canvas/history.h"
#include "core/document.h"
#include "platform/settings_store.h"
#include "platform/ui/qt_services.h"
#include "shading/light_file.h"
#include "shell/app_settings.h"

namespace pnix {

class CMainFrame;

class PnixApplication {
public:
    PnixApplication();
    ~PnixApplication();
    PnixApplication(const PnixApplication&) = delete;
    PnixApplication& operator=(const PnixApplication&) = delete;

    // Runs the start-up sequence; false when the program must end. `file` is the document named
    // on the command line, if any.
    bool startUp(const QString& file);
    // Saves the remembered state; the settings version is written last.
    void shutDown();

    CMainFrame* mainFrame() const { return m_frame.get(); }
    CPnixDoc& document() { return m_document; }
    History& history() { return m_history; }
    ApplicationState& state() { return m_state; }
    SettingsStore& settings() { return m_settings; }
    LightStore& lights() { return m_lights; }

private:
    void updateTitle();

    platform::QtMessageService m_messages;
    platform::QtStatusService m_status;
    platform::Services m_previousServices;
    SettingsStore m_settings;
    ApplicationState m_state;
    History m_history;
    LightStore m_lights;
    CPnixDoc m_document;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_started = false;
};

// The folder of shipped read-only data: <prefix>/share/pnix beside the installed program, else
// the source tree's resources/ for a program run from its build folder.
QString findSharedDataFolder();

}  // namespace pnix
