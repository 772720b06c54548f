/*
 * Copies the application's settings between a settings store and an AppSettings record in either
 * direction. On load, integers are clamped back to usable ranges. exchangeApplicationState loads
 * only once, setting a flag, refuses to save before that load, and carries the live command into
 * and out of the record. applySettings passes changed values to the running program through
 * optional callbacks before adopting the new record. Other functions check and write the stored
 * version string, offering to delete the stored tree when it differs, and report a failed save at
 * exit with its reason.
 */
#include "shell/app_settings.h"

#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/file_association.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pnix {
namespace {

constexpr std::string_view kVersionName = "RegVersion";

// A loaded value outside [low, high] is replaced by the default.
void keepWithin(int32_t& value, int32_t low, int32_t high, int32_t def)
{
    if (value < low || value > high)
        value = def;
}

} // namespace

void exchangeAppSettings(SettingsStore& store, Direction direction, AppSettings& s)
{
    const AppSettings d;
    // The same list serves load and save, and `d` supplies each default.
    auto exchange = [&](std::string_view name, auto& value, const auto& def) {
        ProfileExchange(store, direction, kSettingsSection, name, value, def);
    };
    exchange("Command", s.command, d.command);
    exchange("HistoryMax", s.historyMax, d.historyMax);
    exchange("PasteSelectMode", s.pasteSelectMode, d.pasteSelectMode);
    exchange("HidePageMode", s.hidePageMode, d.hidePageMode);
    exchange("CenterViewMode", s.centerViewMode, d.centerViewMode);
    exchange("PluginPath", s.pluginPath, d.pluginPath);
    exchange("NewDocType", s.newDocType, d.newDocType);
    exchange("NewDocWidth", s.newDocWidth, d.newDocWidth);
    exchange("NewDocHeight", s.newDocHeight, d.newDocHeight);
    exchange("CompressLevel", s.compressLevel, d.compressLevel);
    exchange("MinLeftMemory", s.minLeftMemory, d.minLeftMemory);
    exchange("CanFilterColorBump", s.canFilterColorBump, d.canFilterColorBump);
    exchange("SliderBarColor", s.sliderBarColor, d.sliderBarColor);
    exchange("SliderBackColor", s.sliderBackColor, d.sliderBackColor);
    exchange("UseCrossCursor", s.useCrossCursor, d.useCrossCursor);
    exchange("SavePreview", s.savePreview, d.savePreview);
    if (direction == Direction::Load) {
        // A hand-edited or damaged file must not hand the history or the new document a value
        // it cannot use.
        constexpr int32_t kMax = INT32_MAX;
        // An out-of-range command falls back to 0 rather than to the default.
        keepWithin(s.command, 0, kToolCount - 1, 0);
        keepWithin(s.historyMax, 1, kMax, d.historyMax);
        keepWithin(s.newDocType, 0, 1, d.newDocType);
        keepWithin(s.newDocWidth, 1, kMax, d.newDocWidth);
        keepWithin(s.newDocHeight, 1, kMax, d.newDocHeight);
        keepWithin(s.compressLevel, 0, 9, d.compressLevel);
        keepWithin(s.minLeftMemory, 0, kMax, d.minLeftMemory);
    }
}

bool exchangeApplicationState(ApplicationState& state, SettingsStore& store, Direction direction)
{
    if (direction == Direction::Load) {
        // A second load returns false without reading, so live state is not overwritten.
        if (state.loaded)
            return false;
        exchangeAppSettings(store, Direction::Load, state.settings);
        state.command = state.settings.command;
        state.previousCommand = state.command;
        // Association is taken from the system, not from the store.
        state.settings.associated = isAssociated();
        state.loaded = true;
        return true;
    }
    if (!state.loaded)
        return false;
    // The live command replaces the one in the record before it is written.
    state.settings.command = state.command;
    exchangeAppSettings(store, Direction::Save, state.settings);
    return true;
}

void applySettings(ApplicationState& state, const AppSettings& next, const SettingsEffects& effects)
{
    AppSettings& current = state.settings;
    // The callback gets the value capped at kHistoryMaxLimit, while the record keeps the uncapped
    // value through the assignment below.
    if (next.historyMax != current.historyMax && effects.setHistoryMax)
        effects.setHistoryMax(std::min(next.historyMax, kHistoryMaxLimit));
    if (next.minLeftMemory != current.minLeftMemory) {
        current.minLeftMemory = next.minLeftMemory;
        if (effects.setMinLeftMemory)
            effects.setMinLeftMemory(next.minLeftMemory);
    }
    if (next.centerViewMode != current.centerViewMode && effects.setCenterViewMode)
        effects.setCenterViewMode(next.centerViewMode);
    // One callback covers a change to either colour.
    if (next.sliderBarColor != current.sliderBarColor || next.sliderBackColor != current.sliderBackColor) {
        current.sliderBarColor = next.sliderBarColor;
        current.sliderBackColor = next.sliderBackColor;
        if (effects.sliderColoursChanged)
            effects.sliderColoursChanged();
    }
    if (next.associated != current.associated && effects.setAssociation)
        effects.setAssociation(next.associated);
    // The live command survives replacing the record.
    int32_t command = current.command;
    current = next;
    current.command = command;
}

bool checkSettingsVersion(SettingsStore& store)
{
    std::optional<std::string> version = store.getText(kSettingsSection, kVersionName);
    // A missing, empty or matching version needs no action, and returns false.
    if (!version || version->empty() || *version == kSettingsVersion)
        return false;
    if (platform::showMessage(str::kRegistryVersionQuestion, platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return false;
    // The stored tree is deleted only after the user answers Yes. The result is whether the
    // deletion succeeded.
    return store.deleteApplicationTree();
}

void writeSettingsVersion(SettingsStore& store)
{
    store.setText(kSettingsSection, kVersionName, kSettingsVersion);
}

bool saveSettingsAtExit(SettingsStore& store)
{
    if (store.save())
        return true;
    const int code = store.lastError();
    std::string reason;
    // A lock held by another process gets its own message. For other codes, strerrordesc_np may
    // return null, which leaves the reason empty.
    if (code == EWOULDBLOCK)
        reason = loadString(str::kSettingsLockedByOther);
    else if (const char* text = strerrordesc_np(code))
        reason = text;
    ShowFormattedMessage(str::kSettingsNotSaved, store.file().string(), reason);
    return false;
}

} // namespace pnix
