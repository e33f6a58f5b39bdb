#ifndef THREADGROUPTIME_H
#define THREADGROUPTIME_H

#include "process/threadschedstat.h"

#include <mutex>
#include <vector>

// The processor time the threads of one piece of work have run together,
// those that have ended included: each thread is a member while it works.
// Time a thread spends blocked (on a lock, the disk, input that does not
// come) or waiting for a processor is not counted.
class ThreadGroupTime
{
public:
    // The calling thread counts for the group from its construction to its
    // destruction, on the same thread.
    class Member
    {
    public:
        explicit Member(ThreadGroupTime &group);
        ~Member();
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;

    private:
        ThreadGroupTime &m_group;
        const qint64 m_tid;
    };

    ThreadGroupTime() = default;
    ThreadGroupTime(const ThreadGroupTime &) = delete;
    ThreadGroupTime &operator=(const ThreadGroupTime &) = delete;

    // Any thread.
    qint64 runNs() const;
    // Whether a member is still at work.
    bool isWorking() const;

private:
    struct Running {
        qint64 tid = 0;
        ThreadSchedStat stat;
    };

    mutable std::mutex m_mutex;
    std::vector<Running> m_running;
    qint64 m_endedNs = 0;
};

#endif // THREADGROUPTIME_H
