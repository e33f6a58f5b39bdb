/*
 * Measures how long the GUI thread goes between beats of a precise timer that runs on it. A gap
 * much longer than the interval means the thread was busy or not scheduled. Each beat splits the
 * gap since the previous beat into wall time, the thread's own CPU time and time spent waiting for
 * a processor, and keeps the longest figures. start resets the baselines and maxima; stop closes
 * the last gap.
 */
#include "guithreadwatch.h"

#include "process/processstatus.h"

#include <algorithm>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Combines seconds and nanoseconds into ms: 2 s and 500000000 ns give 2500.
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

GuiThreadWatch::GuiThreadWatch(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &GuiThreadWatch::beat);
}

void GuiThreadWatch::start()
{
    // Opened here, on the GUI thread: thread-self names the thread that opens it.
    if (!m_schedulerStats.isOpen())
        m_schedulerStats = ThreadSchedStat::ofCurrentThread();
    m_longestGapMs = 0;
    m_longestGapEndMs = 0;
    m_longestBusyMs = 0;
    m_longestOwn = Gap();
    m_busyAtBeat = threadCpuMs();
    m_waitAtBeat = processorWaitMs();
    m_sinceStart.start();
    m_sinceBeat.start();
    m_timer.start();
}

void GuiThreadWatch::stop()
{
    if (!m_timer.isActive())
        return;
    // A final beat counts the gap up to stop; the early return keeps a second stop from adding
    // one.
    beat();
    m_timer.stop();
}

void GuiThreadWatch::beat()
{
    const double busy = threadCpuMs();
    const double wait = processorWaitMs();
    // Computed before restarting the baselines, so the gap covers the span since the previous
    // beat.
    const Gap gap = gapTo(busy, wait);
    m_sinceBeat.restart();
    m_busyAtBeat = busy;
    m_waitAtBeat = wait;
    m_longestBusyMs = std::max(m_longestBusyMs, gap.busyMs);
    if (gap.wallMs > m_longestGapMs) {
        m_longestGapMs = gap.wallMs;
        // Remembers when, in ms since start, the longest gap ended.
        m_longestGapEndMs = gap.endMs;
    }
    // The own-time maximum keeps the whole Gap, compared by ownMs().
    if (gap.ownMs() > m_longestOwn.ownMs())
        m_longestOwn = gap;
}

GuiThreadWatch::Gap GuiThreadWatch::gapTo(double busyMs, double waitMs) const
{
    Gap gap;
    gap.wallMs = double(m_sinceBeat.nsecsElapsed()) / 1e6;
    gap.busyMs = busyMs - m_busyAtBeat;
    // Never more than the gap: the clocks are read at slightly different times.
    gap.waitMs = std::min(std::max(waitMs - m_waitAtBeat, 0.0), gap.wallMs);
    gap.endMs = m_sinceStart.elapsed();
    return gap;
}

// The time the GUI thread has waited for a processor since it began, in ms;
// 0 when unknown.
double GuiThreadWatch::processorWaitMs() const
{
    ThreadSchedStat::Times times;
    return m_schedulerStats.read(&times) ? double(times.waitNs) / 1e6 : 0;
}

double GuiThreadWatch::longestGapMs() const
{
    if (!m_timer.isActive())
        return m_longestGapMs;
    // While running, the gap still open counts too, so a thread blocked right now is not missed.
    return std::max(m_longestGapMs, double(m_sinceBeat.nsecsElapsed()) / 1e6);
}

GuiThreadWatch::Gap GuiThreadWatch::longestOwnGap() const
{
    if (!m_timer.isActive())
        return m_longestOwn;
    const Gap now = gapTo(threadCpuMs(), processorWaitMs());
    return now.ownMs() > m_longestOwn.ownMs() ? now : m_longestOwn;
}

qint64 GuiThreadWatch::peakResidentKb()
{
    // VmHWM is the peak resident set size the kernel reports for the process.
    return ProcessStatus::kilobytes("VmHWM:");
}
