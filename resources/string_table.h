#pragma once
// The rows behind loadString, for code that must walk the whole table (tests, checks). Other
// code reads texts through resources/strings.h.
#include <cstddef>
#include <span>

namespace pnix {

struct StringRow {
    int id;
    const char* text;
};

// True when the rows are sorted by strictly increasing id and every text is non-empty.
constexpr bool isValidStringTable(std::span<const StringRow> rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text == nullptr || rows[i].text[0] == '\0')
            return false;
        if (i > 0 && rows[i - 1].id >= rows[i].id)
            return false;
    }
    return true;
}

// The paint program's rows, sorted by id.
std::span<const StringRow> stringRows();

// Regsweep's rows, sorted by id. They are not served by loadString.
std::span<const StringRow> regsweepStringRows();

} // namespace pnix
