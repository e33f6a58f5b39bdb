#include "page/bookmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>

namespace BookMedia {

namespace {

// A page whose removals make new media tags out of old text is refused
// after this many rounds.
constexpr int kRounds = 4;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
            || c == QLatin1Char('\f');
}

QString trimmed(const QString &value)
{
    int from = 0;
    int to = value.size();
    while (from < to && isSpace(value.at(from)))
        ++from;
    while (to > from && isSpace(value.at(to - 1)))
        --to;
    return value.mid(from, to - from);
}

bool isMediaElement(const QString &name)
{
    return name == QLatin1String("video") || name == QLatin1String("audio") || name == QLatin1String("source")
            || name == QLatin1String("track");
}

bool isSourceAttribute(const QString &name)
{
    return name == QLatin1String("src") || name == QLatin1String("poster");
}

// The lower-case local name of an element or attribute name.
QString localName(const QString &name)
{
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1).toLower();
}

bool isClimb(const QString &segment)
{
    return segment == QLatin1String("..") || segment == QLatin1String(".");
}

// Whether path lies inside root with every symbolic link followed. A file
// not there yet (still being unpacked) counts when its nearest existing
// folder does and nothing after that folder climbs.
bool isInsideRoot(const QString &path, const QString &root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QString below = canonicalRoot + QLatin1Char('/');
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical.startsWith(below);
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(root + QLatin1Char('/')) && !clean.startsWith(below))
        return false;
    QStringList rest;
    QString existing = path;
    for (;;) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        rest.prepend(existing.mid(slash + 1));
        existing.truncate(slash);
        const QString folder = QFileInfo(existing).canonicalFilePath();
        if (folder.isEmpty())
            continue;
        if (std::any_of(rest.cbegin(), rest.cend(), isClimb))
            return false;
        return folder == canonicalRoot || folder.startsWith(below);
    }
}

// Base elements beyond this many leave every source unknown.
constexpr int kMostBases = 16;

enum TagKind : quint8 { MediaTag = 1,
                        BaseTag = 2 };

// A src or poster of a media element, or a base element's href.
struct Attribute {
    QString value;
    int start = 0; // of the name
    int end = 0; // past the value
    TagKind of = MediaTag;
};

// Every start tag of a media or base element, or what might be one, read the
// way the HTML tokenizer reads a tag (quoted values may hold '>'; XML start
// tags read the same). Each '<' is read on its own, so text in comments, raw
// text and values is read as tags too and no real tag is hidden by what comes
// before it. Two readings of one kind that meet at the same place go on alike,
// so the second stops there: the whole stays linear in the text.
class TagReader
{
public:
    explicit TagReader(const QString &text)
        : m_text(text)
        , m_seen(text.size() + 1, 0)
    {
        for (int at = text.indexOf(QLatin1Char('<')); at >= 0; at = text.indexOf(QLatin1Char('<'), at + 1))
            readTag(at);
    }

    const QVector<Attribute> &attributes() const { return m_attributes; }
    bool foundTag() const { return m_foundTag; }

private:
    bool isNameEnd(int i) const
    {
        const QChar c = m_text.at(i);
        return isSpace(c) || c == QLatin1Char('/') || c == QLatin1Char('>') || c == QLatin1Char('<');
    }

    void readTag(int at)
    {
        int end = at + 1;
        while (end < m_text.size() && !isNameEnd(end))
            ++end;
        const QString name = localName(m_text.mid(at + 1, end - at - 1));
        if (isMediaElement(name))
            readAttributes(end, MediaTag);
        else if (name == QLatin1String("base"))
            readAttributes(end, BaseTag);
    }

