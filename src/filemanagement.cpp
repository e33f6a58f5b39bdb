#include "filemanagement.h"
#include "log/logcategories.h"

#include "appglobals.h"
#include "archive/booklimits.h"
#include "archive/mappedarchive.h"
#include "net/networkaccess.h"
#include "net/replydeadline.h"
#include "net/replyevents.h"
#include "net/replystatus.h"
#include "singleton.h"
#include "store/abandonedlock.h"
#include "store/datalocations.h"
#include "store/jsonserializer.h"
#include "store/savefile.h"
#include "store/uploadtext.h"
#include "text/utf8text.h"
#include "tmpappsettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <cstdio>

#include <quazip.h>
#include <quazipfile.h>

namespace {

const int kLockRetryMs = 5;

} // namespace

QString BookFileKey(int bookId)
{
    return BookFileKey(QString::number(bookId));
}

QString BookFileKey(const QString &bookKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(bookKey.toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

// A service book's key is its decimal id; every other key is an imported book's.
bool isServiceBookKey(const QString &bookKey)
{
    bool number = false;
    bookKey.toLongLong(&number);
    return number;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and the data folder

FileManagement::FileManagement(QObject *parent)
    : QNetworkReply(parent)
{
    booksLocation = BooksFolderPath();
    dataPath = DataFolderPath();
    if (UserDataRoot().isEmpty()) {
        // Nothing is created at the top of the file system; every write fails and is logged.
        qWarning() << "No per-user data location; the data folder cannot be used";
    } else {
        QDir().mkpath(dataPath);
        QDir().mkpath(booksLocation);
    }

    loadAvailableBooks();
}

FileManagement::~FileManagement()
{
    if (m_manager)
        disconnect(m_manager.get(), SIGNAL(finished(QNetworkReply *)), this, SLOT(downloadFinished(QNetworkReply *)));
    m_manager.reset();
    delete source;
}

// Made for the first download: most users of the data folder never fetch,
// and the first network manager of the program sets up the network layer.
QNetworkAccessManager *FileManagement::networkManager()
{
    if (!m_manager) {
        m_manager.reset(NetworkAccess::newManager(nullptr));
        connect(m_manager.get(), SIGNAL(finished(QNetworkReply *)), this, SLOT(downloadFinished(QNetworkReply *)));
        connect(m_manager.get(), SIGNAL(sslErrors(QNetworkReply *, QList<QSslError>)),
                this, SLOT(sslError(QNetworkReply *, QList<QSslError>)));
    }
    return m_manager.get();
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
    QString text = readTextFile(dataFilePath(id));
    const QVariantMap document = JsonParser().parseObject(text.toUtf8());
    highlightList = QString::fromUtf8(JsonSerializer().serialize(document.value(QStringLiteral("highlights"))));
    noteList = QString::fromUtf8(JsonSerializer().serialize(document.value(QStringLiteral("notes"))));
    emit highlightListChanged();
    emit noteListChanged();
    return text;
}

void FileManagement::loadAvailableBooks()
{
    availableBooks = readCurrentFile(-1);
    availableBooksNo = bookCount(availableBooks);
    emit availableBooksChanged();
}

bool FileManagement::saveCurrentFile(int fileId, QString data)
{
    // Whatever the system locale, the data folder's texts are UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QString path = dataFilePath(fileId);
    const std::unique_ptr<QLockFile> lock = lockDataFile(path);
    if (!lock || !writeTextFile(path, data.toUtf8()))
        return false;
    if (fileId == -1) {
        availableBooks = readCurrentFile(-1);
        bookDownloadedNo = 0;
        availableBooksNo = bookCount(availableBooks);
        emit availableBooksNoChanged();
    }
    return true;
}

QVariantMap FileManagement::readBookDataFromDisk(int bookId)
{
    return readBookDataFromDisk(QString::number(bookId));
}

QVariantMap FileManagement::readBookDataFromDisk(const QString &bookKey)
{
    QFile file(dataFilePath(bookKey));
    return file.open(QIODevice::ReadOnly) ? parseDataFile(file.readAll()) : QVariantMap();
}

// The text up to the first NUL, as UTF-8. A file that is valid UTF-8 (every
// file this program writes) is parsed as it stands; only one that is not
// takes the way through a decoded text, which replaces what cannot be read.
QVariantMap FileManagement::parseDataFile(const QByteArray &bytes, bool *isObject)
{
    const int nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    bool parsed = false;
    QVariantMap document = JsonParser().parseObject(text, &parsed);
    if (!parsed)
        document = JsonParser().parseObject(Utf8UpToNul(text).toUtf8(), &parsed);
    if (isObject)
        *isObject = parsed;
    return document;
}

bool FileManagement::fileExists(int bookId)
{
    return QFile::exists(booksLocation + BookFileKey(bookId) + QStringLiteral(".tvr"));
}

bool FileManagement::deleteBook(int bookId)
{
    const QString key = BookFileKey(bookId);
    qCDebug(lcStore) << "In delete file";
    qCDebug(lcStore).noquote().nospace() << "Deleting file: " << dataFilePath(bookId);
    const bool data = QFile::remove(dataFilePath(bookId));
    qCDebug(lcStore).noquote().nospace() << "Delete Status 1 : " << data;
    const bool archive = QFile::remove(booksLocation + key + QStringLiteral(".tvr"));
    qCDebug(lcStore).noquote().nospace() << "Delete Status 2 : " << archive;
    const bool cover = QFile::remove(booksLocation + key + QStringLiteral(".cow"));
    qCDebug(lcStore).noquote().nospace() << "Delete Status 3 : " << cover;
    return true;
}

void FileManagement::deleteUserFiles()
{
    const QString path = dataFilePath(-1);
    qCDebug(lcStore).noquote().nospace() << "Deleteing: " << path;
    QFile::remove(path);
    availableBooks.clear();
}

bool FileManagement::saveCoverBook(int fileId, QString data)
{
    downloadPhase = IMAGE;
    currentBookId = fileId;
    const QString path = dataPath + BookFileKey(fileId) + QStringLiteral(".cov");
    return writeTextFile(path, QTextCodec::codecForLocale()->fromUnicode(data));
}

QString FileManagement::readImageContent(QString imagePath)
{
    if (currentEpubArchive.isEmpty())
        return QString();
    MappedArchive mapped;
    QuaZip archive;
    if (!mapped.open(currentEpubArchive, &archive) || !mapped.readDirectory(BookLimits::fromSettings().maxEntries))
        return QString();
    const QString entryName = QStringLiteral("OEBPS/") + imagePath.remove(QStringLiteral("../"));
    QByteArray bytes;
    if (mapped.goTo(entryName)) {
        QuaZipFile entry(&archive);
        if (entry.open(QIODevice::ReadOnly)) {
            bytes = entry.readAll();
            entry.close();
        }
    }
    archive.close();
    return Utf8UpToNul(bytes);
}

QStringList FileManagement::injectCustomJS()
{
    qCDebug(lcStore) << "Prepare injection";
    const QString folder = QStringLiteral(":/autoload/epubjs/");
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.js")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    qCDebug(lcStore).noquote().nospace() << "Plugin List: " << names.join(QStringLiteral(" - "));
    QStringList scripts;
    for (const QString &name : names) {
        qCDebug(lcStore).noquote().nospace() << "Reading: " << folder + name;
        QFile file(folder + name);
        file.open(QIODevice::ReadOnly);
        scripts << QString::fromUtf8(file.readAll());
    }
    return scripts;
}

QString FileManagement::dataFilePath(int bookId) const
{
    return dataFilePath(QString::number(bookId));
}

QString FileManagement::dataFilePath(const QString &bookKey) const
{
    return dataPath + BookFileKey(bookKey) + QStringLiteral(".dat");
}

QString FileManagement::readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return Utf8UpToNul(file.readAll());
}

// Written beside the old file and renamed over it, so a crash or a full disk
// leaves the previous content whole.
bool FileManagement::writeTextFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!WriteFileAtomically(path, bytes, &error, QIODevice::Text)) {
        qWarning().noquote() << "Cannot write:" << error;
        return false;
    }
    return true;
}

