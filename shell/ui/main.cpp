#include "canvas/ui/canvas_view.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Before Qt: printing the version needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pnix %s\n", PNIX_VERSION);
        return 0;
    }
    pnix::choosePlatformDefault(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PNix"));
    QStringList arguments = QApplication::arguments();
    int result = 1;
    {
        pnix::PnixApplication pnix;
        if (!pnix.startUp(arguments.size() > 1 ? arguments.at(1) : QString()))
            return 1;
        // PNIX_ZOOM ("fit" or a factor such as 0.25 or 4) sets the canvas's first zoom, once the
        // window has its size (screenshots and trials).
        if (const QString zoom = qEnvironmentVariable("PNIX_ZOOM"); !zoom.isEmpty() && pnix.view()) {
            QTimer::singleShot(300, pnix.view(), [view = pnix.view(), zoom] {
                if (zoom == QStringLiteral("fit"))
                    view->zoomToFit();
                else if (const double factor = zoom.toDouble(); factor > 0)
                    view->setZoom(factor);
            });
        }
        result = QApplication::exec();
        pnix.shutDown();
    }
    return result;
}
