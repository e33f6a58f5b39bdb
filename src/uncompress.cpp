#include "uncompress.h"

#include "archiveentryname.h"
#include "epubreader.h"
#include "jsonparser.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

const quint32 kTypeMask = 0170000;
const quint32 kRegular = 0100000;
const quint32 kDirectory = 040000;
const quint32 kMsDosDirectory = 0x10;
const qint64 kChunk = qint64(256) * 1024;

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

class Extraction
{
public:
    Extraction(QuaZip &zip, const QString &root) : m_zip(zip), m_root(root) {}

    void extractCurrent();

private:
    bool makeFolders(const QStringList &parts, QString *folder);
    bool writeFile(const QString &path);

    QuaZip &m_zip;
    const QString m_root;
    QSet<QString> m_folders;
};

void Extraction::extractCurrent()
{
    QuaZipFileInfo64 info;
    if (!m_zip.getCurrentFileInfo(&info)) {
        qWarning() << "cannot read an archive entry's header:" << m_zip.getZipError();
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
    const QString fileName = directory ? QString() : parts.takeLast();
    QString folder;
    if (!makeFolders(parts, &folder)) {
        qWarning() << "skipping archive entry whose folder leaves the book folder:" << info.name;
        return;
    }
    if (!directory)
        writeFile(folder + QLatin1Char('/') + fileName);
}

// Makes the entry's folders one by one, never through a link, and checks that
// the result still lies inside the book folder.
bool Extraction::makeFolders(const QStringList &parts, QString *folder)
{
    QString path = m_root;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (m_folders.contains(path))
            continue;
        const QFileInfo info(path);
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            return false;
        if (!info.exists() && !QDir().mkdir(path))
            return false;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical != m_root && !canonical.startsWith(m_root + QLatin1Char('/')))
            return false;
        m_folders.insert(path);
    }
    *folder = path;
    return true;
}

bool Extraction::writeFile(const QString &path)
{
    const QFileInfo target(path);
    if (target.isSymLink() || target.isDir()) {
        qWarning() << "skipping archive entry over a link or folder:" << path;
        return false;
    }
    QuaZipFile entry(&m_zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot open archive entry" << path << entry.getZipError();
        return false;
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "cannot write" << path << out.errorString();
        return false;
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 read;
    while ((read = entry.read(buffer.data(), kChunk)) > 0) {
        if (out.write(buffer.constData(), read) != read) {
            qWarning() << "cannot write" << path << out.errorString();
            return false;
        }
    }
    entry.close();
    if (read < 0 || entry.getZipError() != UNZ_OK) {
        qWarning() << "archive entry is damaged:" << path << entry.getZipError();
        return false;
    }
    return true;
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

void Uncompress::readBook(QuaZip *zip)
{
    EpubReader reader(zip, limits);
    EpubPackage package;
    if (reader.readPackage(&package) != 0)
        return;
    packageFolder = package.opfDir;
    // Through the same envelope text as the readers on the GUI thread, so both
    // give the same values.
    const EpubNavigation navigation = reader.readNavigation(package);
    const JsonParser parser;
    const QVariant entries = parser.parseObject(EpubReader::contentsEnvelope(navigation).toUtf8()).value(QStringLiteral("data"));
    if (entries.type() == QVariant::List)
        contents = entries.toList();
    const QVariant map = parser.parseObject(EpubReader::detailsEnvelope(navigation).toUtf8()).value(QStringLiteral("data"));
    if (map.type() == QVariant::Map)
        details = map.toMap();
}

void Uncompress::run()
{
    if (!emptyFolder(targetFolder))
        return;
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip)) {
        qWarning() << "cannot open the book archive" << archivePath << zip.getZipError();
        return;
    }
    readBook(&zip);
    Extraction extraction(zip, QFileInfo(targetFolder).canonicalFilePath());
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile())
        extraction.extractCurrent();
    if (zip.getZipError() != UNZ_OK)
        qWarning() << "the book archive is damaged:" << archivePath << zip.getZipError();
    zip.close();
}
