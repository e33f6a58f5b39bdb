#include "bookseach.h"

#include "archiveentryname.h"
#include "datalocations.h"
#include "filemanagement.h"
#include "privatetempfolder.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStringList>

namespace {

const char *const indexEntryName = "index.sqlite";

QString archivePath(int bookId)
{
    return BooksFolderPath() + BookFileKey(bookId) + QStringLiteral(".tvr");
}

// Context before a hit at position: back from position - 2 to the before-th
// space; the character right before the hit is never counted.
QString leadingContext(const QString &text, int position, int before)
{
    if (position <= 0 || before < 1)
        return QString();
    int spaces = 0;
    for (int i = position - 2; i >= 0; --i) {
        if (text.at(i) == QLatin1Char(' ') && ++spaces == before)
            return text.mid(i + 1, position - i - 1);
    }
    return text.left(position);
}

// Context after a hit ending at end: up to and including the after-th space.
QString trailingContext(const QString &text, int end, int after)
{
    if (end >= text.size() || after < 1)
        return QString();
    int spaces = 0;
    for (int i = end; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char(' ') && ++spaces == after)
            return text.mid(end, i - end + 1);
    }
    return text.mid(end);
}

// A reader of an index in write-ahead-log mode leaves these beside the copy;
// they must not meet the next book's copy of the same name.
void removeCompanions(const QString &databasePath)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(databasePath + QLatin1String(suffix));
}

} // namespace

BookSeach::BookSeach(QObject *parent)
    : QObject(parent)
{
    // Made before this object is complete, the private folder outlives it at
    // exit, so the destructor can still close and remove the copy in it.
    PrivateTempFolder::path();
    emit onDbExistsChanged();
}

BookSeach::~BookSeach()
{
    if (db.isOpen())
        db.close();
    if (!sqliteLocation.isEmpty()) {
        QFile::remove(sqliteLocation);
        removeCompanions(sqliteLocation);
    }
}

bool BookSeach::dbExists() const
{
    return m_dbExists;
}

bool BookSeach::initBook(int bookId)
{
    m_dbExists = false;
    const QString tempFolder = PrivateTempFolder::path();
    qDebug().noquote().nospace() << "save sql file to: " << tempFolder;
    if (tempFolder.isEmpty())
        return false;

    QuaZip zip(archivePath(bookId));
    if (!zip.open(QuaZip::mdUnzip)) {
        qWarning("testRead(): zip.open(): %d", zip.getZipError());
        return false;
    }
    zip.setFileNameCodec("IBM866");
    qWarning("%d entries\n", zip.getEntriesCount());

    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            qWarning("testRead(): getCurrentFileInfo(): %d\n", zip.getZipError());
            return false;
        }
        if (!info.name.contains(QLatin1String(indexEntryName)) || !IsContainedEntryName(info.name))
            continue;
        if (!copyEntry(zip, info.name, qint64(info.uncompressedSize), tempFolder))
            return false;
        qDebug().noquote().nospace() << "sqliteLocation = " << sqliteLocation;
        const bool opened = openDB();
        qDebug().noquote().nospace() << "Is search index oppened " << (opened ? "true" : "false");
        m_dbExists = true;
        emit onDbExistsChanged();
    }
    if (zip.getZipError() != UNZ_OK) {
        qWarning("testRead(): goToNextFile(): %d\n", zip.getZipError());
        return false;
    }

    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        qWarning("testRead(): zip.close(): %d", zip.getZipError());
        return false;
    }
    return true;
}

