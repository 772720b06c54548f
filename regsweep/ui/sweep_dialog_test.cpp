/*
 * Checks the removal dialog inside one shared QApplication: qtApp creates it on first use, on the
 * offscreen platform unless QT_QPA_PLATFORM is already set, and QtEnvironment deletes it when the
 * run ends. One test reads the starting state and each control's text. The other ends a fresh
 * dialog in each possible way, scheduling the action with runWith so it runs inside the modal
 * loop, and compares what runModal returns.
 */
#include "regsweep/strings.h"
#include "regsweep/sweep.h"
#include "regsweep/ui/sweep_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace regsweep {
namespace {

// The application lives from the first test that needs it to the end of the run. It is deleted
// there and not among the statics at exit, where Qt's input devices are already gone.
class QtEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Resetting the pointer means a later qtApp call would build a new application rather than
        // use a deleted one.
        delete app;
        app = nullptr;
    }
    static inline QApplication* app = nullptr;
};
// Registered during static initialisation, so gtest calls TearDown after every test.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment
    = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QApplication& qtApp()
{
    // Static, because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "regsweep_ui_tests";
    static char* argv[] = { name, nullptr };
    if (!QtEnvironment::app) {
        // A platform chosen from outside is kept. Otherwise no display is needed.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QtEnvironment::app = new QApplication(argc, argv);
    }
    return *QtEnvironment::app;
}

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The label beside a radio button, which carries its text.
QLabel* labelOf(const CSweepDialog& dialog, QAbstractButton* radio)
{
    // Matches by buddy, as the dialog links each label to its radio. A radio with no label gives
    // nullptr.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() == radio)
            return label;
    }
    return nullptr;
}

// Runs the dialog modally and does `act` once it is shown.
int runWith(CSweepDialog& dialog, std::function<void()> act)
{
    // A zero-delay timer fires only once exec's event loop runs, so act happens with the dialog
    // already shown, and the call returns whatever act ended it with.
    QTimer::singleShot(0, &dialog, std::move(act));
    return dialog.runModal();
}

TEST(SweepDialog, OpensOnTheCurrentUserWithTheTextsOfItsControls)
{
    qtApp();
    CSweepDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), text(kDialogTitle));
    EXPECT_EQ(dialog.choice(), kChoiceCurrentUser);
    ASSERT_TRUE(dialog.control(kIdCurrentUser));
    EXPECT_TRUE(dialog.control(kIdCurrentUser)->isChecked());
    // The labels, not the radios, carry the visible texts.
    for (int id : { kIdCurrentUser, kIdAllUsers, kIdFileTypes }) {
        QLabel* label = labelOf(dialog, dialog.control(id));
        ASSERT_TRUE(label) << id;
        EXPECT_EQ(label->text(), text(loadString(id))) << id;
    }
    EXPECT_EQ(dialog.control(kIdOk)->text(), text(kOkText));
    EXPECT_EQ(dialog.control(kIdCancel)->text(), text(kCancelText));
}

TEST(SweepDialog, EachWayOfEndingGivesItsResult)
{
    qtApp();
    struct Case {
        const char* name;
        std::function<void(CSweepDialog&)> act;
        int result;
    };
    const Case cases[] = {
        { "OkKeepsTheFirstChoice", [](CSweepDialog& d) { d.control(kIdOk)->click(); }, kChoiceCurrentUser },
        { "AllUsersThenOk",
            [](CSweepDialog& d) {
                d.control(kIdAllUsers)->click();
                d.control(kIdOk)->click();
            },
            kChoiceAllUsers },
        { "ClickOnTheTextSelects",
            [](CSweepDialog& d) {
                // A real mouse click on the label checks the eventFilter path, not click().
                QTest::mouseClick(labelOf(d, d.control(kIdFileTypes)), Qt::LeftButton);
                d.control(kIdOk)->click();
            },
            kChoiceFileTypes },
        { "EnterPressesTheDefaultButton",
            [](CSweepDialog& d) {
                d.control(kIdFileTypes)->click();
                // Return goes to the default OK button, so the last clicked choice is returned.
                QTest::keyClick(&d, Qt::Key_Return);
            },
            kChoiceFileTypes },
        { "CancelButton",
            [](CSweepDialog& d) {
                d.control(kIdAllUsers)->click();
                d.control(kIdCancel)->click();
            },
            kChoiceCancel },
        { "Escape", [](CSweepDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, kChoiceCancel },
        { "CloseBox", [](CSweepDialog& d) { d.close(); }, kChoiceCancel },
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case, since a finished one keeps its last choice.
        CSweepDialog dialog;
        EXPECT_EQ(runWith(dialog, [&] { c.act(dialog); }), c.result) << c.name;
    }
}

} // namespace
} // namespace regsweep
