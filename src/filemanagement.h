#ifndef FILEMANAGEMENT_H
#define FILEMANAGEMENT_H

#include "mimetypebysuffix.h"
#include "store/jsonparser.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QIODevice;
class QLockFile;
class QSaveFile;

// Name of every per-book file: the lower-case hexadecimal MD5 of the decimal
// book id ("-1" names the book list).
QString BookFileKey(int bookId);
// The same for a book key (bookkey.h): the decimal id of a service book gives
// that book's name, an imported book's key a name of its own.
QString BookFileKey(const QString &bookKey);

// The per-user data folder ("data": book list and book data files, "books":
// archives and covers), the annotation edits of a book data file, the upload
// text of a book's changes and the cover and book downloads. Each user makes
// its own object; the objects share nothing but the files.
//
// The class is also a network reply over a local file (second constructor),
// handed out by the EPUB model's request factory.
class FileManagement : public QNetworkReply
{
    Q_OBJECT
    Q_PROPERTY(QString availableBooks READ getAvailableBooks NOTIFY availableBooksChanged)
    Q_PROPERTY(QString booksLocation READ getBooksLocation NOTIFY booksLocationChanged)
    Q_PROPERTY(QString highlightList READ getHighlightList NOTIFY highlightListChanged)
    Q_PROPERTY(QString noteList READ getNoteList NOTIFY noteListChanged)
    Q_PROPERTY(QString bookmarkList READ getBookmarkList NOTIFY bookmarkListChanged)
    Q_PROPERTY(int availableBooksNo READ getAvailableBooksNo WRITE setAvailableBooksNo NOTIFY availableBooksNoChanged)
    Q_PROPERTY(bool syncInProgress READ getSyncStatus WRITE syncStatus NOTIFY syncStatusChanged)

public:
    enum DownloadType {
        IMAGE = 0,
        EPUB = 1
    };
    Q_ENUM(DownloadType)

    explicit FileManagement(QObject *parent);
    FileManagement(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                   QString filePath);
    ~FileManagement() override;

    // Reply role over a local file.
    qint64 bytesAvailable() const override;
    void abort() override;
    virtual QNetworkReply::NetworkError error() const;

    int bookDownloadedNo = 0;

    QString getBooksLocation();
    QString getCurrentDateTime();
    QString readCurrentFile(int id);
    void loadAvailableBooks();
    QVariantMap readBookDataFromDisk(int bookId);
    // The book data of a book key; an imported book's file is made at its
    // first annotation edit, a service book's only by the synchronisation.
    QVariantMap readBookDataFromDisk(const QString &bookKey);

    // The account (its user name) whose changes wait in a book data file;
    // empty when nothing waits or no account was recorded.
    static QString pendingChangesOwner(const QVariantMap &bookData);
    // After the service accepted an upload made from uploadedFrom: the
    // annotations it carried lose their change flags, at once and under the
    // file's lock; any edited since it was made keeps them.
    bool markUploaded(int bookId, const QVariantMap &uploadedFrom);
    // Replaces a book data file with the service's text unless changes wait
    // in it, decided under the file's lock; *kept says it was left alone.
    bool saveBookDataUnlessPending(int bookId, const QByteArray &text, bool *kept);

