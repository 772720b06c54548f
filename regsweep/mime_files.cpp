/*
 * Reads a shared-mime-info package and a mimeapps.list as plain text, without a full XML or INI
 * parser. mapsPnxTo walks each '<' in the package, skips comments, CDATA, processing instructions
 * and declarations, and hands every other tag to readTag. While doing so it tracks whether an open
 * <mime-type> is current and which type it names, and checks each '*.pnx' glob against that state.
 * withoutDesktopId copies a mimeapps.list line by line and rewrites only the key=value lines of
 * the two association groups that list the given desktop id.
 */
#include "regsweep/mime_files.h"

#include <vector>

namespace regsweep {
namespace {

bool isBlank(char c)
{
    // Only ASCII space, tab, CR and LF count as blanks; other whitespace, such as a form feed, is
    // kept as part of a name or value.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only ASCII A-Z to lower case, so "*.PNX" equals "*.pnx", but bytes outside ASCII
        // must match exactly.
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::string_view localName(std::string_view name)
{
    size_t colon = name.find(':');
    // Drops everything up to the first colon: "s:glob" gives "glob", "a:b:c" gives "b:c", and a
    // name with no colon comes back whole.
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// One start, end or empty-element tag. The name and attribute views point into the parsed text, so
// a Tag must not outlive that text.
struct Tag {
    std::string_view name; // without its namespace prefix
    bool closing = false;
    bool selfClosing = false;
    // Kept in document order with names as written, prefix included; a repeated attribute appears
    // twice.
    std::vector<std::pair<std::string_view, std::string_view>> attributes;

    std::string_view attribute(std::string_view wanted) const
    {
        // Compares local names, so "s:pattern" and also "xmlns:type" match "pattern" and "type".
        // The first match wins, and a missing attribute yields an empty view.
        for (const auto& [name, value] : attributes) {
            if (localName(name) == wanted)
                return value;
        }
        return {};
    }
};

// Reads the tag that starts at xml[at] == '<'. False when it is malformed; `next` is the index
// after it.
bool readTag(std::string_view xml, size_t at, Tag& tag, size_t& next)
{
    size_t i = at + 1;
    // Reset first so that attributes of a Tag reused from an earlier call never carry over.
    tag = {};
    if (i < xml.size() && xml[i] == '/') {
        tag.closing = true;
        ++i;
    }
    size_t nameStart = i;
    // The name ends at a blank, '/' or '>', so "<glob/>" reads the name "glob".
    while (i < xml.size() && !isBlank(xml[i]) && xml[i] != '/' && xml[i] != '>')
        ++i;
    tag.name = localName(xml.substr(nameStart, i - nameStart));
    // Input such as "<>", "< a>" or "</>" has an empty name and is rejected.
    if (tag.name.empty())
        return false;
    for (;;) {
        while (i < xml.size() && isBlank(xml[i]))
            ++i;
        // Text that ends before '>' is an unterminated tag.
        if (i >= xml.size())
            return false;
        if (xml[i] == '>') {
            next = i + 1;
            return true;
        }
        if (xml[i] == '/') {
            // The '/' must be directly followed by '>'. "</x/>" is rejected because an end tag
            // cannot also be empty.
            if (i + 1 >= xml.size() || xml[i + 1] != '>' || tag.closing)
                return false;
            tag.selfClosing = true;
            next = i + 2;
            return true;
        }
        // End tags take no attributes, so "</x a='1'>" fails here.
        if (tag.closing)
            return false;
        size_t attrStart = i;
        while (i < xml.size() && !isBlank(xml[i]) && xml[i] != '=' && xml[i] != '>' && xml[i] != '/')
            ++i;
        std::string_view name = xml.substr(attrStart, i - attrStart);
        while (i < xml.size() && isBlank(xml[i]))
            ++i;
        // A bare attribute with no '=' makes the whole tag unreadable.
        if (name.empty() || i >= xml.size() || xml[i] != '=')
            return false;
        ++i;
        while (i < xml.size() && isBlank(xml[i]))
            ++i;
        if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
            return false;
        char quote = xml[i++];
        // The value runs to the next quote of the same kind, so the other kind may appear inside
        // it. Entities such as &amp; are left undecoded.
        size_t end = xml.find(quote, i);
        if (end == std::string_view::npos)
            return false;
        tag.attributes.emplace_back(name, xml.substr(i, end - i));
        i = end + 1;
    }
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    // Only the view shrinks, so the result still points into the caller's text. All-blank input
    // gives an empty view.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool mapsPnxTo(std::string_view xml, std::string_view mimeType)
{
    bool mapped = false;
    bool inMimeType = false;
    std::string_view currentType;
    size_t i = 0;
    // Text between tags is never examined; each round starts at the next '<'.
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        std::string_view rest = xml.substr(i);
        // Markup that holds no element: skipped whole.
        static constexpr std::pair<std::string_view, std::string_view> kSkipped[]
            = { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }, { "<!", ">" } };
        bool skipped = false;
        // Order matters: "<!--" and "<![CDATA[" must be tried before the catch-all "<!". Otherwise
        // a comment would end at its first '>' rather than at "-->".
        for (const auto& [open, close] : kSkipped) {
            if (rest.starts_with(open)) {
                size_t end = xml.find(close, i + open.size());
                // An unterminated comment, CDATA section or declaration makes the package
                // unreadable, so the answer is false.
                if (end == std::string_view::npos)
                    return false;
                i = end + close.size();
                skipped = true;
                break;
            }
        }
        if (skipped)
            continue;
        Tag tag;
        size_t next = 0;
        if (!readTag(xml, i, tag, next))
            return false;
        i = next;
        // Element names compare exactly once the prefix is dropped, so "Mime-Type" is not
        // recognised.
        if (tag.name == "mime-type") {
            // Nesting is not tracked: any mime-type tag, including a closing one, resets the
            // state, so a glob after "</mime-type>" counts as outside.
            inMimeType = !tag.closing && !tag.selfClosing;
            currentType = inMimeType ? tag.attribute("type") : std::string_view();
        } else if (tag.name == "glob" && !tag.closing) {
            // Globs with other patterns are ignored wherever they stand.
            if (!equalsIgnoringCase(tag.attribute("pattern"), "*.pnx"))
                continue;
            // A single '*.pnx' glob outside a mime-type or under another type settles the answer
            // as false, even after earlier matching globs.
            if (!inMimeType || currentType != mimeType)
                return false;
            mapped = true;
        }
    }
    // Stays false when no '*.pnx' glob was seen, which includes empty text.
    return mapped;
}

std::optional<std::string> withoutDesktopId(std::string_view text, std::string_view desktopId)
{
    std::string out;
    out.reserve(text.size());
    bool inAssociations = false;
    bool changed = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack '\n'. Then next is the text's end, and the loop stops after this
        // line.
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view whole = text.substr(start, next - start);
        start = next;
        std::string_view line = whole;
        std::string_view lineEnd; // "\n", "\r\n" or nothing
        // Splits off the trailing run of CR and LF so it can be written back unchanged. A line
        // made only of line-end characters gets content 0.
        size_t content = line.find_last_not_of("\r\n");
        content = content == std::string_view::npos ? 0 : content + 1;
        lineEnd = line.substr(content);
        line = line.substr(0, content);

        std::string_view stripped = trimmed(line);
        if (stripped.starts_with("[")) {
            // Any other group header ends the association section, so lines under [Removed
            // Associations] are copied untouched.
            inAssociations = stripped == "[Default Applications]" || stripped == "[Added Associations]";
            out += whole;
            continue;
        }
        size_t equals = line.find('=');
        // Lines outside the two groups, lines without '=', and lines whose first non-blank
        // character is '#' pass through as written.
        if (!inAssociations || equals == std::string_view::npos || stripped.starts_with("#")) {
            out += whole;
            continue;
        }
        // The value is everything after the first '='. The key and its surrounding blanks are kept
        // as they were.
        std::string_view list = line.substr(equals + 1);
        std::string kept;
        bool dropped = false;
        bool anyKept = false;
        size_t from = 0;
        for (;;) {
            size_t semicolon = list.find(';', from);
            std::string_view item = list.substr(
                from, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - from);
            // Items are compared after trimming, so " x.desktop " matches "x.desktop" but
            // "myx.desktop" does not. Every occurrence on the line is dropped.
            if (trimmed(item) == desktopId) {
                dropped = true;
            } else if (!trimmed(item).empty()) {
                if (anyKept)
                    kept += ';';
                kept += item;
                anyKept = true;
            }
            if (semicolon == std::string_view::npos)
                break;
            from = semicolon + 1;
        }
        // A line that does not name desktopId is copied byte for byte, even when it has empty
        // items.
        if (!dropped) {
            out += whole;
            continue;
        }
        changed = true;
        // A line whose only application was desktopId is dropped together with its line ending.
        if (!anyKept)
            continue;
        // A trailing ';' is restored only if the original list ended with one: "a;id;" gives "a;",
        // and "id;a" gives "a".
        if (trimmed(list).ends_with(";"))
            kept += ';';
        out += line.substr(0, equals + 1);
        out += kept;
        out += lineEnd;
    }
    // nullopt, rather than a copy of the input, tells the caller that no line named desktopId.
    if (!changed)
        return std::nullopt;
    return out;
}

} // namespace regsweep
