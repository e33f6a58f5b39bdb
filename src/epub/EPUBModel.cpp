/*
 * Opens one EPUB archive and serves its files to web pages as a network access manager. open reads
 * the archive's directory once, within the configured limits, and parseOPF then has an EpubReader
 * fill the public members and m_package from the container, package and encryption files. Each
 * reader made later finds entries through that same directory. The spine and manifest drive the
 * chapter index and the current file, and the navigation file is read again for each contents or
 * details request.
 */
#include "EPUBModel.h"

#include "archive/bookopenlog.h"
#include "epubreply.h"
#include "filemanagement.h"
#include "text/utf8text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStandardItem>

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>

EPUBModel::EPUBModel()
    : QNetworkAccessManager(nullptr)
    , zip(new QuaZip)
    , currentIndex(0)
{
}

EPUBModel::~EPUBModel()
{
    close();
    delete zip;
}

int EPUBModel::open(QString fileName)
{
    // A failed open leaves no book open and m_path empty.
    close();
    if (!m_archive.open(fileName, zip)) {
        qWarning("testRead(): zip.open(): %d", zip->getZipError());
        return -1;
    }
    QString why;
    // A directory refused by the entry limit or by other checks fails the open with -1.
    if (!m_archive.readDirectory(BookLimits::fromSettings().maxEntries, &why)) {
        qWarning().noquote() << "refusing the book" << fileName << "-" << why;
        close();
        return -1;
    }
    m_path = fileName;
    return parseOPF();
}

void EPUBModel::close()
{
    if (zip->isOpen())
        zip->close();
    m_archive.close();
    m_path.clear();
}

QNetworkReply *EPUBModel::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme();
    // Book files are answered by an EPUBReply that reads the archive at m_path under the package
    // folder opfDir.
    if (scheme == QLatin1String("file"))
        return new EPUBReply(nullptr, request, op, m_path, opfDir);
    if (scheme == QLatin1String("local"))
        return new FileManagement(nullptr, request, op, QString());
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

int EPUBModel::parseOPF()
{
    EpubPackage read = package();
    EpubReader packageReader = reader();
    const int result = packageReader.readPackage(&read);
    // A refusal from either file empties the whole package, even when the result is 0.
    if (result == 0)
        packageReader.readEncryption(&read);
    // A refused book (damaged, hostile) is read as an empty one.
    if (!packageReader.refusal().isEmpty())
        read = EpubPackage();
    opfDir = read.opfDir;
    manifest = read.manifest;
    tocId = read.tocId;
    spine = read.spine;
    m_package = read;
    return result;
}

EpubReader EPUBModel::reader()
{
    EpubReader read(zip, BookLimits::fromSettings(), m_path);
    // Through the directory read once on open.
    read.setEntryLocator([this](const QString &name) { return m_archive.goTo(name); });
    return read;
}

EpubPackage EPUBModel::package() const
{
    // m_package holds the rest of what was read, and the public members, which callers may change,
    // take precedence over it.
    EpubPackage read = m_package;
    read.opfDir = opfDir;
    read.manifest = manifest;
    read.tocId = tocId;
    read.spine = spine;
    return read;
}

int EPUBModel::getChapterCount()
{
    return spine.size();
}

int EPUBModel::getCurrentIndex()
{
    return currentIndex;
}

void EPUBModel::setCurrentIndex(int index)
{
    // The index is clamped into the spine: with 10 entries, -3 gives 0 and 12 gives 9. With an
    // empty spine, a non-negative index gives -1, which getCurrentFile answers with "/".
    if (index < 0)
        currentIndex = 0;
    else if (index >= spine.size())
        currentIndex = spine.size() - 1;
    else
        currentIndex = index;
}

QString EPUBModel::getCurrentFile()
{
    if (currentIndex < 0 || currentIndex >= spine.size())
        return QStringLiteral("/");
    return QLatin1Char('/') + manifest.value(spine.at(currentIndex));
}

void EPUBModel::setCurrentFile(QString href)
{
    // key() gives an empty id when no item has this href, so any miss, or an id that is not in the
    // spine, leaves currentIndex at -1.
    const QString id = manifest.key(href);
    currentIndex = manifest.contains(id) && manifest.value(id) == href ? spine.indexOf(id) : -1;
}

QString EPUBModel::getFileContent(const QUrl &url)
{
    qCDebug(lcBookOpen) << "forfile is: " << url;
    // The scheme and fragment are dropped, and then three more characters, before the path is
    // looked up under the package folder.
    const QString path = url.toString(QUrl::RemoveScheme | QUrl::RemoveFragment).mid(3);
    qCDebug(lcBookOpen) << "Filename is now: " << m_path << opfDir << path;

    if (!zip->isOpen() || !m_archive.goTo(opfDir + path))
        return QString();
    QuaZipFile entry(zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        qCDebug(lcBookOpen) << "Open erorr" << entry.errorString();
        return QString();
    }
    qCDebug(lcBookOpen) << "File is open";
    qCDebug(lcBookOpen) << "File size is: " << entry.usize();
    qCDebug(lcBookOpen) << "Content for file " << entry.getActualFileName();
    QByteArray content = entry.readAll();
    entry.close();
    return Utf8UpToNul(content);
}

QString EPUBModel::getIOC()
{
    return EpubReader::contentsEnvelope(reader().readNavigation(package()));
}

QString EPUBModel::getBookDetails()
{
    return EpubReader::detailsEnvelope(reader().readNavigation(package()));
}

int EPUBModel::getTOC()
{
    const EpubNavigation navigation = reader().readNavigation(package());
    if (navigation.type.isEmpty())
        return -1;

    QStandardItem root(QCoreApplication::translate("EPUBModel", "Index"));
    QList<QStandardItem *> parents{&root};
    for (const QVariant &value : navigation.entries) {
        const QVariantMap entry = value.toMap();
        // Negative levels count as 0. parents holds the root and then the last item at each level,
        // so trimming it to level + 1 leaves the right parent last. Levels 0, 1, 1, 0 put A under
        // the root, B and C under A, and D under the root. A level that skips ahead, such as 0
        // then 3, goes under the deepest parent and is not pushed.
        const int level = std::max(0, entry.value(QStringLiteral("menuLevel")).toInt());
        while (parents.size() > level + 1)
            parents.removeLast();
        auto *label = new QStandardItem(entry.value(QStringLiteral("name")).toString());
        parents.last()->appendRow({label, new QStandardItem(entry.value(QStringLiteral("content")).toString())});
        if (parents.size() == level + 1)
            parents << label;
    }
    return 0;
}
