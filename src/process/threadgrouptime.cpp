/*
 * Sums the processor time of a group's threads, both running and ended. Each Member adds its
 * thread and an open schedstat handle under the group's mutex. Its destructor folds the thread's
 * last run time into m_endedNs and drops the entry, and runNs adds fresh readings of the live
 * entries to that sum.
 */
#include "process/threadgrouptime.h"

#include <algorithm>

ThreadGroupTime::Member::Member(ThreadGroupTime &group)
    : m_group(group)
    , m_tid(ThreadSchedStat::currentThreadId())
{
    std::lock_guard<std::mutex> lock(m_group.m_mutex);
    m_group.m_running.push_back({m_tid, ThreadSchedStat::ofCurrentThread()});
}

// The thread's last time is read here, while its schedstat file still exists.
ThreadGroupTime::Member::~Member()
{
    std::lock_guard<std::mutex> lock(m_group.m_mutex);
    const auto found = std::find_if(m_group.m_running.begin(), m_group.m_running.end(),
                                    [this](const Running &running) { return running.tid == m_tid; });
    // With no entry for this thread id, nothing is added or removed.
    if (found == m_group.m_running.end())
        return;
    ThreadSchedStat::Times times;
    // When the last read fails, the thread's time never reaches m_endedNs.
    if (found->stat.read(&times))
        m_group.m_endedNs += times.runNs;
    m_group.m_running.erase(found);
}

qint64 ThreadGroupTime::runNs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 total = m_endedNs;
    for (const Running &running : m_running) {
        ThreadSchedStat::Times times;
        if (running.stat.read(&times))
            total += times.runNs;
    }
    return total;
}

bool ThreadGroupTime::isWorking() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_running.empty();
}
