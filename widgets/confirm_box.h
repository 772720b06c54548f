#pragma once
// The confirmation box (251 "確認"): a text of the string table, "今後この文章は表示しない" and
// the buttons "続ける" and "取り消し". A text the user silenced is never shown again: the answer
// is then "continue" at once.
#include "widgets/control_host.h"

class QCheckBox;

namespace pnix {

class SettingsStore;

class CConfirmBox : public ControlDialog {
    Q_OBJECT
public:
    static constexpr int kTextId = 1447;
    static constexpr int kDoNotShowId = 1446;

    explicit CConfirmBox(int textId, QWidget* parent = nullptr);
    bool doNotShowAgain() const;

    // true: continue. Reads section "ConfirmBox" first; "続ける" with the box ticked writes 1
    // under the text's id, "取り消し" writes nothing.
    static bool confirm(SettingsStore& store, int textId, QWidget* parent = nullptr);

private:
    QCheckBox* m_doNotShow;
};

} // namespace pnix
