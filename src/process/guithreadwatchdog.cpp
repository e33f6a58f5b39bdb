/*
 * A thread of its own wakes every kCheckMs and, while watching, asks overBound() whether the GUI
 * thread's unanswered time, the resident memory or the work's processor time is past its bound.
 * The GUI thread's timer calls beat(), which stamps the answer time and the GUI thread's processor
 * wait by then. Watching ends before the handler runs, so each watch() stops at most once. Shared
 * fields are read and written under m_mutex.
 */
#include "process/guithreadwatchdog.h"

#include "process/processstatus.h"
#include "process/threadgrouptime.h"

#include <algorithm>
#include <chrono>

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

} // namespace

// The GUI thread's statistics are taken from the constructing thread; the watching thread is
// started last, once the members it reads are made.
GuiThreadWatchdog::GuiThreadWatchdog(StopHandler onStop, QObject *parent)
    : QObject(parent)
    , m_onStop(std::move(onStop))
    , m_guiThread(ThreadSchedStat::ofThread(ThreadSchedStat::currentThreadId()))
{
    m_heartbeat.setInterval(kBeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &GuiThreadWatchdog::beat);
    m_thread = std::thread([this] { run(); });
}

GuiThreadWatchdog::~GuiThreadWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so the waiting thread's predicate sees it; the join runs before any
        // member is destroyed.
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void GuiThreadWatchdog::watch(const Bounds &bounds)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a first watch stamps a fresh answer; a repeated one keeps the last beat and takes
        // only the new bounds.
        if (!m_watching) {
            m_answeredNs = monotonicNs();
            m_waitAtAnswerNs = guiWaitNs();
        }
        m_bounds = bounds;
        m_watching = true;
    }
    m_heartbeat.start();
    m_wake.notify_all();
}

void GuiThreadWatchdog::watchWork(std::shared_ptr<const ThreadGroupTime> work)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_work = std::move(work);
}

void GuiThreadWatchdog::unwatch()
{
    m_heartbeat.stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watching = false;
    m_work.reset();
}

bool GuiThreadWatchdog::isWatching() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_watching;
}

void GuiThreadWatchdog::beat()
{
    // Read before locking, so the lock is held only for the two stores.
    const qint64 wait = guiWaitNs();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answeredNs = monotonicNs();
    m_waitAtAnswerNs = wait;
}

qint64 GuiThreadWatchdog::guiWaitNs() const
{
    ThreadSchedStat::Times times;
    return m_guiThread.read(&times) ? times.waitNs : 0;
}

void GuiThreadWatchdog::run()
{
    qint64 checkedNs = monotonicNs();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kCheckMs), [this] { return m_quit; });
        if (m_quit)
            return;
        const qint64 now = monotonicNs();
        const qint64 late = now - checkedNs - qint64(kCheckMs) * 1000 * 1000;
        checkedNs = now;
        if (!m_watching)
            continue;
        // E.g. a check that comes 5100 ms after the last, with 100 ms asked for, is 5000 ms late.
        // The last answer moves 5 s forward, so a stopped process is not taken for an unanswering
        // GUI thread.
        if (late > kStoodStillNs)
            m_answeredNs += late;
        Stop stop;
        if (!overBound(now, &stop))
            continue;
        m_watching = false;
        // Unlocked so the handler can call isWatching, and beat can take the mutex, without
        // waiting on the handler.
        lock.unlock();
        m_onStop(stop);
        lock.lock();
    }
}

// Called with the mutex held.
bool GuiThreadWatchdog::overBound(qint64 nowNs, Stop *stop)
{
    const qint64 waited = std::max<qint64>(guiWaitNs() - m_waitAtAnswerNs, 0);
    // E.g. 3000 ms since the last beat, of which the GUI thread waited 800 ms for a processor,
    // gives 2200 ms unanswered. The growth of the wait is clamped at 0, as when it cannot be read.
    stop->unansweredMs = (nowNs - m_answeredNs - waited) / (1000 * 1000);
    const qint64 residentKb = ProcessStatus::kilobytes("VmRSS:");
    stop->residentBytes = residentKb < 0 ? 0 : residentKb * 1024;
    // A bound of 0 is not checked; the first bound passed, in this order, gives the reason.
    if (m_bounds.maxUnansweredMs > 0 && stop->unansweredMs > m_bounds.maxUnansweredMs) {
        stop->reason = Reason::Unanswered;
        return true;
    }
    if (m_bounds.maxResidentBytes > 0 && stop->residentBytes > m_bounds.maxResidentBytes) {
        stop->reason = Reason::Resident;
        return true;
    }
    // Work that has ended is over, whatever it took.
    if (m_bounds.maxWorkMs > 0 && m_work && m_work->isWorking()) {
        stop->workMs = m_work->runNs() / (qint64(1000) * 1000);
        if (stop->workMs > m_bounds.maxWorkMs) {
            stop->reason = Reason::Work;
            return true;
        }
    }
    return false;
}
