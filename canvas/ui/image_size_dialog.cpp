/*
 * Sets up a canvas-size dialog around one CanvasSizeState, m_state. Each spin box edit calls the
 * matching setter, and showState then rewrites every other field and repaints the preview.
 * CanvasSizePreview draws the reduced picture with the canvas rectangle over it and turns
 * left-button drags into previewDragged calls, each applied to the state captured at the press.
 * The keep-ratio box, the anchor radios and the revert button reach the state through onNotify
 * clicks. accept() checks the size first, and done() stores keepRatio and anchor for both results.
 */
#include "canvas/ui/image_size_dialog.h"

#include "canvas/image_dialog_rules.h"
#include "canvas/ui/image_preview.h"
#include "core/channel_image.h"
#include "platform/services.h"
#include "shell/dialog_rules.h"
#include "widgets/dialog_texts.h"
#include "widgets/dialog_units.h"
#include "widgets/ui_text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace pnix {
namespace {

constexpr char kTitle[] = "画像の大きさの変更";
constexpr char kStartGroup[] = "元の大きさ";
constexpr char kSizeGroup[] = "大きさ";
constexpr char kPercentGroup[] = "倍率";
constexpr char kAnchorGroup[] = "元画像の場所";
constexpr char kRevert[] = "元に戻す";
constexpr int kSpinMaximum = 32767;
constexpr int kHandle = 8; // side of the corner squares, preview pixels
// The preview in dialog units.
constexpr int kPreviewWidth = 150, kPreviewHeight = 118;

QSpinBox* spin(QWidget* parent, int minimum, int maximum, const char* suffix = nullptr)
{
    auto* s = new QSpinBox(parent);
    s->setRange(minimum, maximum);
    s->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    if (suffix)
        s->setSuffix(uiText(suffix));
    return s;
}

// Parts 0 and 8 get the top-left to bottom-right diagonal cursor, 2 and 6 the other diagonal, 1
// and 7 vertical and 3 and 5 horizontal resizing; any other value, such as CANVAS_PART_NONE, gets
// the arrow.
Qt::CursorShape cursorOf(int part)
{
    switch (part) {
    case 1:
    case 7:
        return Qt::SizeVerCursor;
    case 3:
    case 5:
        return Qt::SizeHorCursor;
    case 2:
    case 6:
        return Qt::SizeBDiagCursor;
    case 0:
    case 8:
        return Qt::SizeFDiagCursor;
    case CANVAS_PART_INSIDE:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// QRect::right() is left + width - 1, so this builds exclusive right and bottom edges instead,
// e.g. QRect(10, 20, 5, 5) gives {10, 20, 15, 25}.
Rect edgesOf(const QRect& r)
{
    return { r.left(), r.top(), r.left() + r.width(), r.top() + r.height() };
}

} // namespace

// The preview: the reduced image in the middle third with a black frame, the new canvas over it
// with its corner squares, and drags of the canvas's parts.
class CanvasSizePreview final : public QWidget {
public:
    explicit CanvasSizePreview(CImageSizeDialog* dialog)
        : QWidget(dialog)
        , m_dialog(dialog)
    {
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Mid));
        const QRect image = m_dialog->previewImageRect();
        p.drawImage(image.topLeft(), m_dialog->m_picture);
        p.setPen(Qt::black);
        // Growing the rectangle by one pixel at the top left places the one-pixel frame just
        // outside the image on every side.
        p.drawRect(image.adjusted(-1, -1, 0, 0));
        const QRect canvas = m_dialog->previewCanvasRect();
        // Black dots drawn over white dashes give a two-tone line that stays visible over both
        // light and dark image pixels.
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawRect(canvas);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(canvas);
        p.setPen(Qt::black);
        // The right and bottom corners move out by one pixel so the handles centre on the
        // exclusive edges, the same edges edgesOf hands to canvasPartAt.
        for (QPoint corner : { canvas.topLeft(), canvas.topRight() + QPoint(1, 0),
                 canvas.bottomLeft() + QPoint(0, 1), canvas.bottomRight() + QPoint(1, 1) }) {
            const QRect handle(corner - QPoint(kHandle / 2, kHandle / 2), QSize(kHandle, kHandle));
            p.fillRect(handle, Qt::white);
            p.drawRect(handle.adjusted(0, 0, -1, -1));
        }
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        // The part is fixed at press time, and the state is captured with it, so each later move
        // is applied to that snapshot rather than added up step by step.
        m_part = canvasPartAt(edgesOf(m_dialog->previewCanvasRect()), { at.x(), at.y() });
        m_press = at;
        m_pressed = m_dialog->state();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        if (m_part != CANVAS_PART_NONE && (event->buttons() & Qt::LeftButton)) {
            m_dialog->previewDragged(m_pressed, m_part, at - m_press);
            return;
        }
        // Without a drag, setMouseTracking in the constructor still delivers moves, so the cursor
        // follows whichever part lies under the pointer.
        setCursor(cursorOf(canvasPartAt(edgesOf(m_dialog->previewCanvasRect()), { at.x(), at.y() })));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_part = CANVAS_PART_NONE;
    }

private:
    CImageSizeDialog* m_dialog;
    int m_part = CANVAS_PART_NONE;
    QPoint m_press;
    CanvasSizeState m_pressed;
};

