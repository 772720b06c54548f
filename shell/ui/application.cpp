#include "shell/ui/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <clocale>

#include "core/allocator.h"
#include "formats/formats.h"
#include "shell/program_folders.h"
#include "shell/ui/main_frame.h"

namespace pnix {

QString findSharedDataFolder()
{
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

PnixApplication::PnixApplication()
    : m_messages(QStringLiteral("PNix")), m_settings(userSettingsFile())
{
    m_previousServices = platform::installServices({&m_messages, &m_status});
}

PnixApplication::~PnixApplication()
{
    setMakeRoomHook({});
    m_frame.reset();
    platform::installServices(m_previousServices);
}

bool PnixApplication::startUp(const QString& file)
{
    // Numbers in files and exchanged texts never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    m_settings.load();
    checkSettingsVersion(m_settings);

    setSharedDataFolder(findSharedDataFolder().toStdString());
    if (!createProgramFolders())
        return false;

    exchangeApplicationState(m_state, m_settings, Direction::Load);
    m_history.setMax(m_state.settings.historyMax);
    m_history.setCompressLevel(m_state.settings.compressLevel);
    m_history.setMinLeftMemory(m_state.settings.minLeftMemory);
    setMakeRoomHook([this](uint64_t bytes) { m_history.makeRoom(bytes); });
    loadProcessLights(m_lights);
    m_document.setPresetLight(&m_lights.presetLight);
    registerImageFormats();
    CPnixDoc::Host host;
    host.readNative = readNativeDocument;
    host.writeNative = writeNativeDocument;
    m_document.setHost(std::move(host));

    m_frame = std::make_unique<CMainFrame>();
    m_status.setStatusBar(m_frame->statusBar());
    m_document.setHistory(&m_history);
    m_history.setModifiedListener([this](bool modified) {
        m_document.setModified(modified);
        updateTitle();
    });

    bool opened = file.isEmpty()
                      ? m_document.OnNewDocument({m_state.settings.newDocType, m_state.settings.newDocWidth,
                                                  m_state.settings.newDocHeight})
                      : m_document.OnOpenDocument(file.toStdString());
    if (!opened)
        return false;
    updateTitle();
    m_frame->exchangePlacement(m_settings, Direction::Load);
    m_started = true;
    return true;
}

void PnixApplication::updateTitle()
{
    if (!m_frame)
        return;
    m_frame->setFullMenu(!m_document.hasNoImage());
    m_frame->setDocumentTitle(QString::fromStdString(m_document.title()), m_document.isModified());
}

void PnixApplication::shutDown()
{
    if (!m_started)
        return;
    m_started = false;
    if (m_frame)
        m_frame->exchangePlacement(m_settings, Direction::Save);
    exchangeApplicationState(m_state, m_settings, Direction::Save);
    writeSettingsVersion(m_settings);
    m_settings.save();
}

}  // namespace pnix
