#include "filemanagement.h"

#include "appglobals.h"
#include "jsonserializer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextCodec>

#include <cmath>

#include <quazip.h>
#include <quazipfile.h>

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
    const QString text = readTextFile(dataFilePath(id));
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
    if (!writeTextFile(dataFilePath(fileId), data.toUtf8()))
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
    return parser.parseObject(readTextFile(dataFilePath(bookId)).toUtf8());
}

bool FileManagement::fileExists(int bookId)
{
    return QFile::exists(booksLocation + BookFileKey(bookId) + QStringLiteral(".tvr"));
}

bool FileManagement::deleteBook(int bookId)
{
    const QString key = BookFileKey(bookId);
    qDebug() << "In delete file";
    qDebug() << "Deleting file: " << dataFilePath(bookId);
    qDebug() << "Delete Status 1 : " << QFile::remove(dataFilePath(bookId));
    qDebug() << "Delete Status 2 : " << QFile::remove(booksLocation + key + QStringLiteral(".tvr"));
    qDebug() << "Delete Status 3 : " << QFile::remove(booksLocation + key + QStringLiteral(".cow"));
    return true;
}

void FileManagement::deleteUserFiles()
{
    const QString path = dataFilePath(-1);
    qDebug() << "Deleteing: " << path;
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
    QuaZip archive(currentEpubArchive);
    if (!archive.open(QuaZip::mdUnzip))
        return QString();
    const QString entryName = QStringLiteral("OEBPS/") + imagePath.remove(QStringLiteral("../"));
    QByteArray bytes;
    if (archive.setCurrentFile(entryName, QuaZip::csInsensitive)) {
        QuaZipFile entry(&archive);
        if (entry.open(QIODevice::ReadOnly)) {
            bytes = entry.readAll();
            entry.close();
        }
    }
    archive.close();
    return decodeUpToNul(bytes);
}

QStringList FileManagement::injectCustomJS()
{
    qDebug() << "Prepare injection";
    const QString folder = QStringLiteral(":/autoload/epubjs/");
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.js")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    qDebug() << "Plugin List: " << names.join(QStringLiteral(" - "));
    QStringList scripts;
    for (const QString &name : names) {
        qDebug() << "Reading: " << folder + name;
        QFile file(folder + name);
        file.open(QIODevice::ReadOnly);
        scripts << QString::fromUtf8(file.readAll());
    }
    return scripts;
}

QString FileManagement::dataFilePath(int bookId) const
{
    return dataPath + BookFileKey(bookId) + QStringLiteral(".dat");
}

QString FileManagement::decodeUpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

QString FileManagement::readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return decodeUpToNul(file.readAll());
}

// Written beside the old file and renamed over it, so a crash or a full disk
// leaves the previous content whole.
bool FileManagement::writeTextFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << "Cannot open" << path << "for writing:" << file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning() << "Cannot write" << path << ":" << file.errorString();
        return false;
    }
    return true;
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
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        const QStringList fields = it.value().toMap().value(QStringLiteral("data")).toString().split(QLatin1Char(';'));
        if (fields.size() < 2)
            continue;
        if (logVisits)
            qDebug() << "Current object is: " << fields.at(1);
        if (fields.at(1) == identity)
            return it.key();
    }
    return QString();
}

} // namespace

bool FileManagement::saveHighlightToDisk(int fileId, QVariantMap toSaveString, bool isHighlight)
{
    return editBookData(fileId, [&](QVariantMap &annotations, Publication &published) {
        toSaveString.insert(QStringLiteral("isModified"), true);
        toSaveString.insert(QStringLiteral("isAdded"), true);
        toSaveString.insert(QStringLiteral("modified"), getCurrentDateTime());
        qDebug() << "ToSaveIs " << toSaveString;

        QVariantMap group = annotations.value(groupName(isHighlight)).toMap();
        if (isHighlight && !group.isEmpty())
            qDebug() << "highlight List exists!!!";
        toSaveString.insert(QStringLiteral("type"), isHighlight ? QStringLiteral("highlight") : QStringLiteral("note"));
        group.insert(entryKey(toSaveString.value(QStringLiteral("id"))), toSaveString);
        annotations.insert(groupName(isHighlight), group);
        published = isHighlight ? Publication::Highlights : Publication::Notes;
    });
}