CImageSizeDialog::CImageSizeDialog(
    const ChannelImage& image, const LightSettings& light, SettingsStore& store, QWidget* parent)
    : ControlDialog(parent)
    , m_store(store)
{
    setWindowTitle(uiText(kTitle));
    ImageSizeSettings remembered;
    exchangeImageSizeSettings(m_store, Direction::Load, remembered);
    // Built from the image size plus the remembered anchor and keep-ratio setting, and kept
    // unchanged so the revert button can restore it.
    m_opening
        = CanvasSizeState::opening(image.width(), image.height(), remembered.anchor, remembered.keepRatio);
    m_state = m_opening;

    const DialogBaseUnits units(font());
    m_startWidth = add(kStartWidthId, new QLabel(this));
    m_startHeight = add(kStartHeightId, new QLabel(this));
    m_startWidth->setText(QString::number(m_state.startWidth));
    m_startHeight->setText(QString::number(m_state.startHeight));
    m_width = add(kWidthId, spin(this, 1, kSpinMaximum));
    m_height = add(kHeightId, spin(this, 1, kSpinMaximum));
    m_widthPercent = add(kWidthPercentId, spin(this, 1, kSpinMaximum, "%"));
    m_heightPercent = add(kHeightPercentId, spin(this, 1, kSpinMaximum, "%"));
    const int sideIds[] = { kLeftId, kTopId, kRightId, kBottomId };
    for (int i = 0; i < 4; ++i)
        m_sides[size_t(i)] = add(sideIds[i], spin(this, -kSpinMaximum, kSpinMaximum));
    m_keepRatio = add(kKeepRatioId, new QCheckBox(uiText(kKeepRatioId), this));
    m_keepRatio->setChecked(m_state.keepRatio);
    for (int i = 0; i < 9; ++i) {
        m_anchors[size_t(i)] = add(kFirstAnchorId + i, new QRadioButton(this));
        m_anchors[size_t(i)]->setChecked(i == m_state.anchor);
    }
    m_preview = add(kPreviewId, new CanvasSizePreview(this));
    m_preview->setFixedSize(units.toPixelsX(kPreviewWidth), units.toPixelsY(kPreviewHeight));
    // Reducing to a third of the preview each way, centred by previewImageRect, leaves room around
    // the image for a canvas larger than it.
    m_picture = reducedPreview(image, light, m_preview->width() / 3, m_preview->height() / 3);

    // Width and height side by side in each group, labelled once at the top.
    auto* sizes = new QGridLayout;
    sizes->setHorizontalSpacing(units.toPixelsX(4));
    sizes->addWidget(new QLabel(uiText(1000), this), 0, 1, Qt::AlignHCenter);
    sizes->addWidget(new QLabel(uiText(1002), this), 0, 2, Qt::AlignHCenter);
    sizes->addWidget(new QLabel(uiText(kStartGroup), this), 1, 0);
    sizes->addWidget(m_startWidth, 1, 1, Qt::AlignRight);
    sizes->addWidget(m_startHeight, 1, 2, Qt::AlignRight);
    sizes->addWidget(new QLabel(uiText(kSizeGroup), this), 2, 0);
    sizes->addWidget(m_width, 2, 1);
    sizes->addWidget(m_height, 2, 2);
    sizes->addWidget(new QLabel(uiText(kPercentGroup), this), 3, 0);
    sizes->addWidget(m_widthPercent, 3, 1);
    sizes->addWidget(m_heightPercent, 3, 2);
    sizes->addWidget(m_keepRatio, 4, 0, 1, 3);

    auto* sidesBox = new QGroupBox(this);
    auto* sidesGrid = new QGridLayout(sidesBox);
    sidesGrid->setHorizontalSpacing(units.toPixelsX(4));
    for (int i = 0; i < 4; ++i) {
        sidesGrid->addWidget(new QLabel(uiText(sideIds[i]), this), i / 2, (i % 2) * 2);
        sidesGrid->addWidget(m_sides[size_t(i)], i / 2, (i % 2) * 2 + 1);
    }

    auto* anchorBox = new QGroupBox(uiText(kAnchorGroup), this);
    auto* anchorGrid = new QGridLayout(anchorBox);
    anchorGrid->setSpacing(units.toPixelsX(2));
    for (int i = 0; i < 9; ++i)
        anchorGrid->addWidget(m_anchors[size_t(i)], i / 3, i % 3, Qt::AlignCenter);

    auto* fields = new QVBoxLayout;
    fields->addLayout(sizes);
    fields->addWidget(sidesBox);
    auto* lower = new QHBoxLayout;
    lower->addWidget(anchorBox);
    lower->addStretch(1);
    fields->addLayout(lower);
    fields->addStretch(1);

    auto* body = new QHBoxLayout;
    body->setSpacing(units.toPixelsX(7));
    body->addLayout(fields);
    body->addWidget(m_preview, 0, Qt::AlignTop);

    auto* buttons = okCancelRow(uiText(dialog_text::kApply), uiText(dialog_text::kCancel));
    buttons->insertWidget(0, add(kRevertId, new QPushButton(uiText(kRevert), this)));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The fields are filled before the valueChanged connections are made, so these first setValue
    // calls reach no handler.
    showState();
    for (QSpinBox* field : { m_width, m_height, m_widthPercent, m_heightPercent, m_sides[0], m_sides[1],
             m_sides[2], m_sides[3] })
        connect(field, &QSpinBox::valueChanged, this, [this, field](int value) { edited(field, value); });
}

