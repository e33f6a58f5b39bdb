#include "epubreader.h"

#include "archive/bookopenlog.h"
#include "store/jsonserializer.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <unzip.h>

#include <algorithm>

namespace {

const int kFirstLineMax = 255;
const QString kOpsNamespace = QStringLiteral("http://www.idpf.org/2007/ops");
const QString kDcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");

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

bool hasToken(const QString &list, const QString &token)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return !list.isEmpty() && list.split(spaces, Qt::SkipEmptyParts).contains(token);
}

QString decoded(const QString &href)
{
    return QUrl::fromPercentEncoding(href.toUtf8());
}

// False once the document ended or could not be read further. A reader whose
// device failed keeps its premature-end error and asks the device again on
// every atEnd(), so the error is looked at first.
bool more(const QXmlStreamReader &reader)
{
    return !reader.hasError() && !reader.atEnd();
}

// On to the next start or end element, stopping at the end of the document
// without reading past it (which the reader would report as an error).
void advance(QXmlStreamReader &reader)
{
    while (more(reader)) {
        reader.readNext();
        if (reader.isStartElement() || reader.isEndElement())
            return;
    }
}

// XML white space (not every Unicode space: a no-break space stays) runs
// become one space, and none is left at the ends.
QString collapsed(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral("[ \\t\\r\\n]+"));
    QString result = text;
    result.replace(runs, QStringLiteral(" "));
    if (result.startsWith(QLatin1Char(' ')))
        result.remove(0, 1);
    if (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

// "ltr", "rtl" or "auto" as written; empty for none or anything else.
QString direction(const QString &dir)
{
    const QString value = dir.trimmed().toLower();
    return value == QLatin1String("rtl") || value == QLatin1String("ltr") || value == QLatin1String("auto")
            ? value
            : QString();
}

// An element's own direction, else the package's; "auto" runs by the text's
// first strong letter, which is what an unmarked text does.
QString shownDirection(const QString &own, const QString &package)
{
    const QString dir = own.isEmpty() ? package : own;
    return dir == QLatin1String("auto") ? QString() : dir;
}

} // namespace

// The titles and creators of a package with what refines them, gathered while
// the package is read and resolved at its end.
struct PackageMetadata {
    struct Named {
        QString id;
        QString text;
        QString dir;
        QString role; // an EPUB 2 opf:role
    };
    QList<Named> titles;
    QList<Named> creators;
    QString packageDir;
    QString firstLanguage;
    // refined id (without "#") to property to value; the first value counts
    QHash<QString, QHash<QString, QString>> refinements;

    QString refinement(const Named &named, const QString &property) const
    {
        return named.id.isEmpty() ? QString() : refinements.value(named.id).value(property);
    }

    // The title refined as the main one, else the first.
    const Named *mainTitle() const
    {
        for (const Named &title : titles)
            if (refinement(title, QStringLiteral("title-type")) == QLatin1String("main"))
                return &title;
        return titles.isEmpty() ? nullptr : &titles.first();
    }

    // Creators in their display sequence when one is given; the first author
    // when any creator has a role, else the first creator.
    const Named *firstCreator() const
    {
        QList<const Named *> ordered;
        for (const Named &creator : creators)
            ordered << &creator;
        std::stable_sort(ordered.begin(), ordered.end(), [this](const Named *a, const Named *b) {
            bool aOk = false;
            bool bOk = false;
            const int aSeq = refinement(*a, QStringLiteral("display-seq")).toInt(&aOk);
            const int bSeq = refinement(*b, QStringLiteral("display-seq")).toInt(&bOk);
            if (aOk != bOk)
                return aOk;
            return aOk && aSeq < bSeq;
        });
        for (const Named *creator : ordered) {
            const QString role = refinement(*creator, QStringLiteral("role"));
            if ((role.isEmpty() ? creator->role : role) == QLatin1String("aut"))
                return creator;
        }
        return ordered.isEmpty() ? nullptr : ordered.first();
    }

