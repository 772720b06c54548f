#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/allocator.h"
#include "platform/report.h"

namespace pnix {
namespace {

bool writeAll(int fd, const uint8_t* data, size_t n)
{
    while (n > 0) {
        ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool readWholeFile(const std::string& path, MemoryBlock& out)
{
    out.release();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportSystemError(errno, path);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int code = errno ? errno : EINVAL;
        ::close(fd);
        ReportSystemError(S_ISDIR(info.st_mode) ? EISDIR : code, path);
        return false;
    }
    if (uint64_t(info.st_size) > kMaxBlockBytes) {
        ::close(fd);
        ReportSystemError(EFBIG, path);
        return false;
    }
    if (!out.allocate(uint64_t(info.st_size))) {
        ::close(fd);
        return false;
    }
    uint8_t* data = out.mutableBits();
    size_t done = 0, size = size_t(info.st_size);
    while (done < size) {
        ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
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

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        ReportSystemError(errno, path);
        return false;
    }
    // mkstemp creates 0600; a saved picture gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int code = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        ReportSystemError(code ? code : EIO, path);
        return false;
    }
    return true;
}

std::string lowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

}  // namespace pnix
