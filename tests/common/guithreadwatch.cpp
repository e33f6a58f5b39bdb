#include "guithreadwatch.h"

#include "processstatus.h"

#include <algorithm>
#include <ctime>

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

void GuiThreadWatch::start()
{
    m_longestGapMs = 0;
    m_longestGapEndMs = 0;
    m_longestBusyMs = 0;
    m_busyAtBeat = threadCpuMs();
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
    const double gap = double(m_sinceBeat.nsecsElapsed()) / 1e6;
    m_sinceBeat.restart();
    const double busy = threadCpuMs();
    m_longestBusyMs = std::max(m_longestBusyMs, busy - m_busyAtBeat);
    m_busyAtBeat = busy;
    if (gap > m_longestGapMs) {
        m_longestGapMs = gap;
        m_longestGapEndMs = m_sinceStart.elapsed();
    }
}

double GuiThreadWatch::longestGapMs() const
{
    if (!m_timer.isActive())
        return m_longestGapMs;
    return std::max(m_longestGapMs, double(m_sinceBeat.nsecsElapsed()) / 1e6);
}

qint64 GuiThreadWatch::peakResidentKb()
{
    return ProcessStatus::kilobytes("VmHWM:");
}
