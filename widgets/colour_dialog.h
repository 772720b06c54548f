#pragma once
// CMyColorDialog: the colour dialog with its sixteen custom colours remembered in section
// "WinColorPicker" (loaded before it opens, written back only after OK).
#include <QColorDialog>
#include <cstdint>

namespace pnix {

class SettingsStore;

class CMyColorDialog : public QColorDialog {
    Q_OBJECT
public:
    // `initial` in COLORREF layout.
    CMyColorDialog(uint32_t initial, SettingsStore& store, QWidget* parent = nullptr);
    // The chosen colour in COLORREF layout.
    uint32_t colourRef() const;
    void done(int result) override;

private:
    SettingsStore& m_store;
};

} // namespace pnix
