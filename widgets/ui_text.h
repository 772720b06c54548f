#pragma once
// Texts for widgets: the string table's by id, and the dialog templates' literal texts.
#include "resources/strings.h"

#include <QString>
#include <string_view>

namespace pnix {

inline QString uiText(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

inline QString uiText(int stringId)
{
    return uiText(loadString(stringId));
}

} // namespace pnix
