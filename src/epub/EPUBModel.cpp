#include "EPUBModel.h"

#include "epubreply.h"
#include "filemanagement.h"
#include "jsonserializer.h"
#include "utf8text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStandardItem>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

namespace {

const int kFirstLineMax = 255;

// True when the line holds an XML declaration and nothing else, so dropping it
// loses no markup of the document.
bool isDeclarationAlone(QByteArray line)
{
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    line = line.trimmed();
    return line.startsWith("<?xml") && line.indexOf("?>") == line.size() - 2;
}

QString attribute(const QXmlStreamReader &reader, const QString &name)
{
    return reader.attributes().value(QString(), name).toString();
}

} // namespace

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
    zip->setZipName(fileName);
    if (!zip->open(QuaZip::mdUnzip)) {
        qWarning("testRead(): zip.open(): %d", zip->getZipError());
        return -1;
    }
    return parseOPF();
}

void EPUBModel::close()
{
    // QuaZip keeps its name while open, so the archive is closed first.
    if (zip->isOpen())
        zip->close();
    zip->setZipName(QString());
}

QNetworkReply *EPUBModel::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme();
    if (scheme == QLatin1String("file"))
        return new EPUBReply(nullptr, request, op, zip, opfDir);
    if (scheme == QLatin1String("local"))
        return new FileManagement(nullptr, request, op, QString());
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

int EPUBModel::parseOPF()
{
    if (!zip->setCurrentFile(QStringLiteral("META-INF/container.xml"), QuaZip::csInsensitive))
        return -1;
    const QString packagePath = readPackagePath();
    if (packagePath.isNull())
        return -1;

    const int slash = packagePath.lastIndexOf(QLatin1Char('/'));
    opfDir = slash >= 0 ? packagePath.left(slash + 1) : QString();

    if (!zip->setCurrentFile(packagePath, QuaZip::csInsensitive))
        return -1;
    QuaZipFile entry(zip);
    entry.open(QIODevice::ReadOnly | QIODevice::Text);
    readPackage(entry);
    entry.close();

    if (tocId.isEmpty())
        tocId = QStringLiteral("toc");
    return 0;
}

// The first "rootfile" of the container decides; a null text when there is
// none or it names no package.
QString EPUBModel::readPackagePath()
{
    QuaZipFile entry(zip);
    entry.open(QIODevice::ReadOnly | QIODevice::Text);
    QXmlStreamReader reader(&entry);
    QString path;
    while (!reader.atEnd()) {
        if (reader.name() == QLatin1String("rootfile")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString fullPath = QStringLiteral("full-path");
            if (attributes.hasAttribute(QString(), fullPath)) {
                // Present but empty still names a package.
                path = attributes.value(QString(), fullPath).toString();
                if (path.isNull())
                    path = QStringLiteral("");
            }
            break;
        }
        reader.readNextStartElement();
    }
    reader.clear();
    entry.close();
    return path;
}

void EPUBModel::readPackage(QuaZipFile &entry)
{
    // The first line is dropped when it is the XML declaration alone; a package
    // whose first line holds markup too (or no declaration) is read whole.
    const QByteArray firstLine = entry.readLine(kFirstLineMax);
    if (!isDeclarationAlone(firstLine)) {
        entry.close();
        entry.open(QIODevice::ReadOnly | QIODevice::Text);
    }

    QXmlStreamReader reader(&entry);
    while (!reader.atEnd()) {
        if (reader.tokenType() != QXmlStreamReader::EndElement) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("item"))
                manifest.insert(attribute(reader, QStringLiteral("id")), attribute(reader, QStringLiteral("href")));
            else if (name == QLatin1String("spine"))
                tocId = attribute(reader, QStringLiteral("toc"));
            else if (name == QLatin1String("itemref"))
                spine.append(attribute(reader, QStringLiteral("idref")));
        }
        reader.readNextStartElement();
    }
    reader.clear();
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
    const QString id = manifest.key(href);
    currentIndex = manifest.contains(id) && manifest.value(id) == href ? spine.indexOf(id) : -1;
}

QString EPUBModel::getFileContent(const QUrl &url)
{
    qDebug() << "forfile is: " << url;
    const QString path = url.toString(QUrl::RemoveScheme | QUrl::RemoveFragment).mid(3);
    qDebug() << "Filename is now: " << zip->getZipName() << opfDir << path;

    QuaZipFile entry(zip->getZipName(), opfDir + path, QuaZip::csInsensitive);
    if (!entry.open(QIODevice::ReadOnly)) {
        qDebug() << "Open erorr" << entry.errorString();
        return QString();
    }
    qDebug() << "File is open";
    qDebug() << "File size is: " << entry.usize();
    qDebug() << "Content for file " << entry.getActualFileName();
    QByteArray content = entry.readAll();
    entry.close();
    return Utf8UpToNul(content);
}

