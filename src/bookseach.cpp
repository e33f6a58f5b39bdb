#include "bookseach.h"
#include "log/logcategories.h"

#include "archive/archiveentryname.h"
#include "archive/booklimits.h"
#include "archive/mappedarchive.h"
#include "archive/privatetempfolder.h"
#include "filemanagement.h"
#include "singleton.h"
#include "store/datalocations.h"
#include "text/asciicasematcher.h"
#include "tmpappsettings.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QStringMatcher>
#include <QtAlgorithms>

#include <sqlite3.h>

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BOOKSEACH_SSE2
#endif

namespace {

const char *const indexEntryName = "index.sqlite";
const qint64 yieldIntervalMs = 4;
// An index up to this size is searched from memory, which holds it for as
// long as the book is open.
constexpr qint64 kInMemoryMaxBytes = qint64(64) << 20;
// The file format versions in a database's header: 1 rollback journal, 2
// write-ahead log.
constexpr int kWriteVersionAt = 18;
constexpr int kReadVersionAt = 19;
constexpr unsigned char kRollbackVersion = 1;
constexpr unsigned char kWalVersion = 2;

QString archivePath(int bookId)
{
    return BooksFolderPath() + BookFileKey(bookId) + QStringLiteral(".tvr");
}

// The snippet helpers read the row's text as QStringView, or as QLatin1String
// when it is ASCII and still the bytes SQLite gave.

// ASCII text is read sixteen bytes at a time where it is long enough: the
// space counts below, the escapes to make further down. Each reads what its
// plain loop would read first and leaves the rest to that loop.
template <typename Text>
int spacesBack(Text, int *, int, int *, int)
{
    return -1;
}

template <typename Text>
int spacesForward(Text, int *, int, int *, int)
{
    return -1;
}

#ifdef BOOKSEACH_SSE2
// One bit for each of the sixteen bytes at bytes that is c.
inline uint bytesOf(const char *bytes, char c)
{
    return uint(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)), _mm_set1_epi8(c))));
}

// Counts the spaces back from *i to lowest, whole blocks only: the place
// after the wanted-th space, or -1 with *i and *spaces where the count stands.
inline int spacesBack(QLatin1String text, int *i, int lowest, int *spaces, int wanted)
{
    for (; *i - 15 >= lowest; *i -= 16) {
        uint mask = bytesOf(text.data() + *i - 15, ' ');
        const int count = qPopulationCount(mask);
        if (*spaces + count < wanted) {
            *spaces += count;
            continue;
        }
        for (;;) {
            const int top = 31 - qCountLeadingZeroBits(mask);
            if (++*spaces == wanted)
                return *i - 15 + top + 1;
            mask &= ~(1u << top);
        }
    }
    return -1;
}

// Counts the spaces on from *i to limit, whole blocks only: the place after
// the wanted-th space, or -1 with *i and *spaces where the count stands.
inline int spacesForward(QLatin1String text, int *i, int limit, int *spaces, int wanted)
{
    for (; *i + 16 <= limit; *i += 16) {
        uint mask = bytesOf(text.data() + *i, ' ');
        const int count = qPopulationCount(mask);
        if (*spaces + count < wanted) {
            *spaces += count;
            continue;
        }
        for (;; mask &= mask - 1) {
            if (++*spaces == wanted)
                return *i + int(qCountTrailingZeroBits(mask)) + 1;
        }
    }
    return -1;
}
#endif

// Where the context before a hit at position starts: back from position - 2
// to the before-th space; the character right before the hit is never
// counted. At most maxContext characters (a negative value: no bound).
template <typename Text>
int leadingStart(Text text, int position, int before, int maxContext, bool *cut)
{
    if (position <= 0 || before < 1)
        return position;
    const int lowest = maxContext < 0 ? 0 : qMax(0, position - maxContext);
    int spaces = 0;
    int i = position - 2;
    const int found = spacesBack(text, &i, lowest, &spaces, before);
    if (found >= 0)
        return found;
    for (; i >= lowest; --i) {
        if (text.at(i) == QLatin1Char(' ') && ++spaces == before)
            return i + 1;
    }
    int start = lowest;
    if (start > 0) {
        *cut = true;
        if (QChar(text.at(start)).isLowSurrogate())
            ++start;
    }
    return start;
}

