#ifndef UNCOMPRESS_H
#define UNCOMPRESS_H

#include "archive/booklimits.h"
#include "book/readingorder.h"
#include "contentstree.h"
#include "epubreader.h"
#include "epubrendition.h"
#include "process/threadgrouptime.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class QuaZip;
class UnpackPlan;

// Unpacks one book archive into its folder on worker threads and reads its
// container, package and navigation files there, once. The folder is emptied
// first; only regular files are written, and only inside it. The container,
// package and navigation files and the book's first page, with the files that
// page names, come out first (firstPageOut); the rest follows while the book
// is read, a file asked for meanwhile (hurry) coming out next. Every entry is
// written in place once, and counts as out only once its size and checksum
// are right; any failed entry fails the whole book and removes its folder.
class Uncompress : public QThread
{
    Q_OBJECT

public:
    explicit Uncompress(QObject *parent = nullptr);
    ~Uncompress() override;

    // Set before the thread starts.
    QString archivePath;
    QString targetFolder;
    BookLimits limits;
    // The processor time the unpacking's threads have run, all of them
    // together; read from any thread, also once this object is gone.
    const std::shared_ptr<ThreadGroupTime> work = std::make_shared<ThreadGroupTime>();

    // Written by the thread before firstPageOut, or before it finishes: the
    // package folder named by the container ("OEBPS/", "" for the root), what
    // the package file says, and the reading order and rendition built from
    // it; before contentsRead, the "data" of the table-of-contents and
    // details envelopes, and the rows of the contents made for the tree.
    QString packageFolder;
    EpubPackage package;
    ReadingOrder order;
    EpubRendition rendition;
    QVariantList contents;
    QVariantMap details;
    ContentsTree contentsTree;
    // Read once the thread has finished: true when the book was refused (too
    // big, damaged, hostile) or the unpacking was cancelled; the folder is then
    // removed and failure says why.
    bool failed = false;
    QString failure;

    // Any thread, after firstPageOut: true when the file at this local path is
    // an entry of the book not yet out. Brought forward, it is unpacked next,
    // and entriesOut follows once it is out.
    bool isComing(const QString &localPath, bool bringForward);
    // Any thread: the first page is on the screen, so the other entries are
    // written now. Till then, or half a second after firstPageOut, only the
    // entries asked for are.
    void firstPageShown();
    // Stops the unpacking at its next stopping point (the next entry, the next
    // record of the archive's directory, the next step of reading the book);
    // the book then counts as failed.
    void cancel();
    // Once the thread has finished, its results are taken and isComing is
    // asked no more: lets go of what the thread knew of each entry and read of
    // the book on a pool thread.
    void releaseResults();

    // Called on the unpacking threads before each entry is written, with its
    // name in the archive (tests hold an entry back with it). Set while no book
    // is being unpacked.
    static void setEntryHook(std::function<void(const QString &)> hook);
    // Called on the coordinating thread once the first page is out, before
    // the table of contents is read (tests hold it back with it).
    static void setContentsHook(std::function<void()> hook);

signals:
    // Queued from the thread.
    void firstPageOut();
    // After firstPageOut: contents and details are read.
    void contentsRead();
    void entriesOut();

protected:
    void run() override;

private:
    // mapped: the archive's bytes when it is read through a memory map.
    void unpack(QuaZip &zip, const QByteArray &mapped);
    bool readBook(QuaZip *zip, EpubReader &reader);
    bool readContents(EpubReader &reader);

    std::unique_ptr<UnpackPlan> m_plan;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_firstPageShown{false};
    std::atomic<bool> m_planReady{false};
    std::atomic<bool> m_posted{false};
};

#endif // UNCOMPRESS_H
