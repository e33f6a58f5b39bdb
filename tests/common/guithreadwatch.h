#ifndef GUITHREADWATCH_H
#define GUITHREADWATCH_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How the GUI thread answers while it is watched: a heartbeat timer on its
// event loop, as a window manager's ping would be answered, records the
// longest time between two beats; and the process's peak resident size.
// Made and started on the GUI thread.
class GuiThreadWatch : public QObject
{
public:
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
    // The peak resident size of the process (VmHWM) in kB; -1 when unknown.
    static qint64 peakResidentKb();

private:
    void beat();

    QTimer m_timer;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceBeat;
    double m_longestGapMs = 0;
    qint64 m_longestGapEndMs = 0;
    double m_busyAtBeat = 0;
    double m_longestBusyMs = 0;
};

#endif // GUITHREADWATCH_H
