// Starts PNix, searches a plug-in folder, opens the plug-in tool's "実行" menu with its first
// submenu and saves a picture of the screen (plugin_menu.png): scripts/screenshot_plugins.sh runs
// it under a virtual X display on the test plug-ins, whose Photoshop-interface entries show greyed.
#include "canvas/ui/canvas_view.h"
#include "paint/ui/tool_options_page.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/tool_windows.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace pnix;

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    if (argc != 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    PnixApplication app;
    if (!app.startUp({}))
        return 1;
    app.mainFrame()->setGeometry(0, 0, 900, 640);
    app.mainFrame()->show();
    app.searchPlugins(argv[2]);
    app.mainFrame()->runCommand(toolCommandId(TOOL_FILTER));
    QTest::qWait(500);
    ToolOptionsPage* page = app.toolWindows()->optionsPage();
    if (!page)
        return 1;
    int status = 1;
    QTimer::singleShot(300, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Right);
        QTimer::singleShot(300, [&] {
            if (QApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("/plugin_menu.png")))
                status = 0;
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
    });
    QTest::mouseClick(page->control<QWidget>(option_control::kFilterRun), Qt::LeftButton);
    app.shutDown();
    return status;
}
