#ifndef GUITHREADWATCH_H
#define GUITHREADWATCH_H

#include "process/threadschedstat.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How the GUI thread answers while it is watched: a heartbeat timer on its
// event loop, as a window manager's ping would be answered, records the
// longest time between two beats; and the process's peak resident size.
// Made and started on the GUI thread.
//
// On a busy machine a gap also holds the time the thread was ready but
// waited for a processor, which is the machine's, not the program's. The
// scheduler counts that wait for each thread; a gap less that wait is the
// time the thread spent on its own work or blocked in a wait of its own (on
// a lock, a worker, the disk), which a quiet machine would show as the gap.
class GuiThreadWatch : public QObject
{
public:
    struct Gap {
        double wallMs = 0; // from one beat to the next
        double busyMs = 0; // the GUI thread's processor time within it
        double waitMs = 0; // the time it was ready to run but waited for a processor
        qint64 endMs = 0; // when it ended, in ms from the start
        // The part of the gap the thread itself kept from answering.
        double ownMs() const { return wallMs - waitMs; }
    };

    explicit GuiThreadWatch(int intervalMs = 50);

    // Starts the heartbeat anew and forgets the gaps seen so far.
    void start();
    // Counts the time since the last beat as a gap, and stops.
    void stop();
    // The longest time from one beat to the next (or to now, or to the
    // stop), in ms, and when it ended, in ms from the start.
    double longestGapMs() const;
    qint64 longestGapEndMs() const { return m_longestGapEndMs; }
    // The most processor time the GUI thread spent between two beats, in
    // ms: the part of a gap that is the thread's own work, not a wait for a
    // processor of a busy machine.
    double longestBusyMs() const { return m_longestBusyMs; }
    // The gap (up to now while the watch runs) with the longest time of the
    // thread's own, Gap::ownMs.
    Gap longestOwnGap() const;
    // Whether the system tells the thread's waits for a processor; when it
    // does not, they count as 0 and a gap is all the thread's own.
    bool knowsProcessorWait() const { return m_schedulerStats.isOpen(); }
    // The peak resident size of the process (VmHWM) in kB; -1 when unknown.
    static qint64 peakResidentKb();

private:
    void beat();
    Gap gapTo(double busyMs, double waitMs) const;
    double processorWaitMs() const;

    QTimer m_timer;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceBeat;
    double m_longestGapMs = 0;
    qint64 m_longestGapEndMs = 0;
    double m_busyAtBeat = 0;
    double m_longestBusyMs = 0;
    double m_waitAtBeat = 0;
    Gap m_longestOwn;
    ThreadSchedStat m_schedulerStats; // the GUI thread's, kept open
};

#endif // GUITHREADWATCH_H