    void readAttributes(int i, TagKind kind)
    {
        m_foundTag = true;
        const int size = m_text.size();
        while (i < size) {
            if (m_seen[i] & kind)
                return;
            m_seen[i] |= kind;
            const QChar c = m_text.at(i);
            if (c == QLatin1Char('>'))
                return;
            if (isSpace(c) || c == QLatin1Char('/')) {
                ++i;
                continue;
            }
            Attribute attribute;
            attribute.start = i;
            attribute.of = kind;
            ++i; // the name's first character may be anything, '=' included
            while (i < size && !isSpace(m_text.at(i)) && m_text.at(i) != QLatin1Char('/') && m_text.at(i) != QLatin1Char('>')
                   && m_text.at(i) != QLatin1Char('='))
                ++i;
            const QString name = localName(m_text.mid(attribute.start, i - attribute.start));
            attribute.end = i;
            int j = i;
            while (j < size && isSpace(m_text.at(j)))
                ++j;
            if (j < size && m_text.at(j) == QLatin1Char('=')) {
                ++j;
                while (j < size && isSpace(m_text.at(j)))
                    ++j;
                if (j < size && (m_text.at(j) == QLatin1Char('"') || m_text.at(j) == QLatin1Char('\''))) {
                    const int close = closingQuote(j);
                    attribute.value = m_text.mid(j + 1, close - j - 1);
                    j = qMin(close + 1, size);
                } else {
                    const int from = j;
                    while (j < size && !isSpace(m_text.at(j)) && m_text.at(j) != QLatin1Char('>'))
                        ++j;
                    attribute.value = m_text.mid(from, j - from);
                }
                i = j;
                attribute.end = j;
            }
            if (kind == MediaTag ? isSourceAttribute(name) : name == QLatin1String("href"))
                m_attributes.append(attribute);
        }
    }

    // The quote closing the one at at, or the end; a quote found missing
    // once is missing for every later reading.
    int closingQuote(int at)
    {
        const QChar quote = m_text.at(at);
        int &none = quote == QLatin1Char('"') ? m_noDoubleAfter : m_noSingleAfter;
        if (none >= 0 && at >= none)
            return m_text.size();
        const int close = m_text.indexOf(quote, at + 1);
        if (close < 0) {
            none = at;
            return m_text.size();
        }
        return close;
    }

    const QString &m_text;
    QVector<quint8> m_seen;
    QVector<Attribute> m_attributes;
    int m_noDoubleAfter = -1;
    int m_noSingleAfter = -1;
    bool m_foundTag = false;
};

// The value as the page reads it: a character reference could say anything,
// so a value holding one is taken as unknown.
bool readValue(const QString &raw, bool fromBytes, QString *value)
{
    if (raw.contains(QLatin1Char('&')))
        return false;
    if (!fromBytes) {
        *value = raw;
        return true;
    }
    // An HTML page worked on byte by byte: its names are mostly UTF-8.
    const QByteArray bytes = raw.toLatin1();
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    *value = state.invalidChars == 0 ? utf8 : raw;
    return true;
}

// The document's URL and each base href; none when a base is unknown.
QVector<QUrl> basesOf(const QVector<Attribute> &attributes, const QUrl &url, bool fromBytes)
{
    QVector<QUrl> bases{url};
    for (const Attribute &attribute : attributes) {
        if (attribute.of != BaseTag)
            continue;
        QString href;
        if (!readValue(attribute.value, fromBytes, &href) || bases.size() > kMostBases)
            return {};
        bases.append(url.resolved(QUrl(trimmed(href))));
    }
    return bases;
}

// The spans of the source attributes that do not name a file inside root.
QVector<QPair<int, int>> outsideSources(const QString &text, const QUrl &url, const QString &root, bool fromBytes)
{
    const TagReader reader(text);
    const QVector<QUrl> bases = basesOf(reader.attributes(), url, fromBytes);
    QHash<QString, bool> known;
    QVector<QPair<int, int>> spans;
    for (const Attribute &attribute : reader.attributes()) {
        if (attribute.of != MediaTag)
            continue;
        QString value;
        bool inside = readValue(attribute.value, fromBytes, &value);
        if (inside) {
            auto it = known.constFind(value);
            if (it == known.constEnd())
                it = known.insert(value, isInside(value, bases, root));
            inside = it.value();
        }
        if (!inside)
            spans.append({attribute.start, attribute.end});
    }
    return spans;
}

QString withoutSpans(const QString &text, QVector<QPair<int, int>> spans)
{
    std::sort(spans.begin(), spans.end());
    QString result;
    result.reserve(text.size());
    int at = 0;
    for (const auto &span : spans) {
        if (span.first > at)
            result += text.midRef(at, span.first - at);
        at = qMax(at, span.second);
    }
    result += text.midRef(at);
    return result;
}

