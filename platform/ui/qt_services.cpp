/*
 * Shows modal message boxes over whichever window is active and drives the main window's status
 * bar and the application's wait cursor.
 */
#include "platform/ui/qt_services.h"

#include <QApplication>
#include <QMessageBox>

namespace pnix::platform {

Answer QtMessageService::showMessage(int, std::string_view text, Buttons buttons)
{
    QString message = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // With no active window this is null and the box has no parent.
    QWidget* parent = QApplication::activeWindow();
    switch (buttons) {
    case Buttons::YesNo:
        // Any answer other than Yes, closing the box included, counts as No.
        return QMessageBox::question(parent, m_caption, message, QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes
            ? Answer::Yes
            : Answer::No;
    case Buttons::RetryCancel:
        // Anything but Retry counts as Cancel.
        return QMessageBox::warning(parent, m_caption, message, QMessageBox::Retry | QMessageBox::Cancel)
                == QMessageBox::Retry
            ? Answer::Retry
            : Answer::Cancel;
    // Ok leaves the switch for the plain information box below.
    case Buttons::Ok:
        break;
    }
    QMessageBox::information(parent, m_caption, message);
    return Answer::Ok;
}

void QtStatusService::setStatusText(std::string_view text)
{
    // m_bar is a QPointer: null before setStatusBar or after the bar is destroyed, and then the
    // text is dropped.
    if (!m_bar)
        return;
    m_bar->showMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
    // Busy texts come right before work that holds the event loop; a deferred update would only
    // paint once the work is over.
    m_bar->repaint();
}

void QtStatusService::setWaitCursor(bool on)
{
    // Override cursors stack in Qt, so each true needs its own false.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace pnix::platform
