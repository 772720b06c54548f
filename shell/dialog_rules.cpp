/*
 * Holds the window-free rules behind several dialogs: a strict integer parser for dialog fields,
 * the kept-ratio computation that uses it, size and settings checks that return a message id or 0,
 * and load/save exchanges between dialog structs and a SettingsStore. Every exchange passes the
 * same store and direction to ProfileExchange for each field, paired with that field of a
 * default-constructed struct, and the tests show a Load of an absent key yields that default.
 */
#include "shell/dialog_rules.h"

#include "resources/string_ids.h"

#include <string>

namespace pnix {
namespace {

// Section names under which values are stored; renaming one means values saved under the old name
// are no longer read.
constexpr std::string_view kNewDocSection = "NewDoc";
constexpr std::string_view kConfirmSection = "ConfirmBox";
constexpr std::string_view kColourSection = "WinColorPicker";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::optional<int32_t> parseDialogInt(std::string_view text)
{
    // Both ends are trimmed first, so " 32 " reads as 32, while an inner blank as in "1 2" still
    // fails the digit check.
    size_t i = 0, end = text.size();
    while (i < end && isBlank(text[i]))
        ++i;
    while (end > i && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    // At most one sign is taken; a lone "-" leaves i == end and is rejected like an empty field.
    if (i < end && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == end)
        return std::nullopt;
    int64_t value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Growth stops one past INT32_MAX, which is just enough for "-2147483648" and keeps a
        // 20-digit input from overflowing int64.
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Catches "2147483648": it survives the loop as INT32_MAX + 1 but fails here because it is not
    // negated.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

void exchangeNewImageSettings(SettingsStore& store, Direction direction, NewImageSettings& s)
{
    const NewImageSettings d;
    ProfileExchange(store, direction, kNewDocSection, "Width", s.width, d.width);
    ProfileExchange(store, direction, kNewDocSection, "Height", s.height, d.height);
    ProfileExchange(store, direction, kNewDocSection, "OldWidth", s.oldWidth, d.oldWidth);
    ProfileExchange(store, direction, kNewDocSection, "OldHeight", s.oldHeight, d.oldHeight);
    ProfileExchange(store, direction, kNewDocSection, "FixPerMode", s.fixPerMode, d.fixPerMode);
}

void exchangeNormalMapExportSettings(SettingsStore& store, Direction direction, NormalMapExportSettings& s)
{
    constexpr std::string_view kSection = "NormalMap";
    const NormalMapExportSettings d;
    ProfileExchange(store, direction, kSection, "GreenDown", s.greenDown, d.greenDown);
    ProfileExchange(store, direction, kSection, "Seamless", s.seamless, d.seamless);
}

std::optional<int32_t> keptRatioPartner(
    std::string_view editedText, int32_t editedReference, int32_t otherReference)
{
    std::optional<int32_t> edited = parseDialogInt(editedText);
    if (!edited || editedReference == 0)
        return std::nullopt;
    // Both factors are 32-bit, so the product fits in 64 bits; division truncates toward zero. For
    // example, "33" of 640 with 480 gives 33 * 480 / 640 = 15840 / 640 = 24.
    int64_t partner = int64_t(otherReference) * *edited / editedReference;
    if (partner < INT32_MIN || partner > INT32_MAX)
        return std::nullopt;
    return int32_t(partner);
}

int checkNewImageSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 ? 0 : str::kImageSizeInvalid;
}

int checkAppSettings(const AppSettings& s)
{
    // The first failure wins, so settings that are bad in every field report the history count.
    if (s.historyMax <= 0)
        return str::kHistoryMaxInvalid;
    if (s.newDocWidth <= 0 || s.newDocHeight <= 0)
        return str::kImageSizeInvalid;
    if (s.minLeftMemory < 0)
        return str::kMinLeftMemoryInvalid;
    return 0;
}

bool isConfirmationSilenced(SettingsStore& store, int textId)
{
    bool silenced = false;
    // The key is the text id in decimal, so each confirmation text is silenced on its own; a
    // missing key loads as false.
    ProfileExchange(store, Direction::Load, kConfirmSection, std::to_string(textId), silenced, false);
    return silenced;
}

void silenceConfirmation(SettingsStore& store, int textId)
{
    bool silenced = true;
    // Only true is ever written here; nothing in these rules clears a silenced text.
    ProfileExchange(store, Direction::Save, kConfirmSection, std::to_string(textId), silenced, false);
}

void exchangeCustomColours(SettingsStore& store, Direction direction, CustomColours& colours)
{
    // The keys are "Color" followed by the index 0 to 15, each defaulting to kDefaultCustomColour.
    for (int i = 0; i < kCustomColourCount; ++i)
        ProfileExchange(store, direction, kColourSection, "Color" + std::to_string(i), colours[size_t(i)],
            kDefaultCustomColour);
}

} // namespace pnix
