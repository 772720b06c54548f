#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QApplication>

int main(int argc, char** argv)
{
    pnix::choosePlatformDefault(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PNix"));
    QStringList arguments = QApplication::arguments();
    int result = 1;
    {
        pnix::PnixApplication pnix;
        if (!pnix.startUp(arguments.size() > 1 ? arguments.at(1) : QString()))
            return 1;
        result = QApplication::exec();
        pnix.shutDown();
    }
    return result;
}
