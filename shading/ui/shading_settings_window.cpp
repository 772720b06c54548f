/*
 * Builds the shading settings page and keeps its working copy of the light in step with the
 * controls and the document. buildControls lays out every control in dialog units of the page
 * font. exchangeData moves the Values struct to or from the fields, while the direction disk,
 * colour buttons and curve graph hold their own state. refill loads all of it from the document's
 * light, and takeValues packs it back into a LightSettings for apply or the preview. Control
 * notifications reach onNotify, which runs commands or, for value edits, changeNotification;
 * m_ready and m_refilling keep code-driven control updates from counting as edits.
 */
#include "shading/ui/shading_settings_window.h"

#include "document/document.h"
#include "platform/profile.h"
#include "platform/program_folders.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "widgets/colour_button.h"
#include "widgets/file_dialogs.h"
#include "widgets/slider_edit.h"
#include "widgets/ui_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace pnix {

namespace {

using namespace shading_id;

// Profile section holding the edit mode ("Command"), the selected curve ("Range") and the preview
// tick across constructions of the window.
constexpr std::string_view kSection = "Light";
// The page is 140 × 241 dialog units.
constexpr int kPageWidthUnits = 140;
constexpr int kPageHeightUnits = 241;
// Highest value the up-down arrows will write into the apparent height field; they never go below
// 0.
constexpr int kHeightArrowsMax = 32767;

// The page font: ＭＳ Ｐゴシック at 8 points, that is 11 pixels at the 96 dots per inch the
// layout was made for; a Japanese sans serif stands in where that font is missing.
QFont pageFont(const QFont& base)
{
    QFont font = base;
    QStringList families { QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic") };
    // The widget's own families go last, so they are the final fallback after the listed fonts.
    families << base.families();
    font.setFamilies(families);
    // A pixel size rather than a point size keeps the layout the same on any screen resolution.
    font.setPixelSize(11);
    return font;
}

// Dialog units with the page font: a quarter of the average Latin letter width across and an
// eighth of the em height down. The em rather than the line height, because the stand-in
// Japanese fonts carry a line gap the original font has not, which would stretch the direction
// disk and the graph out of their proportions.
struct PageUnits {
    int x = 1;
    int y = 1;
    explicit PageUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // Dividing the advance of all 52 letters by 26 gives twice the average width, and (+1)/2
        // rounds it to the average. Example: an advance of 312 gives 12, then (12 + 1) / 2 = 6, so
        // x = 6 and one horizontal unit is 1.5 px.
        x = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
        // With the 11 pixel page font, y = 11, so the page's 241 units come to 241 * 11 / 8 = 331
        // px.
        y = std::max(1, QFontInfo(font).pixelSize());
    }
    QRect rect(int left, int top, int width, int height) const
    {
        // The far edge is scaled from the far corner rather than from the width, so rectangles
        // that touch in units also touch in pixels. Example with x = 6 and y = 11: rect(64, 4, 31,
        // 14) gives left 96, right 95 * 6 / 4 = 142 (width 46), top 5, bottom 24 (height 19).
        const int l = left * x / 4, t = top * y / 8;
        return QRect(l, t, (left + width) * x / 4 - l, (top + height) * y / 8 - t);
    }
};

// The up-down beside the apparent height: steps the field's number by one as an integer.
class HeightArrows : public QWidget {
public:
    // The arrows do not own the field; they only read and rewrite its text.
    HeightArrows(QLineEdit* edit, QWidget* parent)
        : QWidget(parent)
        , m_edit(edit)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int half = height() / 2;
        for (int i = 0; i < 2; ++i) {
            QStyleOptionButton frame;
            frame.initFrom(this);
            // The lower half takes the remainder of an odd height. Example: a height of 19 splits
            // into 9 and 10.
            frame.rect = QRect(0, i * half, width(), i == 0 ? half : height() - half);
            // m_pressed is 1 while the upper arrow is held, -1 for the lower one and 0 otherwise;
            // the held half draws sunken.
            if (m_pressed == (i == 0 ? 1 : -1))
                frame.state |= QStyle::State_Sunken;
            else
                frame.state |= QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &frame, &p, this);
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = frame.rect.adjusted(2, 1, -2, -1);
            style()->drawPrimitive(
                i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The pressed half also gives the step: +1 above the middle, -1 below it.
        m_pressed = event->position().y() < height() / 2 ? 1 : -1;
        bool ok = false;
        // Text that is not a finite number counts as 0. A fraction is truncated and negatives
        // clamp to 0. Example: "12.7" becomes 12 and the up arrow writes "13"; "-5" becomes 0 and
        // the down arrow writes "0".
        const double now = m_edit->text().trimmed().toDouble(&ok);
        const int current
            = ok && std::isfinite(now) ? int(std::clamp(now, 0.0, double(kHeightArrowsMax))) : 0;
        // When the text changes, textChanged fires, and through the connection in buildControls
        // the step counts as an edit of kHeight.
        m_edit->setText(QString::number(std::clamp(current + m_pressed, 0, kHeightArrowsMax)));
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // One step per press: there is no repeat while the button is held, and a release anywhere
        // clears the sunken look.
        m_pressed = 0;
        update();
    }

private:
    QLineEdit* m_edit;
    int m_pressed = 0;
};

// The apparent height as the field shows it: the shortest text that reads back the same.
QString heightText(double value)
{
    // Uses 'g' with 15 significant digits, which drops trailing zeros. Example: 100 shows as "100"
    // and 0.5 as "0.5".
    return QString::number(value, 'g', 15);
}

// One slider's setup: its control id, the label and format string ids, and the remaining values
// that SliderEdit::configure receives.
struct SliderSetup {
    int id;
    int labelId;
    int formatId;
    int minimum;
    int maximum;
    int numerator;
    int denominator;
};
// Row i sets up the slider placed at sliderRows[i] in buildControls, so the order of the two lists
// must match.
constexpr SliderSetup kSliders[] = {
    { kAmbientBrightness, str::kAmbientBrightnessLabel, str::kPercentFormat, 0, 200, 200, 200 },
    { kLightBrightness, str::kLightBrightnessLabel, str::kPercentFormat, 0, 200, 200, 200 },
    { kHighlightBrightness, str::kHighlightBrightnessLabel, str::kPercentFormat, 0, 512, 200, 512 },
    { kHighlightSize, str::kHighlightSizeLabel, str::kIntegerFormat, 1, 1024, 180, 1024 },
};

// The index of an id in this list is the edit mode number (0..3) that exchangeData, modeChosen,
// the graph and the "Command" entry use.
constexpr int kModeIds[] = { kModeMove, kModeAdd, kModeDelete, kModeHandles };
// Controls whose string-table text of the same id is their tooltip.
constexpr int kTooltipIds[] = { kDirection, kHeight, kAmbientColour, kAmbientBrightness, kLightColour,
    kLightBrightness, kHighlightSize, kModeMove, kModeAdd, kModeDelete, kModeHandles, kSame };

// A button's text narrowed (never smaller) until it fits between the button's edges.
void fitButtonText(QAbstractButton* button)
{
    QFont font = button->font();
    // Keeps 6 px clear inside the button's edges, and uses the button's current width, so it must
    // be called after the button is placed.
    const int room = button->width() - 6;
    const int width = QFontMetrics(font).horizontalAdvance(button->text());
    if (width > room && room > 0) {
        // Stretch is a percentage of normal width, with 60 as the floor. Example: a room of 40 for
        // text 50 wide gives 80; a room of 40 for text 100 wide gives 40, raised to 60.
        font.setStretch(std::max(60, room * 100 / width));
        button->setFont(font);
    }
}

} // namespace

