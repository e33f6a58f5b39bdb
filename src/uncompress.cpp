#include "uncompress.h"

#include "archiveentryname.h"
#include "bookfolderremover.h"
#include "epubreader.h"
#include "mappedarchive.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <unzip.h>

namespace {

const quint32 kTypeMask = 0170000;
const quint32 kRegular = 0100000;
const quint32 kDirectory = 040000;
const quint32 kMsDosDirectory = 0x10;
const quint16 kEncrypted = 0x1;
const quint16 kStored = 0;
const quint16 kDeflated = 8;
const qint64 kChunk = qint64(256) * 1024;
const int kMaxShares = 4;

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

// What the extracting threads of one book share: the byte budget, the data
// offsets already taken, and the first refusal, which stops them all.
class ExtractionState
{
public:
    ExtractionState(const QString &archive, qint64 budget, const QString &overBudget)
        : m_archive(archive)
        , m_budget(budget)
        , m_overBudget(overBudget)
    { }

    bool failed() const { return m_failed.load(); }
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

    // False when another entry already starts at this offset: entries
    // sharing their data would let a small archive write without bound.
    bool claim(quint64 dataOffset)
    {
        QMutexLocker lock(&m_mutex);
        if (m_offsets.contains(dataOffset))
            return false;
        m_offsets.insert(dataOffset);
        return true;
    }

private:
    const QString m_archive;
    const qint64 m_budget;
    const QString m_overBudget;
    std::atomic<bool> m_failed{false};
    std::atomic<qint64> m_spent{0};
    mutable QMutex m_mutex;
    QString m_reason;
    QSet<quint64> m_offsets;
};

// The entries of one share of the archive, through an archive handle of its
// own. An entry always falls to the same share by its name, so repeated names
// are written in archive order.
class Extraction
{
public:
    Extraction(QuaZip &zip, const QString &root, const BookLimits &limits, ExtractionState &state)
        : m_zip(zip)
        , m_root(root)
        , m_limits(limits)
        , m_state(state)
    { }

    void extractShare(int share, int shares);

private:
    void extractCurrent();
    bool makeFolders(const QStringList &parts, QString *folder);
    void writeFile(const QString &path, const QuaZipFileInfo64 &info);
    qint64 copyEntry(QuaZipFile &entry, QFile &out, const QString &name);

    QuaZip &m_zip;
    const QString m_root;
    const BookLimits &m_limits;
    ExtractionState &m_state;
    QSet<QString> m_folders;
};

void Extraction::extractShare(int share, int shares)
{
    for (bool more = m_zip.goToFirstFile(); more && !m_state.failed(); more = m_zip.goToNextFile()) {
        if (shares == 1 || int(qHash(m_zip.getCurrentFileName()) % uint(shares)) == share)
            extractCurrent();
    }
    if (m_zip.getZipError() != UNZ_OK)
        m_state.fail(QStringLiteral("the archive's directory is damaged (%1)").arg(m_zip.getZipError()));
}

void Extraction::extractCurrent()
{
    QuaZipFileInfo64 info;
    if (!m_zip.getCurrentFileInfo(&info)) {
        m_state.fail(QStringLiteral("an entry's header cannot be read (%1)").arg(m_zip.getZipError()));
        return;
    }
    if (info.name.size() > m_limits.maxNameLength) {
        m_state.fail(QStringLiteral("an entry name is longer than %1 characters").arg(m_limits.maxNameLength));
        return;
    }
    const quint32 type = (info.externalAttr >> 16) & kTypeMask;
    const bool directory = info.name.endsWith(QLatin1Char('/')) || type == kDirectory
            || (info.externalAttr & kMsDosDirectory);
    if (!directory && type != 0 && type != kRegular) {
        qWarning() << "skipping archive entry that is no regular file:" << info.name;
        return;
    }
    QString name = info.name;
    if (directory && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    QStringList parts = ArchiveEntryParts(name);
    if (parts.isEmpty()) {
        qWarning() << "skipping archive entry outside the book folder:" << info.name;
        return;
    }
    if (parts.size() > m_limits.maxPathDepth) {
        m_state.fail(QStringLiteral("an entry name is nested deeper than %1 folders").arg(m_limits.maxPathDepth));
        return;
    }
    const QString fileName = directory ? QString() : parts.takeLast();
    QString folder;
    if (!makeFolders(parts, &folder)) {
        qWarning() << "skipping archive entry whose folder leaves the book folder:" << info.name;
        return;
    }
    if (!directory)
        writeFile(folder + QLatin1Char('/') + fileName, info);
}

// Makes the entry's folders one by one, never through a link. Each new part
// is looked at once (without following links); as the book folder is real
// and no part is a link, the folder lies inside it.
bool Extraction::makeFolders(const QStringList &parts, QString *folder)
{
    QString path = m_root;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (m_folders.contains(path))
            continue;
        QFileInfo info(path);
        if (!info.exists() && !QDir().mkdir(path)) {
            // Another share may have made it meanwhile.
            info.refresh();
            if (!info.exists())
                return false;
        }
        if (info.isSymLink() || !info.isDir())
            return false;
        m_folders.insert(path);
    }
    *folder = path;
    return true;
}

// Written under a temporary name and put in place only once its size and
// checksum are right, so a damaged entry never stands as a book file.
void Extraction::writeFile(const QString &path, const QuaZipFileInfo64 &info)
{
    const QFileInfo target(path);
    if (target.isSymLink() || target.isDir()) {
        qWarning() << "skipping archive entry over a link or folder:" << path;
        return;
    }
    if (info.flags & kEncrypted) {
        m_state.fail(QStringLiteral("entry %1 is encrypted").arg(info.name));
        return;
    }
    if (info.method != kStored && info.method != kDeflated) {
        m_state.fail(QStringLiteral("entry %1 is stored with compression method %2, which cannot be unpacked").arg(info.name).arg(info.method));
        return;
    }
    QuaZipFile entry(&m_zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        m_state.fail(QStringLiteral("entry %1 cannot be read (%2)").arg(info.name).arg(entry.getZipError()));
        return;
    }
    if (!m_state.claim(unzGetCurrentFileZStreamPos64(m_zip.getUnzFile()))) {
        m_state.fail(QStringLiteral("entry %1 shares its data with another entry").arg(info.name));
        return;
    }
    QTemporaryFile out(target.path() + QStringLiteral("/.unpacking-XXXXXX"));
    out.setAutoRemove(true);
    if (!out.open()) {
        m_state.fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
        return;
    }
    const qint64 written = copyEntry(entry, out, info.name);
    entry.close();
    if (written < 0 || m_state.failed())
        return;
    if (entry.getZipError() != UNZ_OK || quint64(written) != info.uncompressedSize) {
        m_state.fail(QStringLiteral("entry %1 is damaged (%2, %3 of %4 bytes)")
                             .arg(info.name)
                             .arg(entry.getZipError())
                             .arg(written)
                             .arg(info.uncompressedSize));
        return;
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        m_state.fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
        return;
    }
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(out.fileName()).toStdString(), QFile::encodeName(path).toStdString(), error);
    if (error) {
        m_state.fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromStdString(error.message())));
        return;
    }
    out.setAutoRemove(false);
}