// Every writer of a data file, in this process or another (the
// synchronisation and the reader), holds this lock from reading the file to
// renaming the new one over it, so no change overwrites another unseen.
// QLockFile's own wait backs off to seconds between its tries, so a writer
// that saves again and again keeps it out for the whole wait; trying every
// few milliseconds finds the gaps between those saves.
std::unique_ptr<QLockFile> FileManagement::lockDataFile(const QString &path)
{
    const QString lockPath = path + QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(lockPath);
    const int timeout = Singleton<TmpAppSettings>::instance()->bookDataLockTimeout();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock->tryLock(0))
            return lock;
        if (lock->error() != QLockFile::LockFailedError || waited.elapsed() >= timeout)
            break;
        // A writer killed while it held the lock, or this reader started
        // again in its own place, holds it no more.
        if (RemoveAbandonedLock(lockPath)) {
            qWarning().noquote() << "Took over the lock of" << path << "that no writer held any more";
            continue;
        }
        QThread::msleep(kLockRetryMs);
    }
    qWarning().noquote() << "Not changing" << path << ": another writer kept it locked for" << timeout
                         << "ms (lock error" << lock->error() << ")";
    return nullptr;
}

int FileManagement::bookCount(const QString &bookList)
{
    const QVariant result = JsonParser().parseObject(bookList.toUtf8()).value(QStringLiteral("result"));
    return result.type() == QVariant::List ? result.toList().size() : 0;
}

