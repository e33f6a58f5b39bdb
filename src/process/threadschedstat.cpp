/*
 * Keeps one thread's schedstat file open and parses its run and wait nanoseconds. The file is
 * opened at construction, so the calling thread's file can then be read from other threads. Moves
 * hand the descriptor over, and destruction closes it.
 */
#include "process/threadschedstat.h"

#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

ThreadSchedStat::ThreadSchedStat(const char *path)
    : m_fd(::open(path, O_RDONLY | O_CLOEXEC))
{
}

ThreadSchedStat ThreadSchedStat::ofCurrentThread()
{
    // thread-self names the calling thread, so it is resolved now, by the thread that calls.
    return ThreadSchedStat("/proc/thread-self/schedstat");
}

ThreadSchedStat ThreadSchedStat::ofThread(qint64 tid)
{
    return ThreadSchedStat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid).toLocal8Bit().constData());
}

qint64 ThreadSchedStat::currentThreadId()
{
    return qint64(::syscall(SYS_gettid));
}

ThreadSchedStat::ThreadSchedStat(ThreadSchedStat &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

ThreadSchedStat &ThreadSchedStat::operator=(ThreadSchedStat &&other) noexcept
{
    // Swapping leaves this object's old descriptor in other, whose destructor closes it.
    std::swap(m_fd, other.m_fd);
    return *this;
}

ThreadSchedStat::~ThreadSchedStat()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The file reads "<run ns> <run-queue wait ns> <time slices>".
bool ThreadSchedStat::read(Times *times) const
{
    char text[128];
    // Reading at offset 0 rereads the whole file each time and never moves a shared file offset.
    // One byte is kept back for the terminator.
    const ssize_t size = m_fd < 0 ? -1 : ::pread(m_fd, text, sizeof(text) - 1, 0);
    if (size <= 0)
        return false;
    text[size] = '\0';
    char *end = nullptr;
    // For "1500 200 3", run is 1500 and the second parse from " 200 3" gives 200. The third field
    // is ignored.
    const unsigned long long run = std::strtoull(text, &end, 10);
    if (end == text)
        return false;
    const char *wait = end;
    const unsigned long long waited = std::strtoull(wait, &end, 10);
    if (end == wait)
        return false;
    times->runNs = qint64(run);
    times->waitNs = qint64(waited);
    return true;
}
