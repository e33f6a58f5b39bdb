#include "uncompress.h"

#include "archive/archivedirectory.h"
#include "archive/archivedirectorywalk.h"
#include "archive/archiveentryname.h"
#include "archive/bookfolderremover.h"
#include "archive/mappedarchive.h"
#include "archive/poolrelease.h"
#include "epubreader.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quazip.h>
#include <unzip.h>

namespace {

const quint32 kTypeMask = 0170000;
const quint32 kRegular = 0100000;
const quint32 kDirectory = 040000;
const quint32 kMsDosDirectory = 0x10;
const quint16 kEncrypted = 0x1;
const quint16 kStored = 0;
const quint16 kDeflated = 8;
const int kChunk = 256 * 1024;
const int kMaxShares = 4;
// How long the rest of a book waits for its first page to be shown.
const qint64 kRestHeldAtMostMs = 500;
// What one more file costs beside its bytes, in bytes of archive, when the
// entries are shared out among the threads.
const qint64 kEntryCost = 4096;
// The most of the first page and of its style sheets read to find what they name.
const int kMaxScanned = 1024 * 1024;
const int kMaxNamed = 256;
// The most entries room is made for before they are read.
const quint64 kMaxReserved = 65536;

std::function<void(const QString &)> entryHook;
std::function<void()> contentsHook;

bool emptyFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(folder);
    else if (info.exists() && !QDir(folder).removeRecursively())
        qWarning() << "cannot empty the book folder" << folder;
    if (!QDir().mkpath(folder)) {
        qWarning() << "cannot make the book folder" << folder;
        return false;
    }
    return true;
}

// What the threads of one book share: the byte budget and the first refusal,
// which stops them all (as does cancelling).
class ExtractionState
{
public:
    ExtractionState(const QString &archive, qint64 budget, const QString &overBudget,
                    const std::atomic<bool> &cancelled)
        : m_archive(archive)
        , m_budget(budget)
        , m_overBudget(overBudget)
        , m_cancelled(cancelled)
    { }

    bool failed() const { return m_failed.load() || m_cancelled.load(); }
    bool refused() const { return m_failed.load(); }
    QString reason() const
    {
        QMutexLocker lock(&m_mutex);
        return m_reason;
    }

    // Logged once, with the book: only the first refusal counts. A reason
    // that its finder logged already is not logged again.
    void fail(const QString &reason, bool logged = false)
    {
        QMutexLocker lock(&m_mutex);
        if (m_failed.load())
            return;
        m_reason = reason;
        m_failed.store(true);
        if (!logged)
            qWarning().noquote() << "refusing the book" << m_archive << "-" << reason;
    }

    bool spend(qint64 bytes)
    {
        if (m_spent.fetch_add(bytes) + bytes <= m_budget)
            return true;
        fail(m_overBudget);
        return false;
    }

private:
    const QString m_archive;
    const qint64 m_budget;
    const QString m_overBudget;
    const std::atomic<bool> &m_cancelled;
    std::atomic<bool> m_failed{false};
    std::atomic<qint64> m_spent{0};
    mutable QMutex m_mutex;
    QString m_reason;
};

// One handle on the archive, read through a memory map.
class ArchiveHandle
{
public:
    explicit ArchiveHandle(const QString &path)
        : m_path(path)
    { }

    bool open() { return m_archive.open(m_path, &m_zip); }
    QuaZip &zip() { return m_zip; }
    const QByteArray &mappedBytes() const { return m_archive.mappedBytes(); }

private:
    const QString m_path;
    MappedArchive m_archive;
    QuaZip m_zip;
};

