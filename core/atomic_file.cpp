#include "core/atomic_file.h"

#include "platform/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pnix {
namespace {

constexpr size_t kBufferBytes = 1 << 16;

bool writeAll(int fd, const uint8_t* data, uint64_t n)
{
    while (n > 0) {
        ssize_t written = ::write(fd, data, size_t(std::min<uint64_t>(n, 1u << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        n -= uint64_t(written);
    }
    return true;
}

// Where a save of `path` writes: through symbolic links to the file they name, so that saving
// through a link updates its file and keeps the link. Empty with `code` set when the links loop.
std::string resolveLinks(const std::string& path, int& code)
{
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info { };
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current.string();
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec) {
            code = ec.value();
            return {};
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    code = ELOOP;
    return {};
}

// Temporaries of `target` are "<name>.pnix-save-XXXXXX" beside it.
std::string temporaryPrefix(const std::string& target)
{
    return target + ".pnix-save-";
}

// Removes the temporaries of `target` that a killed save left behind: those whose writer no
// longer holds their lock. They can be as large as the document.
void removeStaleTemporaries(const std::string& target)
{
    const std::filesystem::path prefix = temporaryPrefix(target);
    const std::string name = prefix.filename().string();
    std::error_code ec;
    std::filesystem::directory_iterator entries(
        prefix.parent_path().empty() ? "." : prefix.parent_path(), ec);
    for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        const std::string entry = entries->path().filename().string();
        if (entry.size() != name.size() + 6 || entry.compare(0, name.size(), name) != 0)
            continue;
        int fd = ::open(entries->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info { };
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(entries->path().c_str());
        ::close(fd);
    }
}

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    abandon();
}

bool AtomicFileWriter::open(const std::string& path)
{
    abandon();
    m_path = path;
    m_failed = false;
    int code = 0;
    m_target = resolveLinks(path, code);
    if (m_target.empty())
        return fail(code);
    removeStaleTemporaries(m_target);
    m_temp = temporaryPrefix(m_target) + "XXXXXX";
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return fail(errno);
    }
    // Held until the rename: a later save that can lock a temporary knows its writer is gone.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    struct stat old { };
    if (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The saved file keeps the permissions and, where we may, the owner of the one it
        // replaces: a private drawing stays private. The owner goes first, since changing it
        // clears set-id bits.
        if (::fchown(m_fd, old.st_uid, old.st_gid) != 0)
            ::fchown(m_fd, uid_t(-1), old.st_gid);
        ::fchmod(m_fd, old.st_mode & 07777);
    } else {
        // mkstemp creates 0600; a new document gets the usual permissions.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool AtomicFileWriter::write(const void* data, uint64_t n)
{
    if (m_fd < 0 || m_failed)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_buffer.size() + n <= kBufferBytes) {
        m_buffer.insert(m_buffer.end(), bytes, bytes + n);
        return true;
    }
    if (!flush())
        return false;
    if (n < kBufferBytes) {
        m_buffer.assign(bytes, bytes + n);
        return true;
    }
    return writeAll(m_fd, bytes, n) || fail(errno ? errno : EIO);
}

bool AtomicFileWriter::flush()
{
    if (m_buffer.empty())
        return true;
    bool ok = writeAll(m_fd, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok || fail(errno ? errno : EIO);
}

bool AtomicFileWriter::commit()
{
    if (m_fd < 0 || m_failed)
        return false;
    if (!flush())
        return false;
    if (::fsync(m_fd) != 0)
        return fail(errno);
    // Renamed while still open and locked, so that no other save takes it for a stale one.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return fail(errno);
    m_temp.clear();
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    return true;
}

void AtomicFileWriter::abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_buffer.clear();
}

bool AtomicFileWriter::fail(int code)
{
    if (!m_failed)
        ReportSystemError(code ? code : EIO, m_path);
    m_failed = true;
    abandon();
    return false;
}

} // namespace pnix