// ---------------------------------------------------------------------------
// Annotation edits of a book data file

namespace {

const QString kAnnotations = QStringLiteral("annotations");
const QString kHighlights = QStringLiteral("highlights");
const QString kNotes = QStringLiteral("notes");
const QString kBookmarks = QStringLiteral("bookmarks");

QString groupName(bool isHighlight)
{
    return isHighlight ? kHighlights : kNotes;
}

// The logger prints nested values by recursion: a record that nests deeper
// than any real one is named, not printed. Nothing is built when debug
// output is off.
template <typename Container>
void logValue(const char *label, const Container &value)
{
    if (!lcStore().isDebugEnabled())
        return;
    const int shownDepth = 64;
    if (JsonSerializer::nestingDepth(QVariant(value), shownDepth) <= shownDepth)
        qCDebug(lcStore).noquote().nospace() << label << value;
    else
        qCDebug(lcStore).noquote().nospace() << label << "(a value nested deeper than " << shownDepth << " levels)";
}

// The map key of a record: its "id" as text, whole numbers without a fraction.
QString entryKey(const QVariant &id)
{
    if (id.userType() == QMetaType::Double) {
        const double value = id.toDouble();
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15)
            return QString::number(qlonglong(value));
    }
    return id.toString();
}

// The key of the first entry, in key order, whose local identity (the second
// field of "data") is `identity`; empty when none.
QString findByIdentity(const QVariantMap &group, const QString &identity, bool logVisits)
{
    const bool log = logVisits && lcStore().isDebugEnabled();
    const QString dataKey = QStringLiteral("data");
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        const QString data = it.value().toMap().value(dataKey).toString();
        const int first = data.indexOf(QLatin1Char(';'));
        if (first < 0)
            continue;
        const int second = data.indexOf(QLatin1Char(';'), first + 1);
        const QStringRef field = data.midRef(first + 1, second < 0 ? -1 : second - first - 1);
        if (log)
            qCDebug(lcStore).noquote().nospace() << "Current object is: " << field;
        if (field == identity)
            return it.key();
    }
    return QString();
}

} // namespace

bool FileManagement::saveHighlightToDisk(int fileId, QVariantMap toSaveString, bool isHighlight)
{
    return saveHighlightToDisk(QString::number(fileId), toSaveString, isHighlight);
}

bool FileManagement::saveHighlightToDisk(const QString &bookKey, QVariantMap toSaveString, bool isHighlight)
{
    return editBookData(bookKey, [&](QVariantMap &annotations, Publication &published) {
        toSaveString.insert(QStringLiteral("isModified"), true);
        toSaveString.insert(QStringLiteral("isAdded"), true);
        toSaveString.insert(QStringLiteral("modified"), getCurrentDateTime());
        logValue("ToSaveIs ", toSaveString);

        QVariantMap group = annotations.value(groupName(isHighlight)).toMap();
        if (isHighlight && !group.isEmpty())
            qCDebug(lcStore) << "highlight List exists!!!";
        toSaveString.insert(QStringLiteral("type"), isHighlight ? QStringLiteral("highlight") : QStringLiteral("note"));
        group.insert(entryKey(toSaveString.value(QStringLiteral("id"))), toSaveString);
        annotations.insert(groupName(isHighlight), group);
        published = isHighlight ? Publication::Highlights : Publication::Notes;
    });
}

