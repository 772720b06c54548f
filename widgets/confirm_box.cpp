/*
 * Builds the confirmation box from a string-table text and answers confirm(). A text silenced in
 * the store returns true without showing a box. Otherwise the box runs modally, and "continue"
 * with the tick set silences the text before returning true.
 */
#include "widgets/confirm_box.h"

#include "shell/dialog_rules.h"
#include "widgets/dialog_texts.h"
#include "widgets/ui_text.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace pnix {

CConfirmBox::CConfirmBox(int textId, QWidget* parent)
    : ControlDialog(parent)
{
    setWindowTitle(uiText(dialog_text::kConfirmTitle));
    QString message = uiText(textId);
    // Line ends are normalised to \n; the test checks that no \r reaches the view.
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* text = add(kTextId, new QPlainTextEdit(message, this));
    text->setReadOnly(true);
    text->setFocusPolicy(Qt::NoFocus);
    // The view is at least nine lines tall in its own font and 360 pixels wide.
    text->setMinimumSize(360, text->fontMetrics().lineSpacing() * 9);
    m_doNotShow = add(kDoNotShowId, new QCheckBox(uiText(kDoNotShowId), this));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text, 1);
    layout->addWidget(m_doNotShow);
    layout->addLayout(okCancelRow(uiText(dialog_text::kContinue), uiText(dialog_text::kCancel)));
}

bool CConfirmBox::doNotShowAgain() const
{
    return m_doNotShow->isChecked();
}

bool CConfirmBox::confirm(SettingsStore& store, int textId, QWidget* parent)
{
    if (isConfirmationSilenced(store, textId))
        return true;
    CConfirmBox box(textId, parent);
    // Any result other than accept, including closing the window, counts as cancel and leaves the
    // store alone.
    if (box.exec() != QDialog::Accepted)
        return false;
    if (box.doNotShowAgain())
        silenceConfirmation(store, textId);
    return true;
}

} // namespace pnix
