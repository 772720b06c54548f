/*
 * Shows a dialog that chooses how to remove the background of the document image or the floating
 * picture, and with which colour. The constructor loads the stored background settings and works
 * out which of the three modes the target offers. It opens on the mode remembered for that kind of
 * target, builds the radio column, the swatch with its four colour buttons, and a reduced, shaded
 * copy of the target. BackgroundPreview paints that copy centred in its widget and sends left
 * clicks and left drags to pickAt, which reads the target pixel under the pointer. onNotify
 * follows the radio and colour buttons. accept stores the mode in the slot for the target's kind,
 * stores the colour, and then closes.
 */
#include "canvas/ui/background_dialog.h"

#include "canvas/ui/image_preview.h"
#include "core/channel_image.h"
#include "widgets/colour_button.h"
#include "widgets/dialog_texts.h"
#include "widgets/dialog_units.h"
#include "widgets/ui_text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pnix {
namespace {

constexpr char kTitle[] = "背景削除";
constexpr int kColourGroup = 1218; // "色"
// Position i holds the control id of mode i. The constructor and onNotify both turn ids into mode
// numbers through this order, so reordering it changes which mode each radio button selects.
constexpr int kModeIds[]
    = { CBackgroundDialog::kClearId, CBackgroundDialog::kUnblendId, CBackgroundDialog::kFromSelectionId };
// The preview in dialog units.
constexpr int kPreviewWidth = 140, kPreviewHeight = 110;

} // namespace

// The reduced target with a black frame; a click takes the colour under it.
class BackgroundPreview final : public QWidget {
public:
    // The widget is a child of the dialog, which owns it. Through friendship it reads the dialog's
    // private m_picture and the rectangle from previewImageRect.
    explicit BackgroundPreview(CBackgroundDialog* dialog)
        : QWidget(dialog)
        , m_dialog(dialog)
    {
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The whole widget is filled first, so the margin around a picture smaller than the widget
        // shows the palette's mid colour.
        p.fillRect(rect(), palette().color(QPalette::Mid));
        const QRect image = m_dialog->previewImageRect();
        p.drawImage(image.topLeft(), m_dialog->m_picture);
        p.setPen(Qt::black);
        // A stroked QRect covers its size plus the pen width, so moving the top-left corner out by
        // one puts the black frame one pixel outside the picture on every side.
        p.drawRect(image.adjusted(-1, -1, 0, 0));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dialog->pickAt(event->position().toPoint());
    }
    // While the left button is held, every move picks again, so the colour follows the pointer
    // during a drag.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_dialog->pickAt(event->position().toPoint());
    }

private:
    CBackgroundDialog* m_dialog;
};

