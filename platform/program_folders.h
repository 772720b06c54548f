#pragma once
// The program's folders. What the program keeps "beside itself" is split in two on Linux: the
// shipped read-only defaults (<prefix>/share/pnix, or the source tree's resources/ when run
// from the build) and the user's writable data folder, which holds "Pen", "Texture", "Light"
// and "Preset" and counts as the program folder for stored relative paths.
#include <filesystem>
#include <string_view>

namespace pnix {

// $XDG_DATA_HOME/pnix, or ~/.local/share/pnix.
std::filesystem::path userDataFolder();

// $PNIX_SHARE_DIR when set and not empty, else the folder given to setSharedDataFolder (empty
// until then).
std::filesystem::path sharedDataFolder();
// The program computes this from its own location at start.
void setSharedDataFolder(std::filesystem::path folder);

// An absolute path is returned unchanged; a relative one is placed in the program folder, in
// `subFolder` when one is given.
std::filesystem::path ResolveBesideProgram(
    const std::filesystem::path& path, std::string_view subFolder = {});

// A path lying inside the program folder's `subFolder` (or inside the program folder when no
// sub-folder is given) loses that prefix; any other path is returned unchanged. Comparison is
// exact (case matters) after "." and ".." are resolved. The inverse of ResolveBesideProgram for
// files inside the folder, so stored paths stay valid when the folder moves.
std::filesystem::path MakeRelativeToProgram(
    const std::filesystem::path& path, std::string_view subFolder = {});

// The sub-folders of the program folder, in the order they are created at start.
inline constexpr std::string_view kProgramSubFolders[] = { "Pen", "Texture", "Light", "Preset" };

// Creates the program folder (with its parents) and then its sub-folders in order. A folder
// that exists already is fine; the first one that cannot be made (including a file standing in
// its place) is reported with ReportSystemError and its full path, and nothing after it is
// tried. Returns false on that failure.
bool createProgramFolders();

} // namespace pnix