bool FileManagement::updateHighlightToDisk(int fileId, QString highlightId, QVariantMap toSaveString,
                                           bool isHighlight)
{
    return updateHighlightToDisk(QString::number(fileId), highlightId, toSaveString, isHighlight);
}

bool FileManagement::updateHighlightToDisk(const QString &bookKey, const QString &highlightId,
                                           const QVariantMap &toSaveString, bool isHighlight)
{
    qCDebug(lcStore) << "UPDATE DATA!!!!";
    qCDebug(lcStore).noquote().nospace() << "Book ID: " << bookKey;
    qCDebug(lcStore).noquote().nospace() << "Oppening: " << dataFilePath(bookKey);
    return editBookData(bookKey, [&](QVariantMap &annotations, Publication &published) {
        QVariantMap group = annotations.value(groupName(isHighlight)).toMap();
        qCDebug(lcStore).noquote().nospace() << "Parse it " << group.size();
        const QString key = findByIdentity(group, highlightId, true);
        if (key.isEmpty())
            return;
        qCDebug(lcStore) << "This element must be updated";
        QVariantMap entry = group.value(key).toMap();
        entry.insert(QStringLiteral("isModified"), true);
        entry.insert(QStringLiteral("modified"), getCurrentDateTime());
        QStringList copied{QStringLiteral("category")};
        if (!isHighlight)
            copied << QStringLiteral("userText") << QStringLiteral("isPublic");
        for (const QString &name : copied)
            entry.insert(name, toSaveString.value(name));
        group.insert(key, entry);
        annotations.insert(groupName(isHighlight), group);
        published = isHighlight ? Publication::Highlights : Publication::Notes;
    });
}

bool FileManagement::deleteHighlightFromDisk(int fileId, QString tagId, bool isHighlight)
{
    return deleteHighlightFromDisk(QString::number(fileId), tagId, isHighlight);
}

bool FileManagement::deleteHighlightFromDisk(const QString &bookKey, const QString &tagId, bool isHighlight)
{
    return editBookData(bookKey, [&](QVariantMap &annotations, Publication &published) {
        QVariantMap group = annotations.value(groupName(isHighlight)).toMap();
        const QString key = findByIdentity(group, tagId, false);
        if (key.isEmpty())
            return;
        QVariantMap entry = group.value(key).toMap();
        entry.insert(QStringLiteral("isModified"), true);
        entry.insert(QStringLiteral("deleted"), true);
        entry.insert(QStringLiteral("modified"), getCurrentDateTime());
        group.insert(key, entry);
        annotations.insert(groupName(isHighlight), group);
        published = isHighlight ? Publication::Highlights : Publication::Notes;
    });
}

bool FileManagement::saveBookmarkToDisk(int fileId, QVariantMap toSaveString)
{
    return editBookData(QString::number(fileId), [&](QVariantMap &annotations, Publication &published) {
        toSaveString.insert(QStringLiteral("isAdded"), true);
        toSaveString.insert(QStringLiteral("modified"), getCurrentDateTime());
        QVariantList list = annotations.value(kBookmarks).toList();
        list.append(toSaveString);
        logValue("Save new bookmark list +", list);
        annotations.insert(kBookmarks, list);
        published = Publication::Bookmarks;
    });
}

// Holds the file's lock from reading the book data file to writing it back.
// change gets the document and returns the text to write, or an empty one to
// leave the file byte for byte as it was. Refused: the book list's key and a
// file that is no JSON object (writing it back would lose it). An imported
// book's file is made by its first change; a service book's comes only from
// the synchronisation.
bool FileManagement::rewriteBookData(const QString &bookKey, const std::function<QByteArray(QVariantMap &)> &change)
{
    if (bookKey == QLatin1String("-1")) {
        qWarning() << "Not changing the book list: it holds no annotations";
        return false;
    }
    const QString path = dataFilePath(bookKey);
    QFile file(path);
    const std::unique_ptr<QLockFile> lock = lockDataFile(path);
    if (!lock)
        return false;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    } else if (!isServiceBookKey(bookKey) && !file.exists()) {
        bytes = "{}";
    } else {
        qWarning() << "Cannot read" << path << ":" << file.errorString();
        return false;
    }
    bool isObject = false;
    QVariantMap document = parseDataFile(bytes, &isObject);
    if (!isObject) {
        qWarning() << "Not changing" << path << ": it holds no book data object";
        return false;
    }
    const QByteArray text = change(document);
    return !text.isEmpty() && writeTextFile(path, text);
}

