#pragma once
#include <string_view>
namespace pnix {
// The text of a numbered string; empty when the table has no such id.
std::string_view loadString(int id);
} // namespace pnix
