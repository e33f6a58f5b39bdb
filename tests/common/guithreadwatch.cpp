#include "guithreadwatch.h"

#include "processstatus.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

GuiThreadWatch::GuiThreadWatch(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &GuiThreadWatch::beat);
}

GuiThreadWatch::~GuiThreadWatch()
{
    if (m_schedulerStats >= 0)
        ::close(m_schedulerStats);
}

void GuiThreadWatch::start()
{
    // Opened here, on the GUI thread: thread-self names the thread that opens it.
    if (m_schedulerStats < 0)
        m_schedulerStats = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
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
    beat();
    m_timer.stop();
}

void GuiThreadWatch::beat()
{
    const double busy = threadCpuMs();
    const double wait = processorWaitMs();
    const Gap gap = gapTo(busy, wait);
    m_sinceBeat.restart();
    m_busyAtBeat = busy;
    m_waitAtBeat = wait;
    m_longestBusyMs = std::max(m_longestBusyMs, gap.busyMs);
    if (gap.wallMs > m_longestGapMs) {
        m_longestGapMs = gap.wallMs;
        m_longestGapEndMs = gap.endMs;
    }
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

// The time the GUI thread has waited for a processor since it began, in ms:
// the second of "<run ns> <run-queue wait ns> <time slices>"; 0 when unknown.
double GuiThreadWatch::processorWaitMs() const
{
    char text[128];
    const ssize_t size = m_schedulerStats < 0 ? -1 : ::pread(m_schedulerStats, text, sizeof(text) - 1, 0);
    if (size <= 0)
        return 0;
    text[size] = '\0';
    char *end = nullptr;
    std::strtoull(text, &end, 10);
    const char *wait = end;
    const unsigned long long ns = std::strtoull(wait, &end, 10);
    return end == wait ? 0 : double(ns) / 1e6;
}

double GuiThreadWatch::longestGapMs() const
{
    if (!m_timer.isActive())
        return m_longestGapMs;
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
    return ProcessStatus::kilobytes("VmHWM:");
}
