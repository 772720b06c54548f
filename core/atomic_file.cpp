#include "core/atomic_file.h"

#include "platform/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    abandon();
}

bool AtomicFileWriter::open(const std::string& path)
{
    abandon();
    m_path = path;
    m_temp = path + ".XXXXXX";
    m_failed = false;
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return fail(errno);
    }
    // mkstemp creates 0600; a saved document gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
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
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(m_temp.c_str(), m_path.c_str()) != 0)
        return fail(errno);
    m_temp.clear();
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
