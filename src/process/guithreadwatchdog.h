#ifndef GUITHREADWATCHDOG_H
#define GUITHREADWATCHDOG_H

#include "process/threadschedstat.h"

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ThreadGroupTime;

// Watches, from a thread of its own, how long the GUI thread goes without an
// answer and how much memory the process holds, while asked to, and the
// processor time of a piece of work on other threads while it is at work. A
// heartbeat on the GUI thread's event loop is its answer; the time since the
// last one less the time the GUI thread waited for a processor meanwhile is
// the time it kept itself from answering (a busy machine's share is not its
// own). Past a bound the handler runs on the watching thread: the GUI thread
// cannot run anything then, nor can the work be stopped otherwise. Made, told
// and destroyed on the GUI thread.
class GuiThreadWatchdog : public QObject
{
public:
    enum class Reason { Unanswered,
                        Resident,
                        Work };
    struct Bounds {
        qint64 maxUnansweredMs = 0;
        qint64 maxResidentBytes = 0;
        qint64 maxWorkMs = 0; // of the work's processor time
    };
    struct Stop {
        Reason reason = Reason::Unanswered;
        qint64 unansweredMs = 0; // of the GUI thread's own
        qint64 residentBytes = 0;
        qint64 workMs = 0;
    };
    using StopHandler = std::function<void(const Stop &)>;

    explicit GuiThreadWatchdog(StopHandler onStop, QObject *parent = nullptr);
    ~GuiThreadWatchdog() override;

    // Starts watching within bounds, or takes the new bounds.
    void watch(const Bounds &bounds);
    // While watching, the work is watched too, until unwatch.
    void watchWork(std::shared_ptr<const ThreadGroupTime> work);
    void unwatch();
    bool isWatching() const;

private:
    void beat();
    void run();
    bool overBound(qint64 nowNs, Stop *stop);
    qint64 guiWaitNs() const;

    static constexpr int kBeatMs = 100;
    static constexpr int kCheckMs = 100;
    // A check this much later than asked for means the whole process stood
    // still (stopped, the machine asleep): that time is not the page's.
    static constexpr qint64 kStoodStillNs = qint64(1000) * 1000 * 1000;

    StopHandler m_onStop;
    ThreadSchedStat m_guiThread;
    QTimer m_heartbeat;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_watching = false;
    bool m_quit = false;
    Bounds m_bounds;
    std::shared_ptr<const ThreadGroupTime> m_work;
    qint64 m_answeredNs = 0; // when the GUI thread last answered
    qint64 m_waitAtAnswerNs = 0; // its wait for a processor by then
    std::thread m_thread;
};

#endif // GUITHREADWATCHDOG_H
