#pragma once
// What the shell's dialogs decide without a window: the new-image dialog's remembered values and
// ratio rule, the settings dialog's checks, the confirmation box's "do not show again" and the
// colour dialog's custom colours, and the normal map export's remembered options.
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "shell/app_settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pnix {

// A dialog field read as an integer: optional blanks, an optional sign, decimal digits, optional
// blanks, and a value that fits 32 bits. Anything else does not hold a number.
std::optional<int32_t> parseDialogInt(std::string_view text);

// --- New-image dialog (section "NewDoc") ----------------------------------------------------------

struct NewImageSettings {
    int32_t width = 600; // the last accepted size, shown when the dialog opens
    int32_t height = 400;
    int32_t oldWidth = 0; // the reference size of the kept ratio
    int32_t oldHeight = 0;
    bool fixPerMode = false; // keep the width-to-height ratio
};

void exchangeNewImageSettings(SettingsStore& store, Direction direction, NewImageSettings& settings);

// While the ratio is kept, editing one field sets the other to
// otherReference * edited / editedReference (64-bit integer arithmetic, truncated). nullopt leaves
// the other field alone: the edited text holds no number, the edited reference is 0, or the
// result does not fit 32 bits.
std::optional<int32_t> keptRatioPartner(
    std::string_view editedText, int32_t editedReference, int32_t otherReference);

// 0 when both are > 0, otherwise the message 61254.
int checkNewImageSize(int32_t width, int32_t height);

// --- Normal map export (section "NormalMap") ------------------------------------------------------

struct NormalMapExportSettings {
    bool greenDown = false; // "GreenDown": green +y toward the bottom (DirectX-style); else the top
    bool seamless = false; // "Seamless": edges wrap around
};

void exchangeNormalMapExportSettings(
    SettingsStore& store, Direction direction, NormalMapExportSettings& settings);

// --- Settings dialog -------------------------------------------------------------------------------

// The first failing check in the dialog's order, as its message id, or 0: HistoryMax <= 0 (61253),
// NewDocWidth or NewDocHeight <= 0 (61254), MinLeftMemory < 0 (61285).
int checkAppSettings(const AppSettings& settings);

// --- Confirmation box (section "ConfirmBox", one value per text id) ------------------------------

// True once the user asked never to see the text `textId` again.
bool isConfirmationSilenced(SettingsStore& store, int textId);
void silenceConfirmation(SettingsStore& store, int textId);

// --- Colour dialog (section "WinColorPicker") -----------------------------------------------------

inline constexpr int kCustomColourCount = 16;
inline constexpr int32_t kDefaultCustomColour = 16777215; // white, COLORREF layout
using CustomColours = std::array<int32_t, kCustomColourCount>;

// "Color0".."Color15", each white by default.
void exchangeCustomColours(SettingsStore& store, Direction direction, CustomColours& colours);

} // namespace pnix