// Streams the current entry into tempFolder/entryName. The copy only appears
// under its name once the entry was read whole and passed its checksum.
bool BookSeach::copyEntry(QuaZip &zip, const QString &entryName, qint64 size, const QString &tempFolder)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("testRead(): file.open(): %d", file.getZipError());
        return false;
    }
    const QString target = QStringLiteral("%1/%2").arg(tempFolder, entryName);
    if (file.getZipError() != UNZ_OK) {
        qWarning("testRead(): file.getFileName(): %d", file.getZipError());
        return false;
    }

    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    bool written = out.open(QIODevice::WriteOnly);
    qint64 copied = 0;
    while (written && !file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        written = out.write(chunk) == chunk.size();
        copied += chunk.size();
    }
    qDebug(".");

    if (file.getZipError() != UNZ_OK) {
        qWarning("testRead(): file.getFileName(): %d", file.getZipError());
        return false;
    }
    if (written && !file.atEnd()) {
        qWarning("testRead(): read all but not EOF");
        return false;
    }
    file.close();
    if (file.getZipError() != UNZ_OK) {
        qWarning("testRead(): file.close(): %d", file.getZipError());
        return false;
    }
    if (!written || copied != size || !out.commit()) {
        qWarning().noquote() << "testRead(): cannot write the search index copy" << target << out.errorString();
        return false;
    }
    sqliteLocation = target;
    return true;
}

bool BookSeach::openDB()
{
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(sqliteLocation);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return false;
    // The file comes with the book: let its schema call nothing but plain SQL,
    // and have damaged pages detected instead of trusted.
    QSqlQuery pragmas(db);
    pragmas.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    pragmas.exec(QStringLiteral("PRAGMA cell_size_check = ON"));
    return true;
}

bool BookSeach::deleteDB()
{
    db.close();
    m_dbExists = false;
    emit onDbExistsChanged();
    if (sqliteLocation.isEmpty())
        return false;
    removeCompanions(sqliteLocation);
    return QFile::remove(sqliteLocation);
}

QSqlError BookSeach::lastError() const
{
    return db.lastError();
}

QVariantList BookSeach::search(const QString &searchWords)
{
    QVariantList result;
    // Nothing to find, and looking for "" would never move on.
    if (searchWords.isEmpty())
        return result;
    const QStringList pieces = searchWords.split(QLatin1Char(' '));
    for (const QString &piece : pieces)
        qDebug().noquote().nospace() << "Search word is: " << piece;

    // A handle of our own keeps the driver alive should a nested call, made
    // while this one yields, open another book.
    QSqlDatabase connection = db;
    if (!connection.isOpen())
        return result;
    QSqlQuery query(connection);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT Id, text, url, title FROM toc WHERE text LIKE ?"));
    query.addBindValue(QLatin1Char('%') + searchWords + QLatin1Char('%'));
    query.exec();
    qDebug().nospace() << "Result is : " << query.result();

    while (query.next()) {
        // Read the row before yielding: closing the book meanwhile ends the query.
        QVariantMap record;
        record.insert(QStringLiteral("chapterId"), query.value(0).toString());
        const QString text = query.value(1).toString();
        record.insert(QStringLiteral("url"), query.value(2).toString());
        record.insert(QStringLiteral("title"), query.value(3).toString());
        record.insert(QStringLiteral("searchWords"), searchWords);
        QCoreApplication::processEvents();

        int hit = 0;
        for (int position = text.indexOf(searchWords, 0, Qt::CaseInsensitive); position >= 0;
             position = text.indexOf(searchWords, position + searchWords.size(), Qt::CaseInsensitive)) {
            QCoreApplication::processEvents();
            record.insert(QStringLiteral("searchText"), buildSearchText(text, searchWords, position, 4, 6));
            record.insert(QStringLiteral("resNumber"), hit++);
            result.append(record);
        }
    }
    return result;
}

QString BookSeach::buildSearchText(const QString &text, const QString &word, int position, int before, int after)
{
    return QStringLiteral("...") + leadingContext(text, position, before).toHtmlEscaped()
            + QStringLiteral("<b style='color:red'>") + word.toHtmlEscaped() + QStringLiteral("</b>")
            + trailingContext(text, position + word.size(), after).toHtmlEscaped() + QStringLiteral("...");
}
