// libFuzzer target: Regsweep's readers of desktop files. The input is split at zero bytes into a
// MIME package, a mimeapps.list text, another program's desktop id (also used as another MIME
// type) and a login.defs text or root list. Regsweep removes its package only when ".pnx" maps to
// its own type alone, so no package may map it to two types. Taking an entry out of a
// mimeapps.list must be done in one pass: the result names the entry in no association group,
// keeps every group header, and a second pass finds nothing to change.
#include "regsweep/mime_files.h"
#include "regsweep/roots.h"
#include "regsweep/sweep.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace regsweep;

namespace {

// The pieces between separators; at most `most`, the last holding the rest.
std::vector<std::string_view> splitAt(std::string_view text, char separator, size_t most = SIZE_MAX)
{
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < most) {
        const size_t at = text.find(separator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

// The group headers in order, and whether any line of an association group lists `desktopId`.
struct ListShape {
    std::vector<std::string_view> headers;
    bool namesEntry = false;
};

ListShape shapeOf(std::string_view text, std::string_view desktopId)
{
    ListShape shape;
    bool inAssociations = false;
    for (std::string_view line : splitAt(text, '\n')) {
        const std::string_view stripped = trimmed(line);
        if (stripped.starts_with("[")) {
            shape.headers.push_back(stripped);
            inAssociations = stripped == "[Default Applications]" || stripped == "[Added Associations]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inAssociations || equals == std::string_view::npos || stripped.starts_with("#"))
            continue;
        std::string_view list = line.substr(equals + 1);
        for (std::string_view item : splitAt(list, ';')) {
            if (trimmed(item) == desktopId)
                shape.namesEntry = true;
        }
    }
    return shape;
}

void checkRemoval(std::string_view list, std::string_view desktopId)
{
    const ListShape before = shapeOf(list, desktopId);
    const std::optional<std::string> edited = withoutDesktopId(list, desktopId);
    if (edited.has_value() != before.namesEntry)
        std::abort();
    if (!edited)
        return;
    const ListShape after = shapeOf(*edited, desktopId);
    if (after.namesEntry || after.headers != before.headers || edited->size() >= list.size()
        || withoutDesktopId(*edited, desktopId).has_value())
        std::abort();
}

// An id that can stand in a list: not empty, no separator or line break, no blanks around it.
bool usableId(std::string_view id)
{
    return !id.empty() && id.find_first_of(";\n") == std::string_view::npos && trimmed(id) == id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Only the first three separators split, so the last part may hold zero bytes.
    std::vector<std::string_view> parts = splitAt(input, '\0', 4);
    parts.resize(4);
    const std::string_view package = parts[0], list = parts[1], other = parts[2], words = parts[3];

    if (mapsPnxTo(package, kMimeType)) {
        if (other != kMimeType && mapsPnxTo(package, other))
            std::abort();
        // Comments around the package change nothing.
        if (!mapsPnxTo("<!-- -->" + std::string(package) + "<!-- -->", kMimeType))
            std::abort();
    }

    checkRemoval(list, kDesktopFile);
    if (usableId(other))
        checkRemoval(list, other);

    parseLoginDefs(words);
    std::string joined;
    for (const SettingsRoot& root : splitRootList(words)) {
        const std::string word = root.base.string();
        if (word.empty() || word.find(':') != std::string::npos || !root.below.empty())
            std::abort();
        joined += (joined.empty() ? "" : ":") + word;
    }
    std::string nonEmpty;
    for (std::string_view word : splitAt(words, ':')) {
        if (!word.empty())
            nonEmpty += (nonEmpty.empty() ? "" : ":") + std::string(word);
    }
    if (joined != nonEmpty)
        std::abort();
    return 0;
}
