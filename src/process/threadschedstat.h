#ifndef THREADSCHEDSTAT_H
#define THREADSCHEDSTAT_H

#include <QString>

// What the scheduler counts for one thread of this process (its schedstat
// file): the time it ran on a processor and the time it was ready to run but
// waited for one. On a busy machine the second is the machine's, not the
// thread's: a stretch of wall time less that wait is the time the thread
// spent on its own work or blocked in a wait of its own (a lock, the disk).
class ThreadSchedStat
{
public:
    struct Times {
        qint64 runNs = 0;
        qint64 waitNs = 0;
    };

    // The thread that makes it (opened at once: the name is the caller's).
    static ThreadSchedStat ofCurrentThread();
    // Another thread of this process, by its id.
    static ThreadSchedStat ofThread(qint64 tid);
    // The id of the calling thread.
    static qint64 currentThreadId();

    ThreadSchedStat() = default;
    ThreadSchedStat(ThreadSchedStat &&other) noexcept;
    ThreadSchedStat &operator=(ThreadSchedStat &&other) noexcept;
    ThreadSchedStat(const ThreadSchedStat &) = delete;
    ThreadSchedStat &operator=(const ThreadSchedStat &) = delete;
    ~ThreadSchedStat();

    // Whether the system tells this thread's times.
    bool isOpen() const { return m_fd >= 0; }
    // The times so far; false (and times left alone) when unknown. Safe from
    // any thread.
    bool read(Times *times) const;

private:
    explicit ThreadSchedStat(const char *path);

    int m_fd = -1;
};

#endif // THREADSCHEDSTAT_H