namespace {

const QString kPendingOwner = QStringLiteral("pendingChangesOwner");

// The account that made the changes now waiting: kept while any wait, taken
// from the user logged in when the first of them is made. hadPending says
// whether changes waited before this write; it is asked only when an account
// is recorded.
void recordPendingOwner(QVariantMap &document, const std::function<bool()> &hadPending)
{
    if (!HasUploadChanges(document)) {
        document.remove(kPendingOwner);
        return;
    }
    if (!document.value(kPendingOwner).toString().isEmpty() && hadPending())
        return;
    const QString user = Singleton<TmpAppSettings>::instance()->credentials().value(QStringLiteral("username")).toString();
    if (user.isEmpty())
        document.remove(kPendingOwner);
    else
        document.insert(kPendingOwner, user);
}

} // namespace

QString FileManagement::pendingChangesOwner(const QVariantMap &bookData)
{
    return bookData.value(kPendingOwner).toString();
}

bool FileManagement::markUploaded(int bookId, const QVariantMap &uploadedFrom)
{
    return rewriteBookData(QString::number(bookId), [&](QVariantMap &document) {
        if (ClearUploadedFlags(document, uploadedFrom) == 0)
            return QByteArray();
        recordPendingOwner(document, [] { return true; });
        return JsonSerializer().serialize(document);
    });
}

bool FileManagement::saveBookDataUnlessPending(int bookId, const QByteArray &text, bool *kept)
{
    const QString path = dataFilePath(bookId);
    const std::unique_ptr<QLockFile> lock = lockDataFile(path);
    if (!lock)
        return false;
    *kept = HasUploadChanges(readBookDataFromDisk(bookId));
    return *kept || writeTextFile(path, text);
}

