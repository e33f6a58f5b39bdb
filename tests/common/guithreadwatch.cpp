#include "guithreadwatch.h"

#include "processstatus.h"

#include <algorithm>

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
    m_sinceStart.start();
    m_sinceBeat.start();
    m_timer.start();
}

void GuiThreadWatch::beat()
{
    const qint64 gap = m_sinceBeat.restart();
    if (gap > m_longestGapMs) {
        m_longestGapMs = gap;
        m_longestGapEndMs = m_sinceStart.elapsed();
    }
}

qint64 GuiThreadWatch::longestGapMs() const
{
    return std::max(m_longestGapMs, m_sinceBeat.isValid() ? m_sinceBeat.elapsed() : 0);
}

qint64 GuiThreadWatch::peakResidentKb()
{
    return ProcessStatus::kilobytes("VmHWM:");
}
