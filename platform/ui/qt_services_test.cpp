#include "platform/ui/qt_services.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace pnix::platform {
namespace {

class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// Work that follows a busy text does not return to the event loop: the bar must have painted the
// text before setStatusText returns, and the wait cursor must be on until it is switched off.
TEST(QtStatusService, BusyTextIsPaintedBeforeTheWorkAndTheCursorWaitsUntilTheEnd)
{
    QMainWindow window;
    window.resize(300, 100);
    window.show();
    QStatusBar* bar = window.statusBar();
    QApplication::processEvents();
    QtStatusService status;
    status.setStatusBar(bar);
    PaintCounter counter;
    bar->installEventFilter(&counter);

    status.setStatusText("working");
    EXPECT_EQ(bar->currentMessage(), "working");
    EXPECT_GE(counter.paints, 1) << "painted without waiting for the event loop";

    status.setWaitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    status.setWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace pnix::platform
