#include <QApplication>

#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PNix"));
    QStringList arguments = QApplication::arguments();
    pnix::PnixApplication pnix;
    if (!pnix.startUp(arguments.size() > 1 ? arguments.at(1) : QString()))
        return 1;
    int result = QApplication::exec();
    pnix.shutDown();
    return result;
}
