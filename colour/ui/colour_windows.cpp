/*
 * Implements the three colour pages and the picture widget two of them share, plus the exchange of
 * their settings. A ColourPictureArea holds a BgrPicture that a render callback fills at each
 * redraw; paintEvent shows those bytes inside a sunken edge, and a left click is mapped to picture
 * coordinates and handed to a click callback, which usually passes the pixel to pick().
 * AllColoursWindow and GradationWindow load their state from the store in the constructor and
 * write it back in the destructor, and their render lambdas read that state, so a change followed
 * by redraw() shows at once. ColourAdjustWindow keeps six sliders in step with the drawing colour,
 * using m_updating so that its own slider moves are not taken as user input.
 */
#include "colour/ui/colour_windows.h"

#include "colour/colour_models.h"
#include "colour/ui/colour_cursors.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "widgets/dialog_units.h"
#include "widgets/slider_edit.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <string>

namespace pnix {

using namespace colour_control;

namespace {

// The section every key below is read from and written to.
constexpr std::string_view kColourTable = "ColorTable";

// The sunken one-pixel edge around a picture or a swatch: dark above and left, light below and
// right.
void drawSunkenEdge(QPainter& p, const QRect& r, const QPalette& palette)
{
    // Drawn on the outermost pixels of r; the picture goes at (1, 1), so it never covers this
    // edge.
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Packs clamped components as 0x00BBGGRR: for example (300, -5, 16) becomes 0xFF, 0x00, 0x10,
// giving 0x1000FF.
uint32_t colourRef(int r, int g, int b)
{
    return uint32_t(std::clamp(r, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8
        | uint32_t(std::clamp(b, 0, 255)) << 16;
}

// Picks into the drawing colour; nothing without drawing colours.
void pick(DrawingColours* colours, uint32_t colour, bool ctrl)
{
    // Only the low 24 bits are passed; ctrl is passed on as the mixing flag.
    if (colours)
        colours->setDrawingColour(int32_t(colour & 0xFFFFFFu), ctrl);
}

// Ids with no text, or empty text, in the string table get no tool tip.
void setTip(QWidget* widget, int id)
{
    const std::string_view text = loadString(id);
    if (!text.empty())
        widget->setToolTip(uiText(text));
}

} // namespace

// Runs the same code for loading and saving; both keys default to 0 when absent.
void exchangeAllColoursState(SettingsStore& store, Direction direction, AllColoursState& state)
{
    ProfileExchange(store, direction, kColourTable, "Type", state.type, 0);
    ProfileExchange(store, direction, kColourTable, "Slider", state.slider, 0);
    // Both pick a picture and index its tables: a damaged store must not reach them unchecked.
    state.type = std::clamp(state.type, 0, kAllColoursTypeCount - 1);
    // For example a stored type of 7 becomes 4 and a slider of 999 becomes 255.
    state.slider = std::clamp(state.slider, 0, 255);
}

std::array<GradationCorners, kGradationAreas> defaultGradationCorners()
{
    // In 0x00BBGGRR, corners in the order top left, top right, bottom left, bottom right: 0x0000FF
    // is red and 0xFF0000 is blue.
    return { { { 0x000000, 0x0000FF, 0x00FF00, 0xFF0000 }, { 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF } } };
}

void exchangeGradationCorners(
    SettingsStore& store, Direction direction, std::array<GradationCorners, kGradationAreas>& corners)
{
    const auto defaults = defaultGradationCorners();
    for (int area = 0; area < kGradationAreas; ++area) {
        for (int corner = 0; corner < 4; ++corner) {
            // For example "Gradation1_3" is the bottom-right corner of area 1.
            const std::string name = "Gradation" + std::to_string(area) + "_" + std::to_string(corner);
            uint32_t& colour = corners[size_t(area)][size_t(corner)];
            // The store exchanges int32_t, so the colour travels as a signed value holding only
            // its 24 colour bits.
            int32_t value = int32_t(colour & 0xFFFFFFu);
            ProfileExchange(
                store, direction, kColourTable, name, value, int32_t(defaults[size_t(area)][size_t(corner)]));
            // Masking after the exchange drops any high bits of a stored value: -1 is read as
            // 0xFFFFFF.
            colour = uint32_t(value) & 0xFFFFFFu;
        }
    }
}

// --- ColourPictureArea --------------------------------------------------------------------------

ColourPictureArea::ColourPictureArea(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent paints the edge and the picture itself, so Qt is told not to clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive with no button held, so the cursor can follow Ctrl while the pointer
    // merely hovers.
    setMouseTracking(true);
    setCursor(pickingCursor(Qt::NoModifier));
}

ColourPictureArea::~ColourPictureArea()
{
    // The filter is installed on the whole application, so it must not outlive this widget if the
    // pointer never left.
    if (m_watchingKeys)
        qApp->removeEventFilter(this);
}

void ColourPictureArea::redraw()
{
    // One pixel of edge on each side: a 202 x 202 widget gets a 200 x 200 picture; a widget
    // narrower than 2 gets 0.
    m_picture.resize(std::max(0, width() - 2), std::max(0, height() - 2));
    if (m_render)
        m_render(m_picture);
    update();
}

// layoutControls already calls redraw() after setting the geometry, so an unchanged size is not
// rendered twice.
void ColourPictureArea::resizeEvent(QResizeEvent*)
{
    // A hidden widget hears of its size only when it is shown; the windows draw at once.
    if (m_picture.width != std::max(0, width() - 2) || m_picture.height != std::max(0, height() - 2))
        redraw();
}

void ColourPictureArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawSunkenEdge(p, rect(), palette());
    if (m_picture.width > 0 && m_picture.height > 0) {
        // The QImage reads m_picture's bytes in place for this paint only; the stride gives the
        // bytes per row and the bytes are in blue, green, red order.
        const QImage image(m_picture.bytes.data(), m_picture.width, m_picture.height,
            qsizetype(m_picture.stride), QImage::Format_BGR888);
        p.drawImage(widgetPoint(QPoint(0, 0)), image);
    }
    if (m_overlay)
        m_overlay(p, widgetPoint(QPoint(0, 0)));
}

void ColourPictureArea::mousePressEvent(QMouseEvent* event)
{
    // Any press, whatever the button, brings the cursor up to date with Ctrl.
    followModifiers(event->modifiers() & Qt::ControlModifier);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = picturePoint(event->position().toPoint());
    // A click on the edge maps to -1 or to width or height, so it is dropped here: widget x 0
    // becomes picture x -1.
    if (at.x() < 0 || at.y() < 0 || at.x() >= m_picture.width || at.y() >= m_picture.height)
        return;
    if (m_click)
        m_click(at, (event->modifiers() & Qt::ControlModifier) != 0);
}

void ColourPictureArea::mouseMoveEvent(QMouseEvent* event)
{
    followModifiers(event->modifiers() & Qt::ControlModifier);
}

// While the pointer is over the picture, Ctrl pressed or released anywhere in the program (the
// canvas usually has the keyboard) changes the cursor.
void ColourPictureArea::enterEvent(QEnterEvent*)
{
    // Entering brings no key event, so the keyboard's actual state is asked for.
    followModifiers(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
    if (!m_watchingKeys) {
        // An application-wide filter sees key events sent to any widget, such as the canvas.
        qApp->installEventFilter(this);
        m_watchingKeys = true;
    }
}

void ColourPictureArea::leaveEvent(QEvent*)
{
    if (m_watchingKeys) {
        qApp->removeEventFilter(this);
        m_watchingKeys = false;
    }
}

bool ColourPictureArea::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers of a modifier key's own event may or may not include it.
        const bool ctrl = key->key() == Qt::Key_Control ? event->type() == QEvent::KeyPress
                                                        : (key->modifiers() & Qt::ControlModifier) != 0;
        followModifiers(ctrl);
    }
    // The event is never consumed, so the keys still reach their own widget.
    return QWidget::eventFilter(watched, event);
}

void ColourPictureArea::followModifiers(bool ctrl)
{
    // setCursor runs only when the Ctrl state actually changes, not on every move.
    if (ctrl == m_ctrlCursor)
        return;
    m_ctrlCursor = ctrl;
    setCursor(pickingCursor(ctrl ? Qt::ControlModifier : Qt::NoModifier));
}

// --- AllColoursWindow ---------------------------------------------------------------------------

namespace {

// Layout in dialog units: the picture, the slider beside it, the five types in a column.
constexpr int kPictureSide = 100;
// Indexed by type, in the order of the radio button ids kAllColoursType + type.
const char* const kTypeLabels[kAllColoursTypeCount] = { "赤緑", "赤青", "緑青", "色相・彩度", "色相・明度" };

} // namespace

AllColoursWindow::AllColoursWindow(DrawingColours* colours, SettingsStore* store, QWidget* parent)
    : ControlPage(parent)
    , m_colours(colours)
    , m_store(store)
{
    // Loaded before the controls exist, so the slider and the checked button start at the stored
    // values.
    if (m_store)
        exchangeAllColoursState(*m_store, Direction::Load, m_state);

    m_picture = add(kAllColoursPicture, new ColourPictureArea(this));
    setTip(m_picture, kAllColoursPicture);
    // Reads m_state at each render, so onNotify only has to change the state and call redraw().
    m_picture->setRender(
        [this](BgrPicture& picture) { renderAllColours(picture, m_state.type, m_state.slider); });
    m_picture->setClick([this](QPoint at, bool ctrl) {
        // The colour comes from the rendered picture, so what is picked is exactly the pixel
        // shown.
        pick(m_colours, m_picture->picture().colourAt(at.x(), at.y()), ctrl);
    });

    m_slider = add(kAllColoursSlider, new QSlider(Qt::Vertical, this));
    m_slider->setRange(0, 255);
    m_slider->setValue(m_state.slider);
    setTip(m_slider, kAllColoursSlider);
    // Slider moves are sent through the notify path so that onNotify handles them like the
    // buttons.
    connect(m_slider, &QSlider::valueChanged, this,
        [this] { notify(kAllColoursSlider, notify_code::kTextChanged); });

    for (int type = 0; type < kAllColoursTypeCount; ++type) {
        auto* button = add(kAllColoursType + type, new QRadioButton(uiText(kTypeLabels[type]), this));
        setTip(button, kAllColoursType + type);
        button->setChecked(type == m_state.type);
        m_types[size_t(type)] = button;
    }
    // Also gives the picture its first rendering through redraw().
    layoutControls();
}

AllColoursWindow::~AllColoursWindow()
{
    // Writes the state back, clamped again on the way out.
    if (m_store)
        exchangeAllColoursState(*m_store, Direction::Save, m_state);
}

void AllColoursWindow::layoutControls()
{
    // Sizes are in dialog units of the current font, so a font change moves and resizes
    // everything.
    const DialogBaseUnits units(font());
    m_picture->setGeometry(units.toPixels(4, 4, kPictureSide, kPictureSide));
    m_slider->setGeometry(units.toPixels(kPictureSide + 6, 4, 12, kPictureSide));
    const int typesLeft = kPictureSide + 22;
    int textWidth = 0;
    for (QRadioButton* button : m_types)
        textWidth = std::max(textWidth, button->sizeHint().width());
    for (int type = 0; type < kAllColoursTypeCount; ++type) {
        // Rows 14 units apart and 12 units high, from 4 units down.
        QRect r = units.toPixels(typesLeft, 4 + type * 14, 60, 12);
        // Never narrower than the text: a large font must not cut a label off.
        r.setWidth(std::max(r.width(), textWidth));
        m_types[size_t(type)]->setGeometry(r);
    }
    const QRect last = m_types.back()->geometry();
    // The width ends 4 units past the last button; the height 4 units past whichever of picture
    // and last button reaches lower.
    m_size = QSize(last.right() + 1 + units.toPixelsX(4),
        std::max(m_picture->geometry().bottom(), last.bottom()) + 1 + units.toPixelsY(4));
    setFixedSize(m_size);
    m_picture->redraw();
}

QSize AllColoursWindow::sizeHint() const
{
    return m_size;
}

void AllColoursWindow::changeEvent(QEvent* event)
{
    ControlPage::changeEvent(event);
    // m_picture is null until the constructor has added it, so an earlier font change does no
    // layout.
    if (event->type() == QEvent::FontChange && m_picture)
        layoutControls();
}

void AllColoursWindow::onNotify(int id, int)
{
    if (id == kAllColoursSlider) {
        // An unchanged value renders nothing.
        if (m_slider->value() == m_state.slider)
            return;
        m_state.slider = m_slider->value();
    } else if (id >= kAllColoursType && id < kAllColoursType + kAllColoursTypeCount) {
        const int type = id - kAllColoursType;
        // A button losing its check, or the type already shown, changes nothing.
        if (!m_types[size_t(type)]->isChecked() || type == m_state.type)
            return;
        m_state.type = type;
    } else {
        return;
    }
    m_picture->redraw();
}

// --- GradationWindow ----------------------------------------------------------------------------

namespace {
constexpr int kAreaWidth = 120;
constexpr int kAreaHeight = 56;
} // namespace

GradationWindow::GradationWindow(DrawingColours* colours, SettingsStore* store, QWidget* parent)
    : ControlPage(parent)
    , m_colours(colours)
    , m_store(store)
    , m_corners(defaultGradationCorners())
{
    if (m_store)
        exchangeGradationCorners(*m_store, Direction::Load, m_corners);
    for (int area = 0; area < kGradationAreas; ++area) {
        auto* view = add(kGradationArea + area, new ColourPictureArea(this));
        // Both areas share the tool tip of kGradationArea.
        setTip(view, kGradationArea);
        view->setRender(
            [this, area](BgrPicture& picture) { renderGradation(picture, m_corners[size_t(area)]); });
        view->setClick([this, area](QPoint at, bool ctrl) { clicked(area, at, ctrl); });
        // Marks the four corner swatches, each kGradationSwatch square, with a sunken edge, placed
        // from the picture's current size.
        view->setOverlay([view](QPainter& p, QPoint origin) {
            const BgrPicture& picture = view->picture();
            const int s = kGradationSwatch;
            const QPoint corners[4] = { { 0, 0 }, { picture.width - s, 0 }, { 0, picture.height - s },
                { picture.width - s, picture.height - s } };
            for (const QPoint& c : corners)
                drawSunkenEdge(p, QRect(origin + c, QSize(s, s)), view->palette());
        });
        m_areas[size_t(area)] = view;
    }
    layoutControls();
}

GradationWindow::~GradationWindow()
{
    if (m_store)
        exchangeGradationCorners(*m_store, Direction::Save, m_corners);
}

int GradationWindow::cornerAt(QSize size, QPoint at)
{
    const int s = kGradationSwatch;
    // Half-open ranges: with a swatch side of 15 in a 100 x 60 area, x 0..14 is left and x 85..99
    // is right.
    const bool left = at.x() >= 0 && at.x() < s;
    const bool right = at.x() >= size.width() - s && at.x() < size.width();
    const bool top = at.y() >= 0 && at.y() < s;
    const bool bottom = at.y() >= size.height() - s && at.y() < size.height();
    // Later corners are drawn over earlier ones where a small area makes them meet.
    if (right && bottom)
        return 3;
    if (left && bottom)
        return 2;
    if (right && top)
        return 1;
    if (left && top)
        return 0;
    // The middle, or any point outside the area: the click picks there.
    return -1;
}

void GradationWindow::clicked(int area, QPoint at, bool ctrl)
{
    ColourPictureArea* view = m_areas[size_t(area)];
    const BgrPicture& picture = view->picture();
    const int corner = cornerAt(QSize(picture.width, picture.height), at);
    if (corner < 0) {
        pick(m_colours, picture.colourAt(at.x(), at.y()), ctrl);
        return;
    }
    // Without drawing colours a swatch click does nothing.
    if (!m_colours)
        return;
    // The corner is set directly; the drawing colour is not set, so no colour change is announced.
    // It reaches the store when the window is destroyed.
    m_corners[size_t(area)][size_t(corner)] = uint32_t(m_colours->drawingColour()) & 0xFFFFFFu;
    view->redraw();
}

void GradationWindow::layoutControls()
{
    const DialogBaseUnits units(font());
    // The areas are stacked 4 units apart.
    for (int area = 0; area < kGradationAreas; ++area)
        m_areas[size_t(area)]->setGeometry(
            units.toPixels(4, 4 + area * (kAreaHeight + 4), kAreaWidth, kAreaHeight));
    const QRect last = m_areas.back()->geometry();
    m_size = QSize(last.right() + 1 + units.toPixelsX(4), last.bottom() + 1 + units.toPixelsY(4));
    setFixedSize(m_size);
    // Each area is rendered again at its new size.
    for (ColourPictureArea* area : m_areas)
        area->redraw();
}

QSize GradationWindow::sizeHint() const
{
    return m_size;
}

void GradationWindow::changeEvent(QEvent* event)
{
    ControlPage::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_areas[0])
        layoutControls();
}

// --- ColourAdjustWindow -------------------------------------------------------------------------

namespace {

// A slider's control id, the string id of its label and its maximum: hue runs 0..359, the others
// 0..255.
struct AdjustRow {
    int id;
    int label;
    int maximum;
};
constexpr std::array<AdjustRow, 6> kAdjustRows = { {
    { kRed, str::kRedLabel, 255 },
    { kGreen, str::kGreenLabel, 255 },
    { kBlue, str::kBlueLabel, 255 },
    { kHue, str::kHueLabel, 359 },
    { kSaturation, str::kSaturationLabel, 255 },
    { kLightness, str::kLightnessLabel, 255 },
} };
// Indexes into m_sliders, in the order of kAdjustRows.
enum { RED, GREEN, BLUE, HUE, SATURATION, LIGHTNESS };

} // namespace

ColourAdjustWindow::ColourAdjustWindow(DrawingColours* colours, QWidget* parent)
    : ControlPage(parent)
    , m_colours(colours)
{
    // Notifications raised while the sliders are being set up are then ignored by onNotify.
    m_updating = true;
    for (size_t k = 0; k < kAdjustRows.size(); ++k) {
        auto* slider = add(kAdjustRows[k].id, new SliderEdit(this));
        slider->configure(kAdjustRows[k].label, str::kIntegerFormat, 0, kAdjustRows[k].maximum);
        setTip(slider, kAdjustRows[k].id);
        m_sliders[k] = slider;
    }
    m_updating = false;
    layoutControls();
    // Fills the sliders from the drawing colour.
    followDrawingColour();
}

ColourAdjustWindow::~ColourAdjustWindow()
{
    // Observers are subscribed from outside; unsubscribing here stops later changes reaching a
    // destroyed window.
    if (m_colours)
        m_colours->unsubscribe(this);
}

SliderEdit* ColourAdjustWindow::slider(int id) const
{
    // A search over the six rows; an unknown id gives nullptr.
    for (size_t k = 0; k < kAdjustRows.size(); ++k) {
        if (kAdjustRows[k].id == id)
            return m_sliders[k];
    }
    return nullptr;
}

uint32_t ColourAdjustWindow::shownColour() const
{
    return colourRef(m_sliders[RED]->value(), m_sliders[GREEN]->value(), m_sliders[BLUE]->value());
}

void ColourAdjustWindow::showHlsOf(uint32_t colour)
{
    // The 0x00BBGGRR bytes become red, green and blue; c0, c1 and c2 are used as hue, saturation
    // and lightness.
    const ColourComponents hls
        = hlsFromRgb({ double(colour & 0xFF), double((colour >> 8) & 0xFF), double((colour >> 16) & 0xFF) });
    // Black has no hue or saturation: keep the last ones, so that raising the lightness again
    // returns to the same colour.
    if (hls.c2 > 0) {
        m_sliders[HUE]->setValue(hls.c0);
        m_sliders[SATURATION]->setValue(hls.c1);
    }
    m_sliders[LIGHTNESS]->setValue(hls.c2);
}

void ColourAdjustWindow::followDrawingColour()
{
    if (!m_colours)
        return;
    // When onNotify picks a colour from the HLS sliders, the change comes back here unchanged and
    // returns, so the HLS values the user set are kept even though the RGB was truncated.
    const uint32_t colour = uint32_t(m_colours->drawingColour()) & 0xFFFFFFu;
    if (colour == shownColour())
        return;
    // Saved and restored, since this can run inside onNotify, whose own guard must stay on.
    const bool updating = m_updating;
    m_updating = true;
    m_sliders[RED]->setValue(int(colour & 0xFF));
    m_sliders[GREEN]->setValue(int((colour >> 8) & 0xFF));
    m_sliders[BLUE]->setValue(int((colour >> 16) & 0xFF));
    showHlsOf(colour);
    m_updating = updating;
}

void ColourAdjustWindow::drawingColoursChanged(int, DrawingChange what)
{
    if (what == DrawingChange::Colour)
        followDrawingColour();
}

void ColourAdjustWindow::drawingToolRefreshed(int)
{
    followDrawingColour();
}

void ColourAdjustWindow::onNotify(int id, int code)
{
    // Ignores the window's own slider moves, which would otherwise feed back into the drawing
    // colour.
    if (m_updating || code != notify_code::kTextChanged)
        return;
    m_updating = true;
    uint32_t colour = 0;
    switch (id) {
    case kRed:
    case kGreen:
    case kBlue:
        // Red, green or blue moved: the colour comes from those sliders and the HLS sliders are
        // recomputed.
        colour = shownColour();
        showHlsOf(colour);
        break;
    case kHue:
    case kSaturation:
    case kLightness: {
        // Hue, saturation or lightness moved: the RGB is truncated to integers, so hue 0,
        // saturation 255, lightness 127 gives 254, 0, 0.
        const WorkingRgb rgb = rgbFromHls({ int16_t(m_sliders[HUE]->value()),
            int16_t(m_sliders[SATURATION]->value()), int16_t(m_sliders[LIGHTNESS]->value()), 0 });
        colour = colourRef(int(rgb.r), int(rgb.g), int(rgb.b));
        m_sliders[RED]->setValue(int(colour & 0xFF));
        m_sliders[GREEN]->setValue(int((colour >> 8) & 0xFF));
        m_sliders[BLUE]->setValue(int((colour >> 16) & 0xFF));
        break;
    }
    default:
        // The guard was set above and must be cleared on this return too.
        m_updating = false;
        return;
    }
    // Slider changes never mix: the colour is set exactly.
    pick(m_colours, colour, false);
    m_updating = false;
}

void ColourAdjustWindow::layoutControls()
{
    const DialogBaseUnits units(font());
    QRect last;
    for (size_t k = 0; k < m_sliders.size(); ++k) {
        // Rows 13 units apart and 11 units high.
        last = units.toPixels(4, 4 + int(k) * 13, 120, 11);
        m_sliders[k]->setGeometry(last);
    }
    m_size = QSize(last.right() + 1 + units.toPixelsX(4), last.bottom() + 1 + units.toPixelsY(4));
    setFixedSize(m_size);
}

QSize ColourAdjustWindow::sizeHint() const
{
    return m_size;
}

void ColourAdjustWindow::changeEvent(QEvent* event)
{
    ControlPage::changeEvent(event);
    // m_sliders[0] is null until the constructor has added the sliders.
    if (event->type() == QEvent::FontChange && m_sliders[0])
        layoutControls();
}

} // namespace pnix