    void apply(EpubPackage *package) const
    {
        package->firstLanguage = firstLanguage;
        if (const Named *title = mainTitle()) {
            package->title = title->text;
            package->titleDir = shownDirection(title->dir, packageDir);
        }
        if (const Named *creator = firstCreator()) {
            package->creator = creator->text;
            package->creatorDir = shownDirection(creator->dir, packageDir);
        }
    }
};

EpubReader::EpubReader(QuaZip *zip, const BookLimits &limits, const QString &book)
    : m_zip(zip)
    , m_limits(limits)
    , m_book(book.isEmpty() ? zip->getZipName() : book)
{
}

void EpubReader::refuse(const QString &reason)
{
    if (!m_refusal.isEmpty())
        return;
    m_refusal = reason;
    qWarning().noquote() << "refusing the book" << m_book << "-" << reason;
}

void EpubReader::logOnce(const QString &what)
{
    if (m_logged.contains(what))
        return;
    m_logged << what;
    qWarning().noquote() << "book" << m_book << "-" << what;
}

// Reads up to the document element. Documents declaring entities in an
// internal subset are refused: their expansion is unbounded in time and
// memory. A DOCTYPE naming an external DTD only (as NCX files carry) is fine;
// it is never fetched.
bool EpubReader::acceptProlog(QXmlStreamReader &reader, const QString &file)
{
    while (more(reader) && !reader.isStartElement()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD
            && (!reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY")))) {
            refuse(QStringLiteral("%1 declares entities in its DOCTYPE").arg(file));
            return false;
        }
    }
    return true;
}

// A container, package or navigation entry that cannot be opened (a
// compression method the archive library lacks, a damaged header) fails the
// book, as it would fail its unpacking.
bool EpubReader::openEntry(QuaZipFile &entry, const QString &file, QIODevice::OpenMode mode)
{
    QuaZipFileInfo64 info;
    if (m_zip->getCurrentFileInfo(&info) && info.method != 0 && info.method != Z_DEFLATED) {
        refuse(QStringLiteral("%1 is stored with compression method %2, which cannot be read").arg(file).arg(info.method));
        return false;
    }
    if (entry.open(mode))
        return true;
    refuse(QStringLiteral("%1 cannot be read (%2)").arg(file).arg(entry.getZipError()));
    return false;
}

// An entry that did not inflate, or whose checksum is wrong once read whole,
// fails the book whatever the XML reader made of its text.
bool EpubReader::closeEntry(QuaZipFile &entry, const QString &file)
{
    int error = entry.getZipError();
    entry.close();
    if (error == UNZ_OK)
        error = entry.getZipError();
    if (error == UNZ_OK)
        return true;
    refuse(QStringLiteral("%1 is damaged (%2)").arg(file).arg(error));
    return false;
}

// The text of a navigation label, its images' alt texts in their place, so a
// link holding only an image is named by it; white space simplified.
QString EpubReader::readLabel(QXmlStreamReader &reader)
{
    QString text;
    for (int depth = 1; depth > 0 && more(reader);) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (reader.name() == QLatin1String("img") && text.size() <= m_limits.maxTextLength)
                text += QLatin1Char(' ') + attribute(reader, QStringLiteral("alt")) + QLatin1Char(' ');
        } else if (reader.isEndElement()) {
            --depth;
        } else if (reader.isCharacters() && text.size() <= m_limits.maxTextLength) {
            text += reader.text();
        }
    }
    if (text.size() > m_limits.maxTextLength) {
        logOnce(QStringLiteral("a text of more than %1 characters is cut").arg(m_limits.maxTextLength));
        text.truncate(m_limits.maxTextLength);
    }
    return text.simplified();
}

QString EpubReader::readText(QXmlStreamReader &reader)
{
    QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    if (text.size() > m_limits.maxTextLength) {
        logOnce(QStringLiteral("a text of more than %1 characters is cut").arg(m_limits.maxTextLength));
        text.truncate(m_limits.maxTextLength);
    }
    return text;
}

bool EpubReader::goToEntry(const QString &name)
{
    return m_locator ? m_locator(name) : m_zip->setCurrentFile(name, QuaZip::csInsensitive);
}