QRect CImageSizeDialog::previewImageRect() const
{
    // With a null picture a centred 1×1 rectangle is used, so the canvas mapping still divides by
    // a positive size.
    const QSize size = m_picture.isNull() ? QSize(1, 1) : m_picture.size();
    return QRect(
        QPoint((m_preview->width() - size.width()) / 2, (m_preview->height() - size.height()) / 2), size);
}

QRect CImageSizeDialog::previewCanvasRect() const
{
    const QRect image = previewImageRect();
    const Rect r = m_state.canvasRect();
    // Image pixels to preview pixels at the reduction of the picture.
    auto across = [&](int x) {
        // E.g. with startWidth 300 and a 50-pixel reduced image, x = 150 maps to left + 25;
        // std::floor rounds negative positions downward, so x = -1 maps to left - 1, not left.
        return image.left() + int(std::floor(double(x) * image.width() / m_state.startWidth));
    };
    auto down = [&](int y) {
        return image.top() + int(std::floor(double(y) * image.height() / m_state.startHeight));
    };
    const int left = across(r.left), top = down(r.top);
    // The width and height are kept at least one pixel, so even a very small canvas remains
    // visible.
    return QRect(left, top, std::max(1, across(r.right) - left), std::max(1, down(r.bottom) - top));
}