// Any id without a case yields a transparent blank picture.
QPixmap shadingPictogram(int controlId)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen line(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    QPainterPath curve;
    curve.moveTo(1.5, 12.5);
    // The shared curve used by the add, delete and "same" pictures.
    curve.cubicTo(5, 2, 10, 2, 14.5, 10.5);
    auto square = [&](QPointF c, bool filled) {
        const QRectF box(c.x() - 2, c.y() - 2, 4, 4);
        p.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::white));
        p.drawRect(box);
        // The brush is reset so that later drawPath calls draw only outlines.
        p.setBrush(Qt::NoBrush);
    };
    switch (controlId) {
    case kModeMove: {
        // A four-way arrow.
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        // Fills the four arrowheads drawn next.
        p.setBrush(Qt::black);
        const QPointF tips[4][3] = { { { 8, 0.5 }, { 5.5, 3.5 }, { 10.5, 3.5 } },
            { { 8, 15.5 }, { 5.5, 12.5 }, { 10.5, 12.5 } }, { { 0.5, 8 }, { 3.5, 5.5 }, { 3.5, 10.5 } },
            { { 15.5, 8 }, { 12.5, 5.5 }, { 12.5, 10.5 } } };
        for (const auto& tip : tips)
            p.drawPolygon(tip, 3);
        break;
    }
    case kModeAdd:
        // A curve with a new point and a plus sign.
        p.drawPath(curve);
        square({ 8, 5 }, true);
        p.drawLine(QPointF(11, 13.5), QPointF(15, 13.5));
        p.drawLine(QPointF(13, 11.5), QPointF(13, 15.5));
        break;
    case kModeDelete:
        // A curve with a point and a cross.
        p.drawPath(curve);
        square({ 8, 5 }, false);
        p.setPen(QPen(QColor(200, 0, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10.5), QPointF(15, 15));
        p.drawLine(QPointF(15, 10.5), QPointF(10.5, 15));
        break;
    case kModeHandles:
        // A point with its two handles.
        p.drawLine(QPointF(2, 12), QPointF(14, 4));
        p.drawEllipse(QPointF(2.5, 11.5), 1.8, 1.8);
        p.drawEllipse(QPointF(13.5, 4.5), 1.8, 1.8);
        square({ 8, 8 }, true);
        break;
    case kSame:
        // Three curves made one: a bright curve over two shadows.
        p.setPen(QPen(QColor(160, 160, 160), 1.2));
        // The grey shadows are drawn first so the thicker black curve lies on top.
        p.drawPath(curve.translated(0, -3));
        p.drawPath(curve.translated(0, 3));
        p.setPen(QPen(Qt::black, 1.6));
        p.drawPath(curve);
        break;
    default:
        break;
    }
    return picture;
}

