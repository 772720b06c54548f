#pragma once
// The canvas-size dialog (215 "画像の大きさの変更"): the new size in pixels and in percent of the
// starting size, the pixels added or removed at each side, where the old image stays, the kept
// ratio, and a preview in which the new canvas's corners, edges and inside can be dragged. Every
// rule lives in CanvasSizeState; the dialog shows it and forwards each edit. It opens and closes
// with section "ImageSize"; after "設定" canvasRect() is the rectangle to apply.
#include "canvas/canvas_size_rules.h"
#include "widgets/control_host.h"

#include <QImage>
#include <array>

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace pnix {

class ChannelImage;
class SettingsStore;
struct LightSettings;

class CImageSizeDialog : public ControlDialog {
    Q_OBJECT
public:
    static constexpr int kStartWidthId = 1291;
    static constexpr int kStartHeightId = 1292;
    static constexpr int kWidthId = 1243;
    static constexpr int kHeightId = 1027;
    static constexpr int kWidthPercentId = 1276;
    static constexpr int kHeightPercentId = 1277;
    static constexpr int kLeftId = 1268;
    static constexpr int kTopId = 1269;
    static constexpr int kRightId = 1270;
    static constexpr int kBottomId = 1273;
    static constexpr int kKeepRatioId = 1271;
    static constexpr int kFirstAnchorId = 1293; // 1293 .. 1301, anchors 0 .. 8
    static constexpr int kPreviewId = 1289;
    static constexpr int kRevertId = 1060;

    // `image` is the document's image (the preview is shaded with `light`); `store` must outlive
    // the dialog.
    CImageSizeDialog(const ChannelImage& image, const LightSettings& light, SettingsStore& store,
        QWidget* parent = nullptr);

    const CanvasSizeState& state() const { return m_state; }
    // The canvas rectangle in the old image's coordinates.
    Rect canvasRect() const { return m_state.canvasRect(); }

    // In preview widget coordinates: the reduced image and the new canvas over it.
    QRect previewImageRect() const;
    QRect previewCanvasRect() const;
    QWidget* preview() const { return m_preview; }

    // "設定": a size that is not positive shows 61254 and the dialog stays.
    void accept() override;
    void done(int result) override;

protected:
    void onNotify(int controlId, int code) override;

private:
    friend class CanvasSizePreview;
    // Shows the state in every field but `editing` (the one the user types in).
    void showState(const QWidget* editing = nullptr);
    void edited(QSpinBox* field, int value);
    // A drag in the preview of `part` by a pointer movement in preview pixels from the press.
    void previewDragged(const CanvasSizeState& pressed, int part, QPoint delta);

    SettingsStore& m_store;
    CanvasSizeState m_opening;
    CanvasSizeState m_state;
    bool m_showing = false;
    QImage m_picture; // the reduced, shaded image
    QLabel* m_startWidth;
    QLabel* m_startHeight;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QSpinBox* m_widthPercent;
    QSpinBox* m_heightPercent;
    std::array<QSpinBox*, 4> m_sides {}; // left, top, right, bottom
    std::array<QRadioButton*, 9> m_anchors {};
    QCheckBox* m_keepRatio;
    QWidget* m_preview;
};

} // namespace pnix
