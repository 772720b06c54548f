#pragma once
// Adobe Illustrator 3 text: how paths leave and enter the program through ".ai" files and the
// clipboard format "ADOBE AI3". Coordinates are image pixels with the origin at the bottom left
// and y upwards: path (x, y) is written as (W·x, H·(1 − y)) for a W × H image.
//
// Numbers are written with six decimals and read without regard to the user's locale.
#include "paths/path_model.h"

#include <string>
#include <string_view>

namespace pnix {

inline constexpr const char* kIllustratorClipboardFormat = "ADOBE AI3";

// Bounds of the text.
inline constexpr size_t kMaxIllustratorLine = 4096; // longer lines are ignored
inline constexpr size_t kMaxIllustratorItems = 1u << 20; // points plus groups
inline constexpr double kMaxIllustratorNumber = 1e9; // |value| is clamped to this

enum class IllustratorSelection {
    All, // file export: every sub-path and group
    Selected, // copy: selected sub-paths and selected groups (a group whole)
};

// The whole document text: prolog (boxes 0 0 W H), one block per sub-path ("m", one segment
// line per segment, then "n" closed or "N" open), groups in "u"/"U", trailer. Lines end in "\r".
// Written numbers are limited to ±kMaxIllustratorNumber pixels, like the reader's.
std::string writeIllustrator(const PathSet& set, int width, int height, IllustratorSelection which);
// Cut: the text of the selected paths, which are then removed from the set.
std::string cutIllustrator(PathSet& set, int width, int height);

// Reads the paths of Illustrator text (up to the first zero byte, if any) and appends them to
// `set`; new sub-paths and groups are selected. Paths start after the "%%EndSetup" line and end
// at "%%Trailer", "%%EOF" or the end of the text. Numbers are clamped to ±kMaxIllustratorNumber
// before they are truncated to whole pixels; a line whose number is not finite, or with fewer
// numbers than its operator takes, is ignored. Refused (false, `set` untouched) for text with
// more than kMaxIllustratorItems points and groups or groups nested deeper than kMaxGroupDepth,
// and for a zero width or height.
bool readIllustrator(PathSet& set, std::string_view text, int width, int height);

// Path export (32803): writes the text and its terminating zero byte to `path`, with the busy
// text 61414. A file that cannot be written is reported with the system's text after its name
// and leaves no partial file.
bool exportIllustratorFile(const std::string& path, const PathSet& set, int width, int height);
// Path import (32804): reads the whole file (busy text 61415) and appends its paths. Open
// failures are reported with the system's text after the file name.
bool importIllustratorFile(const std::string& path, PathSet& set, int width, int height);

} // namespace pnix