ShadingSettingsWindow::ShadingSettingsWindow(ShadingWindowServices services, QWidget* parent)
    : ControlPage(parent)
    , m_services(std::move(services))
{
    // The controls must exist first, since exchangeData and the graph calls below dereference
    // them.
    buildControls();
    // The controls start from the window's (zero) values; their notifications are ignored
    // until the window is ready.
    exchangeData(false);
    // From here on, notifications are handled, but m_refilling still keeps the refills below from
    // counting as edits.
    m_ready = true;
    markChanged(false);
    int command = 0, range = 0;
    if (m_services.store) {
        ProfileExchange(*m_services.store, Direction::Load, kSection, "Command", command, 0);
        ProfileExchange(*m_services.store, Direction::Load, kSection, "Range", range, 0);
        // The preview is on unless the store says otherwise.
        ProfileExchange(*m_services.store, Direction::Load, kSection, "Preview", m_previewOn, true);
    }
    // Values from the store are limited to what the window can show.
    m_values.editMode = std::clamp(command, 0, 3);
    m_values.component = std::clamp(range, 0, kCurveCount - 1);
    m_graph->setEditMode(m_values.editMode);
    m_graph->selectCurve(m_values.component);
    // Pushes the stored mode and curve into the buttons and the list without marking the window
    // changed.
    m_refilling = true;
    exchangeData(false);
    m_preview->setChecked(m_previewOn);
    m_refilling = false;
    refreshAngleLabel();
    // Does nothing until the view reports an image through enableAll.
    refill();
}

