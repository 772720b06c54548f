#pragma once
// The two desktop files that tie ".pnx" to PNix, read and edited as text:
// - the shared-mime-info package (mime/packages/pnix.xml) that maps "*.pnx" to PNix's type;
// - the mimeapps.list files whose [Default Applications] and [Added Associations] lines may
//   name PNix's desktop entry.
#include <optional>
#include <string>
#include <string_view>

namespace regsweep {

// True when the package maps "*.pnx" to `mimeType` and to nothing else: at least one glob
// whose pattern is "*.pnx" (any letter case, as file-name globs match) and every such glob
// inside a <mime-type> whose type is exactly `mimeType` (case matters). Comments, processing
// instructions and namespace prefixes are skipped; a tag that cannot be read makes the answer
// false, so a package we do not understand is left alone.
bool mapsPnxTo(std::string_view packageXml, std::string_view mimeType);

// The mimeapps.list text with `desktopId` taken out of every list in its [Default
// Applications] and [Added Associations] groups; other applications on the same line stay in
// their order, and a line left with no application goes. nullopt when nothing names it.
std::optional<std::string> withoutDesktopId(std::string_view text, std::string_view desktopId);

// `text` without the blanks (space, tab, line ends) at either end.
std::string_view trimmed(std::string_view text);

} // namespace regsweep
