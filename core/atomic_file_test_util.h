#pragma once
// For save-failure tests: a file size limit for the length of a scope, so that writes past the
// limit fail with EFBIG. Tests run as root, where permissions do not stop a write; the limit does.
// Keep test assertions out of the scope: their output could be cut off by the limit too.
#include <signal.h>
#include <sys/resource.h>

namespace pnix::test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // A write past the limit then fails instead of raising the signal.
        m_previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::signal(SIGXFSZ, m_previousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_previous {};
    sighandler_t m_previousHandler = SIG_DFL;
};

} // namespace pnix::test
