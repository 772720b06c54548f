#pragma once
// Counting the characters of UTF-8 texts, for limits given in characters rather than bytes.
#include <cstddef>
#include <string_view>

namespace pnix {

// Every byte that does not continue a sequence starts a character.
inline size_t utf8CharacterCount(std::string_view text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

} // namespace pnix
