/*
 * Runs folder removals on a single-thread pool held in a global queue, and lets other threads
 * block until no pending removal touches a given folder. removeLater puts the normalised path on
 * the pending list before starting the job; the job takes it off and wakes waiters when done.
 * waitFor checks the same list under the same mutex, so it sees any removal queued before it was
 * called.
 */
#include "archive/bookfolderremover.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

namespace {

struct Queue {
    // One thread, so removals run one at a time in the order queued.
    Queue() { pool.setMaxThreadCount(1); }
    // The removals still queued at exit finish before the lock they report
    // under goes.
    ~Queue() { pool.waitForDone(); }

    QThreadPool pool;
    QMutex mutex;
    QWaitCondition removed;
    QStringList pending; // one element per queued or running removal
};

Q_GLOBAL_STATIC(Queue, queue)

QString normalised(const QString &folder)
{
    // Compared as absolute, cleaned paths, so a relative "books/x/" and its absolute form match.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

bool overlaps(const QString &a, const QString &b)
{
    // The added "/" keeps "/t/ab" from counting as inside "/t/a". Either direction counts, so a
    // parent or a child being removed both block.
    return a == b || a.startsWith(b + QLatin1Char('/')) || b.startsWith(a + QLatin1Char('/'));
}

} // namespace

void BookFolderRemover::removeLater(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QString path = normalised(folder);
    Queue *q = queue();
    {
        QMutexLocker lock(&q->mutex);
        // Listed before the job starts, so a waitFor called after removeLater returns always finds
        // it.
        q->pending.append(path);
    }
    q->pool.start([q, path] {
        if (!removeTree(path))
            qWarning() << "cannot remove the book folder" << path;
        QMutexLocker lock(&q->mutex);
        // removeOne: a path queued twice has two entries, and each job takes one away.
        q->pending.removeOne(path);
        q->removed.wakeAll();
    });
}

void BookFolderRemover::waitFor(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QString path = normalised(folder);
    Queue *q = queue();
    QMutexLocker lock(&q->mutex);
    const auto busy = [&] {
        for (const QString &pending : qAsConst(q->pending)) {
            if (overlaps(pending, path))
                return true;
        }
        return false;
    };
    while (busy())
        q->removed.wait(&q->mutex);
}

bool BookFolderRemover::removeTree(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // A link is removed itself; its target is never entered.
    if (QFileInfo(folder).isSymLink())
        return QFile::remove(folder);
    const QDir dir(folder);
    if (!dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo &entry : entries) {
        // Only real folders are recursed into; files and links, including links to folders, are
        // removed as entries.
        const bool gone = entry.isDir() && !entry.isSymLink() ? removeTree(entry.absoluteFilePath())
                                                              : QFile::remove(entry.absoluteFilePath());
        if (!gone)
            return false;
    }
    return QDir().rmdir(dir.absolutePath());
}

QThreadPool &BookFolderRemover::pool()
{
    return queue()->pool;
}