// Reads the whole book data file, lets `change` edit its "annotations" and
// writes the whole document back, with the account the waiting changes of a
// service book belong to (an imported book's are never uploaded). The file
// stays byte for byte as it was when the edit is refused (see
// rewriteBookData) or the serializer cannot write the document.
bool FileManagement::editBookData(const QString &bookKey,
                                  const std::function<void(QVariantMap &, Publication &)> &change)
{
    const QString path = dataFilePath(bookKey);
    const bool uploaded = isServiceBookKey(bookKey);
    QByteArray groupText;
    Publication published = Publication::None;
    const bool written = rewriteBookData(bookKey, [&](QVariantMap &document) {
        // The document as read, for asking whether changes waited in it.
        const QVariantMap before = document;
        QVariantMap annotations = document.value(kAnnotations).toMap();
        change(annotations, published);
        JsonSerializer serializer;
        const auto refusedIfEmpty = [&](const QByteArray &text) {
            if (text.isEmpty())
                qWarning().noquote() << "Not changing" << path << ": the edited book data cannot be written as JSON:"
                                     << serializer.errorMessage();
            return text;
        };
        if (published == Publication::None)
            return refusedIfEmpty(serializer.serialize(document));
        const QString groupKey = published == Publication::Highlights ? kHighlights
                : published == Publication::Notes                     ? kNotes
                                                                      : kBookmarks;
        document.insert(kAnnotations, annotations);
        if (uploaded)
            recordPendingOwner(document, [&before] { return HasUploadChanges(before); });
        // The changed group is serialized once: its text, which is also
        // published, takes the place of a marker in the document's text. The
        // group stands three levels down (document, "annotations", group).
        groupText = serializer.serialize(annotations.value(groupKey), nullptr, JsonParser::maxDepth - 2);
        QByteArray text;
        if (!groupText.isEmpty()) {
            const QString marker = QStringLiteral("\u0001group ") + QUuid::createUuid().toString();
            QVariantMap withMarker = annotations;
            withMarker.insert(groupKey, marker);
            document.insert(kAnnotations, withMarker);
            text = serializer.serialize(document);
            const int at = text.indexOf(serializer.serialize(marker));
            if (at >= 0)
                text.replace(at, serializer.serialize(marker).size(), groupText);
            else
                text.clear();
        }
        return refusedIfEmpty(text);
    });
    if (!written)
        return false;

    switch (published) {
    case Publication::Highlights:
        highlightList = QString::fromUtf8(groupText);
        emit highlightListChanged();
        break;
    case Publication::Notes:
        noteList = QString::fromUtf8(groupText);
        emit noteListChanged();
        break;
    case Publication::Bookmarks:
        bookmarkList = QString::fromUtf8(groupText);
        emit bookmarkListChanged();
        break;
    case Publication::None:
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Upload text of a book's changes

QString FileManagement::getUpdatedData(int fieldId)
{
    return UploadText(fieldId, readBookDataFromDisk(fieldId));
}

// ---------------------------------------------------------------------------
// Cover and book downloads

namespace {

const qint64 archiveReadBufferSize = qint64(4) * 1024 * 1024;
// The network layer hands the body over in pieces of a few kilobytes; writing
// it in large blocks saves a system call and a copy per piece.
const qint64 archiveWriteBlockSize = qint64(1024) * 1024;

// Signed download addresses carry tokens in their query and user information.
QByteArray loggableUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toEncoded();
}

// Error texts of the network layer quote the whole address.
QString withoutSecrets(QString text, const QUrl &url)
{
    if (url.isEmpty())
        return text;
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

} // namespace

void FileManagement::saveEPubFile(int bookId, QString bookPath, QString coverPath)
{
    downloadPhase = IMAGE;
    currentBookId = bookId;
    bookUrl = bookPath;
    stopRequested = false;
    if (fileExists(bookId)) {
        emit downloadCompleted();
        return;
    }
    doDownload(QUrl(coverPath, QUrl::TolerantMode));
}

void FileManagement::doDownload(const QUrl &url)
{
    lastProgressPercent = 0;
    refusal.clear();
    if (!isFetchable(url)) {
        failStepLater(url, QStringLiteral("address refused"));
        return;
    }
    if (downloadPhase == EPUB && !openArchiveFile()) {
        failStepLater(url, QStringLiteral("archive file cannot be written"));
        return;
    }
    QNetworkRequest request(url);
    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    settings->prepareRequest(request); // a stalled server ends the request
    // Files are stored as sent: a compressed answer is never inflated into
    // the books folder.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = networkManager()->get(request);
    // However slowly the bytes come, the fetch ends; an archive has more time the larger it is.
    new ReplyDeadline(reply, settings->requestDeadline(), downloadPhase == EPUB ? settings->downloadMinRate() : 0);
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(downloadProgress(qint64, qint64)));
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this, SLOT(downloadError(QNetworkReply::NetworkError)));
    // Bounds what the network layer holds ahead of us, whatever the size.
    reply->setReadBufferSize(archiveReadBufferSize);
    if (downloadPhase == EPUB) {
        connect(reply, &QIODevice::readyRead, this, [this, reply] {
            if (reply->bytesAvailable() >= archiveWriteBlockSize)
                writeArchiveChunk(reply);
        });
    } else {
        coverBytes.clear();
        coverLimit = settings->coverMaxBytes();
        connect(reply, &QIODevice::readyRead, this, [this, reply] { readCoverChunk(reply); });
    }
    currentDownloads.append(reply);
    emit downloadStarted();
}

