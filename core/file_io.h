#pragma once
// Whole-file reads and safe whole-file writes. A write goes to a temporary file beside the
// target, is synced and then renamed over it, so a failed save never destroys the old file.
#include "core/memory_block.h"

#include <cstdint>
#include <span>
#include <string>

namespace pnix {

// Reads the whole file into `out`. On failure shows the system error with the path and fails.
bool readWholeFile(const std::string& path, MemoryBlock& out);

// Opens the regular file `path` for reading without blocking on a FIFO or device, which are
// refused. On failure shows the system error with the path (EISDIR for a folder) and returns -1.
int openFileForReading(const std::string& path);

// Writes `bytes` to `path` through a temporary file. On failure shows the system error with the
// path, removes the temporary file and leaves any old file untouched.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// Lower-case extension with its dot (".tif"), or empty.
std::string lowerExtension(const std::string& path);

} // namespace pnix