// Selects and opens the navigation file named by the toc id; *href gets its
// manifest href.
bool EPUBModel::openNavigation(QuaZipFile &entry, QString *href)
{
    *href = manifest.value(tocId);
    if (!zip->isOpen() || !zip->setCurrentFile(opfDir + *href, QuaZip::csInsensitive))
        return false;
    if (!entry.open(QIODevice::ReadOnly)) {
        qWarning("Error number %d", entry.getZipError());
        return false;
    }
    return true;
}

QString EPUBModel::envelope(const QString &type, const QVariant &data)
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), type);
    map.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(JsonSerializer().serialize(map));
}

// Opens the navigation file when it is an NCX. Otherwise *unread is the text
// to hand back instead: empty, or the "html" envelope naming the file.
bool EPUBModel::openNcx(QuaZipFile &entry, QString *unread)
{
    QString href;
    if (!openNavigation(entry, &href))
        return false;
    if (href.endsWith(QLatin1String(".ncx")))
        return true;
    qDebug() << href << " ends with html";
    entry.close();
    *unread = envelope(QStringLiteral("html"), opfDir + href);
    return false;
}

QString EPUBModel::getIOC()
{
    QuaZipFile entry(zip);
    QString unread;
    if (!openNcx(entry, &unread))
        return unread;

    QXmlStreamReader reader(&entry);
    int depth = -1;
    bool inNavMap = false;
    bool inNavInfo = false;
    QVariantMap pending;
    QVariantList entries;
    while (!reader.atEnd()) {
        const QStringRef name = reader.name();
        const bool start = reader.isStartElement();
        if (start && name == QLatin1String("navMap"))
            inNavMap = true;
        else if (start && name == QLatin1String("navInfo"))
            inNavInfo = true;
        else if (reader.isEndElement() && name == QLatin1String("navInfo"))
            inNavInfo = false;

        if (start && inNavMap && !inNavInfo) {
            if (name == QLatin1String("navPoint")) {
                ++depth;
                if (!pending.isEmpty()) {
                    entries.append(pending);
                    pending.clear();
                }
                pending.insert(QStringLiteral("menuLevel"), depth);
            } else if (name == QLatin1String("text")) {
                pending.insert(QStringLiteral("name"), reader.readElementText());
            } else if (name == QLatin1String("content")) {
                pending.insert(QStringLiteral("content"), attribute(reader, QStringLiteral("src")));
            }
        } else if (reader.isEndElement()) {
            if (name == QLatin1String("navPoint"))
                --depth;
            else if (name == QLatin1String("navMap"))
                inNavMap = false;
        }
        reader.readNextStartElement();
    }
    if (!pending.isEmpty())
        entries.append(pending);
    reader.clear();
    entry.close();
    return envelope(QStringLiteral("json"), entries);
}

QString EPUBModel::getBookDetails()
{
    QuaZipFile entry(zip);
    QString unread;
    if (!openNcx(entry, &unread))
        return unread;

    QXmlStreamReader reader(&entry);
    bool inTitle = false;
    bool inAuthor = false;
    QVariantMap details;
    while (!reader.atEnd()) {
        const QStringRef name = reader.name();
        if (reader.isStartElement() || reader.isEndElement()) {
            const bool start = reader.isStartElement();
            if (name == QLatin1String("docTitle"))
                inTitle = start;
            else if (name == QLatin1String("docAuthor"))
                inAuthor = start;
        }
        if (reader.isStartElement() && name == QLatin1String("text") && (inTitle || inAuthor))
            details.insert(inAuthor ? QStringLiteral("Author") : QStringLiteral("Title"), reader.readElementText());
        reader.readNextStartElement();
    }
    reader.clear();
    entry.close();
    return envelope(QStringLiteral("json"), details);
}

int EPUBModel::getTOC()
{
    QuaZipFile entry(zip);
    QString href;
    if (!openNavigation(entry, &href))
        return -1;

    QStandardItem root(QCoreApplication::translate("EPUBModel", "Index"));
    QStandardItem *current = &root;
    QStandardItem *lastLabel = nullptr;
    QStandardItem *lastTarget = nullptr;
    bool inNavMap = false;
    QXmlStreamReader reader(&entry);
    while (!reader.atEnd()) {
        const QStringRef name = reader.name();
        if (reader.isStartElement()) {
            if (name == QLatin1String("navMap")) {
                inNavMap = true;
            } else if (inNavMap && name == QLatin1String("navPoint")) {
                lastLabel = new QStandardItem;
                lastTarget = new QStandardItem;
                current->appendRow({lastLabel, lastTarget});
                current = lastLabel;
            } else if (inNavMap && name == QLatin1String("text") && lastLabel) {
                const QString text = reader.readElementText();
                qDebug() << "======" << text;
                lastLabel->setText(text);
            } else if (inNavMap && name == QLatin1String("content") && lastTarget) {
                const QString src = attribute(reader, QStringLiteral("src"));
                qDebug() << "++++++" << src;
                lastTarget->setText(src);
            }
        } else if (reader.isEndElement()) {
            if (name == QLatin1String("navPoint") && current->parent())
                current = current->parent();
            else if (name == QLatin1String("navMap"))
                inNavMap = false;
        }
        reader.readNextStartElement();
    }
    reader.clear();
    entry.close();
    return 0;
}
