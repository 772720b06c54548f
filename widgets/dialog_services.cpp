/*
 * Fills the shared control services with two callbacks, one for the colour dialog and one for the
 * open-file dialog, and loads the toolkit's Japanese texts into the application. Both callbacks
 * capture the settings store by reference, so they read and write it each time a dialog is shown.
 */
#include "widgets/dialog_services.h"

#include "widgets/colour_dialog.h"
#include "widgets/control_host.h"
#include "widgets/file_dialogs.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pnix {

void installDialogServices(SettingsStore& store)
{
    ControlServices& services = controlServices();
    // A cancelled dialog gives no value, so a caller can tell a cancel apart from a chosen colour.
    services.chooseColour = [&store](uint32_t initial, QWidget* parent) -> std::optional<uint32_t> {
        CMyColorDialog dialog(initial, store, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.colourRef();
    };
    // The caller's initial path and slot are passed through unchanged, and `true` makes it an open
    // dialog.
    services.openFile = [&store](int titleId, int filterId, int slot, const std::string& initial,
                            QWidget* parent) -> std::optional<std::string> {
        CMyFileDialog dialog(true, titleId, filterId, slot, initial, store, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.path();
    };
}

bool installToolkitTranslation()
{
    // Parented to the application object so it lives as long as the application; it is deleted at
    // once if loading fails.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace pnix
