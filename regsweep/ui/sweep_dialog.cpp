/*
 * Builds the three-choice removal dialog and reports which choice it ended with. The constructor
 * makes one radio button and one word-wrapping label for each row of kChoiceRows, connects each
 * radio's click so it stores that row's choice in m_choice, and sizes the dialog from dialog units
 * of its font. runModal returns m_choice only when the dialog is accepted. control finds a button
 * by the numeric object name it was given, and eventFilter makes a click on a label act as a click
 * on its radio button.
 */
#include "regsweep/ui/sweep_dialog.h"

#include "regsweep/strings.h"
#include "regsweep/sweep.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace regsweep {
namespace {

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Pairs a control id, used as the object name and string id, with the choice value stored when
// that radio is clicked.
struct ChoiceRow {
    int id;
    int choice;
};
// In the dialog's order; 1001 is the first of the group.
constexpr ChoiceRow kChoiceRows[] = {
    { kIdCurrentUser, kChoiceCurrentUser },
    { kIdAllUsers, kChoiceAllUsers },
    { kIdFileTypes, kChoiceFileTypes },
};

// Dialog units to pixels with the dialog font's base units: a quarter of the average
// character width across, an eighth of the character height down.
QSize dialogUnits(const QFont& font, int across, int down)
{
    QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance of 52 letters divided by 26 is twice the average letter width, so halving with
    // +1 rounds it: a 312-pixel run gives 312/26 = 12, then (12+1)/2 = 6.
    int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    int baseY = metrics.height();
    // Multiplying before dividing truncates once: with baseX 6 and baseY 16, 200 units across give
    // 200*6/4 = 300 pixels and 100 down give 100*16/8 = 200.
    return QSize(across * baseX / 4, down * baseY / 8);
}

} // namespace

CSweepDialog::CSweepDialog(QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("128"));
    setWindowTitle(text(kDialogTitle));
    QFont dialogFont = font();
    // Families are tried in order, so the font's own family is the last fallback.
    dialogFont.setFamilies({ text(kDialogFont), QStringLiteral("MS PGothic"), dialogFont.family() });
    dialogFont.setPointSize(kDialogFontPoints);
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    for (const ChoiceRow& row : kChoiceRows) {
        // A radio button does not wrap its text, so the text is a word-wrapped label beside it
        // that passes its clicks on.
        auto* radio = new QRadioButton(this);
        // The id as object name is what control() and the test hook look up.
        radio->setObjectName(QString::number(row.id));
        radio->setAccessibleName(text(loadString(row.id)));
        auto* label = new QLabel(text(loadString(row.id)), this);
        label->setWordWrap(true);
        label->setBuddy(radio);
        // Routes the label's mouse releases through eventFilter, which forwards them to the buddy
        // radio.
        label->installEventFilter(this);
        auto* line = new QHBoxLayout;
        line->addWidget(radio, 0, Qt::AlignTop);
        line->addWidget(label, 1);
        layout->addLayout(line);
        // The choice is captured by value. m_choice changes only on a click, not on setChecked.
        connect(radio, &QRadioButton::clicked, this, [this, choice = row.choice] { m_choice = choice; });
        // With m_choice 0 at construction, only the first row starts checked.
        radio->setChecked(row.choice == m_choice);
    }
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(text(kOkText), this);
    ok->setObjectName(QString::number(kIdOk));
    // The default button takes Enter, so Enter accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(text(kCancelText), this);
    cancel->setObjectName(QString::number(kIdCancel));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    QSize size = dialogUnits(dialogFont, kDialogWidthUnits, kDialogHeightUnits);
    setMinimumWidth(size.width());
    // expandedTo keeps the larger extent in each direction, so the layout's hint for the wrapped
    // labels is never cut down.
    resize(size.expandedTo(sizeHint()));
}

int CSweepDialog::runModal()
{
    return exec() == QDialog::Accepted ? m_choice : kChoiceCancel;
}

QAbstractButton* CSweepDialog::control(int id) const
{
    // Searches children only, so an id no button carries gives nullptr.
    return findChild<QAbstractButton*>(QString::number(id));
}

bool CSweepDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (label && label->buddy() && mouse->button() == Qt::LeftButton) {
            if (auto* radio = qobject_cast<QAbstractButton*>(label->buddy()))
                radio->click();
            // Only a left-button release on a label that has a buddy is consumed. Other events go
            // on to QDialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace regsweep