// Where the context after a hit ending at end stops: after the after-th
// space, at most maxContext characters on.
template <typename Text>
int trailingStop(Text text, int end, int after, int maxContext, bool *cut)
{
    if (end >= text.size() || after < 1)
        return end;
    const int limit = maxContext < 0 ? int(text.size()) : int(qMin<qint64>(text.size(), qint64(end) + maxContext));
    int spaces = 0;
    int i = end;
    const int found = spacesForward(text, &i, limit, &spaces, after);
    if (found >= 0)
        return found;
    for (; i < limit; ++i) {
        if (text.at(i) == QLatin1Char(' ') && ++spaces == after)
            return i + 1;
    }
    int stop = limit;
    if (stop < text.size()) {
        *cut = true;
        if (stop > end && QChar(text.at(stop - 1)).isHighSurrogate())
            --stop;
    }
    return stop;
}

// The UTF-16 code units (or Latin-1 bytes) of a text.
inline const uchar *units(QLatin1String text)
{
    return reinterpret_cast<const uchar *>(text.data());
}

inline const ushort *units(QStringView text)
{
    return reinterpret_cast<const ushort *>(text.data());
}

// How many characters the HTML escape of c adds: QString::toHtmlEscaped
// replaces <, >, & and ".
inline int escapeGrowth(uint c)
{
    return (c == '<') * 3 + (c == '>') * 3 + (c == '&') * 4 + (c == '"') * 5;
}

template <typename Unit>
int escapeGrowth(const Unit *text, int from, int to)
{
    int growth = 0;
    for (int i = from; i < to; ++i)
        growth += escapeGrowth(text[i]);
    return growth;
}

#ifdef BOOKSEACH_SSE2
int escapeGrowth(const uchar *text, int from, int to)
{
    const auto *bytes = reinterpret_cast<const char *>(text);
    int growth = 0;
    for (; from + 16 <= to; from += 16) {
        const uint lt = bytesOf(bytes + from, '<'), gt = bytesOf(bytes + from, '>');
        const uint amp = bytesOf(bytes + from, '&'), quot = bytesOf(bytes + from, '"');
        if (lt | gt | amp | quot)
            growth += 3 * qPopulationCount(lt | gt) + 4 * qPopulationCount(amp) + 5 * qPopulationCount(quot);
    }
    for (; from < to; ++from)
        growth += escapeGrowth(text[from]);
    return growth;
}
#endif

ushort *writeLatin1(ushort *out, const char *text, int length)
{
    for (int i = 0; i < length; ++i)
        out[i] = uchar(text[i]);
    return out + length;
}

template <int Length>
ushort *writeLatin1(ushort *out, const char (&text)[Length])
{
    return writeLatin1(out, text, Length - 1);
}

// Writes text[from, to) at out HTML-escaped, as QString::toHtmlEscaped does,
// growth (escapeGrowth) being known; where it ends.
template <typename Unit>
ushort *writeEscaped(ushort *out, const Unit *text, int from, int to, int growth)
{
    if (growth == 0) {
        for (int i = from; i < to; ++i)
            *out++ = text[i];
        return out;
    }
    for (int i = from; i < to; ++i) {
        switch (text[i]) {
        case '<':
            out = writeLatin1(out, "&lt;");
            break;
        case '>':
            out = writeLatin1(out, "&gt;");
            break;
        case '&':
            out = writeLatin1(out, "&amp;");
            break;
        case '"':
            out = writeLatin1(out, "&quot;");
            break;
        default:
            *out++ = text[i];
        }
    }
    return out;
}