ShadingSettingsWindow::~ShadingSettingsWindow()
{
    // The canvas may be showing m_previewLight, which is a member of this window, so the preview
    // is withdrawn before the window goes away.
    dropPreview();
    if (!m_services.store)
        return;
    // Copied into locals because ProfileExchange takes its value by reference.
    int command = m_values.editMode, range = m_values.component;
    ProfileExchange(*m_services.store, Direction::Save, kSection, "Command", command, 0);
    ProfileExchange(*m_services.store, Direction::Save, kSection, "Range", range, 0);
    ProfileExchange(*m_services.store, Direction::Save, kSection, "Preview", m_previewOn, true);
}

void ShadingSettingsWindow::buildControls()
{
    // The font goes first: the units, metrics and page size below all derive from it.
    setFont(pageFont(font()));
    const PageUnits units(font());
    const QFontMetrics metrics(font());
    resize(units.rect(0, 0, kPageWidthUnits, kPageHeightUnits).size());
    // Fixing the size also sets the minimum size, which sizeHint returns.
    setFixedSize(size());

    // A text fits its line: a rectangle lower than the font's line grows about its middle.
    auto place = [&](QWidget* w, int x, int y, int width, int height, bool fitLine = true) {
        QRect r = units.rect(x, y, width, height);
        // Example: a line height of 15 and a rectangle 11 high give grow = 4, moving the top up 2
        // and the bottom down 2; a grow of 3 splits as 1 above and 2 below.
        if (fitLine && r.height() < metrics.height()) {
            const int grow = metrics.height() - r.height();
            r.adjust(0, -grow / 2, 0, grow - grow / 2);
        }
        w->setGeometry(r);
    };
    auto label
        = [&](const char* text, int x, int y, int width, int height, Qt::Alignment align = Qt::AlignLeft) {
              auto* l = new QLabel(uiText(text), this);
              l->setAlignment(align | Qt::AlignVCenter);
              place(l, x, y, width, height);
              // A text wider than its place spills over on the side away from its alignment.
              const int spill = metrics.horizontalAdvance(l->text()) + 1 - l->width();
              if (spill > 0 && !l->text().contains('\n')) {
                  QRect r = l->geometry();
                  if (align & Qt::AlignRight)
                      r.setLeft(std::max(0, r.left() - spill));
                  else
                      r.setRight(r.right() + spill);
                  l->setGeometry(r);
              }
              return l;
          };

    // The group box lies under the controls it frames. Its frame line is at its given top, with
    // the title centred on it, so the box starts half a line higher.
    auto* group = new QGroupBox(uiText("角度による明るさの変化"), this);
    place(group, 0, 137, 138, 101, false);
    // Moves the top up by half the line height so the frame line lands on the given top.
    group->setGeometry(group->geometry().adjusted(0, -metrics.height() / 2, 0, 0));

    auto button = [&](int id, const char* text, int x, int y) {
        auto* b = add(id, new QPushButton(uiText(text), this));
        place(b, x, y, 31, 14, false);
        b->setAutoDefault(false);
        // Must follow place, because the fit uses the placed width.
        fitButtonText(b);
        return b;
    };
    button(kOpen, "開く...", 64, 4);
    button(kSave, "保存...", 96, 4);
    button(kApply, "適用", 64, 18);
    button(kUndo, "元に戻す", 96, 18);

    m_preview = add(kPreview, new QCheckBox(uiText("プレビュー"), this));
    place(m_preview, 64, 38, 72, 10);

    m_direction = add(kDirection, new LightDirectionControl(this));
    place(m_direction, 2, 3, 56, 59, false);

    label("見た目の最大の高さ", 1, 66, 64, 8);
    m_height = add(kHeight, new QLineEdit(this));
    m_height->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(m_height, 69, 63, 34, 14, false);
    // Each keystroke notifies kHeight, which onNotify turns into changeNotification.
    connect(m_height, &QLineEdit::textChanged, this, [this] { notify(kHeight, notify_code::kTextChanged); });
    // The arrows write into m_height, so their steps arrive as kHeight text changes; onNotify has
    // no case of its own for kHeightArrows.
    auto* arrows = add(kHeightArrows, new HeightArrows(m_height, this));
    place(arrows, 123, 60, 11, 14, false);
    label("ﾄﾞｯﾄ", 107, 66, 14, 8);

    m_ambient = add(kAmbientColour, new ColourButton(this));
    place(m_ambient, 1, 78, 19, 13, false);
    m_lightColour = add(kLightColour, new ColourButton(this));
    place(m_lightColour, 1, 92, 19, 13, false);
    for (ColourButton* b : { m_ambient, m_lightColour })
        b->setKind(1);
    const int sliderRows[] = { 78, 92, 106, 120 };
    // The ambient and light brightness rows line up with the two colour buttons at rows 78 and 92.
    for (size_t i = 0; i < std::size(kSliders); ++i) {
        const SliderSetup& s = kSliders[i];
        auto* slider = add(s.id, new SliderEdit(this));
        place(slider, 21, sliderRows[i], 115, 13, false);
        slider->configure(s.labelId, s.formatId, s.minimum, s.maximum, false, s.numerator, s.denominator);
    }

    label("変更する成分", 8, 151, 43, 7);
    m_component = add(kComponent, new QComboBox(this));
    for (const char* item :
        { "拡散反射の赤", "拡散反射の緑", "拡散反射の青", "ﾊｲﾗｲﾄの赤", "ﾊｲﾗｲﾄの緑", "ﾊｲﾗｲﾄの青" })
        m_component->addItem(uiText(item));
    {
        // The list's closed height; 96 units is how far it drops.
        QRect r = units.rect(52, 146, 68, 14);
        // The closed list is at least one text line plus 4 px high, whatever the units give.
        r.setHeight(std::max(r.height(), metrics.height() + 4));
        m_component->setGeometry(r);
    }
    // activated fires only on a user choice, so setCurrentIndex in exchangeData does not reach
    // componentChosen.
    connect(m_component, &QComboBox::activated, this, [this](int index) { componentChosen(index); });

    m_graph = add(kGraph, new AngleCurveGraph(this));
    place(m_graph, 20, 164, 100, 62, false);
    label("100%", 3, 162, 15, 7, Qt::AlignRight);
    label("0%", 10, 217, 8, 7, Qt::AlignRight);
    auto* brightness = label("明\nる\nさ", 6, 183, 7, 23, Qt::AlignHCenter);
    // Widens the three-line label by 2 px on each side and 4 px above and below.
    brightness->setGeometry(brightness->geometry().adjusted(-2, -4, 2, 4));
    // Registered under kAngleLabel; refreshAngleLabel replaces the starting text.
    m_angleLabel = add(kAngleLabel, label("180°", 20, 227, 23, 7));
    label("角度", 60, 227, 16, 7);
    label("0°", 110, 227, 12, 7);

    const int modeRows[] = { 151, 167, 181, 196 };
    for (int i = 0; i < 4; ++i) {
        auto* mode = add(kModeIds[i], new QToolButton(this));
        mode->setCheckable(true);
        // Auto-exclusive checkable siblings act as one group, so checking one mode unchecks the
        // others; the "same" button is not checkable and stays out of the group.
        mode->setAutoExclusive(true);
        mode->setIcon(QIcon(shadingPictogram(kModeIds[i])));
        mode->setIconSize(QSize(16, 16));
        place(mode, 122, modeRows[i], 14, 15, false);
    }
    auto* same = add(kSame, new QToolButton(this));
    same->setIcon(QIcon(shadingPictogram(kSame)));
    same->setIconSize(QSize(16, 16));
    place(same, 122, 216, 14, 15, false);

    for (int id : kTooltipIds)
        if (QWidget* w = control(id))
            w->setToolTip(uiText(id));
}

