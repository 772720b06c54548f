/*
 * Reads whole files into a MemoryBlock, opens files for reading, and writes whole files through
 * AtomicFileWriter. Reading and opening show the system error with the path on failure.
 */
#include "core/file_io.h"

#include "core/allocator.h"
#include "core/atomic_file.h"
#include "platform/open_file.h"
#include "platform/report.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pnix {

bool readWholeFile(const std::string& path, MemoryBlock& out)
{
    out.release();
    uint64_t fileSize = 0;
    int fd = openRegularFile(path, O_RDONLY, &fileSize);
    if (fd < 0) {
        ReportSystemError(errno, path);
        return false;
    }
    // Checked before allocating, so an oversized file fails with EFBIG instead of attempting a
    // huge allocation.
    if (fileSize > kMaxBlockBytes) {
        ::close(fd);
        ReportSystemError(EFBIG, path);
        return false;
    }
    if (!out.allocate(fileSize)) {
        ::close(fd);
        return false;
    }
    uint8_t* data = out.mutableBits();
    size_t done = 0, size = size_t(fileSize);
    // read may return fewer bytes than asked, so the loop continues from where it stopped, and
    // EINTR simply retries.
    while (done < size) {
        ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A return of 0 before the size is reached means the file ended early, which sets no
            // errno of its own, so EIO is reported instead.
            int code = got < 0 ? errno : EIO;
            ::close(fd);
            out.release();
            ReportSystemError(code, path);
            return false;
        }
        done += size_t(got);
    }
    ::close(fd);
    return true;
}

int openFileForReading(const std::string& path)
{
    int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0)
        ReportSystemError(errno, path);
    return fd;
}

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    AtomicFileWriter out;
    return out.open(path) && out.write(bytes.data(), bytes.size()) && out.commit();
}

std::string lowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // Only ASCII A-Z are lowered; every other byte, including the bytes of UTF-8 names, stays as
    // it is.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

} // namespace pnix