CBackgroundDialog::CBackgroundDialog(const ChannelImage& target, bool floating, const LightSettings& light,
    SettingsStore& store, QWidget* parent)
    : ControlDialog(parent)
    , m_target(target)
    , m_floating(floating)
    , m_store(store)
{
    setWindowTitle(uiText(kTitle));
    // The settings are loaded before anything else because the opening mode and colour below are
    // read from them.
    exchangeBackgroundSettings(m_store, Direction::Load, m_settings);
    m_modes = backgroundModesFor(floating, target.mask());
    // The floating picture and the document image each remember their own mode.
    // openingBackgroundMode chooses from the remembered one together with the modes the target
    // offers.
    m_mode = openingBackgroundMode(floating ? m_settings.modeFloat : m_settings.modeImage, floating, m_modes);
    m_colour = uint32_t(m_settings.colour);

    const DialogBaseUnits units(font());
    auto* modeBox = new QGroupBox(this);
    auto* modeColumn = new QVBoxLayout(modeBox);
    // Every mode gets a button, including those the target lacks. The disabled ones stay in the
    // column, so m_modeButtons and kModeIds keep the same indexing.
    for (int mode = 0; mode < 3; ++mode) {
        auto* button = add(kModeIds[mode], new QRadioButton(uiText(kModeIds[mode]), this));
        button->setEnabled(m_modes.offers(mode));
        button->setChecked(mode == m_mode);
        m_modeButtons[size_t(mode)] = button;
        modeColumn->addWidget(button);
    }

    auto* colourBox = new QGroupBox(uiText(kColourGroup), this);
    auto* colourGrid = new QGridLayout(colourBox);
    colourGrid->setHorizontalSpacing(units.toPixelsX(3));
    m_swatch = add(kSwatchId, new ColourButton(this));
    m_swatch->setKind(7);
    m_swatch->setColour(m_colour);
    m_swatch->setFixedSize(units.toPixelsX(24), units.toPixelsY(24));
    // The swatch spans both rows of column 0, and the four buttons fill a 2 x 2 block to its
    // right.
    colourGrid->addWidget(m_swatch, 0, 0, 2, 1);
    const int buttonIds[] = { kDrawingColourId, kWhiteId, kBlackId, kChooseColourId };
    // Button i goes to row i / 2 and column 1 + i % 2. For example, i = 3 lands in row 1, column
    // 2.
    for (int i = 0; i < 4; ++i)
        colourGrid->addWidget(
            add(buttonIds[i], new QPushButton(uiText(buttonIds[i]), this)), i / 2, 1 + i % 2);

    m_preview = add(kPreviewId, new BackgroundPreview(this));
    m_preview->setFixedSize(units.toPixelsX(kPreviewWidth), units.toPixelsY(kPreviewHeight));
    // Room for the frame around the picture.
    m_picture = reducedPreview(target, light, m_preview->width() - 4, m_preview->height() - 4);

    auto* fields = new QVBoxLayout;
    fields->addWidget(modeBox);
    fields->addWidget(colourBox);
    fields->addStretch(1);
    auto* body = new QHBoxLayout;
    body->setSpacing(units.toPixelsX(7));
    body->addLayout(fields);
    body->addWidget(m_preview, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(okCancelRow(uiText(dialog_text::kApply), uiText(dialog_text::kCancel)));
    // With a fixed size constraint the dialog takes exactly the size of its layout, and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QRect CBackgroundDialog::previewImageRect() const
{
    // A null picture counts as 1 x 1, so the rectangle is never empty and the divisions in pickAt
    // never divide by zero.
    const QSize size = m_picture.isNull() ? QSize(1, 1) : m_picture.size();
    return QRect(
        QPoint((m_preview->width() - size.width()) / 2, (m_preview->height() - size.height()) / 2), size);
}

bool CBackgroundDialog::pickAt(QPoint previewPoint)
{
    const QRect image = previewImageRect();
    // The pixel's first three bytes are read below, so a target without the BGR channels cannot be
    // picked from. A point outside the picture, including one in the frame or margin, also returns
    // false.
    if (m_target.isEmpty() || !m_target.hasChannels(MASK_BGR) || !image.contains(previewPoint))
        return false;
    // The target pixel: offset x target size / preview size.
    const int x = int(int64_t(previewPoint.x() - image.left()) * m_target.width() / image.width());
    const int y = int(int64_t(previewPoint.y() - image.top()) * m_target.height() / image.height());
    const uint8_t* p = m_target.pixel(x, y);
    // The pixel's first byte becomes bits 16 to 23 of the colour, the second bits 8 to 15, and the
    // third the low byte.
    setColour(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    return true;
}

void CBackgroundDialog::setColour(uint32_t colour)
{
    // Bits above the low 24 are dropped, so the swatch and the stored colour only ever see three
    // bytes.
    m_colour = colour & 0xFFFFFF;
    m_swatch->setColour(m_colour);
}

void CBackgroundDialog::onNotify(int controlId, int code)
{
    // Other notification codes are ignored. Only clicks and command notifications change the mode
    // or the colour.
    if (code != notify_code::kClicked && code != notify_code::kCommandNotify)
        return;
    // A radio button's id sets the mode to its index. The mode ids have no case in the switch
    // below, so they fall through to default.
    for (int mode = 0; mode < 3; ++mode)
        if (controlId == kModeIds[mode])
            m_mode = mode;
    switch (controlId) {
    case kDrawingColourId:
        // Without a colour source behind the swatch this button does nothing.
        if (const ToolColourSource* source = m_swatch->source())
            setColour(source->drawingColour());
        break;
    case kWhiteId:
        setColour(0xFFFFFF);
        break;
    case kBlackId:
        setColour(0);
        break;
    case kChooseColourId:
        // The colour dialog is an optional service. When it is absent, or returns no colour
        // because it was cancelled, the colour stays as it was.
        if (controlServices().chooseColour)
            if (std::optional<uint32_t> chosen = controlServices().chooseColour(m_colour, this))
                setColour(*chosen);
        break;
    default:
        break;
    }
}

void CBackgroundDialog::accept()
{
    (m_floating ? m_settings.modeFloat : m_settings.modeImage) = m_mode;
    m_settings.colour = int32_t(m_colour);
    exchangeBackgroundSettings(m_store, Direction::Save, m_settings);
    // The settings are saved before the base class closes the dialog.
    ControlDialog::accept();
}

} // namespace pnix
