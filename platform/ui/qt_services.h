#pragma once
// Qt implementations of the platform services: modal message boxes and the main window's status
// bar with the application's override cursor.
#include "platform/services.h"

#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <functional>

namespace pnix::platform {

class QtMessageService final : public MessageService {
public:
    explicit QtMessageService(QString caption)
        : m_caption(std::move(caption))
    {
    }
    Answer showMessage(int stringId, std::string_view text, Buttons buttons) override;

private:
    QString m_caption;
};

class QtStatusService final : public StatusService {
public:
    void setStatusBar(QStatusBar* bar) { m_bar = bar; }
    void setStatusText(std::string_view text) override;
    void setWaitCursor(bool on) override;
    // The main window answers progress requests and the Escape poll once it exists.
    using ProgressHandler = std::function<int(int request, int value, std::string_view text)>;
    void setProgressHandlers(ProgressHandler progress, std::function<bool()> escape)
    {
        m_progress = std::move(progress);
        m_escape = std::move(escape);
    }
    int progressRequest(int request, int value, std::string_view text) override
    {
        return m_progress ? m_progress(request, value, text)
                          : StatusService::progressRequest(request, value, text);
    }
    bool pollEscape() override { return m_escape && m_escape(); }

private:
    QPointer<QStatusBar> m_bar;
    ProgressHandler m_progress;
    std::function<bool()> m_escape;
};

} // namespace pnix::platform