bool ShadingSettingsWindow::imageOpen() const
{
    // The document service may be empty, and when set it may return null.
    CPnixDoc* doc = m_services.document ? m_services.document() : nullptr;
    return m_shown && doc && !doc->hasNoImage();
}

SliderEdit* ShadingSettingsWindow::slider(int id) const
{
    return control<SliderEdit>(id);
}

void ShadingSettingsWindow::enableAll()
{
    // Set before refill, so that refill's imageOpen check can pass.
    m_shown = true;
    setEnabled(true);
    refill();
    // Re-evaluates "適用" and "元に戻す" now that imageOpen has changed; refill has already cleared the
    // flag when an image is open.
    markChanged(m_changed);
    update();
}

void ShadingSettingsWindow::disableAll()
{
    m_shown = false;
    // The preview is withdrawn before refill, because refill returns early once m_shown is false.
    dropPreview();
    setEnabled(false);
    refill();
    markChanged(m_changed);
    update();
}

void ShadingSettingsWindow::markChanged(bool changed)
{
    m_changed = changed;
    // The flag is kept even when there is no image; only the buttons follow imageOpen.
    const bool on = changed && imageOpen();
    for (int id : { kApply, kUndo })
        if (QWidget* w = control(id))
            w->setEnabled(on);
}

