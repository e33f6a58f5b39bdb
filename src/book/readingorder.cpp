#include "book/readingorder.h"

#include "book/fallbackchain.h"
#include "store/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// True when decoding and cleaning would give the path back as it is: no
// escapes, no lone surrogates, no empty, "." or ".." part, no "/" at its end.
bool isPlainPath(const QString &path)
{
    int partStart = 0;
    for (int i = 0; i <= path.size(); ++i) {
        if (i < path.size()) {
            const QChar c = path.at(i);
            if (c == QLatin1Char('%') || c.isSurrogate())
                return false;
            if (c != QLatin1Char('/'))
                continue;
        }
        const QStringRef part = path.midRef(partStart, i - partStart);
        if ((part.isEmpty() && i > 0) || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        partStart = i + 1;
    }
    return true;
}

QString itemFile(const QString &href)
{
    QString path = href;
    const int end = path.indexOf(QLatin1Char('#'));
    if (end >= 0)
        path.truncate(end);
    // Most hrefs are plain: decoding and cleaning each of a long spine's
    // would cost more than the rest of building the order.
    if (!isPlainPath(path))
        path = QDir::cleanPath(QUrl::fromPercentEncoding(path.toUtf8()));
    return path == QLatin1String(".") ? QString() : path;
}

// Whether a language tag (BCP 47) names text written right to left: by its
// script subtag when it has one, else by its language.
bool isRightToLeftLanguage(const QString &tag)
{
    static const QSet<QString> scripts{QStringLiteral("arab"), QStringLiteral("hebr"), QStringLiteral("syrc"),
                                       QStringLiteral("thaa"), QStringLiteral("nkoo"), QStringLiteral("adlm"),
                                       QStringLiteral("rohg"), QStringLiteral("mand"), QStringLiteral("samr")};
    static const QSet<QString> languages{
            QStringLiteral("ar"), QStringLiteral("arc"), QStringLiteral("ckb"), QStringLiteral("dv"),
            QStringLiteral("fa"), QStringLiteral("he"), QStringLiteral("iw"), QStringLiteral("ji"),
            QStringLiteral("ks"), QStringLiteral("nqo"), QStringLiteral("ps"), QStringLiteral("sd"),
            QStringLiteral("syr"), QStringLiteral("ug"), QStringLiteral("ur"), QStringLiteral("yi")};
    const QStringList subtags = tag.trimmed().toLower().split(QRegularExpression(QStringLiteral("[-_]")));
    for (int i = 1; i < subtags.size() && subtags.at(i).size() > 1; ++i)
        if (subtags.at(i).size() == 4 && subtags.at(i).at(0).isLetter())
            return scripts.contains(subtags.at(i));
    return languages.contains(subtags.first());
}

// The spine's page-progression-direction; "default" (or none) follows the
// language the book is written in.
bool progressesRightToLeft(const EpubPackage &package)
{
    const QString progression = package.pageProgression.toLower();
    if (progression == QLatin1String("rtl") || progression == QLatin1String("ltr"))
        return progression == QLatin1String("rtl");
    return isRightToLeftLanguage(package.firstLanguage);
}

} // namespace

