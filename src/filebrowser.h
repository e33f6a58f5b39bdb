#ifndef FILEBROWSER_H
#define FILEBROWSER_H

#include "book/readingorder.h"
#include "contentstree.h"
#include "epubreader.h"
#include "epubrendition.h"
#include "store/jsonparser.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class ThreadGroupTime;
class Uncompress;

// Prepares a book for reading: unpacks its archive into the book folder on
// worker threads and reads its table of contents and details. Never shown.
class FileBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit FileBrowser(QWidget *parent = nullptr);
    ~FileBrowser() override;

    // The archive read by getIndexOfContents and getBookDetails.
    QString ebookFile;

    // The table of contents and details of the book last prepared come after
    // its first page: empty until contentsPrepared (hasPreparedContents).
    QVariantList getIndexOfContents();
    QVariantMap getBookDetails();
    // The rows of the table of contents of ebookFile made for the tree while
    // it was prepared, handed over once; else made now from
    // getIndexOfContents.
    ContentsTree takeContentsTree();
    // What the package file of ebookFile says, as its preparation read it,
    // with the reading order and rendition it built from it (when asked for);
    // false when ebookFile is not the book last prepared.
    bool preparedPackage(EpubPackage *package, ReadingOrder *order = nullptr, EpubRendition *rendition = nullptr) const;
    // True once the table of contents and details of ebookFile, the book
    // last prepared, are read.
    bool hasPreparedContents() const;

    // Where the book with this id is unpacked: the private temporary folder,
    // "/", the decimal id. Empty when there is no private temporary folder.
    static QString bookFolder(int bookId);

    // Like the six-argument fileSelected, but returns once the book's first
    // page is out with the files it names: firstPagePrepared is emitted then,
    // and filePrepared once the whole book is out and checked, or
    // preparationFailed when a later entry fails the book. The rest of the
    // book is written once firstPageShown is called, or half a second after
    // the first page is out.
    void prepareFirstPage(QString file, bool isLocal, int bookId, int chapterId, bool showFirstPage,
                          float percentage = 0);
    // Stops the unpacking still under way of the book whose first page was
    // prepared; it then removes the book folder itself and reports nothing.
    // False when no unpacking was under way.
    bool cancelPreparation();
    // For a window that closes, for good: the preparation under way stops at
    // its next stopping point (it then removes its folder itself), the waits
    // for it end at once, nothing more is reported, and no other preparation
    // begins.
    void stopPreparing();
    // Whether a preparation that this preparer's destruction left running
    // still runs: one stuck between its stopping points (work of its own, an
    // archive whose bytes do not come) is not waited for. The process then
    // ends without it.
    static bool preparationLeftRunning();

    // True when the file at localPath belongs to the book still being
    // unpacked and is not out yet; it is then unpacked next.
    static bool isComing(const QString &localPath);
    // A file of the open book: out already, or still coming (and then
    // unpacked next).
    static bool isBookFile(const QString &localPath);
    // Calls ready on the GUI thread once the file at localPath is out (true)
    // or the book has failed (false); at once when it is out already. Dropped
    // when context is destroyed first.
    static void whenOut(const QString &localPath, QObject *context, std::function<void(bool)> ready);

signals:
    void filePrepared(QString ebookFileName, bool isLocal, int bookId, int myChapter, bool showFirstPage, float percentage);
    void importNewFile(QString ebookFileName, bool isLocal, int bookId, int myChapter, bool showFirstPage);
    // Emitted instead of filePrepared when the archive was refused while it
    // was unpacked (too big, damaged, hostile); its folder is removed by then.
    void preparationFailed(QString ebookFileName, int bookId);
    // The first page is out (prepareFirstPage); currentBookFolder is final.
    void firstPagePrepared(QString ebookFileName, bool isLocal, int bookId, int myChapter, bool showFirstPage,
                           float percentage);
    // After firstPagePrepared, once the book's table of contents and details
    // are read; not emitted when they were read before firstPagePrepared.
    void contentsPrepared(QString ebookFileName, int bookId);
    // A book's unpacking has begun: work counts the processor time of its
    // threads, the rest of the book after its first page included.
    void preparationStarted(std::shared_ptr<const ThreadGroupTime> work);

public slots:
    void fileSelected(QString file);
    void fileSelected(QString file, bool isLocal, int bookId, int chapterId, bool showFirstPage, float percentage = 0);
    // The first page of the book prepared with prepareFirstPage is on the
    // screen: the rest of it, held back meanwhile, is written now.
    void firstPageShown();

public:
    Q_INVOKABLE void showFileSelection();
    Q_INVOKABLE QString archiveFiles(QString path);
    Q_INVOKABLE QString getEpubLocation();

private:
    // The arguments of the preparation under way, given back by its signals.
    struct Request {
        QString file;
        bool isLocal = false;
        int bookId = 0;
        int chapterId = 0;
        bool showFirstPage = false;
        float percentage = 0;
    };

    QVariant envelopeData(bool tableOfContents);
    bool begin(const Request &request, bool firstPageFirst);
    void waitWhile(const std::function<bool()> &busy) const;
    void takeFirstPage();
    void takeContents();
    void releasePrepared();
    void finished();
    bool isPrepared(const QString &file) const;

    JsonParser parser;
    Request m_request;
    QPointer<Uncompress> m_thread;
    bool m_firstPageFirst = false;
    bool m_firstPageOut = false;
    bool m_firstPageTaken = false;
    bool m_contentsOut = false;
    bool m_cancelled = false;
    bool m_stopped = false;

    // What the last preparation read from its archive, handed to
    // getIndexOfContents and getBookDetails while ebookFile names that archive.
    struct Prepared {
        QString file;
        QDateTime modified;
        qint64 size = -1;
        QVariantList contents;
        QVariantMap details;
        ContentsTree contentsTree;
        bool contentsRead = false;
        EpubPackage package;
        ReadingOrder order;
        EpubRendition rendition;
    };
    Prepared m_prepared;
};

#endif // FILEBROWSER_H
