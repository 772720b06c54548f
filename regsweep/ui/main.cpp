// Regsweep: one dialog, the chosen removal, one message, exit code 0.
//
// Test hook: REGSWEEP_TEST_ANSWER lists controls of the dialog to click once it is shown,
// separated by blanks or commas ("1000 1": all users, then "削除する"; "2": cancel; "close":
// the close box). A dialog still open after them is closed (cancel), so the hook never waits
// for a user. With the hook set, the result box prints "<caption>: <text>" on standard output
// and closes itself.
#include "regsweep/roots.h"
#include "regsweep/strings.h"
#include "regsweep/sweep.h"
#include "regsweep/ui/sweep_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// The tool exits with 0 whatever happens; when Qt cannot start (no display, no platform
// plug-in) the dialog could not be shown, so nothing has been removed.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "regsweep: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(0);
    }
    if (g_defaultHandler)
        g_defaultHandler(type, context, message);
}

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

void answerForTest(regsweep::CSweepDialog& dialog, const QString& answer)
{
    const QStringList steps = answer.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        if (!dialog.isVisible())
            break;
        if (step == QStringLiteral("close")) {
            dialog.close();
            continue;
        }
        bool isNumber = false;
        int id = step.toInt(&isNumber);
        QAbstractButton* control = isNumber ? dialog.control(id) : nullptr;
        if (!control) {
            std::fprintf(stderr, "regsweep: no control \"%s\" in the dialog\n", step.toUtf8().constData());
            break;
        }
        control->click();
    }
    if (dialog.isVisible())
        dialog.reject();
}

void showOutcome(int outcome, bool testing)
{
    QMessageBox box(QMessageBox::NoIcon, text(regsweep::kResultCaption),
        text(regsweep::loadString(outcome + 1)), QMessageBox::Ok);
    if (testing) {
        QTimer::singleShot(0, &box, [&box] {
            std::printf("%s: %s\n", box.windowTitle().toUtf8().constData(), box.text().toUtf8().constData());
            std::fflush(stdout);
            box.accept();
        });
    }
    box.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Before Qt: printing the version needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("regsweep %s\n", REGSWEEP_VERSION);
        return 0;
    }
    g_defaultHandler = qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Regsweep"));
    const bool testing = qEnvironmentVariableIsSet("REGSWEEP_TEST_ANSWER");

    int choice = regsweep::kChoiceCancel;
    {
        regsweep::CSweepDialog dialog;
        if (testing) {
            QString answer = qEnvironmentVariable("REGSWEEP_TEST_ANSWER");
            QTimer::singleShot(0, &dialog, [&dialog, answer] { answerForTest(dialog, answer); });
        }
        choice = dialog.runModal();
    }

    regsweep::Sweeper sweeper(regsweep::rootsFromEnvironment());
    if (std::optional<int> outcome = sweeper.run(choice))
        showOutcome(*outcome, testing);
    return 0;
}
