#pragma once
// The general preferences (section "Settings"), the application state that holds them, the
// settings dialog's apply step and the check of the stored settings' layout version.
#include "paint/tool_options.h"
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pnix {

// The history is never given more undo steps than this; the stored value may be larger.
inline constexpr int32_t kHistoryMaxLimit = 60000;
// The layout version written at exit; stored settings of another version are offered for
// deletion at start.
inline constexpr std::string_view kSettingsVersion = "4";

struct AppSettings {
    int32_t command = 0; // current tool 0..9
    int32_t historyMax = 1000; // undo steps, >= 1
    bool pasteSelectMode = true; // a pasted selection is black on white
    bool hidePageMode = false; // hide the tool windows while inactive
    bool centerViewMode = true; // centre the image in the canvas window
    std::string pluginPath; // folder searched for plug-in filters
    int32_t newDocType = 0; // at start without a file: 0 no image, 1 a new image
    int32_t newDocWidth = 640; // pixels, > 0
    int32_t newDocHeight = 480; // pixels, > 0
    int32_t compressLevel = 1; // history compression 0..9 (0 = stored plainly)
    int32_t minLeftMemory = 30; // megabytes of memory the history leaves free, >= 0
    bool canFilterColorBump = false; // plug-in filters may take colour and height together
    int32_t sliderBarColor = 65280; // COLORREF layout, red in the low byte: green
    int32_t sliderBackColor = 15786465; // red 225, green 225, blue 240
    bool useCrossCursor = false; // a cross cursor instead of one per tool
    bool savePreview = true; // keep the brush and texture list previews
    // Not stored: whether the .pnx document type is registered with the desktop.
    bool associated = false;

    bool operator==(const AppSettings&) const = default;
};

// Exchanges every stored value of `settings` with section "Settings", in the order above. On
// load, values outside their limits take their defaults (Command outside 0..9 becomes 0).
// `associated` is not touched.
void exchangeAppSettings(SettingsStore& store, Direction direction, AppSettings& settings);

// The process-wide preferences and the current and previous tool.
struct ApplicationState {
    AppSettings settings;
    int command = 0; // the current tool; saved as the setting Command
    int previousCommand = 0; // the tool before the last change (Ctrl+D goes back to it)
    bool loaded = false;
};

// Load happens once: a second load is ignored and returns false. After the load the current
// and previous tool are the stored Command and `associated` tells whether the document type is
// registered. Save returns false and writes nothing unless a load has happened; it stores
// `command` as Command.
bool exchangeApplicationState(ApplicationState& state, SettingsStore& store, Direction direction);

// What applying new settings sets in motion; empty members are skipped.
struct SettingsEffects {
    std::function<void(int32_t historyMax)> setHistoryMax; // already capped at 60000
    std::function<void(int32_t megabytes)> setMinLeftMemory;
    std::function<void(bool centre)> setCenterViewMode;
    std::function<void()> sliderColoursChanged; // redraw every tool-window page
    std::function<void(bool on)> setAssociation;
};

// The settings dialog's OK: compares the values with side effects against the current ones and
// acts in this order (history limit, memory reserve, centring, slider colours, association),
// then copies every value except Command, which the dialog does not edit. Nothing is written to
// the store.
void applySettings(ApplicationState& state, const AppSettings& newSettings, const SettingsEffects& effects);

// Start-up version check: when "Settings\RegVersion" holds a non-empty text other than "4",
// asks whether to delete the stored settings; Yes deletes the whole store (in memory and on
// disk). Returns true when the settings were deleted.
bool checkSettingsVersion(SettingsStore& store);

// Stores RegVersion "4" (at exit, after everything else).
void writeSettingsVersion(SettingsStore& store);

// The last step of shut-down: writes the store and, when that fails (another instance holds
// the store's lock for longer than the store waits, or the file cannot be read or written),
// tells the user that the settings were not saved. Returns whether they were.
bool saveSettingsAtExit(SettingsStore& store);

} // namespace pnix