bool ShadingSettingsWindow::exchangeData(bool fromControls, bool report)
{
    if (!fromControls) {
        // Setting the text fires textChanged; callers keep this from counting as an edit through
        // m_ready or m_refilling.
        m_height->setText(heightText(m_values.apparentHeight));
        m_component->setCurrentIndex(m_values.component);
        // The mode is clamped so an out-of-range value still checks one of the buttons.
        if (auto* mode = control<QAbstractButton>(kModeIds[std::clamp(m_values.editMode, 0, 3)]))
            mode->setChecked(true);
        slider(kAmbientBrightness)->setValue(m_values.ambientBrightness);
        slider(kHighlightBrightness)->setValue(m_values.highlightBrightness);
        slider(kHighlightSize)->setValue(m_values.highlightSize);
        slider(kLightBrightness)->setValue(m_values.lightBrightness);
        return true;
    }
    bool ok = false;
    // Empty or blank text sets ok to false, just like text that is not a number.
    const double height = m_height->text().trimmed().toDouble(&ok);
    // Infinite or undefined heights would make every gradient undefined.
    const bool heightOk = ok && std::isfinite(height);
    if (!heightOk && report) {
        platform::showMessage(str::kNotANumber);
        m_height->setFocus();
        m_height->selectAll();
        return false;
    }
    // A quiet read (preview, mode and component choices) keeps the last good height and goes on.
    if (heightOk)
        m_values.apparentHeight = height;
    // currentIndex is -1 when the list has no current item, which reads as curve 0.
    m_values.component = std::max(0, m_component->currentIndex());
    for (int i = 0; i < 4; ++i)
        if (auto* mode = control<QAbstractButton>(kModeIds[i]); mode && mode->isChecked())
            m_values.editMode = i;
    // A slider holds an integer in its range at all times, so it never refuses its value.
    m_values.ambientBrightness = slider(kAmbientBrightness)->value();
    m_values.highlightBrightness = slider(kHighlightBrightness)->value();
    m_values.highlightSize = slider(kHighlightSize)->value();
    m_values.lightBrightness = slider(kLightBrightness)->value();
    return heightOk;
}

void ShadingSettingsWindow::takeValues(LightSettings& light) const
{
    // Reset first, so every field not set below takes its reset value.
    resetLight(light);
    light.positionX = m_direction->positionX();
    light.positionY = m_direction->positionY();
    // The colours are kept in the light as 32-bit signed integers.
    light.ambientColour = int32_t(m_ambient->colour());
    light.ambientBrightness = m_values.ambientBrightness;
    light.lightColour = int32_t(m_lightColour->colour());
    light.maxApparentHeight = m_values.apparentHeight;
    light.lightBrightness = m_values.lightBrightness;
    light.highlightBrightness = m_values.highlightBrightness;
    light.highlightSize = m_values.highlightSize;
    for (int i = 0; i < kCurveCount; ++i)
        if (!m_graph->saveCurve(i, light.angleCurves[size_t(i)]))
            break; // the rest stay empty and get the default curves when normalised
}