// A step that sends no request still ends from the event loop, like a failed
// request, so callers see one order of events whatever went wrong.
void FileManagement::failStepLater(const QUrl &url, const QString &failure)
{
    QTimer::singleShot(0, this, [this, url, failure] {
        if (downloadPhase == IMAGE)
            finishCoverStep(url, nullptr, false, failure);
        else
            finishArchiveStep(url, nullptr, false, failure);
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
    disconnect(reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(downloadProgress(qint64, qint64)));
    reply->disconnect(this);
    currentDownloads.removeAll(reply);
    reply->deleteLater();
    QString failure;
    bool succeeded = replySucceeded(reply, &failure);
    if (!refusal.isEmpty()) {
        succeeded = false;
        failure = refusal;
    } else if (ReplyDeadline::passedFor(reply)) {
        failure = QStringLiteral("not received whole within its deadline");
    } else if (reply->error() == QNetworkReply::OperationCanceledError && !stopRequested) {
        failure = QStringLiteral("nothing received for %1 ms").arg(reply->request().transferTimeout());
    }
    if (downloadPhase == IMAGE)
        finishCoverStep(reply->url(), reply, succeeded, failure);
    else
        finishArchiveStep(reply->url(), reply, succeeded, failure);
}

// Refusals end the request at once and are logged here, once, with the book.
void FileManagement::refuseDownload(QNetworkReply *reply, const QString &reason)
{
    refusal = reason;
    qWarning().noquote() << "Book" << currentBookId << ":" << (downloadPhase == IMAGE ? "cover" : "archive")
                         << "from" << QString::fromLatin1(loggableUrl(reply->url())) << "refused:" << reason;
    reply->abort();
}

void FileManagement::readCoverChunk(QNetworkReply *reply)
{
    if (!refusal.isEmpty())
        return;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > coverLimit) {
        refuseDownload(reply, QStringLiteral("it announces %1 bytes, more than the limit of %2").arg(announced).arg(coverLimit));
        return;
    }
    coverBytes += reply->read(coverLimit + 1 - coverBytes.size());
    if (coverBytes.size() > coverLimit) {
        coverBytes.clear();
        refuseDownload(reply, QStringLiteral("it is larger than the limit of %1 bytes").arg(coverLimit));
    }
}

void FileManagement::finishCoverStep(const QUrl &url, QNetworkReply *reply, bool succeeded, QString failure)
{
    downloadPhase = EPUB;
    if (succeeded && reply) {
        while (succeeded && reply->bytesAvailable() > 0 && refusal.isEmpty())
            readCoverChunk(reply);
        if (!refusal.isEmpty()) {
            succeeded = false;
            failure = refusal;
        } else if (coverBytes.isEmpty()) {
            succeeded = false;
            failure = QStringLiteral("the answer is empty");
        }
    }
    if (succeeded) {
        const QString fileName = booksLocation + BookFileKey(currentBookId) + QStringLiteral(".cow");
        QString error;
        if (WriteFileAtomically(fileName, coverBytes, &error)) {
            std::printf("Download of %s succeeded (saved to %s)\n", loggableUrl(url).constData(),
                        qPrintable(fileName));
            std::fflush(stdout);
        } else {
            qCDebug(lcStore, "Could not write %s: %s\n", qPrintable(fileName), qPrintable(error));
        }
    } else {
        qCDebug(lcStore, "Cover download of %s failed: %s", loggableUrl(url).constData(),
               qPrintable(withoutSecrets(failure, url)));
    }
    coverBytes = QByteArray();
    // A stopped synchronisation does not go on to the archive.
    if (stopRequested) {
        emit downloadCompleted();
        return;
    }
    doDownload(QUrl(bookUrl, QUrl::TolerantMode));
}

void FileManagement::finishArchiveStep(const QUrl &url, QNetworkReply *reply, bool succeeded, QString failure)
{
    if (succeeded)
        succeeded = commitArchiveFile(reply, &failure);
    if (succeeded) {
        qCDebug(lcStore, "Download of %s succeeded (saved to %s)\n", loggableUrl(url).constData(),
               qPrintable(booksLocation + BookFileKey(currentBookId) + QStringLiteral(".tvr")));
    } else {
        discardArchiveFile();
        qCDebug(lcStore) << "Is error";
        qCDebug(lcStore, "Download of %s failed: %s\n", loggableUrl(url).constData(),
               qPrintable(withoutSecrets(failure, url)));
    }
    emit downloadCompleted();
}

bool FileManagement::openArchiveFile()
{
    discardArchiveFile();
    archiveFile = std::make_unique<QSaveFile>(booksLocation + BookFileKey(currentBookId) + QStringLiteral(".tvr.download"));
    // Blocks are large already; a file buffer would only copy them once more.
    if (archiveFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        archiveBlock.resize(int(archiveWriteBlockSize));
        return true;
    }
    qCDebug(lcStore, "Could not open %s for writing: %s\n", qPrintable(archiveFile->fileName()),
           qPrintable(archiveFile->errorString()));
    discardArchiveFile();
    return false;
}

void FileManagement::writeArchiveChunk(QNetworkReply *reply)
{
    if (!archiveFile)
        return;
    qint64 count;
    while ((count = reply->read(archiveBlock.data(), archiveBlock.size())) > 0) {
        if (archiveFile->write(archiveBlock.constData(), count) != count) {
            qCDebug(lcStore, "Could not write %s: %s\n", qPrintable(archiveFile->fileName()),
                   qPrintable(archiveFile->errorString()));
            discardArchiveFile();
            reply->abort();
            return;
        }
    }
}

namespace {

// What the reader can open: a zip archive naming its package in the
// container file. An HTML error page sent with status 200 is not a book.
bool isBookArchive(const QString &path, QString *why)
{
    MappedArchive mapped;
    QuaZip zip;
    if (!mapped.open(path, &zip)) {
        *why = QStringLiteral("it is no zip archive");
        return false;
    }
    if (!mapped.readDirectory(BookLimits::fromSettings().maxEntries, why))
        return false;
    const bool hasContainer = mapped.goTo(QStringLiteral("META-INF/container.xml"));
    zip.close();
    mapped.close();
    if (!hasContainer)
        *why = QStringLiteral("it holds no META-INF/container.xml");
    return hasContainer;
}

} // namespace

// On success the archive has its final name.
bool FileManagement::commitArchiveFile(QNetworkReply *reply, QString *error)
{
    if (reply)
        writeArchiveChunk(reply);
    if (!archiveFile) {
        *error = QStringLiteral("archive file not written");
        return false;
    }
    const QString downloaded = archiveFile->fileName();
    const bool committed = archiveFile->commit();
    if (!committed)
        *error = archiveFile->errorString();
    archiveFile.reset();
    archiveBlock.clear();
    if (!committed)
        return false;
    const QString finalName = booksLocation + BookFileKey(currentBookId) + QStringLiteral(".tvr");
    bool stored = isBookArchive(downloaded, error);
    if (!stored)
        qWarning().noquote() << "Book" << currentBookId << ": archive from"
                             << QString::fromLatin1(loggableUrl(reply ? reply->url() : QUrl(bookUrl)))
                             << "refused:" << *error;
    else if (!(stored = QFile::rename(downloaded, finalName)))
        *error = QStringLiteral("cannot rename %1 to %2").arg(downloaded, finalName);
    if (!stored)
        QFile::remove(downloaded);
    return stored;
}

// Drops the temporary file; the archive's own name is never touched.
void FileManagement::discardArchiveFile()
{
    if (!archiveFile)
        return;
    archiveFile->cancelWriting();
    archiveFile.reset();
    archiveBlock.clear();
}

void FileManagement::downloadError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code)
    qCDebug(lcStore) << "error on downloading file";
}

