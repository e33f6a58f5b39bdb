#include "page/pagefilework.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTimer>

namespace {

// At the program's end only the work under way is waited for.
class Pool : public QThreadPool
{
public:
    ~Pool() override { clear(); }
};

QThreadPool *poolOf(PageFileWork::Lane lane)
{
    static Pool documents;
    static Pool images;
    static Pool data;
    static const bool sized = [] {
        documents.setMaxThreadCount(1);
        images.setMaxThreadCount(1);
        data.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(sized)
    switch (lane) {
    case PageFileWork::Lane::Documents:
        return &documents;
    case PageFileWork::Lane::Images:
        return &images;
    case PageFileWork::Lane::Data:
        break;
    }
    return &data;
}

} // namespace

// Where workers hand their results; empty once the PageFileWork is gone.
struct PageFileWork::Mailbox {
    QMutex mutex;
    PageFileWork *receiver = nullptr;

    void post(quint64 entry, Finish finish)
    {
        QMutexLocker lock(&mutex);
        if (!receiver)
            return;
        PageFileWork *to = receiver;
        QMetaObject::invokeMethod(
                to, [to, entry, finish = std::move(finish)]() mutable { to->finish(entry, std::move(finish)); },
                Qt::QueuedConnection);
    }
};

PageFileWork::PageFileWork(QObject *parent)
    : QObject(parent)
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->receiver = this;
}

PageFileWork::~PageFileWork()
{
    QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->receiver = nullptr;
    for (Entry &entry : m_entries)
        entry.cancelled->store(true);
}

quint64 PageFileWork::enter(QNetworkReply *reply)
{
    const quint64 id = m_nextId++;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // A reply gone, aborted or finished holds back no entry behind it. The
    // next one comes after the engine's timers due by then: it lays out what
    // the last file changed before it gets another.
    const auto over = [this, cancelled, reply] {
        cancelled->store(true);
        if (m_finishing == reply)
            m_finishing = nullptr;
        QTimer::singleShot(0, this, [this] { deliver(); });
    };
    connect(reply, &QObject::destroyed, this, over);
    connect(reply, &QNetworkReply::finished, this, over);
    m_entries.push_back(Entry{id, reply, Finish(), std::move(cancelled)});
    return id;
}

PageFileWork::Entry *PageFileWork::find(quint64 id)
{
    for (Entry &entry : m_entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

void PageFileWork::run(quint64 id, Lane lane, Work work)
{
    Entry *entry = find(id);
    if (!entry)
        return;
    std::shared_ptr<std::atomic<bool>> cancelled = entry->cancelled;
    std::shared_ptr<Mailbox> mailbox = m_mailbox;
    poolOf(lane)->start([id, cancelled, mailbox, work = std::move(work)] {
        if (cancelled->load())
            return;
        Finish finish = work(*cancelled);
        if (!cancelled->load())
            mailbox->post(id, std::move(finish));
    });
}

void PageFileWork::finish(quint64 id, Finish finish)
{
    Entry *entry = find(id);
    if (!entry)
        return;
    entry->finish = std::move(finish);
    deliver();
}

void PageFileWork::deliver()
{
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_entries.empty() && !m_finishing) {
        Entry &head = m_entries.front();
        const bool gone = !head.reply || head.reply->isFinished();
        if (!gone && !head.finish)
            break;
        const Finish finish = std::move(head.finish);
        head.finish = Finish();
        // A finish may enter more replies, never take the head away.
        if (gone) {
            m_entries.pop_front();
        } else if (finish(head.reply)) {
            m_finishing = head.reply;
            m_entries.pop_front();
        }
    }
    m_delivering = false;
}
