#include "filemanagement.h"

#include "appglobals.h"
#include "jsonserializer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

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

namespace {

// Signed download addresses carry tokens in their query and user information.
QByteArray loggableUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toEncoded();
}

// Error texts of the network layer quote the whole address.
QString withoutSecrets(QString text, const QUrl &url)
{
    const QString loggable = QString::fromLatin1(loggableUrl(url));
    return text.replace(url.toString(), loggable).replace(QString::fromLatin1(url.toEncoded()), loggable);
}

// The addresses come from the service's replies; nothing but plain https to a
// host is fetched (no file, qrc or data address, no credentials in it).
bool isFetchable(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
            && url.userInfo().isEmpty();
}

// Empty when the reply is a successful answer; a redirect or any other
// non-2xx answer is not the file asked for.
QString replyFailure(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        return QStringLiteral("HTTP status %1").arg(status);
    return QString();
}

} // namespace

void FileManagement::saveEPubFile(int bookId, QString bookPath, QString coverPath)
{
    downloadPhase = IMAGE;
    currentBookId = bookId;
    bookUrl = bookPath;
    if (fileExists(bookId)) {
        emit downloadCompleted();
        return;
    }
    doDownload(QUrl(coverPath, QUrl::TolerantMode));
}

void FileManagement::doDownload(const QUrl &url)
{
    lastProgressPercent = 0;
    if (!isFetchable(url)) {
        failStepLater(url, QStringLiteral("address refused"));
        return;
    }
    if (downloadPhase == EPUB && !openArchiveFile()) {
        failStepLater(url, QStringLiteral("archive file cannot be written"));
        return;
    }
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    connect(reply, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(downloadProgress(qint64,qint64)));
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this, SLOT(downloadError(QNetworkReply::NetworkError)));
    if (downloadPhase == EPUB)
        connect(reply, &QIODevice::readyRead, this, [this, reply] { writeArchiveChunk(reply); });
    currentDownloads.append(reply);
    emit downloadStarted();
}

// A step that sends no request still ends from the event loop, like a failed
// request, so callers see one order of events whatever went wrong.
void FileManagement::failStepLater(const QUrl &url, const QString &failure)
{
    QTimer::singleShot(0, this, [this, url, failure] {
        if (downloadPhase == IMAGE)
            finishCoverStep(url, nullptr, failure);
        else
            finishArchiveStep(url, nullptr, failure);
    });
}

void FileManagement::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (downloadPhase != EPUB || bytesTotal == 0)
        return;
    const int percent = int(bytesReceived * 100 / bytesTotal);
    if (percent > lastProgressPercent) {
        lastProgressPercent = percent;
        emit downloadProgressChanged(percent);
    }
}

void FileManagement::downloadFinished(QNetworkReply *reply)
{
    disconnect(reply, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(downloadProgress(qint64,qint64)));
    currentDownloads.removeAll(reply);
    reply->deleteLater();
    if (downloadPhase == IMAGE)
        finishCoverStep(reply->url(), reply, replyFailure(reply));
    else
        finishArchiveStep(reply->url(), reply, replyFailure(reply));
}

void FileManagement::finishCoverStep(const QUrl &url, QNetworkReply *reply, const QString &failure)
{
    downloadPhase = EPUB;
    if (failure.isEmpty()) {
        const QString fileName = booksLocation + BookFileKey(currentBookId) + QStringLiteral(".cow");
        if (saveToDisk(fileName, reply)) {
            std::printf("Download of %s succeeded (saved to %s)\n", loggableUrl(url).constData(),
                        qPrintable(fileName));
            std::fflush(stdout);
        }
    } else {
        qDebug("Cover download of %s failed: %s", loggableUrl(url).constData(),
               qPrintable(withoutSecrets(failure, url)));
    }
    // A stopped synchronisation does not go on to the archive.
    if (reply && reply->error() == QNetworkReply::OperationCanceledError) {
        emit downloadCompleted();
        return;
    }
    doDownload(QUrl(bookUrl, QUrl::TolerantMode));
}

void FileManagement::finishArchiveStep(const QUrl &url, QNetworkReply *reply, QString failure)
{
    if (failure.isEmpty())
        failure = commitArchiveFile(reply);
    if (failure.isEmpty()) {
        qDebug("Download of %s succeeded (saved to %s)\n", loggableUrl(url).constData(),
               qPrintable(booksLocation + BookFileKey(currentBookId) + QStringLiteral(".tvr")));
    } else {
        discardArchiveFile();
        qDebug() << "Is error";
        qDebug("Download of %s failed: %s\n", loggableUrl(url).constData(),
               qPrintable(withoutSecrets(failure, url)));
    }
    emit downloadCompleted();
}

bool FileManagement::openArchiveFile()
{
    discardArchiveFile();
    archiveFile = new QSaveFile(booksLocation + BookFileKey(currentBookId) + QStringLiteral(".tvr"), this);
    if (archiveFile->open(QIODevice::WriteOnly))
        return true;
    qDebug("Could not open %s for writing: %s\n", qPrintable(archiveFile->fileName()),
           qPrintable(archiveFile->errorString()));
    discardArchiveFile();
    return false;
}

void FileManagement::writeArchiveChunk(QNetworkReply *reply)
{
    if (!archiveFile)
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty() || archiveFile->write(chunk) == chunk.size())
        return;
    qDebug("Could not write %s: %s\n", qPrintable(archiveFile->fileName()), qPrintable(archiveFile->errorString()));
    discardArchiveFile();
    reply->abort();
}