// The number of bytes copied, or -1 once the book is refused.
qint64 Extraction::copyEntry(QuaZipFile &entry, QFile &out, const QString &name)
{
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    qint64 read;
    while ((read = entry.read(buffer.data(), kChunk)) > 0) {
        if (!m_state.spend(read))
            return -1;
        if (out.write(buffer.constData(), read) != read) {
            m_state.fail(QStringLiteral("cannot write %1: %2").arg(name, out.errorString()));
            return -1;
        }
        total += read;
        if (m_state.failed())
            return -1;
    }
    if (read < 0) {
        m_state.fail(QStringLiteral("entry %1 is damaged (%2)").arg(name).arg(entry.getZipError()));
        return -1;
    }
    return total;
}

// One handle on the archive, read through a memory map.
class ArchiveHandle
{
public:
    explicit ArchiveHandle(const QString &path)
        : m_path(path)
    { }

    bool open() { return m_archive.open(m_path, &m_zip); }
    QuaZip &zip() { return m_zip; }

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

} // namespace

Uncompress::Uncompress(QObject *parent)
    : QThread(parent)
{
}

Uncompress::~Uncompress()
{
    wait();
}

bool Uncompress::readBook(QuaZip *zip)
{
    EpubReader reader(zip, limits, archivePath);
    EpubPackage package;
    const int read = reader.readPackage(&package);
    if (read == 0) {
        packageFolder = package.opfDir;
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
        }
    }
    failure = reader.refusal();
    return failure.isEmpty();
}

void Uncompress::run()
{
    contents.clear();
    // The folder of this book as it was last closed may still be going.
    BookFolderRemover::waitFor(targetFolder);
    if (!emptyFolder(targetFolder))
        return;
    ArchiveHandle archive(archivePath);
    QuaZip &zip = archive.zip();
    if (!archive.open()) {
        qWarning() << "cannot open the book archive" << archivePath << zip.getZipError();
        return;
    }
    QString overBudget;
    const qint64 budget = budgetFor(archivePath, limits, &overBudget);
    ExtractionState state(archivePath, budget, overBudget);
    const QString root = QFileInfo(targetFolder).canonicalFilePath();

    // Small files cost system calls more than inflating, so several shares
    // run side by side, each with its own archive handle.
    const int shares = std::max(1, std::min(kMaxShares, QThread::idealThreadCount()));
    QList<QThread *> helpers;
    for (int share = 1; share < shares; ++share) {
        helpers << QThread::create([this, &state, &root, share, shares] {
            ArchiveHandle own(archivePath);
            if (!own.open()) {
                state.fail(QStringLiteral("the archive cannot be opened twice (%1)").arg(own.zip().getZipError()));
                return;
            }
            Extraction(own.zip(), root, limits, state).extractShare(share, shares);
        });
        helpers.last()->start();
    }
    if (!readBook(&zip))
        state.fail(failure, true);
    else
        Extraction(zip, root, limits, state).extractShare(0, shares);
    for (QThread *helper : helpers) {
        helper->wait();
        delete helper;
    }
    zip.close();
    if (state.failed()) {
        failed = true;
        failure = state.reason();
        // A refused book leaves nothing behind.
        QDir(targetFolder).removeRecursively();
    }
}
