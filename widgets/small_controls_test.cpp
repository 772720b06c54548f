/*
 * Tests MenuButton's press reporting and PathLabel's shortening, using a recording page that logs
 * host notes as (id, code) pairs. The button's note and its pressed signal must both come on the
 * left press alone. The label must show a fitting path whole, keep the start and the file name at
 * narrower widths, and stay within even tiny or zero widths.
 */
#include "widgets/control_test_util.h"
#include "widgets/small_controls.h"

#include <QTest>
#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(MenuButtonTest, ReportsThePressAtOnce)
{
    test::RecordingPage page;
    auto* button = page.place(1188, new MenuButton(QStringLiteral("筆の選択"), &page));
    button->setGeometry(0, 0, 100, 24);
    page.show();
    int pressed = 0;
    QObject::connect(button, &MenuButton::pressed, [&] { ++pressed; });

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(page.notes, (std::vector<std::pair<int, int>> { { 1188, notify_code::kCommandNotify } }))
        << "on the press, before any release";
    EXPECT_EQ(pressed, 1);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 12));
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(50, 12));
    EXPECT_EQ(page.notes.size(), 1u) << "a release or the right button reports nothing";
    button->setEnabled(false);
    // Painting a disabled button must still produce an image.
    EXPECT_FALSE(button->grab().isNull());
}

TEST(PathLabelTest, ShortensInTheMiddleKeepingTheName)
{
    PathLabel label;
    const QString path
        = QStringLiteral("/home/ユーザー/とても長いフォルダの名前/さらに深いフォルダ/筆/既定の筆.pen");
    label.setText(path);
    const QFontMetrics fm = label.fontMetrics();
    EXPECT_EQ(label.shownText(fm.horizontalAdvance(path)), path) << "a path that fits is shown whole";

    // At two-thirds and at half of the full width, the shortened text keeps the start and the
    // name, with an ellipsis between them.
    for (int width : { fm.horizontalAdvance(path) * 2 / 3, fm.horizontalAdvance(path) / 2 }) {
        SCOPED_TRACE(width);
        const QString shown = label.shownText(width);
        EXPECT_LE(fm.horizontalAdvance(shown), width);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/既定の筆.pen"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
    }
    // This width is narrower than the ellipsis plus "/既定の筆.pen", so the result comes from the
    // middle elision and only its width is checked.
    const QString tiny = label.shownText(fm.horizontalAdvance(QStringLiteral("既定")));
    EXPECT_LE(fm.horizontalAdvance(tiny), fm.horizontalAdvance(QStringLiteral("既定")));
    EXPECT_TRUE(label.shownText(0).size() <= 1) << "no width: at most the ellipsis";

    // Three hundred characters keep only the first kMaxLength, which is 259.
    label.setText(QString(300, QLatin1Char('a')));
    EXPECT_EQ(label.text().size(), PathLabel::kMaxLength);
}

} // namespace
} // namespace pnix
