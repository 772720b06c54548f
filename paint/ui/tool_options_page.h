#pragma once
// The tool options window (詳細): one page of options for the current tool, rebuilt whenever the
// tool changes. A page reads its tool's values from "Option\<key>" when it is created and writes
// them back when it is destroyed; the canvas asks it for the values at every stroke start.
#include "paint/drawing_colours.h"
#include "paint/tool_options.h"
#include "widgets/colour_button.h"
#include "widgets/control_host.h"

#include <QPointer>
#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace pnix {

class ColourButton;
class MenuButton;
class SettingsStore;
class SliderEdit;

// Control ids of the pages (the shape buttons use their shapes' ids).
namespace option_control {
constexpr int kColourCombo = 1041;
constexpr int kColourDensity = 1034;
constexpr int kHeightCombo = 1251;
constexpr int kHeightDensity = 1252;
constexpr int kSelectionCombo = 1047;
constexpr int kSelectionDensity = 1050;
constexpr int kSquare = 1069;
constexpr int kCentre = 1125;
constexpr int kExecute = 1068;
constexpr int kChannelColour = 1218;
constexpr int kChannelRed = 1219;
constexpr int kChannelGreen = 1220;
constexpr int kChannelBlue = 1221;
constexpr int kChannelHeight = 1254;
constexpr int kProtect = 1260;
constexpr int kBlurStrength = 1232;
constexpr int kBlurStrengthLabel = 1233;
constexpr int kSeamless = 1316;
constexpr int kWarpType = 1139;
constexpr int kWarpLevel = 1415;
constexpr int kPressure = 90300; // what pen pressure changes
constexpr int kPressureCurve = 90305;
constexpr int kDrawingColour = 1253;
constexpr int kDrawingHeight = 1255;
constexpr int kColourTexture = 1405;
constexpr int kHeightTexture = 1406;
constexpr int kTintWhitish = 1408;
constexpr int kFillTransparent = 1429;
constexpr int kColourTextureHeight = 1450;
constexpr int kHeightTextureHeight = 1407;
constexpr int kFilterRun = 1409;
constexpr int kFilterRepeat = 1410;
} // namespace option_control

// The tools' drawing colours as the colour buttons read them (the drawing colour pair and the
// texture switches). The program installs one with ColourButton::setDefaultSource.
class DrawingColourSource final : public ToolColourSource {
public:
    explicit DrawingColourSource(DrawingColours& colours)
        : m_colours(colours)
    {
    }
    uint32_t toolColour(bool foreground) const override;
    bool colourChoice() const override;
    void setColourChoice(bool foreground) override;
    void swapColours() override;
    uint32_t drawingColour() const override;
    void setDrawingColour(uint32_t colour) override;
    const ChannelImage* textureThumbnail(bool height) const override;
    int textureImageType(bool height) const override;

private:
    DrawingColours& m_colours;
};

// What a page needs from the program; empty members are skipped.
struct ToolOptionsServices {
    SettingsStore* store = nullptr; // where "Option\<key>" lives
    DrawingColours* colours = nullptr; // drawing height and texture switches
    std::function<bool()> imageOpen; // "実行" and "繰り返し" need an image
    std::function<void(int shape)> execute; // "実行" on the path, path fill or whole shape
    std::function<int()> filterCount; // plug-in filters found
    std::function<void(QWidget* button)> showFilterMenu; // the plug-in "実行" menu
    std::function<void()> repeatFilter;
    std::function<bool()> canRepeatFilter;
    bool selectColourAndHeight = false; // "色と高さﾁｬﾝﾈﾙを同時に選択する"
    // Told the page's values when it is created and after every change by the user, so that the
    // program's own record of the tool's options (what the canvas reads) follows the page.
    std::function<void(int tool, const ToolOptions& options)> optionsChanged;
};

class ToolOptionsPage : public ControlPage {
    Q_OBJECT
public:
    ToolOptionsPage(int tool, ToolOptionsServices services, QWidget* parent = nullptr);
    // Writes every value back.
    ~ToolOptionsPage() override;

    int tool() const { return m_tool; }
    // The values, the current control values taken first.
    ToolOptions options();
    // Modes, densities and the rest of a stroke's parameters for the canvas.
    void fillStrokeContext(StrokeContext& ctx, uint32_t drawingColour, int32_t drawingHeight);
    // Presses a shape's button as the user would (shapes the page lacks are ignored).
    void chooseShape(int shape);
    // Writes the values under "Option\<key>" (also done on destruction).
    void save();
    // Shows the drawing height and texture switches of the drawing colours again.
    void refreshColours();
    // After a colour change the drawing colour button is redrawn at once; after a height change
    // the drawing height slider takes the drawing height.
    void drawingChanged(DrawingChange what);
    // Shows, hides, enables and disables the controls by the values and by whether an image is
    // open (asked again here, so call it when that changes).
    void updateEnabling();

    void notify(int controlId, int code) override;

signals:
    void shapeChanged(int shape);

private:
    void build();
    void takeControls();
    void showValues();
    void channelToggled(int id);

    int m_tool;
    ToolOptionsServices m_services;
    ToolOptions m_options;
    std::map<int, QAbstractButton*> m_shapeButtons; // by shape
    QPushButton* m_execute = nullptr;
    QCheckBox* m_square = nullptr;
    QCheckBox* m_centre = nullptr;
    QComboBox* m_colourCombo = nullptr;
    QComboBox* m_heightCombo = nullptr;
    QComboBox* m_selectionCombo = nullptr;
    SliderEdit* m_colourDensity = nullptr;
    SliderEdit* m_heightDensity = nullptr;
    SliderEdit* m_selectionDensity = nullptr;
    QComboBox* m_blurStrength = nullptr;
    QLabel* m_blurLabel = nullptr;
    QCheckBox* m_seamless = nullptr;
    QCheckBox* m_protect = nullptr;
    QComboBox* m_warpType = nullptr;
    SliderEdit* m_warpLevel = nullptr;
    QComboBox* m_pressure = nullptr;
    QComboBox* m_pressureCurve = nullptr;
    SliderEdit* m_drawingHeight = nullptr;
    ColourButton* m_colourButton = nullptr;
    ColourButton* m_colourTexture = nullptr;
    ColourButton* m_heightTexture = nullptr;
    QCheckBox* m_tint = nullptr;
    QCheckBox* m_fillTransparent = nullptr;
    QCheckBox* m_colourTextureHeight = nullptr;
    QCheckBox* m_heightTextureHeight = nullptr;
    std::map<int, QCheckBox*> m_channels; // by control id
    MenuButton* m_filterRun = nullptr;
    QPushButton* m_filterRepeat = nullptr;
    bool m_updating = false;
    bool m_saved = false;
};

// The window that holds the current tool's page and rebuilds it on every tool change. Subscribed
// to the drawing colours, it shows their changes on the page.
class ToolOptionsWindow : public QWidget, public DrawingColoursObserver {
    Q_OBJECT
public:
    explicit ToolOptionsWindow(ToolOptionsServices services, QWidget* parent = nullptr);
    // Unsubscribes from the drawing colours.
    ~ToolOptionsWindow() override;
    // The old page writes its values and goes; the new tool's page reads its own.
    void setTool(int tool);
    ToolOptionsPage* page() const { return m_page; }
    QSize sizeHint() const override;

    void drawingColoursChanged(int tool, DrawingChange what) override;
    void drawingToolRefreshed(int tool) override;

signals:
    void pageRebuilt();

private:
    ToolOptionsServices m_services;
    QPointer<ToolOptionsPage> m_page;
};

} // namespace pnix