int EpubReader::readPackage(EpubPackage *package)
{
    if (!goToEntry(QStringLiteral("META-INF/container.xml")))
        return -1;
    const QString packagePath = readPackagePath();
    if (packagePath.isNull() || !m_refusal.isEmpty())
        return -1;

    const int slash = packagePath.lastIndexOf(QLatin1Char('/'));
    package->opfDir = slash >= 0 ? packagePath.left(slash + 1) : QString();

    if (!goToEntry(packagePath))
        return -1;
    QuaZipFile entry(m_zip);
    if (!openEntry(entry, packagePath, QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    readPackageFile(entry, package);
    if (!closeEntry(entry, packagePath) || !m_refusal.isEmpty())
        return -1;

    if (package->tocId.isEmpty())
        package->tocId = QStringLiteral("toc");
    return 0;
}

// Each EncryptedData names its algorithm and the resource it applies to by a
// URI relative to the container root.
void EpubReader::readEncryption(EpubPackage *package)
{
    const QString name = QStringLiteral("META-INF/encryption.xml");
    if (!m_zip->isOpen() || !goToEntry(name))
        return;
    QuaZipFile entry(m_zip);
    if (!openEntry(entry, name, QIODevice::ReadOnly))
        return;
    QXmlStreamReader reader(&entry);
    if (!acceptProlog(reader, name))
        return;
    QString algorithm;
    int items = 0;
    while (more(reader)) {
        const QStringRef element = reader.name();
        if (reader.isStartElement() && element == QLatin1String("EncryptedData")) {
            algorithm.clear();
        } else if (reader.isStartElement() && element == QLatin1String("EncryptionMethod")) {
            algorithm = attribute(reader, QStringLiteral("Algorithm")).trimmed();
        } else if (reader.isStartElement() && element == QLatin1String("CipherReference")) {
            if (++items > m_limits.maxXmlItems) {
                logOnce(QStringLiteral("%1 lists more than %2 resources; the rest is not read").arg(name).arg(m_limits.maxXmlItems));
                break;
            }
            const QString uri = decoded(attribute(reader, QStringLiteral("URI")).trimmed());
            const QString path = QDir::cleanPath(uri.startsWith(QLatin1Char('/')) ? uri.mid(1) : uri);
            if (!path.isEmpty() && !package->encryption.contains(path.toLower()))
                package->encryption.insert(path.toLower(), algorithm);
        }
        advance(reader);
    }
    if (!closeEntry(entry, name))
        return;
    if (reader.hasError())
        qWarning().noquote() << name << "of" << m_book << "is malformed at line" << reader.lineNumber() << "-"
                             << reader.errorString();
}

// The first "rootfile" of the container decides; a null text when there is
// none or it names no package.
QString EpubReader::readPackagePath()
{
    const QString container = QStringLiteral("META-INF/container.xml");
    QuaZipFile entry(m_zip);
    QString path;
    if (!openEntry(entry, container, QIODevice::ReadOnly | QIODevice::Text))
        return path;
    QXmlStreamReader reader(&entry);
    if (!acceptProlog(reader, container))
        return path;
    while (more(reader)) {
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
    if (!closeEntry(entry, container))
        return QString();
    return path;
}

void EpubReader::readPackageFile(QuaZipFile &entry, EpubPackage *package)
{
    // The first line is dropped when it is the XML declaration alone; a package
    // whose first line holds markup too (or no declaration) is read whole.
    const QByteArray firstLine = entry.readLine(kFirstLineMax);
    if (!isDeclarationAlone(firstLine)) {
        entry.close();
        if (!openEntry(entry, QStringLiteral("the package file"), QIODevice::ReadOnly | QIODevice::Text))
            return;
    }

    QXmlStreamReader reader(&entry);
    if (!acceptProlog(reader, QStringLiteral("the package file")))
        return;
    PackageMetadata metadata;
    int items = 0;
    QString uniqueId;
    bool identifierNamed = false;
    const int expected = std::min(m_expectedItems, m_limits.maxXmlItems);
    if (expected > 0) {
        package->manifest.reserve(expected);
        package->mediaTypes.reserve(expected);
        package->itemrefProperties.reserve(expected);
        package->spine.reserve(expected);
        package->spineLinear.reserve(expected);
    }
    const auto tooMany = [&] {
        if (++items <= m_limits.maxXmlItems)
            return false;
        logOnce(QStringLiteral("the package file lists more than %1 items; the rest is not read")
                        .arg(m_limits.maxXmlItems));
        return true;
    };
    while (more(reader)) {
        if (reader.tokenType() != QXmlStreamReader::EndElement && reader.name() == QLatin1String("itemref")) {
            // Its properties count even when it is one item too many.
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString idref = attributes.value(QLatin1String("idref")).toString();
            const int known = package->itemrefProperties.size();
            QString &properties = package->itemrefProperties[idref];
            if (package->itemrefProperties.size() != known)
                properties = attributes.value(QLatin1String("properties")).toString();
            if (tooMany())
                break;
            readSpineItem(attributes, idref, package);
        } else if (reader.tokenType() != QXmlStreamReader::EndElement && !readRendition(reader, package)) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("item") && tooMany())
                break;
            if (name == QLatin1String("package")) {
                uniqueId = attribute(reader, QStringLiteral("unique-identifier"));
                package->language = reader.attributes().value(QStringLiteral("http://www.w3.org/XML/1998/namespace"),
                                                              QStringLiteral("lang"))
                                            .toString();
                package->direction = attribute(reader, QStringLiteral("dir")).trimmed();
                readMetadata(reader, &metadata);
            } else if (reader.namespaceUri() == kDcNamespace && name == QLatin1String("identifier")) {
                readIdentifier(reader, uniqueId, &identifierNamed, package);
            } else if (name == QLatin1String("item")) {
                readManifestItem(reader.attributes(), package);
            } else if (name == QLatin1String("spine")) {
                package->tocId = attribute(reader, QStringLiteral("toc"));
                package->pageProgression = attribute(reader, QStringLiteral("page-progression-direction")).trimmed();
            } else {
                readMetadata(reader, &metadata);
            }
        }
        reader.readNextStartElement();
    }
    reader.clear();
    metadata.apply(package);
}

// The book's rendition:layout and rendition:flow (true: the meta is read).
bool EpubReader::readRendition(QXmlStreamReader &reader, EpubPackage *package)
{
    const QStringRef name = reader.name();
    if (name != QLatin1String("meta") || reader.attributes().hasAttribute(QString(), QStringLiteral("refines")))
        return false;
    const QString property = attribute(reader, QStringLiteral("property")).trimmed();
    QString *target = property == QLatin1String("rendition:layout") ? &package->layout
            : property == QLatin1String("rendition:flow")           ? &package->flow
                                                                    : nullptr;
    if (!target)
        return false;
    const QString value = collapsed(readText(reader));
    if (target->isEmpty())
        *target = value;
    return true;
}

// The package's direction, titles, creators and the meta elements refining them; false
// for any other element.
bool EpubReader::readMetadata(QXmlStreamReader &reader, PackageMetadata *metadata)
{
    const QStringRef name = reader.name();
    if (name == QLatin1String("package")) {
        metadata->packageDir = direction(attribute(reader, QStringLiteral("dir")));
        return true;
    }
    if (reader.namespaceUri() == kDcNamespace && (name == QLatin1String("title") || name == QLatin1String("creator"))) {
        PackageMetadata::Named named;
        named.id = attribute(reader, QStringLiteral("id"));
        named.dir = direction(attribute(reader, QStringLiteral("dir")));
        for (const QXmlStreamAttribute &each : reader.attributes())
            if (each.name() == QLatin1String("role"))
                named.role = each.value().trimmed().toString();
        const bool title = name == QLatin1String("title");
        named.text = collapsed(readText(reader));
        if (!named.text.isEmpty())
            (title ? metadata->titles : metadata->creators) << named;
        return true;
    }
    if (reader.namespaceUri() == kDcNamespace && name == QLatin1String("language")) {
        const QString language = readText(reader).trimmed();
        if (metadata->firstLanguage.isEmpty())
            metadata->firstLanguage = language;
        return true;
    }
    if (name == QLatin1String("meta") && reader.attributes().hasAttribute(QString(), QStringLiteral("refines"))) {
        const QString refines = attribute(reader, QStringLiteral("refines")).trimmed();
        const QString property = attribute(reader, QStringLiteral("property")).trimmed();
        const QString value = collapsed(readText(reader));
        if (refines.startsWith(QLatin1Char('#')) && !property.isEmpty()) {
            QHash<QString, QString> &properties = metadata->refinements[refines.mid(1)];
            if (!properties.contains(property))
                properties.insert(property, value);
        }
        return true;
    }
    return false;
}

// Attributes are looked up by their plain names: an unprefixed attribute is
// in no namespace, as attribute() asks.
void EpubReader::readManifestItem(const QXmlStreamAttributes &attributes, EpubPackage *package)
{
    const QString id = attributes.value(QLatin1String("id")).toString();
    const QString href = attributes.value(QLatin1String("href")).toString();
    package->manifest.insert(id, href);
    package->mediaTypes.insert(id, attributes.value(QLatin1String("media-type")).toString());
    const QStringRef fallback = attributes.value(QLatin1String("fallback"));
    if (fallback.isEmpty())
        package->fallbacks.remove(id);
    else
        package->fallbacks.insert(id, fallback.toString());
    const QString properties = attributes.value(QLatin1String("properties")).toString();
    if (package->navHref.isNull() && hasToken(properties, QStringLiteral("nav")))
        package->navHref = href;
    if (hasToken(properties, QStringLiteral("scripted")))
        package->scripted.insert(id);
    else
        package->scripted.remove(id);
}

void EpubReader::readSpineItem(const QXmlStreamAttributes &attributes, const QString &idref, EpubPackage *package)
{
    package->spine.append(idref);
    package->spineLinear.append(attributes.value(QLatin1String("linear")).trimmed() != QLatin1String("no"));
}

void EpubReader::readIdentifier(QXmlStreamReader &reader, const QString &uniqueId, bool *named,
                                EpubPackage *package)
{
    const bool isNamed = !uniqueId.isEmpty() && attribute(reader, QStringLiteral("id")) == uniqueId;
    const QString text = readText(reader).trimmed();
    if (*named || (!isNamed && !package->uniqueIdentifier.isEmpty()))
        return;
    package->uniqueIdentifier = text;
    *named = isNamed;
}

EpubNavigation EpubReader::readNavigation(const EpubPackage &package)
{
    EpubNavigation navigation;
    QString href = package.manifest.value(package.tocId);
    const bool ncx = href.endsWith(QLatin1String(".ncx"));
    // A book that names an NCX keeps using it; an EPUB 3 book without one has
    // its navigation document read instead.
    const bool navDocument = !ncx && !package.navHref.isEmpty();
    if (navDocument)
        href = package.navHref;

    const QString name = package.opfDir + decoded(href);
    if (name.isEmpty() || !m_zip->isOpen() || !goToEntry(name))
        return navigation;
    QuaZipFile entry(m_zip);
    if (!openEntry(entry, name, QIODevice::ReadOnly))
        return navigation;
    if (!ncx && !navDocument) {
        qCDebug(lcBookOpen) << href << " ends with html";
        entry.close();
        navigation.type = QStringLiteral("html");
        navigation.path = package.opfDir + href;
        return navigation;
    }

    navigation.type = QStringLiteral("json");
    m_opfDir = package.opfDir;
    const int slash = href.lastIndexOf(QLatin1Char('/'));
    m_navFolder = href.left(slash + 1);
    m_navName = href.mid(slash + 1);
    QXmlStreamReader reader(&entry);
    if (acceptProlog(reader, name)) {
        if (navDocument)
            readNavDocument(reader, &navigation);
        else
            readNcx(reader, &navigation);
    }
    if (!closeEntry(entry, name))
        return EpubNavigation();
    if (reader.hasError())
        qWarning().noquote() << "the navigation file" << name << "of" << m_book << "is malformed at line"
                             << reader.lineNumber() << "-" << reader.errorString();
    addPackageDetails(package, &navigation.details);
    return navigation;
}

// The package's title and creator, with their direction, before what an NCX
// says; the NCX's docTitle and docAuthor stay only where the package has none.
void EpubReader::addPackageDetails(const EpubPackage &package, QVariantMap *details)
{
    const auto add = [details](const QString &key, const QString &text, const QString &dir) {
        if (text.isEmpty())
            return;
        details->insert(key, text);
        if (!dir.isEmpty())
            details->insert(key + QStringLiteral("Dir"), dir);
    };
    add(QStringLiteral("Title"), package.title, package.titleDir);
    add(QStringLiteral("Author"), package.creator, package.creatorDir);
}

int EpubReader::cappedLevel(int level)
{
    if (level < 0)
        return 0;
    if (level <= m_limits.maxTocDepth)
        return level;
    logOnce(QStringLiteral("table-of-contents levels deeper than %1 are shown at that level").arg(m_limits.maxTocDepth));
    return m_limits.maxTocDepth;
}

void EpubReader::addEntry(EpubNavigation *navigation, QVariantMap *pending)
{
    if (pending->isEmpty())
        return;
    if (navigation->entries.size() < m_limits.maxXmlItems)
        navigation->entries.append(*pending);
    else
        logOnce(QStringLiteral("the table of contents has more than %1 entries; the rest is dropped")
                        .arg(m_limits.maxXmlItems));
    pending->clear();
}

// One pass over an NCX gives both the entries (every navPoint of the navMap)
// and the details (docTitle and docAuthor texts, the last one of each wins).
void EpubReader::readNcx(QXmlStreamReader &reader, EpubNavigation *navigation)
{
    int depth = -1;
    bool inNavMap = false;
    bool inNavInfo = false;
    bool inTitle = false;
    bool inAuthor = false;
    QVariantMap pending;
    while (more(reader)) {
        const QStringRef name = reader.name();
        const bool start = reader.isStartElement();
        if (start || reader.isEndElement()) {
            if (name == QLatin1String("docTitle"))
                inTitle = start;
            else if (name == QLatin1String("docAuthor"))
                inAuthor = start;
            else if (name == QLatin1String("navMap") && start)
                inNavMap = true;
            else if (name == QLatin1String("navInfo"))
                inNavInfo = start;
        }

        if (start && name == QLatin1String("text") && ((inNavMap && !inNavInfo) || inTitle || inAuthor)) {
            const QString text = readText(reader);
            if (inNavMap && !inNavInfo)
                pending.insert(QStringLiteral("name"), text);
            if (inTitle || inAuthor)
                navigation->details.insert(inAuthor ? QStringLiteral("Author") : QStringLiteral("Title"), collapsed(text));
        } else if (start && inNavMap && !inNavInfo) {
            if (name == QLatin1String("navPoint")) {
                ++depth;
                addEntry(navigation, &pending);
                pending.insert(QStringLiteral("menuLevel"), cappedLevel(depth));
            } else if (name == QLatin1String("content")) {
                QString src;
                if (resolveHref(attribute(reader, QStringLiteral("src")), &src))
                    pending.insert(QStringLiteral("content"), src);
            } else if (name == QLatin1String("img") && pending.value(QStringLiteral("name")).toString().isEmpty()) {
                // A label made of an image alone is named by its alt text.
                const QString alt = collapsed(attribute(reader, QStringLiteral("alt")));
                if (!alt.isEmpty())
                    pending.insert(QStringLiteral("name"), alt);
            }
        } else if (reader.isEndElement()) {
            // Only navPoints of the navMap were counted on their way in.
            if (name == QLatin1String("navPoint") && inNavMap && !inNavInfo)
                --depth;
            else if (name == QLatin1String("navMap"))
                inNavMap = false;
        }
        advance(reader);
    }
    addEntry(navigation, &pending);
}

// The "toc" nav of an EPUB 3 navigation document: one entry per list item,
// its level the depth of its list, its name the text of its link or heading.
void EpubReader::readNavDocument(QXmlStreamReader &reader, EpubNavigation *navigation)
{
    int navDepth = 0; // open nav elements inside the toc nav, itself included
    bool tocSeen = false;
    int listDepth = -1;
    bool labelled = false;
    QVariantMap pending;
    while (more(reader)) {
        const QStringRef name = reader.name();
        if (reader.isStartElement()) {
            if (name == QLatin1String("nav")) {
                if (navDepth > 0)
                    ++navDepth;
                else if (!tocSeen && hasToken(reader.attributes().value(kOpsNamespace, "type").toString(), "toc"))
                    navDepth = 1;
            } else if (navDepth > 0 && name == QLatin1String("ol")) {
                ++listDepth;
            } else if (navDepth > 0 && listDepth >= 0 && name == QLatin1String("li")) {
                addEntry(navigation, &pending);
                pending.insert(QStringLiteral("menuLevel"), cappedLevel(listDepth));
                labelled = false;
            } else if (navDepth > 0 && listDepth >= 0 && !labelled
                       && (name == QLatin1String("a") || name == QLatin1String("span"))) {
                labelled = true;
                QString href;
                if (name == QLatin1String("a") && resolveHref(attribute(reader, QStringLiteral("href")), &href))
                    pending.insert(QStringLiteral("content"), href);
                pending.insert(QStringLiteral("name"), readLabel(reader));
            }
        } else if (reader.isEndElement() && navDepth > 0) {
            if (name == QLatin1String("nav") && --navDepth == 0) {
                tocSeen = true;
                addEntry(navigation, &pending);
            } else if (name == QLatin1String("ol")) {
                --listDepth;
            }
        }
        advance(reader);
    }
    addEntry(navigation, &pending);
}

// Navigation hrefs are relative to the navigation file; they are given back
// relative to the package folder, as the rest of the reader takes them. A
// navigation file in the package folder keeps its hrefs as written. False when
// the href leaves the book (a scheme, an absolute path, or ".." above the
// archive root); it is logged and dropped.
bool EpubReader::resolveHref(const QString &href, QString *resolved) const
{
    if (href.isEmpty()) {
        *resolved = href;
        return true;
    }
    static const QRegularExpression suffix(QStringLiteral("[?#]"));
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const int end = href.indexOf(suffix);
    const QString path = end < 0 ? href : href.left(end);
    const QString rest = end < 0 ? QString() : href.mid(end);
    const auto leaves = [&] {
        qWarning().noquote() << "dropping a table-of-contents link that leaves the book" << m_book
                             << ":" << href;
        return false;
    };
    if (path.startsWith(QLatin1Char('/')) || path.contains(scheme))
        return leaves();

    const QStringList opfParts = m_opfDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList parts = opfParts + m_navFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList hrefParts = path.isEmpty() ? QStringList{m_navName} : path.split(QLatin1Char('/'));
    for (int i = 0; i < hrefParts.size(); ++i) {
        const QString &part = hrefParts.at(i);
        const QString plain = decoded(part);
        if (plain.contains(QLatin1Char('/')) || plain.contains(QLatin1Char('\\')))
            return leaves();
        if (plain == QLatin1String("..")) {
            if (parts.isEmpty())
                return leaves();
            parts.removeLast();
        } else if (plain != QLatin1String(".") && !(plain.isEmpty() && i + 1 < hrefParts.size())) {
            parts << part;
        }
    }
    if (m_navFolder.isEmpty()) {
        *resolved = href;
        return true;
    }
    int common = 0;
    while (common < opfParts.size() && common < parts.size() && parts.at(common) == opfParts.at(common))
        ++common;
    QStringList relative;
    for (int i = common; i < opfParts.size(); ++i)
        relative << QStringLiteral("..");
    relative << parts.mid(common);
    *resolved = relative.join(QLatin1Char('/')) + rest;
    return true;
}

QString EpubReader::envelope(const QString &type, const QVariant &data)
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), type);
    map.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(JsonSerializer().serialize(map));
}

QString EpubReader::contentsEnvelope(const EpubNavigation &navigation)
{
    if (navigation.type.isEmpty())
        return QString();
    if (navigation.type == QLatin1String("html"))
        return envelope(navigation.type, navigation.path);
    return envelope(navigation.type, navigation.entries);
}

QString EpubReader::detailsEnvelope(const EpubNavigation &navigation)
{
    if (navigation.type.isEmpty())
        return QString();
    if (navigation.type == QLatin1String("html"))
        return envelope(navigation.type, navigation.path);
    return envelope(navigation.type, navigation.details);
}