// Made in one piece, its length counted first: the search makes one for
// every hit.
template <typename Text>
QString snippet(Text text, const QString &word, int position, int before, int after, int maxContext, bool *cut)
{
    bool wasCut = false;
    const int start = leadingStart(text, position, before, maxContext, &wasCut);
    const int end = position + word.size();
    const int stop = trailingStop(text, end, after, maxContext, &wasCut);
    static constexpr char dots[] = "...", open[] = "<b style='color:red'>", close[] = "</b>";
    const auto *chars = units(text);
    const auto *marked = units(QStringView(word));
    const int leading = escapeGrowth(chars, start, position);
    const int inside = escapeGrowth(marked, 0, word.size());
    const int trailing = escapeGrowth(chars, end, stop);
    QString result(int(2 * sizeof dots + sizeof open + sizeof close - 4) + (position - start) + leading + word.size()
                           + inside + (stop - end) + trailing,
                   Qt::Uninitialized);
    ushort *out = writeLatin1(reinterpret_cast<ushort *>(result.data()), dots);
    out = writeEscaped(out, chars, start, position, leading);
    out = writeLatin1(out, open);
    out = writeEscaped(out, marked, 0, word.size(), inside);
    out = writeLatin1(out, close);
    out = writeEscaped(out, chars, end, stop, trailing);
    out = writeLatin1(out, dots);
    Q_ASSERT(out == reinterpret_cast<const ushort *>(result.constData()) + result.size());
    if (cut && wasCut)
        *cut = true;
    return result;
}

// Calls read with a TEXT column's value as the Qt SQLite driver gives it:
// ASCII as the bytes SQLite holds (QLatin1String), the rest through SQLite's
// own conversion to UTF-16 (QStringView), which reads bytes that are not valid
// UTF-8 otherwise than QString::fromUtf8.
template <typename Read>
auto readText(sqlite3_stmt *statement, int column, Read read)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (AsciiCaseMatcher::isAscii(bytes, size))
        return read(QLatin1String(bytes, size));
    return read(QStringView(static_cast<const QChar *>(sqlite3_column_text16(statement, column)),
                            sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar))));
}

QString toQString(QLatin1String text)
{
    return QString(text);
}

QString toQString(QStringView text)
{
    return text.toString();
}

bool sameText(const QString &string, QLatin1String text)
{
    return string == text;
}

bool sameText(const QString &string, QStringView text)
{
    return string.size() == text.size()
            && std::equal(text.begin(), text.end(), string.cbegin());
}

// A column's value as text, the way the Qt SQLite driver gives it and
// QVariant::toString() turns it into text.
QString columnString(sqlite3_stmt *statement, int column, int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column)).toString();
    case SQLITE_NULL:
        return QString();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)))
                .toString();
    default:
        return readText(statement, column, [](auto text) { return toQString(text); });
    }
}

// One column's value as text (columnString), kept from row to row: the rows
// of one chapter share their Id, url and title, which then take no new
// string.
class ColumnText
{
public:
    const QVariant &read(sqlite3_stmt *statement, int column)
    {
        const int type = sqlite3_column_type(statement, column);
        if (type == SQLITE_INTEGER) {
            const qint64 number = sqlite3_column_int64(statement, column);
            if (!m_fromNumber || number != m_number) {
                keep(QString::number(number));
                m_fromNumber = true;
                m_number = number;
            }
        } else if (type == SQLITE_TEXT) {
            readText(statement, column, [this](auto text) {
                // An empty value stays as made: empty and null strings differ.
                if (m_text.isEmpty() || !sameText(m_text, text))
                    keep(toQString(text));
            });
        } else {
            keep(columnString(statement, column, type));
        }
        return m_value;
    }

private:
    void keep(const QString &text)
    {
        m_text = text;
        m_value = QVariant(text);
        m_fromNumber = false;
    }

    QString m_text;
    QVariant m_value;
    qint64 m_number = 0;
    bool m_fromNumber = false; // m_text is that number
};

