#pragma once
// For tests: another process that holds an flock on a file until the object goes, or for at most
// `limit`, so that code which wrongly waits for the lock makes its test fail instead of hang.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pnix::test {

class ScopedLockHolder {
public:
    explicit ScopedLockHolder(
        const std::filesystem::path& path, std::chrono::seconds limit = std::chrono::seconds(4))
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls: the test process may run threads.
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            (void)!::write(ready[1], &locked, 1);
            ::sleep(static_cast<unsigned>(limit.count()));
            ::_exit(0);
        }
        ::close(ready[1]);
        char locked = 0;
        if (m_pid > 0 && ::read(ready[0], &locked, 1) == 1)
            m_locked = locked == 1;
        ::close(ready[0]);
    }
    ~ScopedLockHolder() { release(); }
    ScopedLockHolder(const ScopedLockHolder&) = delete;
    ScopedLockHolder& operator=(const ScopedLockHolder&) = delete;

    bool locked() const { return m_locked; }
    void release()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_locked = false;
    }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

} // namespace pnix::test