    void doDownload(const QUrl &url);
    static bool saveToDisk(const QString &filename, QIODevice *data);
    QString saveFileName(const QUrl &url);

signals:
    void availableBooksChanged();
    void downloadStarted();
    void downloadProgressChanged(int percent);
    void downloadCompleted();
    void booksLocationChanged();
    void highlightListChanged();
    void noteListChanged();
    void bookmarkListChanged();
    void bookDownloadedNoChanged();
    void availableBooksNoChanged();
    void syncStatusChanged();
    void stopSync();

public slots:
    void downloadFinished(QNetworkReply *reply);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadError(QNetworkReply::NetworkError code);
    void sslError(QNetworkReply *reply, const QList<QSslError> &errors);
    void printText();

public:
    Q_INVOKABLE QString getAvailableBooks();
    Q_INVOKABLE bool saveCurrentFile(int fileId, QString data);
    Q_INVOKABLE bool saveCoverBook(int fileId, QString data);
    Q_INVOKABLE void saveEPubFile(int bookId, QString bookPath, QString coverPath);
    Q_INVOKABLE bool deleteBook(int bookId);
    Q_INVOKABLE bool fileExists(int bookId);
    Q_INVOKABLE QString readImageContent(QString imagePath);
    Q_INVOKABLE void deleteUserFiles();
    Q_INVOKABLE bool saveHighlightToDisk(int fileId, QVariantMap toSaveString, bool isHighlight);
    Q_INVOKABLE bool deleteHighlightFromDisk(int fileId, QString tagId, bool isHighlight);
    Q_INVOKABLE bool updateHighlightToDisk(int fileId, QString highlightId, QVariantMap toSaveString,
                                           bool isHighlight);
    bool saveHighlightToDisk(const QString &bookKey, QVariantMap toSaveString, bool isHighlight);
    bool deleteHighlightFromDisk(const QString &bookKey, const QString &tagId, bool isHighlight);
    bool updateHighlightToDisk(const QString &bookKey, const QString &highlightId, const QVariantMap &toSaveString,
                               bool isHighlight);
    Q_INVOKABLE QString getHighlightList();
    Q_INVOKABLE QString getNoteList();
    Q_INVOKABLE QString getBookmarkList();
    Q_INVOKABLE QString getUpdatedData(int fieldId);
    Q_INVOKABLE void setAvailableBooksNo(int newBooksNumber);
    Q_INVOKABLE int getBookDownloadedNo();
    Q_INVOKABLE int getAvailableBooksNo();
    Q_INVOKABLE void syncStatus(bool newStatus);
    Q_INVOKABLE bool getSyncStatus();
    Q_INVOKABLE void stopSyncronisation();
    Q_INVOKABLE bool saveBookmarkToDisk(int fileId, QVariantMap toSaveString);
    Q_INVOKABLE QStringList injectCustomJS();

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum class Publication { None,
                             Highlights,
                             Notes,
                             Bookmarks };

    QNetworkAccessManager *networkManager();
    QString dataFilePath(int bookId) const;
    QString dataFilePath(const QString &bookKey) const;
    bool editBookData(const QString &bookKey, const std::function<void(QVariantMap &, Publication &)> &change);
    bool rewriteBookData(const QString &bookKey, const std::function<QByteArray(QVariantMap &)> &change);
    static QString readTextFile(const QString &path);
    static QVariantMap parseDataFile(const QByteArray &bytes, bool *isObject = nullptr);
    static bool writeTextFile(const QString &path, const QByteArray &bytes);
    static std::unique_ptr<QLockFile> lockDataFile(const QString &path);
    static int bookCount(const QString &bookList);

    JsonParser parser;
    QString dataPath;
    QString availableBooks;
    QString booksLocation;
    QString highlightList;
    QString noteList;
    QString bookmarkList;
    int lastProgressPercent = 0;
    int currentBookId = 0;
    int availableBooksNo = 0;
    bool syncInProgress = false;
    DownloadType downloadPhase = IMAGE;
    std::unique_ptr<QNetworkAccessManager> m_manager; // made with the first download
    QList<QNetworkReply *> currentDownloads;
    QString bookUrl;
    QIODevice *source = nullptr;
    qint64 bytesLeft = 0;

    // Downloads: the archive streams into a temporary file beside its final
    // name, which it takes only once the whole body arrived and opens as an
    // EPUB. The cover is held in memory, up to its size limit.
    std::unique_ptr<QSaveFile> archiveFile;
    QByteArray archiveBlock;
    QByteArray coverBytes;
    qint64 coverLimit = 0;
    QString refusal; // why the running request was aborted by us
    bool stopRequested = false;
    bool openArchiveFile();
    void writeArchiveChunk(QNetworkReply *reply);
    void readCoverChunk(QNetworkReply *reply);
    void refuseDownload(QNetworkReply *reply, const QString &reason);
    bool commitArchiveFile(QNetworkReply *reply, QString *error);
    void discardArchiveFile();
    void failStepLater(const QUrl &url, const QString &failure);
    void finishCoverStep(const QUrl &url, QNetworkReply *reply, bool succeeded, QString failure);
    void finishArchiveStep(const QUrl &url, QNetworkReply *reply, bool succeeded, QString failure);
};

#endif // FILEMANAGEMENT_H
