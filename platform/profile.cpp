/*
 * Each overload either reads one value from the SettingsStore or writes it, depending on the
 * direction. An empty section is first replaced by the default section name.
 */
#include "platform/profile.h"

namespace pnix {
namespace {

std::string_view sectionOrDefault(std::string_view section)
{
    return section.empty() ? kSettingsSection : section;
}

} // namespace

void ProfileExchange(SettingsStore& store, Direction direction, std::string_view section,
    std::string_view name, int32_t& value, int32_t def)
{
    section = sectionOrDefault(section);
    if (direction == Direction::Load)
        value = store.getInt(section, name, def);
    else
        store.setInt(section, name, value);
}

void ProfileExchange(SettingsStore& store, Direction direction, std::string_view section,
    std::string_view name, bool& value, bool def)
{
    // The flag goes through the integer overload. On Save, 0 or 1 is written and `number` is
    // unchanged. On Load, `number` becomes the stored integer or the default mapped to 0 or 1.
    int32_t number = value ? 1 : 0;
    ProfileExchange(store, direction, section, name, number, def ? 1 : 0);
    value = number != 0;
}

void ProfileExchange(SettingsStore& store, Direction direction, std::string_view section,
    std::string_view name, std::string& value, std::string_view def)
{
    section = sectionOrDefault(section);
    if (direction == Direction::Load)
        value = store.getText(section, name, def);
    else
        store.setText(section, name, value);
}

} // namespace pnix