void CImageSizeDialog::showState(const QWidget* editing)
{
    // setValue emits valueChanged, and this flag makes edited return at once for those calls.
    m_showing = true;
    // The field being typed in is skipped so its text is left untouched while the user edits it.
    auto show = [editing](QSpinBox* field, int value) {
        if (field != editing)
            field->setValue(value);
    };
    show(m_width, m_state.width);
    show(m_height, m_state.height);
    show(m_widthPercent, m_state.widthPercent);
    show(m_heightPercent, m_state.heightPercent);
    const int sides[] = { m_state.left, m_state.top, m_state.right, m_state.bottom };
    for (size_t i = 0; i < 4; ++i)
        show(m_sides[i], sides[i]);
    m_showing = false;
    m_preview->update();
}

void CImageSizeDialog::edited(QSpinBox* field, int value)
{
    if (m_showing)
        return;
    // A setter may change other values of the state; showState(field) then rewrites every field
    // except the edited one.
    if (field == m_width)
        m_state.setWidth(value);
    else if (field == m_height)
        m_state.setHeight(value);
    else if (field == m_widthPercent)
        m_state.setWidthPercent(value);
    else if (field == m_heightPercent)
        m_state.setHeightPercent(value);
    else
        for (int i = 0; i < 4; ++i)
            if (field == m_sides[size_t(i)])
                m_state.setSide(i, value);
    showState(field);
}

void CImageSizeDialog::previewDragged(const CanvasSizeState& pressed, int part, QPoint delta)
{
    const QRect image = previewImageRect();
    // Each move restarts from the state captured at the press, and the delta is converted with
    // startWidth and the reduced image's size, the same pair previewCanvasRect scales by.
    CanvasSizeState next = pressed;
    // Settings of the fields made since the press (none while dragging) are kept: only the
    // sides follow the pointer.
    next.dragPart(part, previewToImage(delta.x(), pressed.startWidth, image.width()),
        previewToImage(delta.y(), pressed.startHeight, image.height()));
    m_state = next;
    showState();
}

void CImageSizeDialog::onNotify(int controlId, int code)
{
    if (code != notify_code::kClicked)
        return;
    if (controlId == kKeepRatioId) {
        m_state.setKeepRatio(m_keepRatio->isChecked());
    } else if (controlId >= kFirstAnchorId && controlId < kFirstAnchorId + 9) {
        m_state.anchor = controlId - kFirstAnchorId;
    } else if (controlId == kRevertId) {
        // Reverting also resets the checkbox and radio buttons, which showState does not touch.
        m_state = m_opening;
        m_keepRatio->setChecked(m_state.keepRatio);
        // Radio buttons that share a parent are auto-exclusive, so checking this one clears the
        // anchor checked before.
        m_anchors[size_t(m_state.anchor)]->setChecked(true);
        showState();
    }
}

void CImageSizeDialog::accept()
{
    // A nonzero message id rejects the size: the message is shown, focus moves to the width field
    // and the dialog stays open.
    if (int message = checkNewImageSize(m_state.width, m_state.height)) {
        platform::showMessage(message);
        m_width->setFocus();
        return;
    }
    ControlDialog::accept();
}

void CImageSizeDialog::done(int result)
{
    // done() runs for cancel as well as apply, so keepRatio and anchor are saved even when the
    // dialog is cancelled.
    ImageSizeSettings remembered { m_state.keepRatio, m_state.anchor };
    exchangeImageSizeSettings(m_store, Direction::Save, remembered);
    ControlDialog::done(result);
}

} // namespace pnix
