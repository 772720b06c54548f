#pragma once
// The about box (100 "ﾊﾞｰｼﾞｮﾝ情報(PNix)"): the program icon, name, version and "(日本語版)", the
// maker and an OK button.
#include "widgets/control_host.h"

namespace pnix {

class CAboutDlg : public ControlDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The program's icon, drawn: a lit relief letter on a square.
QPixmap programIcon(int size);

} // namespace pnix