bool FileManagement::updateHighlightToDisk(int fileId, QString highlightId, QVariantMap toSaveString,
                                           bool isHighlight)
{
    qDebug() << "UPDATE DATA!!!!";
    qDebug() << "Book ID: " << fileId;
    qDebug() << "Oppening: " << dataFilePath(fileId);
    return editBookData(fileId, [&](QVariantMap &annotations, Publication &published) {
        QVariantMap group = annotations.value(groupName(isHighlight)).toMap();
        qDebug() << "Parse it " << group.size();
        const QString key = findByIdentity(group, highlightId, true);
        if (key.isEmpty())
            return;
        qDebug() << "This element must be updated";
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
    return editBookData(fileId, [&](QVariantMap &annotations, Publication &published) {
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
    return editBookData(fileId, [&](QVariantMap &annotations, Publication &published) {
        toSaveString.insert(QStringLiteral("isAdded"), true);
        toSaveString.insert(QStringLiteral("modified"), getCurrentDateTime());
        QVariantList list = annotations.value(kBookmarks).toList();
        list.append(toSaveString);
        qDebug() << "Save new bookmark list +" << list;
        annotations.insert(kBookmarks, list);
        published = Publication::Bookmarks;
    });
}

// Reads the whole book data file, lets `change` edit its "annotations" and
// writes the whole document back. The file stays byte for byte as it was when
// the edit is refused: the book list's key, a file that is no JSON object
// (writing it back would lose it), or a document the serializer cannot write.
bool FileManagement::editBookData(int fileId,
                                  const std::function<void(QVariantMap &, Publication &)> &change)
{
    if (fileId == -1) {
        qWarning() << "Annotations of imported books are not stored: id -1 names the book list";
        return false;
    }
    const QString path = dataFilePath(fileId);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read" << path << ":" << file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    bool isObject = false;
    QVariantMap document = JsonParser().parseObject(decodeUpToNul(bytes).toUtf8(), &isObject);
    if (!isObject) {
        qWarning() << "Not changing" << path << ": it holds no book data object";
        return false;
    }

    QVariantMap annotations = document.value(kAnnotations).toMap();
    Publication published = Publication::None;
    change(annotations, published);
    if (published != Publication::None)
        document.insert(kAnnotations, annotations);

    const QByteArray text = JsonSerializer().serialize(document);
    if (text.isEmpty()) {
        qWarning() << "Not changing" << path << ": the edited book data cannot be written as JSON";
        return false;
    }
    if (!writeTextFile(path, text))
        return false;

    switch (published) {
    case Publication::Highlights:
        highlightList = QString::fromUtf8(JsonSerializer().serialize(annotations.value(kHighlights)));
        emit highlightListChanged();
        break;
    case Publication::Notes:
        noteList = QString::fromUtf8(JsonSerializer().serialize(annotations.value(kNotes)));
        emit noteListChanged();
        break;
    case Publication::Bookmarks:
        bookmarkList = QString::fromUtf8(JsonSerializer().serialize(annotations.value(kBookmarks)));
        emit bookmarkListChanged();
        break;
    case Publication::None:
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Upload text of a book's changes

namespace {

QString xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// The escaped text of one value: empty for an absent or null value and for
// lists and maps.
QString valueText(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    switch (value.userType()) {
    case QMetaType::QString:
        return xmlEscaped(value.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return xmlEscaped(QString::number(value.toDouble(), 'g', 15));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString truthText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

enum class Change { None, New, Modified, Deleted };

Change changeOf(const QVariantMap &entry)
{
    const bool deleted = entry.value(QStringLiteral("deleted")).toBool();
    if (entry.contains(QStringLiteral("isAdded")))
        return deleted ? Change::None : Change::New;
    if (entry.contains(QStringLiteral("isModified")))
        return deleted ? Change::Deleted : Change::Modified;
    return Change::None;
}

// Element helper: <name>value</name>, never the short empty form.
void appendElement(QString &out, const QString &name, const QString &value)
{
    out += QLatin1Char('<') + name + QLatin1Char('>') + value + QLatin1String("</") + name + QLatin1Char('>');
}

void appendHighlight(QString &out, const QVariantMap &e, Change change)
{
    const auto v = [&e](const char *key) { return valueText(e, QLatin1String(key)); };
    switch (change) {
    case Change::New:
        qDebug() << "!!!!!!!!New Text Value = " << e.value(QStringLiteral("text"));
        out += QLatin1String("<highlight><id>0</id><deleted>false</deleted>");
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        appendElement(out, QStringLiteral("data"), v("data"));
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("category"), v("category"));
        appendElement(out, QStringLiteral("percentage"), v("percentage"));
        out += QLatin1String("<public>false</public></highlight>");
        break;
    case Change::Modified:
        out += QLatin1String("<highlight>");
        appendElement(out, QStringLiteral("id"), v("id"));
        appendElement(out, QStringLiteral("data"), v("data"));
        out += QLatin1String("<deleted>false</deleted>");
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("category"), v("category"));
        out += QLatin1String("</highlight>");
        break;
    case Change::Deleted:
        out += QLatin1String("<highlight id=\"") + v("id") + QLatin1String("\" deleted=\"true\">");
        appendElement(out, QStringLiteral("id"), v("id"));
        out += QLatin1String("<deleted>true</deleted>");
        appendElement(out, QStringLiteral("modified"), v("modified"));
        out += QLatin1String("</highlight>");
        break;
    case Change::None:
        break;
    }
}

void appendNote(QString &out, const QVariantMap &e, Change change)
{
    const auto v = [&e](const char *key) { return valueText(e, QLatin1String(key)); };
    const QString isPublic = truthText(e.value(QStringLiteral("isPublic")).toBool());
    switch (change) {
    case Change::New:
        out += QLatin1String("<note><id>0</id>");
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        appendElement(out, QStringLiteral("data"), v("data"));
        appendElement(out, QStringLiteral("public"), isPublic);
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("userText"), v("userText"));
        appendElement(out, QStringLiteral("category"), v("category"));
        appendElement(out, QStringLiteral("percentage"), v("percentage"));
        out += QLatin1String("</note>");
        break;
    case Change::Modified:
        out += QLatin1String("<note>");
        appendElement(out, QStringLiteral("id"), v("id"));
        out += QLatin1String("<deleted>false</deleted>");
        appendElement(out, QStringLiteral("data"), v("data"));
        appendElement(out, QStringLiteral("public"), isPublic);
        appendElement(out, QStringLiteral("modified"), v("modified"));
        appendElement(out, QStringLiteral("text"), v("text"));
        appendElement(out, QStringLiteral("userText"), v("userText"));
        appendElement(out, QStringLiteral("category"), v("category"));
        appendElement(out, QStringLiteral("tocId"), v("tocId"));
        out += QLatin1String("</note>");
        break;
    case Change::Deleted:
        out += QLatin1String("<note>");
        appendElement(out, QStringLiteral("id"), v("id"));
        out += QLatin1String("<deleted>true</deleted>");
        appendElement(out, QStringLiteral("modified"), v("modified"));
        out += QLatin1String("</note>");
        break;
    case Change::None:
        break;
    }
}

void appendBookmark(QString &out, const QVariantMap &e)
{
    out += QLatin1String("<bookmark id=\"0\" deleted=\"false\" chapter_id=\"") + valueText(e, QStringLiteral("chapterId"))
            + QLatin1String("\"><destination type=\"1\">") + valueText(e, QStringLiteral("destination"))
            + QLatin1String("</destination>");
    appendElement(out, QStringLiteral("last_modification"), valueText(e, QStringLiteral("modified")));
    appendElement(out, QStringLiteral("selected_text"), valueText(e, QStringLiteral("text")));
    out += QLatin1String("</bookmark>");
}

// Walks a group in key order (QVariantMap keeps keys sorted as text, so "10"
// comes before "9"); returns whether any element was written.
bool appendAnnotationGroup(QString &out, const QString &name, const QVariant &value, bool isHighlight)
{
    bool written = false;
    out += QLatin1Char('<') + name + QLatin1Char('>');
    const QVariantMap group = value.toMap();
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        const bool added = entry.contains(QStringLiteral("isAdded"));
        if (isHighlight && added)
            qDebug() << "Element is new and added. ";
        const Change change = changeOf(entry);
        if (!isHighlight && !added && entry.contains(QStringLiteral("isModified"))) {
            qDebug() << "OLD AND MODIFIED ELEMENT: ";
            if (change == Change::Deleted)
                qDebug() << "Modified: Element to be deleted.";
        }
        if (change == Change::None)
            continue;
        if (isHighlight)
            appendHighlight(out, entry, change);
        else
            appendNote(out, entry, change);
        written = true;
    }
    out += QLatin1String("</") + name + QLatin1Char('>');
    return written;
}

bool appendBookmarkGroup(QString &out, const QVariant &value)
{
    bool written = false;
    out += QLatin1String("<bookmarks>");
    const QVariantMap group = value.toMap();
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        qDebug() << entry;
        if (!entry.contains(QStringLiteral("isAdded")))
            continue;
        qDebug() << "Element is new and added. ";
        if (entry.value(QStringLiteral("deleted")).toBool())
            continue;
        appendBookmark(out, entry);
        written = true;
    }
    out += QLatin1String("</bookmarks>");
    return written;
}

} // namespace

QString FileManagement::getUpdatedData(int fieldId)
{
    const QVariantMap bookData = readBookDataFromDisk(fieldId);
    if (!bookData.contains(kAnnotations))
        return QString();

    QString xml = QLatin1String("<request><books><book><id>") + QString::number(fieldId)
            + QLatin1String("</id><annotations>");
    bool written = false;
    const QVariantMap annotations = bookData.value(kAnnotations).toMap();
    if (annotations.contains(kHighlights))
        written |= appendAnnotationGroup(xml, kHighlights, annotations.value(kHighlights), true);
    if (annotations.contains(kNotes))
        written |= appendAnnotationGroup(xml, kNotes, annotations.value(kNotes), false);
    if (bookData.contains(kBookmarks))
        written |= appendBookmarkGroup(xml, bookData.value(kBookmarks));
    xml += QLatin1String("</annotations></book></books></request>");

    if (!written)
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(xml));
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