// The most a book may unpack to: the total cap, and beyond the floor a
// multiple of its archive's size.
qint64 budgetFor(const QString &archive, const BookLimits &limits, QString *overBudget)
{
    const qint64 byRatio = std::max(limits.ratioFloorBytes, QFileInfo(archive).size() * limits.maxRatio);
    if (byRatio < limits.maxTotalBytes) {
        *overBudget = QStringLiteral("it unpacks to more than %1 times its size").arg(limits.maxRatio);
        return byRatio;
    }
    *overBudget = QStringLiteral("it unpacks to more than %1 bytes").arg(limits.maxTotalBytes);
    return limits.maxTotalBytes;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

// The book's entries as its archive directory lists them, read once before
// any is written, with where each stands: still to come, being written, out
// (written whole, its size and checksum right) or left out.
class UnpackPlan
{
public:
    enum State { Pending, Taken, Out, Skipped };

    struct Entry {
        QString name; // as in the archive
        QString path; // below the book folder, "/" between its parts
        unz64_file_pos position{};
        quint64 size = 0;
        qint64 cost = 0;
        bool duplicate = false;
    };

    UnpackPlan(const QString &root, const BookLimits &limits, ExtractionState &state)
        : root(root)
        , m_limits(limits)
        , m_state(state)
    { }

    bool list(QuaZip &zip, const QByteArray &mapped);
    // Makes the entry QuaZip's search by this name would find current in zip;
    // false when it would find none.
    bool goTo(QuaZip &zip, const QString &name) const;
    int indexOf(const QString &path) const { return m_byPath.value(path, -1); }
    int size() const { return int(entries.size()); }

    bool take(int i)
    {
        int expected = Pending;
        return m_states[i].compare_exchange_strong(expected, Taken);
    }
    bool isDone(int i) const
    {
        const int state = m_states[i].load();
        return state == Out || state == Skipped;
    }
    // Out or left out; true when someone waits for it.
    bool finish(int i, State state)
    {
        m_states[i].store(state);
        return m_wanted[i].load();
    }

    // Brings entry i out next; false when it is out (or left out) already.
    bool want(int i)
    {
        m_wanted[i].store(true);
        if (isDone(i))
            return false;
        if (m_states[i].load() == Pending) {
            QMutexLocker lock(&m_urgentMutex);
            m_urgent.push_back(i);
            m_urgentCount.fetch_add(1);
            m_urgentArrived.wakeAll();
        }
        return true;
    }

    // Until the first page is out the threads write only entries wanted at
    // once: the rest would compete with reading the package and listing.
    void release()
    {
        QMutexLocker lock(&m_urgentMutex);
        m_released.store(true);
        m_urgentArrived.wakeAll();
    }
    bool released() const { return m_released.load(); }
    // Waits a little for an entry wanted at once, or for the release.
    void waitForUrgent()
    {
        QMutexLocker lock(&m_urgentMutex);
        if (!m_released.load() && m_urgent.empty())
            m_urgentArrived.wait(&m_urgentMutex, 20);
    }
    int nextUrgent()
    {
        if (m_urgentCount.load() == 0)
            return -1;
        QMutexLocker lock(&m_urgentMutex);
        if (m_urgent.empty())
            return -1;
        const int i = m_urgent.front();
        m_urgent.erase(m_urgent.begin());
        m_urgentCount.fetch_sub(1);
        return i;
    }

    // The entries the first page needs, as they are found.
    void wantFirst(int i)
    {
        want(i);
        m_first.push_back(i);
    }
    bool firstPageOut() const
    {
        return std::all_of(m_first.cbegin(), m_first.cend(), [this](int i) { return isDone(i); });
    }

    // The coordinator waits here for wanted entries; the threads wake it.
    void wake()
    {
        QMutexLocker lock(&m_progressMutex);
        m_progress.wakeAll();
    }
    void waitForProgress()
    {
        QMutexLocker lock(&m_progressMutex);
        m_progress.wait(&m_progressMutex, 20);
    }

    // Contiguous runs of entries of about the same cost, one per thread.
    std::vector<std::pair<int, int>> shares(int count) const;

    const QString root;
    std::vector<Entry> entries;

private:
    bool makeFolders(const QStringRef &folder);

    const BookLimits &m_limits;
    ExtractionState &m_state;
    QHash<QString, int> m_byPath;
    // Every record of the directory in its order, entries to write or not.
    ArchiveDirectory m_directory;
    QSet<QString> m_folders;
    QString m_lastFolder;
    bool m_lastFolderMade = false;
    std::unique_ptr<std::atomic<int>[]> m_states;
    std::unique_ptr<std::atomic<bool>[]> m_wanted;
    QMutex m_urgentMutex;
    std::vector<int> m_urgent;
    std::atomic<int> m_urgentCount{0};
    QWaitCondition m_urgentArrived;
    std::atomic<bool> m_released{false};
    QMutex m_progressMutex;
    QWaitCondition m_progress;
    std::vector<int> m_first;
};

// Read through the archive library itself: QuaZip's file information would
// convert times, comments and extra fields of every entry, thousands of them.
// Names in ASCII, nearly all of them, are decoded without the codec and split
// without a list of their parts.
bool UnpackPlan::list(QuaZip &zip, const QByteArray &mapped)
{
    m_directory.setCodec(zip.getFileNameCodec());
    // The count its end record gives, before any folder is made.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.getUnzFile(), &global) == UNZ_OK && global.number_entry > quint64(m_limits.maxEntries)) {
        m_state.fail(QStringLiteral("it holds more than %1 entries").arg(m_limits.maxEntries));
        return false;
    }
    ArchiveDirectoryWalk walk(zip.getUnzFile(), mapped);
    int status = walk.first();
    // Room for what the directory says it holds, as far as its size bears out.
    const int expected = int(std::min<quint64>(walk.countBound(), kMaxReserved));
    entries.reserve(size_t(expected));
    m_byPath.reserve(expected);
    for (; status == UNZ_OK; status = walk.next()) {
        // Cancelled: a directory of many records takes a while to list.
        if (m_state.failed())
            return false;
        if (m_directory.size() >= m_limits.maxEntries) {
            m_state.fail(QStringLiteral("it holds more than %1 entries").arg(m_limits.maxEntries));
            return false;
        }
        unz_file_info64 info{};
        QByteArray bytes;
        unz64_file_pos position{};
        status = walk.info(&info, &bytes);
        if (status == UNZ_OK)
            status = walk.position(&position);
        if (status != UNZ_OK) {
            m_state.fail(QStringLiteral("an entry's header cannot be read (%1)").arg(status));
            return false;
        }
        m_directory.add(bytes, info.flag & UNZ_ENCODING_UTF8, position);
        const QString &entryName = m_directory.lastName();
        if (entryName.size() > m_limits.maxNameLength) {
            m_state.fail(QStringLiteral("an entry name is longer than %1 characters").arg(m_limits.maxNameLength));
            return false;
        }
        const quint32 externalAttr = quint32(info.external_fa);
        const quint32 type = (externalAttr >> 16) & kTypeMask;
        const bool directory = entryName.endsWith(QLatin1Char('/')) || type == kDirectory
                || (externalAttr & kMsDosDirectory);
        if (!directory && type != 0 && type != kRegular) {
            qWarning() << "skipping archive entry that is no regular file:" << entryName;
            continue;
        }
        QString name = entryName;
        if (directory && name.endsWith(QLatin1Char('/')))
            name.chop(1);
        int depth = 0;
        const QString path = ArchiveEntryPath(name, &depth);
        if (depth == 0) {
            qWarning() << "skipping archive entry outside the book folder:" << entryName;
            continue;
        }
        if (depth > m_limits.maxPathDepth) {
            m_state.fail(QStringLiteral("an entry name is nested deeper than %1 folders").arg(m_limits.maxPathDepth));
            return false;
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (!makeFolders(directory ? path.midRef(0) : path.leftRef(std::max(slash, 0)))) {
            qWarning() << "skipping archive entry whose folder leaves the book folder:" << entryName;
            continue;
        }
        if (directory)
            continue;
        if (info.flag & kEncrypted) {
            m_state.fail(QStringLiteral("entry %1 is encrypted").arg(entryName));
            return false;
        }
        if (info.compression_method != kStored && info.compression_method != kDeflated) {
            m_state.fail(QStringLiteral("entry %1 is stored with compression method %2, which cannot be unpacked")
                                 .arg(entryName)
                                 .arg(info.compression_method));
            return false;
        }
        Entry entry;
        entry.name = entryName;
        entry.path = path;
        entry.position = position;
        entry.size = info.uncompressed_size;
        entry.cost = qint64(std::min<quint64>(info.compressed_size, quint64(m_limits.maxTotalBytes))) + kEntryCost;
        const int index = int(entries.size());
        // A name written again replaces the file, as unpacking in archive
        // order would: only the last entry of a name is written.
        const int known = m_byPath.size();
        int &byPath = m_byPath[entry.path];
        if (m_byPath.size() == known)
            entries[size_t(byPath)].duplicate = true;
        byPath = index;
        entries.push_back(std::move(entry));
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        m_state.fail(QStringLiteral("the archive's directory is damaged (%1)").arg(status));
        return false;
    }
    m_states.reset(new std::atomic<int>[entries.size()]);
    m_wanted.reset(new std::atomic<bool>[entries.size()]);
    for (size_t i = 0; i < entries.size(); ++i) {
        m_states[i].store(entries[i].duplicate ? Skipped : Pending);
        m_wanted[i].store(false);
    }
    return true;
}

// The record QuaZip's search by the name would find, whether it is one to
// write or not.
bool UnpackPlan::goTo(QuaZip &zip, const QString &name) const
{
    const int record = m_directory.find(name);
    return record >= 0 && ArchiveDirectory::goTo(&zip, m_directory.position(record));
}

// Makes the entry's folders (folder: relative, "/" between its parts) one by
// one, never through a link. Each new part is looked at once (without
// following links); as the book folder is real and no part is a link, the
// folder lies inside it.
bool UnpackPlan::makeFolders(const QStringRef &folder)
{
    // Entries of one folder mostly follow each other.
    if (m_lastFolderMade && folder == m_lastFolder)
        return true;
    QString path = root;
    if (!folder.isEmpty()) {
        for (const QStringRef &part : folder.split(QLatin1Char('/'))) {
            path += QLatin1Char('/') + part;
            if (m_folders.contains(path))
                continue;
            QFileInfo info(path);
            if (!info.exists() && !QDir().mkdir(path))
                return false;
            info.refresh();
            if (info.isSymLink() || !info.isDir())
                return false;
            m_folders.insert(path);
        }
    }
    m_lastFolder = folder.toString();
    m_lastFolderMade = true;
    return true;
}

std::vector<std::pair<int, int>> UnpackPlan::shares(int count) const
{
    qint64 total = 0;
    for (const Entry &entry : entries)
        total += entry.cost;
    std::vector<std::pair<int, int>> runs;
    int begin = 0;
    qint64 sum = 0;
    for (int share = 1; share <= count; ++share) {
        const qint64 until = total * share / count;
        int end = begin;
        while (end < size() && (share == count || sum + entries[size_t(end)].cost <= until || end == begin)) {
            sum += entries[size_t(end)].cost;
            ++end;
        }
        runs.emplace_back(begin, end);
        begin = end;
    }
    return runs;
}

namespace {

// The entries one thread writes, through an archive handle of its own: until
// the first page is out only entries wanted at once, then its own run of the
// directory, then whatever is left, from the end, each entry once; an entry
// wanted at once goes before either.
class Extraction
{
public:
    Extraction(const QString &archive, UnpackPlan &plan, ExtractionState &state, std::function<void()> wanted)
        : m_archive(archive)
        , m_plan(plan)
        , m_state(state)
        , m_wanted(std::move(wanted))
        , m_buffer(kChunk, Qt::Uninitialized)
    { }

    void run(int begin, int end);
    // Where each written entry's data starts, and the entry.
    std::vector<std::pair<quint64, int>> offsets;

private:
    void takeUrgent();
    void take(int i);
    void extract(int i);
    void finish(int i, UnpackPlan::State state);

    ArchiveHandle m_archive;
    UnpackPlan &m_plan;
    ExtractionState &m_state;
    const std::function<void()> m_wanted;
    QByteArray m_buffer;
    QSet<quint64> m_starts;
};

void Extraction::run(int begin, int end)
{
    if (!m_archive.open()) {
        m_state.fail(QStringLiteral("the archive cannot be opened twice (%1)").arg(m_archive.zip().getZipError()));
        return;
    }
    // Only entries wanted at once until the first page is out.
    while (!m_plan.released() && !m_state.failed()) {
        takeUrgent();
        m_plan.waitForUrgent();
    }
    for (int i = begin; i < end && !m_state.failed(); ++i) {
        takeUrgent();
        take(i);
    }
    for (int i = m_plan.size() - 1; i >= 0 && !m_state.failed(); --i) {
        takeUrgent();
        take(i);
    }
}

void Extraction::takeUrgent()
{
    for (int i = m_plan.nextUrgent(); i >= 0 && !m_state.failed(); i = m_plan.nextUrgent())
        take(i);
}

void Extraction::take(int i)
{
    if (m_plan.take(i))
        extract(i);
}

void Extraction::finish(int i, UnpackPlan::State state)
{
    if (m_plan.finish(i, state))
        m_wanted();
}

// Written in place: the book folder is this process's own, and a file
// counts as out only once its size and checksum are right; a damaged entry
// fails the book, whose folder then goes.
void Extraction::extract(int i)
{
    const UnpackPlan::Entry &entry = m_plan.entries[size_t(i)];
    if (entryHook)
        entryHook(entry.name);
    if (m_state.failed())
        return;
    unzFile file = m_archive.zip().getUnzFile();
    int status = unzGoToFilePos64(file, &entry.position);
    if (status != UNZ_OK) {
        m_state.fail(QStringLiteral("an entry's header cannot be read (%1)").arg(status));
        return;
    }
    status = unzOpenCurrentFile(file);
    if (status != UNZ_OK) {
        m_state.fail(QStringLiteral("entry %1 cannot be read (%2)").arg(entry.name).arg(status));
        return;
    }
    // Entries sharing their data would let a small archive write without
    // bound: found here within a thread, across threads once all are done.
    const quint64 start = unzGetCurrentFileZStreamPos64(file);
    if (m_starts.contains(start)) {
        unzCloseCurrentFile(file);
        m_state.fail(QStringLiteral("entry %1 shares its data with another entry").arg(entry.name));
        return;
    }
    m_starts.insert(start);
    offsets.emplace_back(start, i);

    const QString path = m_plan.root + QLatin1Char('/') + entry.path;
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        unzCloseCurrentFile(file);
        struct stat info {};
        if (error == EEXIST && ::lstat(nativePath.constData(), &info) == 0
            && (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode))) {
            qWarning() << "skipping archive entry over a link or folder:" << path;
            finish(i, UnpackPlan::Skipped);
            return;
        }
        m_state.fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    quint64 total = 0;
    int read;
    while ((read = unzReadCurrentFile(file, m_buffer.data(), unsigned(kChunk))) > 0) {
        if (!m_state.spend(read))
            break;
        if (!writeAll(fd, m_buffer.constData(), read)) {
            m_state.fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        total += quint64(read);
        if (m_state.failed())
            break;
    }
    const int closed = unzCloseCurrentFile(file);
    const bool written = ::close(fd) == 0;
    if (m_state.failed())
        return;
    if (read < 0) {
        m_state.fail(QStringLiteral("entry %1 is damaged (%2)").arg(entry.name).arg(read));
        return;
    }
    if (closed != UNZ_OK || total != entry.size) {
        m_state.fail(QStringLiteral("entry %1 is damaged (%2, %3 of %4 bytes)")
                             .arg(entry.name)
                             .arg(closed)
                             .arg(total)
                             .arg(entry.size));
        return;
    }
    if (!written) {
        m_state.fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    finish(i, UnpackPlan::Out);
}

// An entry's bytes, up to a bound, read through the coordinator's handle.
QByteArray readEntry(QuaZip &zip, const UnpackPlan::Entry &entry)
{
    unzFile file = zip.getUnzFile();
    if (unzGoToFilePos64(file, &entry.position) != UNZ_OK || unzOpenCurrentFile(file) != UNZ_OK)
        return QByteArray();
    QByteArray bytes(int(std::min<quint64>(entry.size, kMaxScanned)), Qt::Uninitialized);
    int filled = 0;
    int read;
    while (filled < bytes.size() && (read = unzReadCurrentFile(file, bytes.data() + filled, unsigned(bytes.size() - filled))) > 0)
        filled += read;
    unzCloseCurrentFile(file);
    bytes.truncate(filled);
    return bytes;
}

// The book paths a page or style sheet names: its style sheets, images and
// fonts, as written, relative to the folder of the file.
QStringList namedFiles(const QString &from, const QByteArray &text)
{
    // Style sheets, anything loaded by its src (images, media) and SVG
    // images; links to other pages are not needed to show this one.
    static const QRegularExpression inPage(
            QStringLiteral("<link\\b[^>]*?\\bhref\\s*=\\s*[\"']([^\"'#?]+)|\\bsrc\\s*=\\s*[\"']([^\"'#?]+)"
                           "|<(?:svg:)?image\\b[^>]*?\\bhref\\s*=\\s*[\"']([^\"'#?]+)"),
            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inStyle(
            QStringLiteral("url\\(\\s*[\"']?([^\"')#?]+)|@import\\s+[\"']([^\"'#?]+)"),
            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const bool style = from.endsWith(QLatin1String(".css"), Qt::CaseInsensitive);
    const int slash = from.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : from.left(slash + 1);
    QStringList named;
    auto it = (style ? inStyle : inPage).globalMatch(QString::fromLatin1(text));
    while (it.hasNext() && named.size() < kMaxNamed) {
        const QRegularExpressionMatch match = it.next();
        QString href;
        for (int group = 1; group <= match.lastCapturedIndex() && href.isEmpty(); ++group)
            href = match.captured(group).trimmed();
        if (href.isEmpty() || href.startsWith(QLatin1Char('/')) || href.contains(scheme))
            continue;
        const QString path = QDir::cleanPath(folder + QUrl::fromPercentEncoding(href.toUtf8()));
        if (!path.startsWith(QLatin1String("../")))
            named << path;
    }
    return named;
}

} // namespace

Uncompress::Uncompress(QObject *parent)
    : QThread(parent)
{
}

Uncompress::~Uncompress()
{
    cancel();
    wait();
}

void Uncompress::setEntryHook(std::function<void(const QString &)> hook)
{
    entryHook = std::move(hook);
}

void Uncompress::setContentsHook(std::function<void()> hook)
{
    contentsHook = std::move(hook);
}

void Uncompress::firstPageShown()
{
    m_firstPageShown.store(true);
    if (m_planReady.load())
        m_plan->wake();
}

void Uncompress::cancel()
{
    m_cancelled.store(true);
}

void Uncompress::releaseResults()
{
    m_planReady.store(false);
    ReleaseOnPool(std::move(m_plan), std::move(package), std::move(order), std::move(rendition), std::move(contents),
                  std::move(details), std::move(contentsTree));
}

bool Uncompress::isComing(const QString &localPath, bool bringForward)
{
    if (!m_planReady.load())
        return false;
    const QString path = QDir::cleanPath(localPath);
    for (const QString &root : {QDir::cleanPath(targetFolder), m_plan->root}) {
        if (path.startsWith(root + QLatin1Char('/'))) {
            const int i = m_plan->indexOf(path.mid(root.size() + 1));
            if (i < 0)
                return false;
            return bringForward ? m_plan->want(i) : !m_plan->isDone(i);
        }
    }
    return false;
}

// The package, and the first page with what it names, wanted first.
bool Uncompress::readBook(QuaZip *zip, EpubReader &reader)
{
    UnpackPlan &plan = *m_plan;
    const auto wantPath = [&](const QString &path, QStringList *wanted) {
        const int i = plan.indexOf(QDir::cleanPath(path));
        if (i >= 0 && !plan.entries[size_t(i)].duplicate) {
            plan.wantFirst(i);
            if (wanted)
                *wanted << plan.entries[size_t(i)].path;
        }
    };
    // The package and navigation files come out with the first page: their
    // unpacking starts while the package is read.
    for (int i = 0; i < plan.size(); ++i) {
        const UnpackPlan::Entry &entry = plan.entries[size_t(i)];
        if (!entry.duplicate
            && (entry.path.endsWith(QLatin1String(".opf"), Qt::CaseInsensitive)
                || entry.path.endsWith(QLatin1String(".ncx"), Qt::CaseInsensitive)))
            plan.want(i);
    }
    const int read = reader.readPackage(&package);
    if (read == 0) {
        reader.readEncryption(&package);
        packageFolder = package.opfDir;
        for (const UnpackPlan::Entry &entry : plan.entries) {
            if (entry.path.endsWith(QLatin1String(".opf"), Qt::CaseInsensitive))
                wantPath(entry.path, nullptr);
        }
        // Built here while the first page comes out, not on the GUI thread;
        // a spine item the archive lacks is shown through its fallbacks.
        const QString &opfDir = package.opfDir;
        order = ReadingOrder(
                package, [&plan, &opfDir](const QString &file) { return plan.indexOf(QDir::cleanPath(opfDir + file)) >= 0; },
                limits);
        QStringList pages;
        // The first page shown unless a saved one is: what the first linear spine item shows.
        const int first = order.first();
        if (first >= 0)
            wantPath(package.opfDir + order.at(first).file, &pages);
        for (const QString &href : {package.manifest.value(package.tocId), package.navHref}) {
            if (!href.isEmpty())
                wantPath(package.opfDir + QUrl::fromPercentEncoding(href.toUtf8()), nullptr);
        }
        QStringList styles;
        for (const QString &page : qAsConst(pages)) {
            for (const QString &named : namedFiles(page, readEntry(*zip, plan.entries[size_t(plan.indexOf(page))])))
                wantPath(named, named.endsWith(QLatin1String(".css"), Qt::CaseInsensitive) ? &styles : nullptr);
        }
        for (const QString &style : qAsConst(styles)) {
            for (const QString &named : namedFiles(style, readEntry(*zip, plan.entries[size_t(plan.indexOf(style))])))
                wantPath(named, nullptr);
        }
    }
    if (read != 0)
        order = ReadingOrder(package, ReadingOrder::Presence(), limits);
    rendition = EpubRendition(package);
    failure = reader.refusal();
    return failure.isEmpty();
}

// The table of contents and details, read once the first page is out: a
// long book's navigation takes longer to read than its first page to show.
bool Uncompress::readContents(EpubReader &reader)
{
    const EpubNavigation navigation = reader.readNavigation(package);
    if (navigation.type == QLatin1String("json")) {
        // The values the envelope's JSON text would give back: whole
        // numbers as qlonglong.
        contents.reserve(navigation.entries.size());
        for (const QVariant &value : navigation.entries) {
            QVariantMap entry = value.toMap();
            entry.insert(QStringLiteral("menuLevel"), qlonglong(entry.value(QStringLiteral("menuLevel")).toInt()));
            contents.append(entry);
        }
        details = navigation.details;
        contentsTree = ContentsTree::build(contents);
    }
    failure = reader.refusal();
    return failure.isEmpty();
}

void Uncompress::run()
{
    const ThreadGroupTime::Member member(*work);
    // The folder of this book as it was last closed may still be going.
    BookFolderRemover::waitFor(targetFolder);
    if (m_cancelled.load() || !emptyFolder(targetFolder))
        return;
    ArchiveHandle archive(archivePath);
    QuaZip &zip = archive.zip();
    if (!archive.open()) {
        qWarning() << "cannot open the book archive" << archivePath << zip.getZipError();
        return;
    }
    // The archive's bytes may be slow to come (another disk, a network).
    if (!m_cancelled.load())
        unpack(zip, archive.mappedBytes());
    zip.close();
}

void Uncompress::unpack(QuaZip &zip, const QByteArray &mapped)
{
    QString overBudget;
    const qint64 budget = budgetFor(archivePath, limits, &overBudget);
    ExtractionState state(archivePath, budget, overBudget, m_cancelled);
    m_plan = std::make_unique<UnpackPlan>(QFileInfo(targetFolder).canonicalFilePath(), limits, state);
    UnpackPlan &plan = *m_plan;
    // Coalesced: one queued call at a time, however many entries come out.
    const std::function<void()> wanted = [this, &plan] {
        plan.wake();
        if (!m_posted.exchange(true))
            QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_posted.store(false);
                        emit entriesOut();
                    },
                    Qt::QueuedConnection);
    };

    std::vector<std::unique_ptr<Extraction>> extractions;
    std::vector<std::unique_ptr<QThread>> threads;
    if (plan.list(zip, mapped)) {
        m_planReady.store(true);
        const int container = plan.indexOf(QStringLiteral("META-INF/container.xml"));
        if (container >= 0)
            plan.wantFirst(container);
        // Small files cost system calls more than inflating, so several
        // threads run side by side, each with its own archive handle and its
        // own run of the directory. The package and navigation files are read
        // here meanwhile, from the archive; till the first page is out the
        // threads write only what it needs, leaving the processors to that.
        const int count = std::max(1, std::min(kMaxShares, QThread::idealThreadCount()));
        for (const std::pair<int, int> &run : plan.shares(count)) {
            extractions.push_back(std::make_unique<Extraction>(archivePath, plan, state, wanted));
            Extraction *extraction = extractions.back().get();
            threads.emplace_back(QThread::create([this, extraction, run] {
                const ThreadGroupTime::Member member(*work);
                extraction->run(run.first, run.second);
            }));
            threads.back()->start();
        }
        EpubReader reader(&zip, limits, archivePath);
        reader.setEntryLocator([&plan, &zip](const QString &name) { return plan.goTo(zip, name); });
        reader.setExpectedItems(plan.size());
        if (!readBook(&zip, reader))
            state.fail(failure, true);
        while (!state.failed() && !plan.firstPageOut())
            plan.waitForProgress();
        QElapsedTimer held;
        held.start();
        if (!state.failed())
            emit firstPageOut();
        if (!state.failed() && contentsHook)
            contentsHook();
        if (!state.failed() && !readContents(reader))
            state.fail(failure, true);
        if (!state.failed())
            emit contentsRead();
        // The other entries once the first page is on the screen: written
        // meanwhile, they would slow down its layout and paint.
        while (!state.failed() && !m_firstPageShown.load() && held.elapsed() < kRestHeldAtMostMs)
            plan.waitForProgress();
        plan.release();
    }
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();

    if (!state.failed()) {
        std::vector<std::pair<quint64, int>> starts;
        for (const std::unique_ptr<Extraction> &extraction : extractions)
            starts.insert(starts.end(), extraction->offsets.cbegin(), extraction->offsets.cend());
        std::sort(starts.begin(), starts.end());
        const auto shared = std::adjacent_find(starts.cbegin(), starts.cend(),
                                               [](const auto &a, const auto &b) { return a.first == b.first; });
        if (shared != starts.cend())
            state.fail(QStringLiteral("entry %1 shares its data with another entry")
                               .arg(plan.entries[size_t(std::max(shared->second, (shared + 1)->second))].name));
    }
    if (state.refused()) {
        failed = true;
        failure = state.reason();
        // A refused book leaves nothing behind.
        QDir(targetFolder).removeRecursively();
    } else if (state.failed()) {
        // Closed while it was unpacked: its folder goes on the remover's
        // thread, as a closed book's does, so the next book need not wait.
        failed = true;
        failure = QStringLiteral("the unpacking was cancelled");
        BookFolderRemover::removeLater(targetFolder);
    }
}
