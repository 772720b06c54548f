#pragma once
// pnixtool's plug-in commands:
//   plugins FOLDER [--write-cache FILE]   what a search finds, in menu order
//   plugins --read-cache FILE             a cache as the program reads it at start
//   filter IN OUT --plugin FILE [--name NAME] [--channels MASK] [--selection GREYFILE]
// Neither touches the user's cache.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pnix {

class CPnixDoc;

// Opens `in` as a document, runs `work` on it and saves it as `out`; false (after the reason was
// told) when any step fails.
using DocumentEdit = std::function<bool(
    const std::string& in, const std::string& out, const std::function<bool(CPnixDoc&)>& work)>;

// Nothing when `args` is not a plug-in command or is malformed.
std::optional<bool> pluginCommand(const std::vector<std::string>& args, const DocumentEdit& edit);

} // namespace pnix
