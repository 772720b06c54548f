#pragma once
// The colour windows of the tool windows: 全色 (colour planes and hue wheels), 中間色 (two
// four-corner gradients) and 色調整 (red, green, blue, hue, saturation and lightness sliders).
// Each changes the current tool's drawing colour through DrawingColours::setDrawingColour; a
// click with Ctrl held mixes the picked colour a tenth of the way into the drawing colour.
//
// The all-colours and gradation windows read their state from the settings section "ColorTable"
// when they are created and write it back when they are destroyed.
#include "colour/colour_pictures.h"
#include "paint/drawing_colours.h"
#include "widgets/control_host.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QRadioButton;
class QSlider;

namespace pnix {

class SettingsStore;
class SliderEdit;

// Control ids of the colour windows; each id's text in the string table is its tool tip.
namespace colour_control {
constexpr int kAllColoursPicture = 90200;
constexpr int kAllColoursSlider = 90201;
constexpr int kAllColoursType = 90202; // the five radio buttons: kAllColoursType + type
constexpr int kGradationArea = 90207; // the two areas: kGradationArea + area
constexpr int kRed = 90209;
constexpr int kGreen = 90210;
constexpr int kBlue = 90211;
constexpr int kHue = 90212;
constexpr int kSaturation = 90213;
constexpr int kLightness = 90214;
} // namespace colour_control

// The settings of the two picture windows, section "ColorTable". Values outside their ranges are
// limited when read: the type to 0..4, the slider to 0..255, the corners to 24 bits.
struct AllColoursState {
    int32_t type = ALL_COLOURS_RED_GREEN;
    int32_t slider = 0;
};
void exchangeAllColoursState(SettingsStore& store, Direction direction, AllColoursState& state);

using GradationCorners = std::array<uint32_t, 4>; // top left, top right, bottom left, bottom right
inline constexpr int kGradationAreas = 2;
// Area 0: black, red, green, blue; area 1: yellow, magenta, cyan, white.
std::array<GradationCorners, kGradationAreas> defaultGradationCorners();
void exchangeGradationCorners(
    SettingsStore& store, Direction direction, std::array<GradationCorners, kGradationAreas>& corners);

// A picture inside a one-pixel sunken edge, filled by `render` whenever its size changes or it is
// asked to. A left click inside reports the pixel (picture coordinates) and whether Ctrl was
// held; over the picture the cursor is the picking cursor, the Ctrl variant while Ctrl is held.
class ColourPictureArea : public QWidget {
    Q_OBJECT
public:
    using Render = std::function<void(BgrPicture& picture)>;
    using Click = std::function<void(QPoint picturePoint, bool ctrl)>;
    using Overlay = std::function<void(QPainter& painter, QPoint pictureOrigin)>;

    explicit ColourPictureArea(QWidget* parent = nullptr);
    ~ColourPictureArea() override;
    void setRender(Render render) { m_render = std::move(render); }
    void setClick(Click click) { m_click = std::move(click); }
    // Drawn over the picture (the gradation's corner swatches).
    void setOverlay(Overlay overlay) { m_overlay = std::move(overlay); }

    // Renders the picture again and repaints.
    void redraw();
    const BgrPicture& picture() const { return m_picture; }
    // Widget point of a picture pixel and back (the picture sits inside the one-pixel edge).
    static QPoint widgetPoint(QPoint picturePoint) { return picturePoint + QPoint(1, 1); }
    static QPoint picturePoint(QPoint widgetPoint) { return widgetPoint - QPoint(1, 1); }
    bool ctrlCursor() const { return m_ctrlCursor; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void followModifiers(bool ctrl);

    BgrPicture m_picture;
    Render m_render;
    Click m_click;
    Overlay m_overlay;
    bool m_ctrlCursor = false;
    bool m_watchingKeys = false;
};

// 全色: five radio buttons choose the plane or wheel, a vertical slider the third value.
class AllColoursWindow : public ControlPage {
    Q_OBJECT
public:
    AllColoursWindow(DrawingColours* colours, SettingsStore* store, QWidget* parent = nullptr);
    ~AllColoursWindow() override;

    const AllColoursState& state() const { return m_state; }
    ColourPictureArea* pictureArea() const { return m_picture; }
    QSlider* slider() const { return m_slider; }
    QRadioButton* typeButton(int type) const { return m_types[size_t(type)]; }
    QSize sizeHint() const override;

protected:
    void onNotify(int controlId, int code) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutControls();

    DrawingColours* m_colours;
    SettingsStore* m_store;
    AllColoursState m_state;
    ColourPictureArea* m_picture = nullptr;
    QSlider* m_slider = nullptr;
    std::array<QRadioButton*, kAllColoursTypeCount> m_types {};
    QSize m_size;
};

// 中間色: two areas of four corner colours each. A click on a corner swatch puts the drawing
// colour there; a click elsewhere picks.
class GradationWindow : public ControlPage {
    Q_OBJECT
public:
    GradationWindow(DrawingColours* colours, SettingsStore* store, QWidget* parent = nullptr);
    ~GradationWindow() override;

    const std::array<GradationCorners, kGradationAreas>& corners() const { return m_corners; }
    ColourPictureArea* area(int index) const { return m_areas[size_t(index)]; }
    // The corner whose swatch holds a picture point of an area of `size`, or -1.
    static int cornerAt(QSize size, QPoint picturePoint);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void clicked(int area, QPoint point, bool ctrl);
    void layoutControls();

    DrawingColours* m_colours;
    SettingsStore* m_store;
    std::array<GradationCorners, kGradationAreas> m_corners;
    std::array<ColourPictureArea*, kGradationAreas> m_areas {};
    QSize m_size;
};

// 色調整: the drawing colour as red, green and blue and as hue, saturation and lightness. It
// follows the drawing colour when it changes elsewhere (subscribe it to the drawing colours).
class ColourAdjustWindow : public ControlPage, public DrawingColoursObserver {
    Q_OBJECT
public:
    explicit ColourAdjustWindow(DrawingColours* colours, QWidget* parent = nullptr);
    // Unsubscribes from the drawing colours.
    ~ColourAdjustWindow() override;

    SliderEdit* slider(int controlId) const;
    // The colour the sliders show, 0x00BBGGRR.
    uint32_t shownColour() const;
    // Takes the drawing colour when it differs from the one shown.
    void followDrawingColour();
    QSize sizeHint() const override;

    void drawingColoursChanged(int tool, DrawingChange what) override;
    void drawingToolRefreshed(int tool) override;

protected:
    void onNotify(int controlId, int code) override;
    void changeEvent(QEvent* event) override;

private:
    // Hue and saturation only when the lightness is above 0; the lightness always.
    void showHlsOf(uint32_t colour);
    void layoutControls();

    DrawingColours* m_colours;
    std::array<SliderEdit*, 6> m_sliders {}; // red, green, blue, hue, saturation, lightness
    bool m_updating = false;
    QSize m_size;
};

} // namespace pnix
