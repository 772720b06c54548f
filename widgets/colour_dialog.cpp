/*
 * Wraps the toolkit's colour dialog so that its custom colours are loaded from the settings store
 * and saved back to it through exchangeCustomColours, and so that the caller reads the choice in
 * COLORREF layout. The constructor loads the stored set; done() saves it only on accept.
 */
#include "widgets/colour_dialog.h"

#include "shell/dialog_rules.h"
#include "widgets/control_pictures.h"

namespace pnix {

CMyColorDialog::CMyColorDialog(uint32_t initial, SettingsStore& store, QWidget* parent)
    : QColorDialog(parent)
    , m_store(store)
{
    // The toolkit's own dialog: it always shows the custom colours, and they are its own.
    setOption(QColorDialog::DontUseNativeDialog);
    CustomColours colours {};
    exchangeCustomColours(m_store, Direction::Load, colours);
    // The loop is bounded by both counts, so it never indexes past the stored set or past the
    // toolkit's slots.
    for (int i = 0; i < kCustomColourCount && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, colourFromRef(uint32_t(colours[size_t(i)])));
    setCurrentColor(colourFromRef(initial));
}

uint32_t CMyColorDialog::colourRef() const
{
    // After accept, the selected colour is valid; before that, the colour being edited is returned
    // instead.
    return colourRefFrom(selectedColor().isValid() ? selectedColor() : currentColor());
}

void CMyColorDialog::done(int result)
{
    QColorDialog::done(result);
    if (result != QDialog::Accepted)
        return;
    CustomColours colours {};
    // The set is loaded again first, so any stored entries beyond the toolkit's slot count are
    // written back unchanged.
    exchangeCustomColours(m_store, Direction::Load, colours);
    for (int i = 0; i < kCustomColourCount && i < QColorDialog::customCount(); ++i)
        colours[size_t(i)] = int32_t(colourRefFrom(QColorDialog::customColor(i)));
    exchangeCustomColours(m_store, Direction::Save, colours);
}

} // namespace pnix
