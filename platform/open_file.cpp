/*
 * Opens a path without blocking, then uses fstat on the descriptor to accept only regular files
 * before restoring blocking mode. readRegularFile builds on this to read a whole file in 64 KiB
 * chunks.
 */
#include "platform/open_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pnix {

int openRegularFile(const std::string& path, int flags, uint64_t* size, int mode)
{
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal from becoming
    // the controlling one.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return -1;
    struct stat info { };
    int code = 0;
    if (::fstat(fd, &info) != 0)
        code = errno;
    else if (!S_ISREG(info.st_mode))
        code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else if (int status = ::fcntl(fd, F_GETFL); status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        code = errno;
    // errno is saved before close, because close may overwrite it.
    if (code != 0) {
        ::close(fd);
        errno = code;
        return -1;
    }
    if (size)
        *size = uint64_t(info.st_size);
    return fd;
}

bool readRegularFile(const std::string& path, std::string& out)
{
    out.clear();
    uint64_t size = 0;
    int fd = openRegularFile(path, O_RDONLY, &size);
    if (fd < 0)
        return false;
    // The size is a hint only: the file may grow or shrink while it is read.
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Interrupted reads are retried rather than reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int code = errno;
            ::close(fd);
            // A failed read leaves `out` empty, never partial.
            out.clear();
            errno = code;
            return false;
        }
        if (got == 0)
            break;
        out.append(buffer, size_t(got));
    }
    ::close(fd);
    return true;
}

} // namespace pnix
