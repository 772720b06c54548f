/*
 * Draws the program icon into a pixmap of any requested size and builds the about dialog. The
 * dialog places that icon beside two text rows, adds an OK row, and keeps a fixed size.
 */
#include "shell/ui/about_box.h"

#include "widgets/dialog_texts.h"
#include "widgets/ui_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace pnix {

QPixmap programIcon(int size)
{
    QPixmap icon(size, size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent first; this leaves
    // the corners outside the rounded square see-through.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, size, size);
    face.setColorAt(0, QColor(120, 170, 230));
    face.setColorAt(1, QColor(30, 70, 140));
    p.setBrush(face);
    p.setPen(Qt::NoPen);
    // The square is inset by one pixel with a corner radius of size/6: at 32 pixels it is 30 wide
    // with a radius of about 5.3.
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont font = p.font();
    font.setBold(true);
    // The letter is two thirds of the icon height by integer division, so a 32-pixel icon uses
    // 21-pixel text.
    font.setPixelSize(size * 2 / 3);
    p.setFont(font);
    // The letter twice, offset: shadow below right, light above left, as the shading would draw.
    p.setPen(QColor(10, 30, 70));
    p.drawText(QRect(2, 2, size, size), Qt::AlignCenter, QStringLiteral("P"));
    p.setPen(QColor(235, 245, 255));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("P"));
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : ControlDialog(parent)
{
    setWindowTitle(uiText(dialog_text::kAboutTitle));
    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon(32));
    icon->setAlignment(Qt::AlignTop);
    auto* name = new QLabel(
        uiText(dialog_text::kAboutName) + QLatin1Char(' ') + uiText(dialog_text::kJapaneseEdition), this);
    auto* maker = new QLabel(uiText(dialog_text::kAboutMaker), this);

    auto* grid = new QGridLayout;
    // The icon spans both rows of column zero, so the name and the maker stack beside it.
    grid->addWidget(icon, 0, 0, 2, 1);
    grid->addWidget(name, 0, 1);
    grid->addWidget(maker, 1, 1);
    grid->setHorizontalSpacing(16);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(okCancelRow(uiText(dialog_text::kOk), QString()));
    // SetFixedSize sizes the dialog to its layout and stops the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace pnix