// Media that an entity writes, and sources that the internal subset gives as
// default attributes, are seen only by the XML parser: the document is read
// whole once more the way it reads it.
bool xmlMediaInside(const QString &text, const QUrl &url, const QString &root, QString *error)
{
    static const QRegularExpression parameterEntity(QStringLiteral("<!ENTITY\\s+%"));
    if (parameterEntity.match(text).hasMatch())
        return fail(error, QStringLiteral("parameter entities"));
    QXmlStreamReader reader(text);
    QVector<QUrl> bases{url};
    QStringList sources;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString().toLower();
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            const QString attributeName = attribute.name().toString().toLower();
            if (name == QLatin1String("base") && attributeName == QLatin1String("href"))
                bases.append(url.resolved(QUrl(trimmed(attribute.value().toString()))));
            else if (isMediaElement(name) && isSourceAttribute(attributeName))
                sources.append(attribute.value().toString());
        }
    }
    if (reader.hasError())
        return fail(error, QStringLiteral("not well-formed XML: %1").arg(reader.errorString()));
    for (const QString &source : sources)
        if (!isInside(source, bases, root))
            return fail(error, QStringLiteral("a media source outside the book, given by the document type"));
    return true;
}

// Bytes by which a page may shift its encoding out of ASCII and back, so
// that tags read byte by byte are not the page's.
bool shiftsEncoding(const QByteArray &document)
{
    return document.contains('\x1b') || document.contains('\0') || document.contains("~{");
}

bool mentionsMedia(const QByteArray &document)
{
    QByteArray plain = document;
    plain.replace('\0', QByteArray()).replace('\x1b', QByteArray());
    const QString text = QString::fromLatin1(plain);
    return TagReader(text).foundTag();
}

} // namespace

bool isInside(const QString &source, const QVector<QUrl> &bases, const QString &root)
{
    const QString value = trimmed(source);
    if (value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return true;
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\'))
            return false;
    // A colon or bar before the query would be a scheme or a drive letter.
    const QString path = value.section(QRegularExpression(QStringLiteral("[?#]")), 0, 0);
    if (path.contains(QLatin1Char(':')) || path.contains(QLatin1Char('|')))
        return false;
    const QUrl reference(value);
    if (bases.isEmpty() || root.isEmpty() || !reference.isValid() || !reference.scheme().isEmpty())
        return false;
    for (const QUrl &base : bases) {
        const QUrl resolved = base.resolved(reference);
        if (resolved.scheme() != QLatin1String("file") || !resolved.host().isEmpty())
            return false;
        const QString local = resolved.path(QUrl::FullyDecoded);
        if (!local.startsWith(QLatin1Char('/')) || local.contains(QChar(0)) || !isInsideRoot(local, root))
            return false;
    }
    return true;
}

bool withMediaInside(const QByteArray &document, BookDocument::Kind kind, const QUrl &url, const QString &root,
                     QByteArray *out, QString *error)
{
    if (kind == BookDocument::Kind::Data) {
        *out = document;
        return true;
    }
    const bool html = kind == BookDocument::Kind::HtmlPage;
    QTextCodec *codec = html ? QTextCodec::codecForUtfText(document, nullptr) : BookDocument::xmlCodec(document);
    if (html && codec && codec->mibEnum() == 106)
        codec = nullptr;
    if (!codec && !html)
        return fail(error, QStringLiteral("unknown encoding"));
    if (!codec && shiftsEncoding(document) && mentionsMedia(document))
        return fail(error, QStringLiteral("media in an encoding that leaves ASCII"));
    // An HTML page is read byte by byte, its value bytes as UTF-8 where they are.
    const bool fromBytes = !codec;
    const QString original = codec ? codec->toUnicode(document) : QString::fromLatin1(document);
    QString text = original;
    for (int round = 0;; ++round) {
        const QVector<QPair<int, int>> spans = outsideSources(text, url, root, fromBytes);
        if (spans.isEmpty())
            break;
        if (round == kRounds)
            return fail(error, QStringLiteral("media sources that do not come apart"));
        text = withoutSpans(text, spans);
    }
    if (!html && !xmlMediaInside(text, url, root, error))
        return false;
    if (text == original)
        *out = document;
    else
        *out = codec ? codec->fromUnicode(text) : text.toLatin1();
    return true;
}

} // namespace BookMedia
