/*
 * Runs CConfirmBox::confirm against a settings file inside a scoped test environment, answering
 * each box from a zero-delay timer. The test checks which answers show the box and which write the
 * silencing entry, and that the entry survives saving the file and loading it into a new store.
 */
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "widgets/confirm_box.h"
#include "widgets/control_test_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// What the user does when the box appears; `shown` counts the boxes that appeared.
struct Answer {
    bool tick = false;
    bool proceed = true;
};

class ConfirmBoxTest : public ::testing::Test {
protected:
    bool ask(SettingsStore& store, Answer answer)
    {
        // The box is modal, so the answer must be queued before confirm() blocks in exec(); the
        // timer then finds the box as the active modal widget.
        QTimer::singleShot(0, [this, answer] {
            auto* box = qobject_cast<CConfirmBox*>(QApplication::activeModalWidget());
            // No modal box means confirm() returned without showing one, so `shown` stays
            // unchanged.
            if (!box)
                return;
            ++shown;
            texts.push_back(box->control<QPlainTextEdit>(CConfirmBox::kTextId)->toPlainText());
            if (answer.tick)
                box->control<QCheckBox>(CConfirmBox::kDoNotShowId)->click();
            // Ids 1 and 2 are the OK and Cancel buttons of okCancelRow, which this box labels
            // continue and cancel.
            QTest::mouseClick(box->control<QPushButton>(answer.proceed ? 1 : 2), Qt::LeftButton);
        });
        bool result = CConfirmBox::confirm(store, str::kTiffSaveWarning);
        QApplication::processEvents(); // a timer left over means no box appeared
        return result;
    }

    test::ScopedTestEnvironment env;
    std::filesystem::path file = env.configHome() / "ZOFIR" / "pnix.conf";
    int shown = 0;
    std::vector<QString> texts;
};

TEST_F(ConfirmBoxTest, RememberedAcrossARestartOfTheStore)
{
    {
        SettingsStore store(file);
        EXPECT_FALSE(ask(store, { true, false })) << "取り消し with the box ticked";
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(store.getInt("ConfirmBox", "61427").has_value()) << "取り消し writes nothing";
        EXPECT_TRUE(ask(store, { false, true }));
        EXPECT_EQ(shown, 2) << "still shown: the box was not ticked";
        EXPECT_TRUE(ask(store, { true, true }));
        EXPECT_EQ(shown, 3);
        EXPECT_EQ(store.getInt("ConfirmBox", "61427", 0), 1);
        ASSERT_TRUE(store.save());
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("「保存」でTIFF形式で保存する場合には")));
    EXPECT_FALSE(texts[0].contains(QLatin1Char('\r')));

    // A new store loaded from the saved file, so the silencing must come from disk rather than
    // from memory.
    SettingsStore restarted(file);
    ASSERT_TRUE(restarted.load());
    EXPECT_TRUE(ask(restarted, { false, false })) << "a silenced text answers continue at once";
    EXPECT_EQ(shown, 3) << "and is not shown";
}

} // namespace
} // namespace pnix
