#pragma once
// Dialog 128: three choices (radio buttons 1001, 1000, 1002 for choices 0, 1, 2), "削除する"
// (1) and "取り消し" (2). Each control's object name is its id.
#include <QDialog>

class QAbstractButton;

namespace regsweep {

class CSweepDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSweepDialog(QWidget* parent = nullptr);

    // 0, 1 or 2; 0 when the dialog opens.
    int choice() const { return m_choice; }

    // Shows the dialog modally: the choice when it ends with "削除する" or Enter, kChoiceCancel
    // for "取り消し", Escape or the close box.
    int runModal();

    // The control with that id, or nullptr.
    QAbstractButton* control(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_choice = 0;
};

} // namespace regsweep