void ShadingSettingsWindow::refill()
{
    if (!imageOpen())
        return;
    // imageOpen above guarantees that the document service is set and returns a document.
    const LightSettings& light = m_services.document()->lightSettings();
    // Everything below sets controls; the flag keeps their notifications out of
    // changeNotification.
    m_refilling = true;
    m_direction->setPosition(light.positionX, light.positionY);
    m_ambient->setKind(1);
    m_ambient->setColour(uint32_t(light.ambientColour));
    m_lightColour->setKind(1);
    m_lightColour->setColour(uint32_t(light.lightColour));
    m_values.ambientBrightness = light.ambientBrightness;
    m_values.apparentHeight = light.maxApparentHeight;
    m_values.lightBrightness = light.lightBrightness;
    m_values.highlightBrightness = light.highlightBrightness;
    m_values.highlightSize = light.highlightSize;
    // Each refill selects the first curve; the edit mode is kept.
    m_values.component = 0;
    m_graph->loadCurves(light);
    m_graph->selectCurve(0);
    m_graph->setEditMode(m_values.editMode);
    // Cleared before exchangeData, so that "適用" and "元に戻す" are off once the window matches the
    // document.
    markChanged(false);
    exchangeData(false);
    refreshAngleLabel();
    m_refilling = false;
    // The canvas goes back to the document's own light.
    dropPreview();
    update();
}

QString ShadingSettingsWindow::angleLabelText() const
{
    const int component = m_component->currentIndex();
    // The highlight curves (components from HighlightRed on) span 0 to size * 180 / 1024 degrees,
    // read straight from the slider. Example: 512 gives 90°, 1024 gives 180° and 1 gives 0°. The
    // diffuse curves always span 180°.
    const int degrees = component >= HighlightRed ? slider(kHighlightSize)->value() * 180 / 1024 : 180;
    return QString::fromStdString(formatText(loadString(str::kDegreesFormat), int64_t { degrees }));
}

void ShadingSettingsWindow::refreshAngleLabel()
{
    m_angleLabel->setText(angleLabelText());
}

void ShadingSettingsWindow::componentChosen(int index)
{
    if (!m_ready)
        return;
    // A quiet read brings the fields into m_values before the component is replaced, without any
    // message.
    exchangeData(true, false);
    m_values.component = std::clamp(index, 0, kCurveCount - 1);
    m_graph->selectCurve(m_values.component);
    refreshAngleLabel();
}

void ShadingSettingsWindow::modeChosen(int mode)
{
    // No m_ready check here; the mode index comes from the button's position in kModeIds.
    exchangeData(true, false);
    m_values.editMode = mode;
    m_graph->setEditMode(mode);
}

void ShadingSettingsWindow::changeNotification()
{
    // Edits count only after construction, outside refill, and with an image open.
    if (!m_ready || m_refilling || !imageOpen())
        return;
    refreshAngleLabel();
    markChanged(true);
    updatePreview();
}

void ShadingSettingsWindow::onNotify(int controlId, int code)
{
    switch (controlId) {
    case kOpen:
        openLightFile();
        return;
    case kSave:
        saveLightFile();
        return;
    case kApply:
        apply();
        return;
    case kUndo:
        undoEdits();
        return;
    case kSame:
        sameCurves();
        return;
    case kPreview:
        setPreviewOn(m_preview->isChecked());
        return;
    case kModeMove:
    case kModeAdd:
    case kModeDelete:
    case kModeHandles:
        modeChosen(
            int(std::find(std::begin(kModeIds), std::end(kModeIds), controlId) - std::begin(kModeIds)));
        return;
    case kAmbientBrightness:
    case kLightBrightness:
    case kHighlightBrightness:
    case kHighlightSize:
    case kHeight:
        // Sliders and the height field count only text changes as edits; other codes from them are
        // ignored.
        if (code == notify_code::kTextChanged)
            changeNotification();
        return;
    case kDirection:
    case kGraph:
    case kAmbientColour:
    case kLightColour:
        // The disk, graph and colour buttons signal an edit with kCommandNotify.
        if (code == notify_code::kCommandNotify)
            changeNotification();
        return;
    default:
        return;
    }
}

