#pragma once
// ShadingSettingsWindow: the tool-window page "陰影付けの設定". It shows the light of the document
// on screen and edits a working copy of it — the position on the direction disk, the ambient and
// light colours, four brightnesses, the apparent height and the six brightness-by-angle curves —
// until "適用" takes the copy into the document or "元に戻す" throws it away. "開く..." and
// "保存..." read and write ".lit" files. With "プレビュー" ticked, the canvas shows what "適用"
// would give while the window holds unapplied edits.
#include "shading/light_file.h"
#include "shading/ui/angle_curve_graph.h"
#include "shading/ui/light_direction_control.h"
#include "widgets/control_host.h"

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;

namespace pnix {

class CPnixDoc;
class ColourButton;
class SettingsStore;
class SliderEdit;

// Control ids of the page.
namespace shading_id {
constexpr int kOpen = 1146;
constexpr int kSave = 1147;
constexpr int kApply = 1150;
constexpr int kUndo = 1060;
constexpr int kDirection = 1127;
constexpr int kHeight = 1257;
constexpr int kHeightArrows = 1312;
constexpr int kAmbientColour = 1133;
constexpr int kAmbientBrightness = 1135;
constexpr int kLightColour = 1140;
constexpr int kLightBrightness = 1131;
constexpr int kHighlightBrightness = 1156;
constexpr int kHighlightSize = 1154;
constexpr int kComponent = 1159;
constexpr int kGraph = 1145;
constexpr int kAngleLabel = 1175;
constexpr int kModeMove = 1086;
constexpr int kModeAdd = 1128;
constexpr int kModeDelete = 1124;
constexpr int kModeHandles = 1088;
constexpr int kSame = 1170;
constexpr int kPreview = 1390;
} // namespace shading_id

struct ShadingWindowServices {
    SettingsStore* store = nullptr; // section "Light" and the file dialog's folders
    LightStore* lights = nullptr; // the last light file
    // The document of the canvas view, or null.
    std::function<CPnixDoc*()> document;
    // The document's light was replaced ("適用", "開く..."): the canvas and the title follow.
    std::function<void()> lightChanged;
    // The light the canvas shows instead of the document's, or null for the document's own.
    std::function<void(const LightSettings*)> preview;
    // The file dialog: open or save, starting at `initial`; the chosen file or nothing. Without
    // one CMyFileDialog is used.
    std::function<std::optional<std::string>(bool open, const std::string& initial, QWidget* parent)>
        chooseFile;
};

class ShadingSettingsWindow : public ControlPage {
    Q_OBJECT
public:
    // What the data exchange moves between the controls and the window.
    struct Values {
        double apparentHeight = 0;
        int component = 0; // 0..5, into angleCurves
        int editMode = 0; // 0..3
        int ambientBrightness = 0;
        int highlightBrightness = 0;
        int highlightSize = 0;
        int lightBrightness = 0;
    };

    explicit ShadingSettingsWindow(ShadingWindowServices services, QWidget* parent = nullptr);
    // Writes "Command", "Range" and "Preview" back to the section "Light".
    ~ShadingSettingsWindow() override;

    // The canvas view shows a document with an image (enable) or none (disable). Both refill the
    // window from the document's light and repaint it.
    void enableAll();
    void disableAll();
    // Whether a view shows an image: the window's commands and notifications act only then.
    bool imageOpen() const;

    // The window's values from the document's light; marks the window unchanged.
    void refill();
    // Controls to window values (fromControls) or back. With `report`, reading stops at a field
    // that does not hold a number: its message is shown, it gets the focus, and it and the fields
    // after it keep their previous values. A quiet read keeps that field's value and reads the
    // rest. False when a field refused its value.
    bool exchangeData(bool fromControls, bool report = true);
    // The window's values as a reset light: position, colours, brightnesses, highlight, apparent
    // height and curves (directionPreset 0). Reads nothing from the controls.
    void takeValues(LightSettings& light) const;

    // The commands of the page; each does nothing without an image.
    void openLightFile();
    void saveLightFile();
    // False when a field refused its value (the window stays changed).
    bool apply();
    void undoEdits() { refill(); }
    void sameCurves();

    // The services, for a test to answer the file dialog.
    ShadingWindowServices& services() { return m_services; }
    bool isChanged() const { return m_changed; }
    const Values& values() const { return m_values; }
    QString angleLabelText() const;
    bool previewOn() const { return m_previewOn; }

    LightDirectionControl* directionControl() const { return m_direction; }
    AngleCurveGraph* graph() const { return m_graph; }
    ColourButton* ambientButton() const { return m_ambient; }
    ColourButton* lightButton() const { return m_lightColour; }
    SliderEdit* slider(int id) const;
    QLineEdit* heightEdit() const { return m_height; }
    QComboBox* componentList() const { return m_component; }
    QCheckBox* previewCheck() const { return m_preview; }

    // The page's fixed size (140 × 241 dialog units of its font), which its frame fits.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void onNotify(int controlId, int code) override;

private:
    void buildControls();
    void markChanged(bool changed);
    void changeNotification();
    void refreshAngleLabel();
    void componentChosen(int index);
    void modeChosen(int mode);
    void setPreviewOn(bool on);
    void updatePreview();
    void dropPreview();

    ShadingWindowServices m_services;
    Values m_values;
    bool m_changed = false;
    bool m_ready = false;
    bool m_shown = false; // enabled by the view
    bool m_refilling = false;
    bool m_previewOn = true;
    bool m_previewShown = false;
    LightSettings m_previewLight;

    LightDirectionControl* m_direction = nullptr;
    AngleCurveGraph* m_graph = nullptr;
    ColourButton* m_ambient = nullptr;
    ColourButton* m_lightColour = nullptr;
    QLineEdit* m_height = nullptr;
    QComboBox* m_component = nullptr;
    QLabel* m_angleLabel = nullptr;
    QCheckBox* m_preview = nullptr;
};

// The 16 × 16 pictures of the mode buttons (kModeMove .. kModeHandles) and of "同じ" (kSame).
QPixmap shadingPictogram(int controlId);

} // namespace pnix
