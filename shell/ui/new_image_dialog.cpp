/*
 * Builds the new-image dialog and keeps its NewImageSettings record in step with the fields. The
 * constructor loads the stored record into the controls and connects them only afterwards, so
 * loading triggers no ratio update. While the ratio box is ticked, typing into one size field sets
 * the other, using the reference size captured when the box was ticked. accept() checks the typed
 * size before copying it into the record. done() writes the record back to the store according to
 * the two remember flags.
 */
#include "shell/ui/new_image_dialog.h"

#include "platform/services.h"
#include "resources/string_ids.h"
#include "widgets/dialog_texts.h"
#include "widgets/slider_edit.h"
#include "widgets/ui_text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pnix {
namespace {

// The upper bound of both size fields. A partner value computed above it is capped by the spin
// range, so 40000 shows as 32767.
constexpr int kSpinMaximum = 32767;
constexpr int kMaxNameLength = 255;

} // namespace

CNewImageDialog::CNewImageDialog(SettingsStore& store, QWidget* parent)
    : ControlDialog(parent)
    , m_store(store)
{
    exchangeNewImageSettings(m_store, Direction::Load, m_settings);
    setWindowTitle(uiText(dialog_text::kNewImageTitle));

    m_name = add(kFileNameId, new QLineEdit(this));
    m_name->setMaxLength(kMaxNameLength);
    m_width = add(kWidthId, new QSpinBox(this));
    m_height = add(kHeightId, new QSpinBox(this));
    for (QSpinBox* spin : { m_width, m_height }) {
        // The range starts at 0, so a zero can be typed and is then reported by checkNewImageSize
        // in accept().
        spin->setRange(0, kSpinMaximum);
        // Text that is invalid when editing ends falls back to the field's last valid value.
        spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    }
    m_width->setValue(m_settings.width);
    m_height->setValue(m_settings.height);
    m_keepRatio = add(kKeepRatioId, new QCheckBox(uiText(kKeepRatioId), this));
    // Ticked before the toggled signal is connected, so a stored ticked box keeps the stored
    // reference size instead of capturing the loaded fields.
    m_keepRatio->setChecked(m_settings.fixPerMode);
    m_initialHeight = add(kInitialHeightId, new SliderEdit(this));
    m_initialHeight->configure(str::kInitialHeightLabel, str::kIntegerFormat, 0, 255);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(uiText(kFileNameId), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 3);
    grid->addWidget(new QLabel(uiText(kWidthId), this), 1, 0);
    grid->addWidget(m_width, 1, 1);
    grid->addWidget(new QLabel(uiText(kHeightId), this), 1, 2);
    grid->addWidget(m_height, 1, 3);
    grid->addWidget(m_keepRatio, 2, 1, 1, 3);
    grid->addWidget(m_initialHeight, 3, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(okCancelRow(uiText(dialog_text::kCreate), uiText(dialog_text::kCancel)));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // textChanged fires on every keystroke, including when a field is cleared to empty. The bool
    // tells fieldEdited which reference belongs to the edited field.
    connect(m_width, &QSpinBox::textChanged, this, [this] { fieldEdited(m_width, m_height, true); });
    connect(m_height, &QSpinBox::textChanged, this, [this] { fieldEdited(m_height, m_width, false); });
    connect(m_keepRatio, &QCheckBox::toggled, this, &CNewImageDialog::keepRatioToggled);
}

void CNewImageDialog::setFileName(const QString& name)
{
    m_name->setText(name);
}

QString CNewImageDialog::fileName() const
{
    return m_name->text();
}

int CNewImageDialog::initialHeight() const
{
    return m_initialHeight->value();
}

void CNewImageDialog::fieldEdited(QSpinBox* edited, QSpinBox* other, bool editedIsWidth)
{
    // Setting the partner changes its text too; that change must not echo back and alter the
    // field the user is typing in.
    if (m_settingPartner || !m_keepRatio->isChecked())
        return;
    // The references are the sizes captured when the box was ticked, not the current fields.
    const int32_t editedReference = editedIsWidth ? m_settings.oldWidth : m_settings.oldHeight;
    const int32_t otherReference = editedIsWidth ? m_settings.oldHeight : m_settings.oldWidth;
    // The partner keeps the edited field's proportion. With references 640 x 480 and "33" typed
    // into width, the result is 33 * 480 / 640 = 24.75, truncated to 24. An empty field or a zero
    // reference gives no value, and the partner is then left as it is.
    std::optional<int32_t> partner
        = keptRatioPartner(edited->cleanText().toStdString(), editedReference, otherReference);
    if (!partner)
        return;
    // The flag stays set while setValue raises the partner's textChanged, so the partner's handler
    // returns at once.
    m_settingPartner = true;
    other->setValue(*partner);
    m_settingPartner = false;
}

void CNewImageDialog::keepRatioToggled(bool on)
{
    m_settings.fixPerMode = on;
    if (!on)
        return;
    // The current fields become the reference. Text that does not parse gives 0, which then stops
    // ratio updates.
    m_settings.oldWidth = parseDialogInt(m_width->cleanText().toStdString()).value_or(0);
    m_settings.oldHeight = parseDialogInt(m_height->cleanText().toStdString()).value_or(0);
}

void CNewImageDialog::accept()
{
    std::optional<int32_t> width = parseDialogInt(m_width->cleanText().toStdString());
    std::optional<int32_t> height = parseDialogInt(m_height->cleanText().toStdString());
    if (!width || !height) {
        platform::showMessage(str::kNotAnInteger);
        (width ? m_height : m_width)->setFocus();
        return;
    }
    // checkNewImageSize returns a nonzero string id for a size it rejects and 0 for an accepted
    // one. A zero height, for example, is rejected.
    if (int message = checkNewImageSize(*width, *height)) {
        platform::showMessage(message);
        m_width->setFocus();
        return;
    }
    // The record changes only after both checks pass, so a rejected attempt leaves it as it was.
    m_settings.width = *width;
    m_settings.height = *height;
    ControlDialog::accept();
}

void CNewImageDialog::done(int result)
{
    // Cancel writes the record unless remembering is off. Accept writes it only when accepted
    // sizes are remembered too. The ratio box is read as it stands at closing.
    if (m_remember && (result != Accepted || m_rememberAccepted)) {
        m_settings.fixPerMode = m_keepRatio->isChecked();
        exchangeNewImageSettings(m_store, Direction::Save, m_settings);
    }
    ControlDialog::done(result);
}

} // namespace pnix