// Empty on success: the archive then has its final name.
QString FileManagement::commitArchiveFile(QNetworkReply *reply)
{
    if (reply)
        writeArchiveChunk(reply);
    if (!archiveFile)
        return QStringLiteral("archive file not written");
    QString failure;
    if (!archiveFile->commit())
        failure = archiveFile->errorString();
    delete archiveFile;
    archiveFile = nullptr;
    return failure;
}

// Drops the temporary file; the archive's own name is never touched.
void FileManagement::discardArchiveFile()
{
    if (!archiveFile)
        return;
    archiveFile->cancelWriting();
    delete archiveFile;
    archiveFile = nullptr;
}

void FileManagement::downloadError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code)
    qDebug() << "error on downloading file";
}

void FileManagement::sslError(QNetworkReply *reply, const QList<QSslError> &errors)
{
    Q_UNUSED(reply)
    qDebug() << "Critical SSL Error" << errors;
}

bool FileManagement::saveToDisk(const QString &filename, QIODevice *data)
{
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug("Could not open %s for writing: %s\n", qPrintable(filename), qPrintable(file.errorString()));
        return false;
    }
    const QByteArray content = data->readAll();
    if (file.write(content) != content.size() || !file.commit()) {
        qDebug("Could not write %s: %s\n", qPrintable(filename), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

QString FileManagement::saveFileName(const QUrl &url)
{
    QString baseName = QFileInfo(url.path()).fileName();
    if (baseName.isEmpty())
        baseName = QStringLiteral("download");
    if (!QFile::exists(baseName))
        return baseName;
    int i = 0;
    while (QFile::exists(baseName + QLatin1Char('.') + QString::number(i)))
        ++i;
    return baseName + QLatin1Char('.') + QString::number(i);
}

void FileManagement::syncStatus(bool newStatus)
{
    syncInProgress = newStatus;
    emit syncStatusChanged();
    qDebug() << "Sync status changed to " << (newStatus ? "true" : "false");
}

void FileManagement::stopSyncronisation()
{
    const QList<QNetworkReply *> running = currentDownloads;
    for (QNetworkReply *reply : running)
        reply->abort();
    currentDownloads.clear();
    availableBooksNo = 0;
    qDebug() << "Data download finished";
    bookDownloadedNo = 0;
    syncStatus(false);
}

// ---------------------------------------------------------------------------
// Network reply over a local file

QString MimeTypeBySuffix(const QString &name, MimeTypeTable table)
{
    struct Row {
        const char *suffix;
        const char *type;
        bool localFile;
        bool archiveEntry;
    };
    static const Row rows[] = {
        {".ttf", "font/ttf", true, true},
        {".woff", "application/x-font-woff", true, true},
        {".jpg", "image/*", true, true},
        {".jpeg", "image/*", true, true},
        {".png", "image/png", true, true},
        {".js", "application/javascript", true, true},
        {".css", "text/css", true, true},
        {".html", "text/html", true, true},
        {".htm", "text/html", false, true},
        {".pdf", "application/pdf", true, false},
        {".svg", "image/svg+xml", true, true},
        {".swf", "application/x-shockwave-flash", true, true},
    };
    const bool local = table == MimeTypeTable::LocalFile;
    for (const Row &row : rows) {
        if (!(local ? row.localFile : row.archiveEntry))
            continue;
        const QLatin1String suffix(row.suffix);
        // Only the PDF test ignores letter case.
        const bool matches = suffix == QLatin1String(".pdf") ? name.toLower().endsWith(suffix) : name.endsWith(suffix);
        if (matches)
            return QLatin1String(row.type);
    }
    return QStringLiteral("application/xhtml+xml");
}

namespace {

// The file under the working directory that a "local" address names, or an
// empty text when its ".." segments lead outside that directory.
QString localFilePath(const QUrl &url)
{
    const QString text = QUrl::fromPercentEncoding(
            url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveQuery | QUrl::RemoveFragment));
    QString root = QDir::cleanPath(QDir::currentPath());
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString path = QDir::cleanPath(root + text.mid(3));
    return path.startsWith(root) ? path : QString();
}

} // namespace

FileManagement::FileManagement(QObject *parent, const QNetworkRequest &request,
                               QNetworkAccessManager::Operation op, QString filePath)
    : QNetworkReply(parent)
{
    Q_UNUSED(filePath)
    setRequest(request);
    setOperation(op);
    setUrl(request.url());
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");

    const QString path = localFilePath(request.url());
    auto *file = new QFile(path);
    source = file;
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        bytesLeft = 0;
        setError(ContentNotFoundError, QStringLiteral("404 not found"));
        QMetaObject::invokeMethod(this, "errorOccurred", Qt::QueuedConnection,
                                  Q_ARG(QNetworkReply::NetworkError, ContentNotFoundError));
        QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
        return;
    }
    bytesLeft = file->size();
    setHeader(QNetworkRequest::ContentLengthHeader, QVariant::fromValue<qint64>(bytesLeft));
    setHeader(QNetworkRequest::ContentTypeHeader, MimeTypeBySuffix(path));
    open(QIODevice::ReadOnly);
    QMetaObject::invokeMethod(this, "readyRead", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

qint64 FileManagement::readData(char *data, qint64 maxSize)
{
    const qint64 count = source ? source->read(data, maxSize) : -1;
    if (count <= 0)
        return -1;
    bytesLeft -= count;
    return count;
}

qint64 FileManagement::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + bytesLeft;
}

void FileManagement::abort()
{
    qWarning() << "aborted";
    close();
    if (source)
        source->close();
}

QNetworkReply::NetworkError FileManagement::error() const
{
    qDebug() << "Network error ";
    return QNetworkReply::ContentAccessDenied;
}
