#pragma once
// Opening a user-supplied path without hanging: a FIFO, a terminal or a device would block open()
// or read() for ever, so the path is opened non-blocking, refused unless it is a regular file,
// and only then switched back to blocking I/O.
#include <cstdint>
#include <string>

namespace pnix {

// Opens an existing regular file with `flags` (O_RDONLY, O_RDWR, optionally O_CREAT) plus
// O_CLOEXEC. Returns the descriptor, or -1 with errno set: EISDIR for a folder, EINVAL for any
// other kind of file. Gives the file's size in `size` when asked.
int openRegularFile(const std::string& path, int flags, uint64_t* size = nullptr, int mode = 0666);

// Reads the whole regular file at `path` into `out`. Returns false with errno set on failure.
bool readRegularFile(const std::string& path, std::string& out);

} // namespace pnix
