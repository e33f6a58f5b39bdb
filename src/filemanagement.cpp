#include "filemanagement.h"

#include "appglobals.h"
#include "jsonserializer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString BookFileKey(int bookId)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(QString::number(bookId).toUtf8(), QCryptographicHash::Md5).toHex());
}

// ---------------------------------------------------------------------------
// Construction and the data folder

FileManagement::FileManagement(QObject *parent)
    : QNetworkReply(parent)
{
    const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::DataLocation);
    const QString root = roots.isEmpty() ? QString() : roots.first();
    if (root.isEmpty())
        qWarning() << "No per-user data location; the data folder cannot be used";
    booksLocation = root + QStringLiteral("/books/");
    dataPath = root + QStringLiteral("/data/");

    QDir().mkpath(dataPath);
    QDir().mkpath(booksLocation);

    connect(&manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(downloadFinished(QNetworkReply*)));
    connect(&manager, SIGNAL(sslErrors(QNetworkReply*,QList<QSslError>)),
            this, SLOT(sslError(QNetworkReply*,QList<QSslError>)));

    loadAvailableBooks();
}

FileManagement::~FileManagement()
{
    disconnect(&manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(downloadFinished(QNetworkReply*)));
    delete source;
}

QString FileManagement::getAvailableBooks()
{
    return availableBooks;
}

QString FileManagement::getBooksLocation()
{
    return booksLocation;
}

QString FileManagement::getHighlightList()
{
    return highlightList;
}

QString FileManagement::getNoteList()
{
    return noteList;
}

QString FileManagement::getBookmarkList()
{
    return bookmarkList;
}

void FileManagement::setAvailableBooksNo(int newBooksNumber)
{
    availableBooksNo = newBooksNumber;
    emit availableBooksNoChanged();
}

int FileManagement::getAvailableBooksNo()
{
    return availableBooksNo;
}

int FileManagement::getBookDownloadedNo()
{
    return bookDownloadedNo;
}

bool FileManagement::getSyncStatus()
{
    return syncInProgress;
}

QString FileManagement::getCurrentDateTime()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void FileManagement::printText()
{
    qWarning() << ".";
}

QString FileManagement::readCurrentFile(int id)
{
    Q_UNUSED(id)
    return QString();
}

void FileManagement::loadAvailableBooks()
{
    availableBooks = readCurrentFile(-1);
    emit availableBooksChanged();
}

bool FileManagement::saveCurrentFile(int fileId, QString data)
{
    Q_UNUSED(fileId)
    Q_UNUSED(data)
    return false;
}

QVariantMap FileManagement::readBookDataFromDisk(int bookId)
{
    Q_UNUSED(bookId)
    return QVariantMap();
}

bool FileManagement::fileExists(int bookId)
{
    return QFile::exists(booksLocation + BookFileKey(bookId) + QStringLiteral(".tvr"));
}

bool FileManagement::deleteBook(int bookId)
{
    Q_UNUSED(bookId)
    return true;
}

void FileManagement::deleteUserFiles()
{
}

bool FileManagement::saveCoverBook(int fileId, QString data)
{
    Q_UNUSED(fileId)
    Q_UNUSED(data)
    return false;
}

QString FileManagement::readImageContent(QString imagePath)
{
    Q_UNUSED(imagePath)
    return QString();
}

QStringList FileManagement::injectCustomJS()
{
    return QStringList();
}

// ---------------------------------------------------------------------------
// Annotation edits of a book data file

bool FileManagement::saveHighlightToDisk(int fileId, QVariantMap toSaveString, bool isHighlight)
{
    Q_UNUSED(fileId)
    Q_UNUSED(toSaveString)
    Q_UNUSED(isHighlight)
    return false;
}

bool FileManagement::updateHighlightToDisk(int fileId, QString highlightId, QVariantMap toSaveString,
                                           bool isHighlight)
{
    Q_UNUSED(fileId)
    Q_UNUSED(highlightId)
    Q_UNUSED(toSaveString)
    Q_UNUSED(isHighlight)
    return false;
}

bool FileManagement::deleteHighlightFromDisk(int fileId, QString tagId, bool isHighlight)
{
    Q_UNUSED(fileId)
    Q_UNUSED(tagId)
    Q_UNUSED(isHighlight)
    return false;
}

bool FileManagement::saveBookmarkToDisk(int fileId, QVariantMap toSaveString)
{
    Q_UNUSED(fileId)
    Q_UNUSED(toSaveString)
    return false;
}

// ---------------------------------------------------------------------------
// Upload text of a book's changes

QString FileManagement::getUpdatedData(int fieldId)
{
    Q_UNUSED(fieldId)
    return QString();
}

// ---------------------------------------------------------------------------
// Cover and book downloads

void FileManagement::saveEPubFile(int bookId, QString bookPath, QString coverPath)
{
    Q_UNUSED(coverPath)
    downloadPhase = IMAGE;
    currentBookId = bookId;
    bookUrl = bookPath;
    emit downloadCompleted();
}

void FileManagement::doDownload(const QUrl &url)
{
    Q_UNUSED(url)
}

void FileManagement::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    Q_UNUSED(bytesReceived)
    Q_UNUSED(bytesTotal)
}

void FileManagement::downloadFinished(QNetworkReply *reply)
{
    Q_UNUSED(reply)
}

void FileManagement::downloadError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code)
}

void FileManagement::sslError(QNetworkReply *reply, const QList<QSslError> &errors)
{
    Q_UNUSED(reply)
    Q_UNUSED(errors)
}

bool FileManagement::saveToDisk(const QString &filename, QIODevice *data)
{
    Q_UNUSED(filename)
    Q_UNUSED(data)
    return false;
}

QString FileManagement::saveFileName(const QUrl &url)
{
    Q_UNUSED(url)
    return QString();
}

void FileManagement::syncStatus(bool newStatus)
{
    syncInProgress = newStatus;
    emit syncStatusChanged();
}

void FileManagement::stopSyncronisation()
{
}

// ---------------------------------------------------------------------------
// Network reply over a local file

FileManagement::FileManagement(QObject *parent, const QNetworkRequest &request,
                               QNetworkAccessManager::Operation op, QString filePath)
    : QNetworkReply(parent)
{
    Q_UNUSED(filePath)
    setRequest(request);
    setOperation(op);
    setUrl(request.url());
}

qint64 FileManagement::readData(char *data, qint64 maxSize)
{
    Q_UNUSED(data)
    Q_UNUSED(maxSize)
    return -1;
}

qint64 FileManagement::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + bytesLeft;
}

void FileManagement::abort()
{
    close();
}

QNetworkReply::NetworkError FileManagement::error() const
{
    return QNetworkReply::ContentAccessDenied;
}