// A reader of an index in write-ahead-log mode leaves these beside the copy;
// they must not meet the next book's copy of the same name.
void removeCompanions(const QString &databasePath)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(databasePath + QLatin1String(suffix));
}

bool isIndexEntry(const QString &name)
{
    return name == QLatin1String(indexEntryName)
            || name.endsWith(QLatin1Char('/') + QLatin1String(indexEntryName))
            || name.endsWith(QLatin1Char('\\') + QLatin1String(indexEntryName));
}

} // namespace

// A search's time budget, checked by SQLite while it works and by the search
// between rows. Time spent yielding to the event loop (where the user may
// start another search) is not charged.
struct BookSeach::Budget {
    QElapsedTimer timer;
    qint64 limitMs = 0;
    qint64 yieldedMs = 0;
    bool expired = false;

    bool spent() { return spentAt(timer.elapsed()); }
    // Whether the budget is spent, now being timer.elapsed().
    bool spentAt(qint64 now)
    {
        if (!expired && now - yieldedMs > limitMs)
            expired = true;
        return expired;
    }
    static int onProgress(void *budget) { return static_cast<Budget *>(budget)->spent() ? 1 : 0; }
};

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
    finishSearches();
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

bool BookSeach::isSearchable() const
{
    return m_searchable;
}

bool BookSeach::initBook(int bookId, const QString &archive)
{
    m_dbExists = false;
    m_searchable = false;
    m_bookId = bookId;
    const QString tempFolder = PrivateTempFolder::path();
    qCDebug(lcBook).noquote().nospace() << "save sql file to: " << tempFolder;
    if (tempFolder.isEmpty())
        return false;

    MappedArchive mapped;
    QuaZip zip;
    zip.setFileNameCodec("IBM866");
    QString why;
    if (!mapped.open(archive.isEmpty() ? archivePath(bookId) : archive, &zip)) {
        qWarning("testRead(): zip.open(): %d", zip.getZipError());
        return false;
    }
    if (!mapped.readDirectory(BookLimits::fromSettings().maxEntries, &why)) {
        qWarning().noquote() << "Book" << bookId << ": search index not read -" << why;
        return false;
    }
    qWarning("%d entries\n", zip.getEntriesCount());

    // One entry is the index: the first named so. Others of that name, and
    // its journal companions ("index.sqlite-wal"), are never copied. Found
    // by its name in the directory, read once through the map.
    bool copied = false;
    bool othersIgnored = false;
    const qint64 maxBytes = Singleton<TmpAppSettings>::instance()->indexMaxBytes();
    const ArchiveDirectory &directory = mapped.directory();
    for (const int record : directory.withFileName(QLatin1String(indexEntryName))) {
        const QString &name = directory.name(record);
        if (!isIndexEntry(name) || !IsContainedEntryName(name))
            continue;
        if (copied) {
            if (!othersIgnored)
                qWarning().noquote() << "Book" << bookId << ": further search index entries ignored, such as" << name;
            othersIgnored = true;
            continue;
        }
        QuaZipFileInfo64 info;
        if (!ArchiveDirectory::goTo(&zip, directory.position(record)) || !zip.getCurrentFileInfo(&info)) {
            qWarning("testRead(): getCurrentFileInfo(): %d\n", zip.getZipError());
            return false;
        }
        if (info.uncompressedSize > quint64(maxBytes)) {
            qWarning().noquote() << "Book" << bookId << ": search index" << info.name << "refused: it holds"
                                 << info.uncompressedSize << "bytes, more than the limit of" << maxBytes;
            return false;
        }
        if (!copyEntry(zip, info.name, qint64(info.uncompressedSize), tempFolder))
            return false;
        copied = true;
        qCDebug(lcBook).noquote().nospace() << "sqliteLocation = " << sqliteLocation;
        const bool opened = openDB();
        qCDebug(lcBook).noquote().nospace() << "Is search index oppened " << (opened ? "true" : "false");
        m_searchable = opened && hasSearchableTable();
        m_dbExists = true;
        emit onDbExistsChanged();
    }
    if (!directory.isComplete()) {
        qWarning("testRead(): goToNextFile(): the directory is damaged\n");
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
        // An entry that yields more than it declared is damaged; stop there.
        if (copied > size) {
            qWarning().noquote() << "Book" << m_bookId << ": search index" << entryName
                                 << "refused: it holds more than the" << size << "bytes it declares";
            return false;
        }
    }
    qCDebug(lcBook, ".");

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
    finishSearches();
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name)) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    removeCompanions(sqliteLocation);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(sqliteLocation);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return false;
    restrictConnection();
    // Every search reads the whole table. A copy of moderate size is read
    // into memory once and searched there; a larger one stays on disk. The
    // copy is private and read only, and its size is bounded when it is made.
    const qint64 size = QFileInfo(sqliteLocation).size();
    if (size <= kInMemoryMaxBytes && !readIntoMemory(size)) {
        // What the image in memory could not serve, the file still can.
        db.close();
        if (!db.open())
            return false;
        restrictConnection();
    }
    // Pages are read where they lie, in memory or mapped from the file,
    // instead of being copied into SQLite's cache first.
    QSqlQuery pragmas(db);
    pragmas.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(size));
    return true;
}

