#ifndef PAGEFILEWORK_H
#define PAGEFILEWORK_H

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

// Prepares the files a page asks for on worker threads and finishes their
// replies on the thread of this object in the order they were asked for: an
// entry's finish runs once the replies of every entry before it have
// finished, each in a turn of the event loop of its own (the engine's work
// on one file's content then never adds up with another's), or are gone.
// Work runs on bounded pools shared by the whole program and never touches
// an object of this thread; the result of work whose reply
// was aborted or deleted, or whose PageFileWork is gone, is dropped.
class PageFileWork : public QObject
{
public:
    // Documents are checked one at a time: they share what a page's use
    // elements copy. So are images, each of which may take much memory while
    // it is decoded. The rest is read two at a time.
    enum class Lane { Documents,
                      Images,
                      Data };
    // Runs on this thread with the entry's reply, not finished yet; false
    // when the entry is not over (it then waits for run or finish again).
    using Finish = std::function<bool(QNetworkReply *reply)>;
    // Runs on a worker; cancelled turns true once the reply is gone, so that
    // the work can stop early.
    using Work = std::function<Finish(const std::atomic<bool> &cancelled)>;

    explicit PageFileWork(QObject *parent = nullptr);
    ~PageFileWork() override;

    // A place in the order for reply; it waits until run or finish gives it its finish.
    quint64 enter(QNetworkReply *reply);
    void run(quint64 entry, Lane lane, Work work);
    void finish(quint64 entry, Finish finish);

private:
    struct Mailbox;
    struct Entry {
        quint64 id;
        QPointer<QNetworkReply> reply;
        Finish finish;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    Entry *find(quint64 id);
    void deliver();

    std::deque<Entry> m_entries;
    // The reply finished last, until it has said so.
    QPointer<QNetworkReply> m_finishing;
    quint64 m_nextId = 1;
    bool m_delivering = false;
    std::shared_ptr<Mailbox> m_mailbox;
};

#endif // PAGEFILEWORK_H
