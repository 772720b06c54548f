#pragma once
// Connects the custom controls to the dialogs: the colour buttons' colour dialog and the list
// windows' open dialog, both remembering their state in `store` (which must outlive the
// controls that use them).
namespace pnix {

class SettingsStore;

void installDialogServices(SettingsStore& store);

// Loads the toolkit's own Japanese texts (buttons and labels of the stock file, colour and
// message dialogs) when they are installed (Debian: qt6-translations-l10n). False when absent;
// the stock dialogs then keep their English texts.
bool installToolkitTranslation();

} // namespace pnix
