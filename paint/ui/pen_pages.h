#pragma once
// The brush windows: the brush editor (筆の編集), which edits the current tool's pen with a live
// preview, and the brush list (筆の選択), an item list window over the PenList.
#include "widgets/control_host.h"

#include <QPointer>
#include <QTimer>
#include <memory>

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QPushButton;
class QRadioButton;

namespace pnix {

class ItemListWindow;
class PathLabel;
class PenList;
class SettingsStore;
class SliderEdit;
struct LightSettings;

// Control ids of the brush editor.
namespace pen_control {
constexpr int kPatternRadio = 1075;
constexpr int kBitmapRadio = 1077;
constexpr int kSize = 1078;
constexpr int kEdgeShape = 1079;
constexpr int kFileName = 1080;
constexpr int kEdgeRatio = 1081;
constexpr int kOpenFile = 1082;
constexpr int kDensity = 1074;
constexpr int kOverlap = 1147;
constexpr int kSpacing = 1148;
constexpr int kFade = 1177;
constexpr int kFadeCount = 1178;
constexpr int kRegisterNew = 1083;
constexpr int kRegisterChange = 1084;
constexpr int kRevert = 1087;
} // namespace pen_control

class PenEditorPage : public ControlPage {
    Q_OBJECT
public:
    // `list` and `previewLight` must outlive the page.
    PenEditorPage(PenList* list, const LightSettings* previewLight, QWidget* parent = nullptr);

    // Takes over the pending changes of size, density, edge shape and edge ratio with one
    // rebuild of the tips (the application's idle work; also run by a zero timer).
    void applyPending();
    bool hasPending() const { return m_pending; }
    // Shows the current pen again.
    void refresh();
    QImage previewImage() const { return m_previewImage; }

    void notify(int controlId, int code) override;
    bool sliderText(SliderTextRequest& request) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void chooseFile();
    void renderPreview();
    QRect previewRect() const;

    PenList* m_list;
    const LightSettings* m_light;
    QRadioButton* m_pattern = nullptr;
    QRadioButton* m_bitmap = nullptr;
    SliderEdit* m_size = nullptr;
    QComboBox* m_edgeShape = nullptr;
    SliderEdit* m_edgeRatio = nullptr;
    PathLabel* m_fileName = nullptr;
    QPushButton* m_open = nullptr;
    SliderEdit* m_density = nullptr;
    SliderEdit* m_spacing = nullptr;
    QComboBox* m_overlap = nullptr;
    QCheckBox* m_fade = nullptr;
    SliderEdit* m_fadeCount = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_revert = nullptr;
    QWidget* m_previewArea = nullptr;
    QImage m_previewImage;
    QTimer m_idle;
    bool m_pending = false;
    bool m_updating = false;
};

// The brush list window over `list`: 32 x 32 thumbnails, six per row, four rows high; recent
// files under "RecentPenFile".
ItemListWindow* makePenListWindow(PenList* list, SettingsStore* store, QWidget* parent);

} // namespace pnix