// The file comes with the book: let its schema call nothing but plain SQL,
// and have damaged pages detected instead of trusted.
void BookSeach::restrictConnection()
{
    QSqlQuery pragmas(db);
    pragmas.exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
    pragmas.exec(QStringLiteral("PRAGMA cell_size_check = ON"));
}

// Has the connection read the copy, size bytes, from an image of it in
// memory, read only like the file, and owned by SQLite, which frees it as the
// connection closes. Mapped from the file, each page read first after the
// process waited (between two searches) can cost microseconds more than a
// page of the process's own memory, which for every page of a large index
// outweighs the search itself. False when the image could not be made or its
// schema cannot be read from it; the connection then needs opening anew.
bool BookSeach::readIntoMemory(qint64 size)
{
    sqlite3 *connection = handle();
    QFile file(sqliteLocation);
    if (!connection || size <= 0 || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    auto *image = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(size)));
    if (!image)
        return false;
    if (file.read(reinterpret_cast<char *>(image), size) != size) {
        sqlite3_free(image);
        return false;
    }
    // An index in write-ahead-log mode comes without its log: all its pages
    // are in the file, read alike in the rollback mode an image needs.
    for (const int at : {kWriteVersionAt, kReadVersionAt}) {
        if (size > at && image[at] == kWalVersion)
            image[at] = kRollbackVersion;
    }
    if (sqlite3_deserialize(connection, "main", image, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY)
        != SQLITE_OK)
        return false;
    return sqlite3_exec(connection, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Only a real table is searched: a view of that name could make every
// search recurse or build gigabytes inside SQLite.
bool BookSeach::hasSearchableTable()
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = 'toc' COLLATE NOCASE"))) {
        qWarning().noquote() << "Book" << m_bookId << ": search index refused: its schema cannot be read:"
                             << query.lastError().text();
        return false;
    }
    int tables = 0;
    QString refusal;
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString sql = query.value(1).toString().simplified();
        if (type != QLatin1String("table"))
            refusal = QStringLiteral("\"toc\" is a %1, not a table").arg(type);
        else if (sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            refusal = QStringLiteral("\"toc\" is a virtual table");
        else
            ++tables;
    }
    if (refusal.isEmpty() && tables == 0)
        return false; // nothing to search; the query fails as it always did
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "Book" << m_bookId << ": search index refused:" << refusal;
        return false;
    }
    return true;
}

