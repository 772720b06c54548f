#pragma once
// The file dialog's rules without the window: one remembered folder per kind of file ("slot"),
// stored relative to the program folder, the filter texts of the string table, and the choice of
// filter entry and default extension for an initial file name.
//
// Filter texts come in the form "description|pattern;pattern|description|pattern||"; each
// description names its extensions in parentheses, e.g. "TIFFﾌｧｲﾙ (*.tif,*.tiff)".
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pnix {

// The kinds of file; each remembers its own folder.
enum FileDialogSlot : int {
    kSlotDocument = 0, // documents: open and save as
    kSlotColourExport = 1, // export of the colour channel
    kSlotShadedExport = 2, // export of the shaded image, both forms
    kSlotHeightExport = 3, // export of the height channel
    kSlotSelectionExport = 4,
    kSlotPaths = 5, // paths: save and open
    kSlotPenList = 6, // brush list files
    kSlotPenImage = 7, // brush pattern image
    kSlotLight = 8, // light settings files
    kSlotTextureList = 9, // texture list files
    kSlotTextureImage = 10, // texture image
};
inline constexpr int kFileDialogSlotCount = 11;

// A slot's default folder as stored: "" for the program folder itself, else its sub-folder.
std::string_view defaultSlotFolder(int slot);

// The stored folders of all slots (section "FileDialogInitialPath", "Path0".."Path10"), in the
// form MakeRelativeToProgram gives: relative inside the program folder, absolute elsewhere.
using FileDialogFolders = std::array<std::string, kFileDialogSlotCount>;
void exchangeFileDialogFolders(SettingsStore& store, Direction direction, FileDialogFolders& folders);

// The folder a slot starts in (resolved beside the program).
std::filesystem::path resolveSlotFolder(const FileDialogFolders& folders, int slot);
// The stored form of a folder: "" for the program folder, relative inside it, else unchanged.
std::string storedSlotFolder(const std::filesystem::path& folder);

struct FileFilterEntry {
    std::string description; // e.g. "TIFFﾌｧｲﾙ (*.tif,*.tiff)"
    std::vector<std::string> patterns; // e.g. "*.tif", "*.tiff"
};

// Splits a filter text at "|"; pairs whose description is empty end the list.
std::vector<FileFilterEntry> parseFileFilter(std::string_view text);

// The first extension an entry names: the text after the first "." that follows the "(" of its
// description, up to ",", " ", ")" or ";". An entry without parentheses uses its first pattern.
// "*" (all files) gives "".
std::string firstExtension(const FileFilterEntry& entry);

// The entry whose first extension equals `extension` (ASCII case ignored; a leading "." is
// ignored); 0 when none does or the extension is empty.
int filterIndexForExtension(const std::vector<FileFilterEntry>& entries, std::string_view extension);

// The entry in the windowing toolkit's form: the description without its parenthesised list,
// then the patterns separated by blanks in parentheses. "*.*" becomes "*", which matches names
// without a dot too.
std::string toolkitFilter(const FileFilterEntry& entry);

// "name.ext" with the name's extension (if any) replaced; an empty extension leaves the name.
std::string replaceExtension(std::string_view name, std::string_view extension);

// The name's extension without the dot ("" when it has none; a leading dot is not one).
std::string extensionOf(std::string_view fileName);

} // namespace pnix
