#pragma once
// Registration of the .pnx document type with the desktop (freedesktop.org rules):
// - the document type is the desktop entry $XDG_DATA_HOME/applications/pnix.desktop, which
//   opens files of the MIME type application/x-pnix with the program;
// - the extension is the shared-mime-info package $XDG_DATA_HOME/mime/packages/pnix.xml that
//   maps "*.pnx" to application/x-pnix. It is written only when no other package there claims
//   "*.pnx" already, and removed only when it is ours.
#include <filesystem>
#include <functional>

namespace pnix {

inline constexpr const char* kPnixMimeType = "application/x-pnix";

// True when the desktop entry exists.
bool isAssociated();

// On: writes the desktop entry for `programPath` and, unless "*.pnx" belongs to another
// package, the MIME package. Off: removes the desktop entry, our MIME package and every
// "pnix.desktop" named in the user's mimeapps.list defaults. Returns false when a file could
// not be written or removed.
bool setAssociation(bool on, const std::filesystem::path& programPath);

// Called with $XDG_DATA_HOME/mime after the MIME package was written or removed. The default
// runs `update-mime-database` on it when that program exists and ignores its failure. Returns
// the previous one; tests install their own so they never depend on the system.
using MimeDatabaseRefresh = std::function<void(const std::filesystem::path& mimeFolder)>;
MimeDatabaseRefresh setMimeDatabaseRefresh(MimeDatabaseRefresh refresh);

} // namespace pnix