sqlite3 *BookSeach::handle() const
{
    if (!db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void BookSeach::installBudget(Budget *budget)
{
    m_budget = budget;
    if (sqlite3 *connection = handle())
        sqlite3_progress_handler(connection, budget ? 1000 : 0, budget ? &Budget::onProgress : nullptr, budget);
}

// The connection only closes once no statement of ours is left on it.
void BookSeach::finishSearches()
{
    for (sqlite3_stmt **statement : qAsConst(m_statements)) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    m_statements.clear();
}

bool BookSeach::deleteDB()
{
    finishSearches();
    db.close();
    m_searchable = false;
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

QVariantList BookSeach::search(const QString &searchWords, bool *incomplete)
{
    if (incomplete)
        *incomplete = false;
    QVariantList result;
    // Nothing to find, and looking for "" would never move on.
    if (searchWords.isEmpty())
        return result;
    const QStringList pieces = searchWords.split(QLatin1Char(' '));
    for (const QString &piece : pieces)
        qCDebug(lcBook).noquote().nospace() << "Search word is: " << piece;

    sqlite3 *connection = handle();
    if (!connection || !m_searchable)
        return result;
    // Read straight from SQLite: through QSqlQuery every row's text would be
    // converted to UTF-16 and copied before it is even looked at.
    sqlite3_stmt *statement = nullptr;
    const QString pattern = QLatin1Char('%') + searchWords + QLatin1Char('%');
    if (sqlite3_prepare_v2(connection, "SELECT Id, text, url, title FROM toc WHERE text LIKE ?", -1, &statement,
                           nullptr)
                != SQLITE_OK
        || sqlite3_bind_text16(statement, 1, pattern.utf16(), pattern.size() * int(sizeof(QChar)), SQLITE_STATIC)
                != SQLITE_OK) {
        qCDebug(lcBook).noquote() << "Result is :" << sqlite3_errmsg(connection);
        sqlite3_finalize(statement);
        return result;
    }
    // Closing the book while this search yields finalizes the statement
    // and sets it to null here.
    m_statements.append(&statement);
    const auto finish = qScopeGuard([&] {
        m_statements.removeOne(&statement);
        sqlite3_finalize(statement);
    });

    TmpAppSettings *settings = Singleton<TmpAppSettings>::instance();
    const int maxContext = settings->snippetContextLength();
    const int hitCap = settings->searchHitCap();
    const int bookId = m_bookId;
    Budget budget;
    budget.limitMs = settings->searchTimeBudget();
    budget.timer.start();
    Budget *outer = m_budget;
    installBudget(&budget);

    // A row of ASCII text, with ASCII search words, is searched on its bytes as
    // SQLite holds them; any other row as UTF-16 text.
    const bool asciiWords = std::all_of(searchWords.cbegin(), searchWords.cend(),
                                        [](QChar c) { return c.unicode() < 0x80; });
    const AsciiCaseMatcher asciiMatcher(asciiWords ? searchWords.toLatin1() : QByteArray());
    const QStringMatcher matcher(searchWords, Qt::CaseInsensitive);
    const int length = searchWords.size();
    // The row's ASCII text: SQLite's own bytes until the search yields, then a
    // copy, as those go with the statement, which closing the book ends.
    const char *asciiBytes = nullptr;
    int asciiSize = 0;
    bool borrowed = false;
    QByteArray asciiCopy;
    QString text;

    // The window stays responsive by time: events are processed when the
    // first row comes and then at most every few milliseconds, not per row.
    // The clock is read once per row and once per hit, for the budget and
    // for this; now is brought up to date after a yield.
    qint64 yieldDue = 0;
    const auto yieldIfDue = [&](qint64 &now) {
        if (now < yieldDue)
            return;
        if (borrowed) {
            asciiCopy = QByteArray(asciiBytes, asciiSize);
            asciiBytes = asciiCopy.constData();
            borrowed = false;
        }
        const qint64 before = budget.timer.elapsed();
        QCoreApplication::processEvents();
        now = budget.timer.elapsed();
        budget.yieldedMs += now - before;
        installBudget(&budget); // a nested search, or another book, may have replaced it
        yieldDue = now + yieldIntervalMs;
    };

    bool contextCut = false;
    bool capped = false;
    ColumnText chapterId, url, title;
    const QVariant *chapterIdValue = nullptr, *urlValue = nullptr, *titleValue = nullptr;
    const QVariant wordsValue(searchWords);
    qint64 now = budget.timer.elapsed();
    // The first record is made key by key, in their order, each placed at
    // the end: no search down the map. Each further one starts as a copy of
    // the one before, made its own at once (copied as it stands, its tree is
    // neither searched nor balanced again), whose values are then set in key
    // order. One row may hold any number of hits: the cap and the budget are
    // checked before each.
    QVariantMap record;
    const auto addHits = [&](const auto &find, const auto &view) {
        int hit = 0;
        for (int position = find(0); position >= 0; position = find(position + length)) {
            if (result.size() >= hitCap) {
                capped = true;
                return;
            }
            now = budget.timer.elapsed();
            if (budget.spentAt(now))
                return;
            QString searchText = snippet(view(), searchWords, position, 4, 6, maxContext, &contextCut);
            if (record.isEmpty()) {
                record.insert(record.constEnd(), QStringLiteral("chapterId"), *chapterIdValue);
                record.insert(record.constEnd(), QStringLiteral("resNumber"), hit++);
                record.insert(record.constEnd(), QStringLiteral("searchText"), searchText);
                record.insert(record.constEnd(), QStringLiteral("searchWords"), wordsValue);
                record.insert(record.constEnd(), QStringLiteral("title"), *titleValue);
                record.insert(record.constEnd(), QStringLiteral("url"), *urlValue);
            } else {
                auto value = record.begin(); // the copy, no longer shared with the last record
                *value = *chapterIdValue;
                *++value = hit++;
                *++value = searchText;
                ++value; // "searchWords", the same in every record
                *++value = *titleValue;
                *++value = *urlValue;
            }
            result.append(record);
            yieldIfDue(now);
        }
    };
    while (!capped && !budget.spentAt(now) && statement && sqlite3_step(statement) == SQLITE_ROW) {
        chapterIdValue = &chapterId.read(statement, 0);
        const int textType = sqlite3_column_type(statement, 1);
        bool ascii = false;
        if (asciiWords && textType == SQLITE_TEXT) {
            asciiBytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
            asciiSize = sqlite3_column_bytes(statement, 1);
            ascii = AsciiCaseMatcher::isAscii(asciiBytes, asciiSize);
            borrowed = ascii;
        }
        if (!ascii)
            text = columnString(statement, 1, textType);
        urlValue = &url.read(statement, 2);
        titleValue = &title.read(statement, 3);
        now = budget.timer.elapsed();
        yieldIfDue(now);

        if (ascii)
            addHits([&](int from) { return asciiMatcher.indexIn(asciiBytes, asciiSize, from); },
                    [&] { return QLatin1String(asciiBytes, asciiSize); });
        else
            addHits([&](int from) { return matcher.indexIn(text, from); }, [&] { return QStringView(text); });
        borrowed = false;
    }
    installBudget(outer);

    if (capped)
        qWarning().noquote() << "Book" << bookId << ": search for" << searchWords << "stopped at its cap of"
                             << hitCap << "hits; the rest is not shown";
    else if (budget.expired)
        qWarning().noquote() << "Book" << bookId << ": search for" << searchWords << "stopped after its time budget of"
                             << budget.limitMs << "ms;" << result.size() << "hits found until then are shown";
    if (incomplete)
        *incomplete = capped || budget.expired;
    if (contextCut)
        qWarning().noquote() << "Book" << bookId << ": search for" << searchWords << ": snippet context cut to"
                             << maxContext << "characters on each side";
    return result;
}

QString BookSeach::buildSearchText(const QString &text, const QString &word, int position, int before, int after,
                                   int maxContext, bool *cut)
{
    return snippet(QStringView(text), word, position, before, after, maxContext, cut);
}
