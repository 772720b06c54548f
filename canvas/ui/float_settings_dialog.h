#pragma once
// The floating picture's settings (170 "浮き画像の設定"): how its colour and height are composed,
// their strengths and "透明部分の保護". A picture without colour shows the colour fields disabled
// with "none", one without height the height fields. The caller applies settings() after
// "設定"; cancelling leaves everything as it was.
#include "canvas/floating_image.h"
#include "widgets/control_host.h"

class QCheckBox;
class QComboBox;

namespace pnix {

class SliderEdit;

class CFloatSettingsDialog : public ControlDialog {
    Q_OBJECT
public:
    static constexpr int kColourModeId = 1041;
    static constexpr int kColourDensityId = 1034;
    static constexpr int kHeightModeId = 1251;
    static constexpr int kHeightDensityId = 1252;
    static constexpr int kProtectId = 1260;

    // `pictureMask` is the floating picture's channel mask.
    CFloatSettingsDialog(const FloatSettings& current, int pictureMask, QWidget* parent = nullptr);

    // The values the fields hold.
    FloatSettings settings() const;

private:
    QComboBox* m_colourMode;
    SliderEdit* m_colourDensity;
    QComboBox* m_heightMode;
    SliderEdit* m_heightDensity;
    QCheckBox* m_protect;
};

} // namespace pnix
