#pragma once
// The background-removal dialog (242 "背景削除"): the mode, the colour (the drawing colour, white,
// black, the colour dialog, or a click into the preview of the target) and the reduced, shaded
// target. Modes the target does not offer are disabled. It opens with section "DematDialog" and
// writes the target's mode and the colour after "設定".
#include "canvas/image_dialog_rules.h"
#include "widgets/control_host.h"

#include <QImage>
#include <array>

class QRadioButton;

namespace pnix {

class ChannelImage;
class ColourButton;
class SettingsStore;
struct LightSettings;

class CBackgroundDialog : public ControlDialog {
    Q_OBJECT
public:
    static constexpr int kClearId = 1419; // mode 0
    static constexpr int kUnblendId = 1417; // mode 1
    static constexpr int kFromSelectionId = 1418; // mode 2
    static constexpr int kSwatchId = 1424;
    static constexpr int kDrawingColourId = 1031;
    static constexpr int kWhiteId = 1423;
    static constexpr int kBlackId = 1422;
    static constexpr int kChooseColourId = 1421;
    static constexpr int kPreviewId = 1327;

    // `target` is the document's image or (`floating`) the floating picture; "筆色" takes the
    // drawing colour of the colour buttons' source. `target` and `store` must outlive the dialog.
    CBackgroundDialog(const ChannelImage& target, bool floating, const LightSettings& light,
        SettingsStore& store, QWidget* parent = nullptr);

    int mode() const { return m_mode; }
    uint32_t colour() const { return m_colour; }
    const BackgroundModes& modes() const { return m_modes; }

    // Where the reduced target lies in the preview widget.
    QRect previewImageRect() const;
    QWidget* preview() const { return m_preview; }
    // The colour of the target's pixel under a point of the preview; false outside the picture.
    bool pickAt(QPoint previewPoint);

    void accept() override;

protected:
    void onNotify(int controlId, int code) override;

private:
    friend class BackgroundPreview;
    void setColour(uint32_t colour);

    const ChannelImage& m_target;
    bool m_floating;
    SettingsStore& m_store;
    BackgroundSettings m_settings;
    BackgroundModes m_modes;
    int m_mode = 0;
    uint32_t m_colour = 0xFFFFFF;
    QImage m_picture;
    std::array<QRadioButton*, 3> m_modeButtons {}; // by mode
    ColourButton* m_swatch;
    QWidget* m_preview;
};

} // namespace pnix
