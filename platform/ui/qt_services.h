#pragma once
// Qt implementations of the platform services: modal message boxes and the main window's status
// bar with the application's override cursor.
#include "platform/services.h"

#include <QPointer>
#include <QStatusBar>
#include <QString>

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

private:
    QPointer<QStatusBar> m_bar;
};

} // namespace pnix::platform