void ShadingSettingsWindow::openLightFile()
{
    if (!imageOpen())
        return;
    // Without a LightStore the dialog starts from an empty path.
    const std::string initial = m_services.lights
        ? ResolveBesideProgram(m_services.lights->lastLightFile, "Light").string()
        : std::string();
    std::optional<std::string> chosen;
    // A chooseFile service takes precedence over CMyFileDialog; with neither set, nothing is
    // opened.
    if (m_services.chooseFile) {
        chosen = m_services.chooseFile(true, initial, this);
    } else if (m_services.store) {
        CMyFileDialog dialog(
            true, str::kOpenLightFileTitle, str::kLightFileFilter, 8, initial, *m_services.store, window());
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.path();
    }
    if (!chosen)
        return;
    CPnixDoc* doc = m_services.document();
    // The file is read straight into the document's light; on success, refill discards any
    // unapplied edits and the preview.
    if (readLightFile(doc->lightSettings(), *chosen)) {
        doc->markLightChanged();
        if (m_services.lights)
            m_services.lights->lastLightFile = MakeRelativeToProgram(*chosen, "Light");
        refill();
    }
    // Called whether or not the file was read.
    if (m_services.lightChanged)
        m_services.lightChanged();
}

void ShadingSettingsWindow::saveLightFile()
{
    if (!imageOpen())
        return;
    const std::string initial = m_services.lights
        ? ResolveBesideProgram(m_services.lights->lastLightFile, "Light").string()
        : std::string();
    std::optional<std::string> chosen;
    if (m_services.chooseFile) {
        chosen = m_services.chooseFile(false, initial, this);
    } else if (m_services.store) {
        CMyFileDialog dialog(
            false, str::kSaveLightFileTitle, str::kLightFileFilter, 8, initial, *m_services.store, window());
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.path();
    }
    // Writes the document's light, not the window's unapplied edits. The last file is remembered
    // only after a successful write.
    if (chosen && writeLightFile(m_services.document()->lightSettings(), *chosen) && m_services.lights)
        m_services.lights->lastLightFile = MakeRelativeToProgram(*chosen, "Light");
}

bool ShadingSettingsWindow::apply()
{
    if (!imageOpen())
        return false;
    // The reporting read stops at a height that is not a number, shows the message and focuses the
    // field, leaving the window changed.
    if (!exchangeData(true))
        return false;
    LightSettings edited;
    takeValues(edited);
    m_services.document()->applyLight(edited);
    // The document now holds the edits, so the preview is withdrawn.
    dropPreview();
    markChanged(false);
    if (m_services.lightChanged)
        m_services.lightChanged();
    return true;
}

void ShadingSettingsWindow::sameCurves()
{
    if (!imageOpen())
        return;
    m_graph->copyToGroup(); // its notification marks the window changed
    // Setting the flag here also marks the window changed when the graph's notification is
    // filtered out by changeNotification's checks.
    markChanged(true);
}

void ShadingSettingsWindow::setPreviewOn(bool on)
{
    // Kept so that the destructor saves it as "Preview".
    m_previewOn = on;
    if (on)
        updatePreview();
    else
        dropPreview();
}

void ShadingSettingsWindow::updatePreview()
{
    // A preview is made only while the window holds unapplied edits.
    if (!m_previewOn || !m_changed || !imageOpen() || !m_services.preview)
        return;
    // Read quietly: a field that holds no number yet keeps its last value.
    exchangeData(true, false);
    LightSettings edited;
    takeValues(edited);
    {
        // What "適用" does, without its messages: a curve that cannot be sampled while it is
        // being dragged shows as far as it was sampled.
        const platform::Services previous = platform::installServices({ nullptr, &platform::status() });
        // The preview light is a member because the canvas keeps using the pointer it is given
        // until dropPreview sends null.
        resetLight(m_previewLight);
        copyLight(m_previewLight, edited);
        normaliseLight(m_previewLight);
        platform::installServices(previous);
    }
    // Recorded so that dropPreview knows there is a preview to withdraw.
    m_previewShown = true;
    m_services.preview(&m_previewLight);
}

void ShadingSettingsWindow::dropPreview()
{
    // Repeated calls send null to the preview service only once.
    if (!m_previewShown)
        return;
    m_previewShown = false;
    if (m_services.preview)
        m_services.preview(nullptr);
}

} // namespace pnix