void FileManagement::sslError(QNetworkReply *reply, const QList<QSslError> &errors)
{
    Q_UNUSED(reply)
    qCDebug(lcStore) << "Critical SSL Error" << errors;
}

bool FileManagement::saveToDisk(const QString &filename, QIODevice *data)
{
    QString error;
    if (!WriteFileAtomically(filename, data->readAll(), &error)) {
        qCDebug(lcStore, "%s\n", qPrintable(error));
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
    qCDebug(lcStore) << "Sync status changed to " << (newStatus ? "true" : "false");
}

void FileManagement::stopSyncronisation()
{
    stopRequested = true;
    const QList<QNetworkReply *> running = currentDownloads;
    for (QNetworkReply *reply : running)
        reply->abort();
    currentDownloads.clear();
    availableBooksNo = 0;
    qCDebug(lcStore) << "Data download finished";
    bookDownloadedNo = 0;
    syncStatus(false);
}

// ---------------------------------------------------------------------------
// Network reply over a local file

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
        QueueReplyFailed(this, ContentNotFoundError);
        return;
    }
    bytesLeft = file->size();
    setHeader(QNetworkRequest::ContentLengthHeader, QVariant::fromValue<qint64>(bytesLeft));
    setHeader(QNetworkRequest::ContentTypeHeader, MimeTypeBySuffix(path));
    open(QIODevice::ReadOnly);
    QueueReplyServed(this);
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
    qCDebug(lcStore) << "Network error ";
    return QNetworkReply::ContentAccessDenied;
}