ReadingOrder::Kind ReadingOrder::kindOf(const QString &mediaType, const QString &file)
{
    // Nearly every item of a book is written so.
    if (mediaType == QLatin1String("application/xhtml+xml"))
        return Kind::Document;
    const QStringRef type = mediaType.midRef(0).trimmed();
    for (const char *document : {"application/xhtml+xml", "text/html", "image/svg+xml", "text/x-oeb1-document"})
        if (type.compare(QLatin1String(document), Qt::CaseInsensitive) == 0)
            return Kind::Document;
    if (type.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
        return Kind::Image;
    if (!type.isEmpty())
        return Kind::Other;
    // Without a media type the name decides.
    const QString lower = file.toLower();
    for (const char *suffix : {".xhtml", ".xht", ".html", ".htm", ".svg"})
        if (lower.endsWith(QLatin1String(suffix)))
            return Kind::Document;
    for (const char *suffix : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"})
        if (lower.endsWith(QLatin1String(suffix)))
            return Kind::Image;
    return Kind::Other;
}

ReadingOrder::ReadingOrder(const EpubPackage &package, const Presence &inContainer, const BookLimits &limits)
    : m_rightToLeft(progressesRightToLeft(package))
{
    FallbackChain chain(package, limits.maxFallbackChain);
    // A spine may name one item many times: each is resolved once.
    QHash<QString, Entry> items;
    m_entries.reserve(package.spine.size());
    for (int i = 0; i < package.spine.size(); ++i) {
        const QString &idref = package.spine.at(i);
        auto item = items.constFind(idref);
        if (item == items.cend())
            item = items.insert(idref, resolved(package, idref, inContainer, &chain));
        if (item->file.isEmpty())
            continue;
        Entry entry = *item;
        entry.linear = i >= package.spineLinear.size() || package.spineLinear.at(i);
        entry.spinePlace = i;
        m_entries.append(entry);
    }
}

// What the spine item idref shows, wherever the spine names it.
ReadingOrder::Entry ReadingOrder::resolved(const EpubPackage &package, const QString &idref,
                                           const Presence &inContainer, FallbackChain *chain)
{
    Entry entry;
    const QString href = package.manifest.value(idref);
    entry.id = idref;
    entry.namesPlace = href.contains(QLatin1Char('#'));
    entry.itemFile = itemFile(href);
    entry.file = entry.itemFile;
    entry.kind = kindOf(package.mediaTypes.value(idref), entry.itemFile);
    const bool held = !inContainer || entry.file.isEmpty() || inContainer(entry.file);
    if (!held || !isShown(package, idref, entry.kind))
        showThroughFallbacks(package, idref, inContainer, chain, &entry);
    // A file the container lacks gets no picture page: the reader's page
    // for a missing file says what it is.
    if (entry.file == entry.itemFile && !held)
        entry.kind = Kind::Other;
    return entry;
}

// A document, or a picture of a type the reader shows; a scripted item with
// a fallback is not, as no book script runs.
bool ReadingOrder::isShown(const EpubPackage &package, const QString &id, Kind kind)
{
    if (package.scripted.contains(id) && package.fallbacks.contains(id))
        return false;
    return kind == Kind::Document || (kind == Kind::Image && isShownImage(package.mediaTypes.value(id)));
}

bool ReadingOrder::isShownImage(const QString &mediaType)
{
    const QStringRef type = mediaType.midRef(0).trimmed();
    for (const char *shown : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml"})
        if (type.compare(QLatin1String(shown), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first item of the fallback chain the container holds and the reader
// shows, else the chain's first image it holds, else the item itself.
void ReadingOrder::showThroughFallbacks(const EpubPackage &package, const QString &idref, const Presence &inContainer,
                                        FallbackChain *chain, Entry *entry)
{
    const auto held = [&inContainer](const QString &file) { return !inContainer || inContainer(file); };
    QString image = entry->kind == Kind::Image && held(entry->itemFile) ? entry->itemFile : QString();
    const QString shown = chain->find(idref, [&](const QString &id) {
        const QString file = itemFile(package.manifest.value(id));
        const Kind kind = kindOf(package.mediaTypes.value(id), file);
        if (file.isEmpty() || !held(file))
            return false;
        if (isShown(package, id, kind)) {
            entry->file = file;
            entry->kind = kind;
            return true;
        }
        if (kind == Kind::Image && image.isEmpty())
            image = file;
        return false;
    });
    if (shown.isEmpty() && !image.isEmpty()) {
        entry->file = image;
        entry->kind = Kind::Image;
    }
}

int ReadingOrder::first() const
{
    const int linear = next(-1);
    return linear >= 0 || m_entries.isEmpty() ? linear : 0;
}

int ReadingOrder::next(int index) const
{
    for (int i = qMax(index + 1, 0); i < m_entries.size(); ++i)
        if (m_entries.at(i).linear)
            return i;
    return -1;
}

int ReadingOrder::previous(int index) const
{
    for (int i = qMin(index, int(m_entries.size())) - 1; i >= 0; --i)
        if (m_entries.at(i).linear)
            return i;
    return -1;
}

int ReadingOrder::nextFile(int index) const
{
    int from = index;
    int at = next(index);
    while (isPlaceAfter(at, from)) {
        from = at;
        at = next(at);
    }
    return at;
}

int ReadingOrder::previousFile(int index) const
{
    return stepStart(previous(stepStart(index)));
}

// Whether the entry at index names a place in the file that of before shows.
bool ReadingOrder::isPlaceAfter(int index, int before) const
{
    if (index < 0 || before < 0 || index >= m_entries.size() || before >= m_entries.size())
        return false;
    const Entry &entry = m_entries.at(index);
    const Entry &prior = m_entries.at(before);
    return entry.namesPlace && entry.file == prior.file && entry.id != prior.id;
}

// The entry whose step index is in: index, or the entry before it whose file
// it names a place in.
int ReadingOrder::stepStart(int index) const
{
    int at = index;
    for (int before = previous(at); isPlaceAfter(at, before); before = previous(at))
        at = before;
    return at;
}

int ReadingOrder::indexOf(const QString &file, int current) const
{
    if (file.isEmpty())
        return -1;
    if (current >= 0 && current < m_entries.size()
        && (m_entries.at(current).file == file || m_entries.at(current).itemFile == file))
        return current;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).file == file)
            return i;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).itemFile == file)
            return i;
    return -1;
}

int ReadingOrder::indexOfSpinePlace(int spinePlace) const
{
    for (int i = qMin(spinePlace, int(m_entries.size()) - 1); i >= 0; --i)
        if (m_entries.at(i).spinePlace == spinePlace)
            return i;
    return -1;
}

QString ReadingOrder::shownFile(const QString &file, int current) const
{
    if (current >= 0 && current < m_entries.size() && m_entries.at(current).itemFile == file)
        return m_entries.at(current).file;
    for (const Entry &entry : m_entries)
        if (entry.itemFile == file)
            return entry.file;
    return file;
}

QString ReadingOrder::imagePageName(const QString &imageFile)
{
    const int slash = imageFile.lastIndexOf(QLatin1Char('/'));
    return imageFile.left(slash + 1) + QStringLiteral(".page-") + imageFile.mid(slash + 1) + QStringLiteral(".xhtml");
}

bool ReadingOrder::writeImagePage(const QString &packageFolder, const QString &imageFile, const QString &lang,
                                  bool rightToLeft, QString *page, QString *error)
{
    const QString name = imageFile.mid(imageFile.lastIndexOf(QLatin1Char('/')) + 1);
    const QString language = lang.toHtmlEscaped();
    const QByteArray text =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\"%1%2>\n<head><title>%3</title>\n"
                           "<style>html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; }\n"
                           "body { display: flex; align-items: center; justify-content: center; }\n"
                           "img { width: 100%; height: 100%; object-fit: contain; }</style></head>\n"
                           "<body><img src=\"%4\" alt=\"\"/></body>\n</html>\n")
                    .arg(language.isEmpty() ? QString() : QStringLiteral(" xml:lang=\"%1\" lang=\"%1\"").arg(language),
                         rightToLeft ? QStringLiteral(" dir=\"rtl\"") : QString(), name.toHtmlEscaped(),
                         QString::fromLatin1(QUrl::toPercentEncoding(name)).toHtmlEscaped())
                    .toUtf8();
    const QString pageName = imagePageName(imageFile);
    const QString path = QDir(packageFolder).filePath(pageName);
    QFile existing(path);
    if (existing.exists()) {
        // Written before for this book, or a file of the book, never written over.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) {
            *page = pageName;
            return true;
        }
        if (error)
            *error = QStringLiteral("%1 is a file of the book").arg(pageName);
        return false;
    }
    if (!WriteFileAtomically(path, text, error))
        return false;
    *page = pageName;
    return true;
}

bool ReadingOrder::writeImagePages(const QString &packageFolder, const QString &lang, bool rightToLeft,
                                   QString *error)
{
    bool written = true;
    // One page for each image, however often the spine names it (empty when
    // it could not be written).
    QHash<QString, QString> pages;
    // Read without a copy of the entries: an order is shared with the
    // preparation that built it, and most books have no image entry.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).kind != Kind::Image)
            continue;
        auto page = pages.constFind(m_entries.at(i).file);
        if (page == pages.cend()) {
            QString made;
            if (!writeImagePage(packageFolder, m_entries.at(i).file, lang, rightToLeft, &made, error))
                written = false;
            page = pages.insert(m_entries.at(i).file, made);
        }
        if (!page->isEmpty())
            m_entries[i].file = *page;
    }
    return written;
}
