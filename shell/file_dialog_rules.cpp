/*
 * Holds the file dialog's rules as plain functions over strings and paths, with no state of their
 * own. Each slot's start folder is exchanged with the settings store under keys Path0 to Path10.
 * The folder is resolved into a real folder when a dialog opens and turned back into its stored
 * form when the dialog closes. Filter texts are split into description and pattern entries. From
 * these entries come the toolkit's filter strings, each entry's first extension and the entry that
 * matches a file name's extension. The folder functions depend on userDataFolder and the
 * program-folder helpers.
 */
#include "shell/file_dialog_rules.h"

#include "platform/program_folders.h"

namespace pnix {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSection = "FileDialogInitialPath";

// Folds only ASCII letters; bytes of multi-byte characters pass unchanged, so non-ASCII text must
// match exactly.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

// Strips only blanks, not tabs: "  *.tif " becomes "*.tif".
std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The text from `from` up to the first of the stop characters.
std::string_view upTo(std::string_view s, std::string_view stops)
{
    // With no stop character the whole text is returned: upTo("tif)", ", );") gives "tif", and
    // upTo("tif", ", );") also gives "tif".
    size_t end = s.find_first_of(stops);
    return end == std::string_view::npos ? s : s.substr(0, end);
}

} // namespace

// Any slot not named here, including out-of-range numbers, gets "", which resolveSlotFolder maps
// to userDataFolder().
std::string_view defaultSlotFolder(int slot)
{
    switch (slot) {
    case kSlotPenList:
    case kSlotPenImage:
        return "Pen";
    case kSlotLight:
        return "Light";
    case kSlotTextureList:
    case kSlotTextureImage:
        return "Texture";
    default:
        return "";
    }
}

void exchangeFileDialogFolders(SettingsStore& store, Direction direction, FileDialogFolders& folders)
{
    // Every slot is exchanged, so a save writes all eleven keys, even for slots that still hold
    // their default.
    for (int i = 0; i < kFileDialogSlotCount; ++i)
        ProfileExchange(
            store, direction, kSection, "Path" + std::to_string(i), folders[size_t(i)], defaultSlotFolder(i));
}

fs::path resolveSlotFolder(const FileDialogFolders& folders, int slot)
{
    if (slot < 0 || slot >= kFileDialogSlotCount)
        return userDataFolder();
    const std::string& stored = folders[size_t(slot)];
    // An unknown slot and an empty stored value both fall back to userDataFolder(). Otherwise the
    // value is resolved beside the program and normalised, so "Pen/../Pen" comes back as the Pen
    // sub-folder.
    if (stored.empty())
        return userDataFolder();
    return ResolveBesideProgram(stored).lexically_normal();
}

std::string storedSlotFolder(const fs::path& folder)
{
    fs::path normal = folder.lexically_normal();
    // lexically_normal keeps a trailing separator as an empty filename. For example "/p/Pen/mine/"
    // stays as it is, and parent_path then gives "/p/Pen/mine", so it stores the same as the
    // folder written without the slash.
    if (normal.has_filename() == false && normal.has_parent_path())
        normal = normal.parent_path(); // drop a trailing separator
    // The data folder itself is stored as "", which resolveSlotFolder turns back into that folder.
    if (normal == userDataFolder())
        return {};
    return MakeRelativeToProgram(normal).string();
}

std::vector<FileFilterEntry> parseFileFilter(std::string_view text)
{
    std::vector<std::string_view> fields;
    // Splits at every "|" and keeps empty fields. "A|*.a|B|*.b||" gives A, *.a, B, *.b and "",
    // because the final "|" leaves nothing after it.
    while (!text.empty()) {
        size_t bar = text.find('|');
        fields.push_back(text.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        text.remove_prefix(bar + 1);
    }
    std::vector<FileFilterEntry> entries;
    // Fields are taken in pairs. An unpaired last field is dropped, and an empty description stops
    // the list, so the "||" terminator and an empty text both add no entry.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty())
            break;
        FileFilterEntry entry;
        entry.description = std::string(fields[i]);
        std::string_view patterns = fields[i + 1];
        // Patterns are split at ";" and trimmed of blanks; empty pieces such as those from ";;"
        // are skipped.
        while (!patterns.empty()) {
            size_t semicolon = patterns.find(';');
            std::string_view pattern = trim(patterns.substr(0, semicolon));
            if (!pattern.empty())
                entry.patterns.emplace_back(pattern);
            if (semicolon == std::string_view::npos)
                break;
            patterns.remove_prefix(semicolon + 1);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string firstExtension(const FileFilterEntry& entry)
{
    std::string_view text = entry.description;
    // The search for the dot starts at the "(", so a dot in the description before it is not
    // taken: "TIFF (*.tif,*.tiff)" gives "tif".
    size_t open = text.find('(');
    if (open == std::string_view::npos) {
        if (entry.patterns.empty())
            return {};
        text = entry.patterns.front();
        open = 0;
    }
    size_t dot = text.find('.', open);
    if (dot == std::string_view::npos)
        return {};
    std::string_view extension = upTo(text.substr(dot + 1), ", );");
    // A wildcard means the entry matches everything: "(*.*)" gives "*" before the ")", and so the
    // result is "".
    if (extension.find_first_of("*?") != std::string_view::npos)
        return {};
    return std::string(extension);
}

int filterIndexForExtension(const std::vector<FileFilterEntry>& entries, std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    if (extension.empty())
        return 0;
    // Only each entry's first extension is compared, so "tiff" does not match "TIFF
    // (*.tif,*.tiff)". With no match the result is entry 0, the same as for an empty extension.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (equalsIgnoringAsciiCase(firstExtension(entries[i]), extension))
            return int(i);
    }
    return 0;
}

std::string toolkitFilter(const FileFilterEntry& entry)
{
    std::string_view description = entry.description;
    // rfind drops only the last parenthesised part; trimming then removes the blanks before it, so
    // "A  (*.a)" becomes "A" and then "A (*.a)".
    size_t open = description.rfind('(');
    if (open != std::string_view::npos)
        description = description.substr(0, open);
    std::string out(trim(description));
    out += " (";
    for (size_t i = 0; i < entry.patterns.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += entry.patterns[i] == "*.*" ? std::string("*") : entry.patterns[i];
    }
    // An entry with no patterns is shown as "(*)".
    if (entry.patterns.empty())
        out += '*';
    out += ')';
    return out;
}

std::string extensionOf(std::string_view fileName)
{
    // Only "/" counts as a separator, so a dot in a directory name is never taken: "/a.dir/file"
    // gives "".
    size_t slash = fileName.rfind('/');
    std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A dot at the start of the last component marks a hidden name, not an extension: ".hidden"
    // gives "".
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

std::string replaceExtension(std::string_view name, std::string_view extension)
{
    if (extension.empty())
        return std::string(name);
    std::string current = extensionOf(name);
    // The stem drops the old extension and its dot: "a.b.tiff" with "tif" keeps "a.b" and gives
    // "a.b.tif". A name with no extension, such as ".hidden", is kept whole.
    std::string_view stem = current.empty() ? name : name.substr(0, name.size() - current.size() - 1);
    return std::string(stem) + "." + std::string(extension);
}

} // namespace pnix
