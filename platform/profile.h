#pragma once
// One routine per remembered value for both directions, so that what is loaded and what is
// saved cannot drift apart.
#include "platform/settings_store.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pnix {

enum class Direction { Load, Save };

// The section used when a caller passes an empty one.
inline constexpr std::string_view kSettingsSection = "Settings";

// Load: `value` becomes the stored value, or `def` when none of that kind is stored (nothing is
// written). Save: `value` is written and `def` is not used. `section` empty means "Settings".
void ProfileExchange(SettingsStore& store, Direction direction, std::string_view section,
    std::string_view name, int32_t& value, int32_t def);
// A flag is stored as the integer 0 or 1 and loads as true for any non-zero integer.
void ProfileExchange(SettingsStore& store, Direction direction, std::string_view section,
    std::string_view name, bool& value, bool def);
void ProfileExchange(SettingsStore& store, Direction direction, std::string_view section,
    std::string_view name, std::string& value, std::string_view def);

} // namespace pnix
