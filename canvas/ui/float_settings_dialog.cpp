/*
 * Shows a dialog with two mode combos, two density sliders and a protect checkbox, filled from the
 * current FloatSettings. The colour fields and the checkbox are enabled only when the picture mask
 * holds every BGR bit, and the height fields only when it holds the height channel. Each widget is
 * registered with add() under its control id and placed in a grid above an apply/cancel row.
 * settings() reads the widgets back on demand; the dialog keeps no copy of the values.
 */
#include "canvas/ui/float_settings_dialog.h"

#include "core/channel_image.h"
#include "paint/stroke_context.h"
#include "resources/string_ids.h"
#include "widgets/dialog_texts.h"
#include "widgets/dialog_units.h"
#include "widgets/slider_edit.h"
#include "widgets/ui_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pnix {
namespace {

constexpr char kTitle[] = "浮き画像の設定";
constexpr int kNoneMode = 1;

// Items are added in row order, so a combo index equals the row index; a value outside the rows
// falls back to index 0, e.g. value 7 with three rows selects row 0.
template <class Rows> QComboBox* modeCombo(QWidget* parent, const Rows& rows, int value)
{
    auto* combo = new QComboBox(parent);
    for (const auto& row : rows)
        combo->addItem(uiText(row.textId));
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : 0);
    return combo;
}

SliderEdit* densitySlider(QWidget* parent, int labelId, int value)
{
    auto* slider = new SliderEdit(parent);
    // 0..128 shown as 0..100 %.
    slider->configure(labelId, str::kPercentFormat, 0, 128, false, 100, 128);
    slider->setValue(value);
    return slider;
}

} // namespace

CFloatSettingsDialog::CFloatSettingsDialog(const FloatSettings& current, int pictureMask, QWidget* parent)
    : ControlDialog(parent)
{
    setWindowTitle(QString::fromUtf8(kTitle));
    // Every BGR bit must be set; a mask holding only some of them counts as having no colour.
    const bool colour = (pictureMask & MASK_BGR) == MASK_BGR;
    const bool height = (pictureMask & CHANNEL_HEIGHT) != 0;

    // Without colour the combo shows the kNoneMode row instead of the stored calc, and settings()
    // later returns that index rather than current.colourCalc; the height combo below works the
    // same way.
    m_colourMode = add(kColourModeId, modeCombo(this, kColorCalcs, colour ? current.colourCalc : kNoneMode));
    m_colourDensity = add(kColourDensityId, densitySlider(this, kColourDensityId, current.colourDensity));
    m_heightMode = add(kHeightModeId, modeCombo(this, kBumpCalcs, height ? current.heightCalc : kNoneMode));
    m_heightDensity = add(kHeightDensityId, densitySlider(this, kHeightDensityId, current.heightDensity));
    m_protect = add(kProtectId, new QCheckBox(uiText(kProtectId), this));
    m_protect->setChecked(current.protectTransparency);
    // The transparency checkbox is enabled or disabled together with the colour fields, not the
    // height fields.
    for (QWidget* w : { static_cast<QWidget*>(m_colourMode), static_cast<QWidget*>(m_colourDensity),
             static_cast<QWidget*>(m_protect) })
        w->setEnabled(colour);
    m_heightMode->setEnabled(height);
    m_heightDensity->setEnabled(height);

    const DialogBaseUnits units(font());
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(units.toPixelsX(4));
    grid->setVerticalSpacing(units.toPixelsY(3));
    auto* colourLabel = new QLabel(uiText(kColourModeId), this);
    colourLabel->setEnabled(colour);
    grid->addWidget(colourLabel, 0, 0);
    grid->addWidget(m_colourMode, 0, 1);
    // The sliders span both grid columns while the mode combos sit in column 1 next to their
    // labels.
    grid->addWidget(m_colourDensity, 1, 0, 1, 2);
    auto* heightLabel = new QLabel(uiText(kHeightModeId), this);
    heightLabel->setEnabled(height);
    grid->addWidget(heightLabel, 2, 0);
    grid->addWidget(m_heightMode, 2, 1);
    grid->addWidget(m_heightDensity, 3, 0, 1, 2);
    grid->addWidget(m_protect, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The height slider spans the same two columns, so it takes on the same width.
    m_colourDensity->setMinimumWidth(units.toPixelsX(150));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(okCancelRow(uiText(dialog_text::kApply), uiText(dialog_text::kCancel)));
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

FloatSettings CFloatSettingsDialog::settings() const
{
    FloatSettings s;
    // The combo indices are returned as they are; by modeCombo they equal the row indices of
    // kColorCalcs and kBumpCalcs.
    s.colourCalc = m_colourMode->currentIndex();
    s.colourDensity = m_colourDensity->value();
    s.heightCalc = m_heightMode->currentIndex();
    s.heightDensity = m_heightDensity->value();
    s.protectTransparency = m_protect->isChecked();
    return s;
}

} // namespace pnix
