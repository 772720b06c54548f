// Keys typed into a modal dialog's text fields stay in the field: the main window's accelerators
// never act on them, while Escape and Return still close the dialog.
#include "platform/settings_store.h"
#include "shell/ui/new_image_dialog.h"
#include "widgets/control_test_util.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

namespace pnix {
namespace {

class DialogKeysTest : public ::testing::Test {
protected:
    DialogKeysTest()
    {
        // Accelerators of every context a main window might use, on plain and modified keys.
        for (auto [key, context] : { std::pair { QKeySequence(Qt::Key_B), Qt::ApplicationShortcut },
                 std::pair { QKeySequence(Qt::Key_Delete), Qt::ApplicationShortcut },
                 std::pair { QKeySequence(Qt::CTRL | Qt::Key_Z), Qt::ApplicationShortcut },
                 std::pair { QKeySequence(Qt::CTRL | Qt::Key_D), Qt::ApplicationShortcut },
                 std::pair { QKeySequence(Qt::Key_Home), Qt::WindowShortcut } }) {
            auto* action = new QAction(&frame);
            action->setShortcut(key);
            action->setShortcutContext(context);
            QObject::connect(action, &QAction::triggered, [this, key] { fired.push_back(key.toString()); });
            frame.addAction(action);
        }
        frame.resize(300, 200);
        frame.show();
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }

    QMainWindow frame;
    SettingsStore store;
    std::vector<QString> fired;
};

TEST_F(DialogKeysTest, AcceleratorsWorkWithoutADialog)
{
    QTest::keyClick(&frame, Qt::Key_B);
    QTest::keyClick(&frame, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fired, (std::vector<QString> { QStringLiteral("B"), QStringLiteral("Ctrl+Z") }));
}

// The main window's own key routing, which sees every key before any window: it must leave the
// keys of a modal dialog alone.
class FrameKeyRouting final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F
            && !keyBelongsToModalDialog(receiver)) {
            ++routed;
            return true;
        }
        return false;
    }
    int routed = 0;
};

TEST_F(DialogKeysTest, KeysTypedIntoAModalDialogStayInTheField)
{
    FrameKeyRouting routing;
    qApp->installEventFilter(&routing);
    QTest::keyClick(&frame, Qt::Key_F);
    EXPECT_EQ(routing.routed, 1);
    CNewImageDialog dialog(store, &frame);
    dialog.setModal(true);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* name = dialog.control<QLineEdit>(CNewImageDialog::kFileNameId);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("abBf"));
    QTest::keyClick(name, Qt::Key_Home);
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(fired.empty()) << fired.front().toStdString();
    EXPECT_EQ(routing.routed, 1) << "the frame's routing left the dialog's keys alone";
    EXPECT_EQ(name->text(), QStringLiteral("abBf")) << "Home and Delete edited, Ctrl+Z undid the deletion";
    EXPECT_TRUE(keyBelongsToModalDialog(name));
    EXPECT_FALSE(keyBelongsToModalDialog(&frame));

    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible()) << "Escape still cancels the dialog";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "Return presses the default button";
    EXPECT_TRUE(fired.empty());
    qApp->removeEventFilter(&routing);
}

// Even a dialog that blocks nothing keeps the keys typed into its fields from application-wide
// accelerators.
TEST_F(DialogKeysTest, ModelessDialogFieldsKeepTheirKeysToo)
{
    CNewImageDialog dialog(store, &frame);
    dialog.setModal(false);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* name = dialog.control<QLineEdit>(CNewImageDialog::kFileNameId);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("xB"));
    QTest::keyClick(name, Qt::Key_Home);
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_D, Qt::ControlModifier); // a key the field itself has no use for
    EXPECT_TRUE(fired.empty()) << fired.front().toStdString();
    EXPECT_EQ(name->text(), QStringLiteral("xB"));
    EXPECT_FALSE(keyBelongsToModalDialog(name)) << "no modal dialog is open";

    // Outside the fields the application's accelerators still act.
    dialog.control<QWidget>(1)->setFocus();
    QTest::keyClick(dialog.control<QWidget>(1), Qt::Key_Delete);
    EXPECT_EQ(fired, std::vector<QString> { QStringLiteral("Del") });
}

} // namespace
} // namespace pnix
