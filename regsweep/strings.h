#pragma once
// Regsweep's own texts: the outcome messages (string id = outcome + 1), the captions of the
// three choices (string id = control id) and the fixed texts of dialog 128 and the result box.
// Regsweep shares no code with the paint program, so these are its own copies.
#include <string_view>

namespace regsweep {

// Text of a numbered string, or empty when the id is unknown.
std::string_view loadString(int id);

// Control ids of dialog 128.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAllUsers = 1000;
inline constexpr int kIdCurrentUser = 1001;
inline constexpr int kIdFileTypes = 1002;

inline constexpr std::string_view kDialogTitle = "PNixレジストリ削除";
inline constexpr std::string_view kDialogFont = "ＭＳ Ｐゴシック";
inline constexpr int kDialogFontPoints = 9;
// Size of the dialog in dialog units (a quarter of the average character width across, an
// eighth of the character height down).
inline constexpr int kDialogWidthUnits = 173;
inline constexpr int kDialogHeightUnits = 93;
inline constexpr std::string_view kOkText = "削除する";
inline constexpr std::string_view kCancelText = "取り消し";
inline constexpr std::string_view kResultCaption = "Result";

} // namespace regsweep
