/*
 * Rewrites and checks the pages of a book before a web view loads them: it puts a policy element
 * into the head, clamps CSS values (CssClamps) in style elements and attributes and adds the
 * engine's names beside "-epub-" properties, leaves scripts out of XML documents, numbers the
 * elements of a page body with uid anchors, serves data: URLs, and holds sizes, nesting, SVG use
 * copies, text runs and filter animations to BookLimits. XML is decoded as xmlCodec and decodeXml
 * read it and walked with QXmlStreamReader, whose character offsets locate each tag in the text so
 * that edits touch only what they change. HTML is handled as bytes by a small tokenizer
 * (readHtmlTag, forEachHtmlTag) that reads tags, comments and raw text the way the HTML tokenizer
 * does. Edits are gathered with their ranges and written in order of position, and a failure
 * returns false with its reason in *error (fail).
 */
#include "page/bookdocument.h"

#include "archive/booklimits.h"
#include "css/cssclamps.h"
#include "css/epubcss.h"
#include "page/dataurls.h"
#include "page/documentsizes.h"
#include "page/entityexpansion.h"
#include "page/svgusegraph.h"
#include "page/textblocks.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextCodec>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cctype>
#include <functional>
#include <cstring>

namespace BookDocument {

namespace {

// Matched against namespaceUri(), so an element counts as XHTML or SVG by its namespace, not by
// its name or prefix.
const QLatin1String kXhtmlNamespace("http://www.w3.org/1999/xhtml");
const QLatin1String kSvgNamespace("http://www.w3.org/2000/svg");

// Sets *error only when a pointer is given, so callers may pass null; returning false lets a check
// end with return fail(error, why).
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Position and message of the reader's parse error, for documents that are not well-formed.
QString readerError(const QXmlStreamReader &reader)
{
    return QStringLiteral("not well-formed XML at line %1, column %2: %3")
            .arg(reader.lineNumber())
            .arg(reader.columnNumber())
            .arg(reader.errorString());
}

} // namespace

// Picks the codec in this order: a byte order mark, then the encoding named in the XML
// declaration, then the codec of MIB 106. Null when the declared name is one QTextCodec does not
// know, which decodeXml reports as an unknown encoding.
QTextCodec *xmlCodec(const QByteArray &document)
{
    if (QTextCodec *bom = QTextCodec::codecForUtfText(document, nullptr))
        return bom;
    if (document.startsWith("<?xml")) {
        // The lookahead wants white space after "<?xml", so an "<?xml-stylesheet" instruction is
        // not taken for a declaration, and [^>]* keeps the match inside the first tag. For <?xml
        // version="1.0" encoding='ISO-8859-1'?> the capture is ISO-8859-1.
        static const QRegularExpression encoding(QStringLiteral("^<\\?xml(?=\\s)[^>]*\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
        const int end = document.indexOf("?>");
        // The declaration is ASCII in the encodings this reads, so Latin-1 gives its characters
        // back. Without "?>" the index is -1 and left() keeps the whole document, but the match
        // still cannot pass the first '>'.
        const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(document.left(end)));
        if (match.hasMatch())
            return QTextCodec::codecForName(match.captured(1).toLatin1());
    }
    return QTextCodec::codecForMib(106);
}

namespace {

// An XSLT style sheet would replace the document, policy and all.
bool isTransform(const QXmlStreamReader &reader)
{
    // Only xml-stylesheet instructions count; one whose data declares type text/css is a CSS
    // sheet, and any other, one with no type included, is taken as a transform.
    if (reader.processingInstructionTarget() != QLatin1String("xml-stylesheet"))
        return false;
    static const QRegularExpression css(QStringLiteral("\\btype\\s*=\\s*[\"']text/css[\"']"));
    return !css.match(reader.processingInstructionData()).hasMatch();
}

// Every character at or below the space is left out and the rest lowered before the search, so
// "Java\tScript:" or " javascript:" matches too; the scheme may stand anywhere in the value, not
// only at its start.
bool isScriptUrl(const QStringRef &value)
{
    QString squeezed;
    squeezed.reserve(value.size());
    for (const QChar c : value)
        if (c > QLatin1Char(' '))
            squeezed.append(c.toLower());
    return squeezed.contains(QLatin1String("javascript:")) || squeezed.contains(QLatin1String("vbscript:"));
}

// The start of the start or end tag that ends at end: XML allows no '<' in
// attribute values.
int tagStart(const QString &text, qint64 end, const QStringRef &qualifiedName, bool endTag)
{
    // Searches back from just before end, the offset past the tag's '>': since values hold no '<',
    // the last '<' there is the tag's own. -1 when no '<' is found or the text there does not
    // begin with the expected name, as for a tag an entity brought in.
    const int at = text.lastIndexOf(QLatin1Char('<'), int(end) - 1);
    if (at < 0)
        return -1;
    const QString expected = (endTag ? QStringLiteral("</") : QStringLiteral("<")) + qualifiedName;
    return text.midRef(at).startsWith(expected) ? at : -1;
}

// Double quotes unless the literal holds one, then single quotes; the leading space lets doctypeOf
// append the result directly.
QString quoted(const QStringRef &literal)
{
    const QChar quote = literal.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    return QLatin1Char(' ') + quote + literal + quote;
}

// Built from the name and identifiers alone, so the internal subset is not carried over. A public
// identifier is written with the system identifier after it; a system identifier alone takes the
// SYSTEM keyword.
QString doctypeOf(const QXmlStreamReader &reader)
{
    QString doctype = QStringLiteral("<!DOCTYPE ") + reader.dtdName();
    if (!reader.dtdPublicId().isEmpty())
        doctype += QStringLiteral(" PUBLIC") + quoted(reader.dtdPublicId()) + quoted(reader.dtdSystemId());
    else if (!reader.dtdSystemId().isEmpty())
        doctype += QStringLiteral(" SYSTEM") + quoted(reader.dtdSystemId());
    return doctype + QLatin1Char('>');
}

bool isSpace(char c)
{
    // The white space of the HTML tokenizer: space, tab, line feed, carriage return and form feed,
    // without the vertical tab.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool startsWithAt(const QByteArray &text, int at, const char *what)
{
    // Compares ignoring ASCII letter case; false when fewer bytes than what's length remain from
    // at, an at past the end included.
    const int length = int(qstrlen(what));
    return text.size() - at >= length && qstrnicmp(text.constData() + at, what, uint(length)) == 0;
}

// Whether a start tag of name (lower case) begins at at.
bool isStartTag(const QByteArray &text, int at, const char *name)
{
    const int length = int(qstrlen(name));
    // The name must be followed by white space, '/', '>' or the end of the text, so "<header>" is
    // no start tag of head while "<HEAD>" is one.
    if (at >= text.size() || text.at(at) != '<' || !startsWithAt(text, at + 1, name))
        return false;
    const int next = at + 1 + length;
    return next >= text.size() || isSpace(text.at(next)) || text.at(next) == '/' || text.at(next) == '>';
}

// A value's range in the tag's bytes, quotes left out; quoted is true only when its closing quote
// was found.
struct HtmlAttribute {
    QByteArray name; // in lower case
    int at;
    int end;
    bool quoted;
};

// A tag as the HTML tokenizer reads it, with the attributes that name or
// reference an element.
struct HtmlTag {
    QByteArray name; // in lower case
    bool end = false;
    bool selfClosing = false;
    // Raw bytes of the value as written, references not read; empty when the attribute is absent.
    QByteArray id;
    QByteArray href;
    // Tells href="" apart from no href at all, which the base element handling in htmlWithinBounds
    // needs.
    bool hasHref = false;
    QByteArray xlinkHref;
    // Every attribute given a value, the first of each name, as written.
    QVector<HtmlAttribute> attributes;
};

// Reads the tag that begins at at and returns the position past its '>', the
// way the HTML tokenizer reads attributes (quoted values may hold '>').
int readHtmlTag(const QByteArray &text, int at, HtmlTag *tag)
{
    // Starts after the '<' and marks an end tag by the '/' right after it.
    int i = at + 1;
    tag->end = i < text.size() && text.at(i) == '/';
    if (tag->end)
        ++i;
    const int nameAt = i;
    // The name runs to white space, '/' or '>', whatever its characters, and is lowered for
    // comparison.
    while (i < text.size() && !isSpace(text.at(i)) && text.at(i) != '/' && text.at(i) != '>')
        ++i;
    tag->name = text.mid(nameAt, i - nameAt).toLower();
    while (i < text.size()) {
        const char c = text.at(i);
        // Self-closing when the byte before the '>' is a '/', as in "<br/>".
        if (c == '>') {
            tag->selfClosing = text.at(i - 1) == '/';
            return i + 1;
        }
        // Spaces and stray '/' between attributes are skipped.
        if (isSpace(c) || c == '/') {
            ++i;
            continue;
        }
        const int attributeAt = i++; // the attribute name's first character may be anything, '=' included
        // The rest of the name stops at white space, '/', '>' or '='.
        while (i < text.size() && !isSpace(text.at(i)) && text.at(i) != '/' && text.at(i) != '>' && text.at(i) != '=')
            ++i;
        const QByteArray attribute = text.mid(attributeAt, i - attributeAt).toLower();
        while (i < text.size() && isSpace(text.at(i)))
            ++i;
        // An attribute without '=' has no value and is not recorded; the loop goes on from the
        // next character.
        if (i >= text.size() || text.at(i) != '=')
            continue;
        ++i;
        while (i < text.size() && isSpace(text.at(i)))
            ++i;
        int valueAt = i;
        int valueEnd;
        bool quoted = false;
        // A quoted value runs to the next matching quote and may hold spaces and '>'. Without a
        // closing quote it runs to the end of the text and quoted stays false.
        if (i < text.size() && (text.at(i) == '"' || text.at(i) == '\'')) {
            const int close = text.indexOf(text.at(i), i + 1);
            valueAt = i + 1;
            valueEnd = close < 0 ? text.size() : close;
            i = close < 0 ? text.size() : close + 1;
            quoted = close >= 0;
        } else {
            // An unquoted value runs to white space or '>'; a '/' in it belongs to the value.
            while (i < text.size() && !isSpace(text.at(i)) && text.at(i) != '>')
                ++i;
            valueEnd = i;
        }
        // id, href and xlink:href are kept apart for the SVG use graph and the base element.
        if (attribute == "id") {
            tag->id = text.mid(valueAt, valueEnd - valueAt);
        } else if (attribute == "href") {
            tag->href = text.mid(valueAt, valueEnd - valueAt);
            tag->hasHref = true;
        } else if (attribute == "xlink:href") {
            tag->xlinkHref = text.mid(valueAt, valueEnd - valueAt);
        }
        // Only the first attribute of each name is listed, as HTML drops later duplicates.
        if (std::none_of(tag->attributes.cbegin(), tag->attributes.cend(),
                         [&](const HtmlAttribute &known) { return known.name == attribute; }))
            tag->attributes.append({attribute, valueAt, valueEnd, quoted});
    }
    // Text that ends before the tag's '>' belongs wholly to the tag.
    return text.size();
}

// The tag is read only to learn where it ends.
int pastTag(const QByteArray &text, int at)
{
    HtmlTag tag;
    return readHtmlTag(text, at, &tag);
}

// Past the comment ("<!--") that begins at at, where the HTML tokenizer ends it.
int pastComment(const QByteArray &text, int at)
{
    // HTML ends "<!-->" and "<!--->" at once: for at 0 these give 5 and 6.
    if (startsWithAt(text, at + 4, ">"))
        return at + 5;
    if (startsWithAt(text, at + 4, "->"))
        return at + 6;
    // Otherwise the comment ends at the first "-->" after its opening, so "<!---->" ends at 7;
    // without one it runs to the end of the text.
    const int end = text.indexOf("-->", at + 4);
    return end < 0 ? text.size() : end + 3;
}

// Past the bogus comment (a doctype, processing instruction or CDATA section)
// that begins at at: the HTML tokenizer ends it at its first '>'.
int pastBogusComment(const QByteArray &text, int at)
{
    // The search starts after "<!" or "<?", and quotes are not honoured, so a '>' inside a quoted
    // doctype identifier ends it too.
    const int end = text.indexOf('>', at + 2);
    return end < 0 ? text.size() : end + 1;
}

// Past white space, comments, doctypes, processing instructions and CDATA
// sections, which the HTML tokenizer reads as (bogus) comments.
int pastPrologue(const QByteArray &text, int at)
{
    // Used by withPolicyHtml to find where the html and head start tags stand, past anything that
    // may come before them.
    int i = at;
    while (i < text.size()) {
        if (isSpace(text.at(i))) {
            ++i;
        } else if (startsWithAt(text, i, "<!--")) {
            i = pastComment(text, i);
        } else if (startsWithAt(text, i, "<!") || startsWithAt(text, i, "<?")) {
            i = pastBogusComment(text, i);
        } else {
            break;
        }
    }
    return i;
}

bool isLetter(char c)
{
    // ASCII letters only: a '<' before anything else is text to the HTML tokenizer.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Elements outside drawings whose text the HTML tokenizer reads as text.
// Not noscript: book pages are parsed with scripts off, and then what it
// holds is markup like any other.
bool isRawText(const QByteArray &name)
{
    // Compared with the lower-case names readHtmlTag gives.
    static const QVector<QByteArray> names{"script", "style", "textarea", "title", "xmp", "iframe",
                                           "noembed", "noframes"};
    return names.contains(name);
}

// Where the text of the raw text element name that goes on at at ends: its
// end tag in any letter case.
int rawTextEnd(const QByteArray &text, int at, const QByteArray &name)
{
    // The first "</" followed by the name in any case; returns the '<' of that end tag, so the end
    // tag is read next as a tag. Without one the text runs to the end.
    for (int i = text.indexOf("</", at); i >= 0; i = text.indexOf("</", i + 2))
        if (startsWithAt(text, i + 2, name.constData()))
            return i;
    return text.size();
}

// '&' and '<' are always escaped; '>' only in text, where quote is null, which keeps "]]>" out of
// character data; in a value only the quote it stands in is escaped, so with '\'' an apostrophe
// becomes "&apos;".
QString xmlEscaped(const QString &text, QChar quote)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>') && quote.isNull())
            escaped += QLatin1String("&gt;");
        else if (c == quote)
            escaped += c == QLatin1Char('"') ? QLatin1String("&quot;") : QLatin1String("&apos;");
        else
            escaped += c;
    }
    return escaped;
}

// name refers into the text read; valueAt and valueEnd leave the quotes out, and quote is the one
// the value was written in, for escaping a value written back.
struct RawAttribute {
    QStringRef name;
    int valueAt;
    int valueEnd;
    QChar quote;
};

// The attributes of the well-formed start tag from start to end as written.
QVector<RawAttribute> rawAttributes(const QString &text, int start, int end)
{
    QVector<RawAttribute> attributes;
    // Skips the '<' and the element name.
    int i = start + 1;
    while (i < end && !text.at(i).isSpace() && text.at(i) != QLatin1Char('/') && text.at(i) != QLatin1Char('>'))
        ++i;
    for (;;) {
        while (i < end && text.at(i).isSpace())
            ++i;
        if (i >= end || text.at(i) == QLatin1Char('/') || text.at(i) == QLatin1Char('>'))
            return attributes;
        const int nameAt = i;
        // A name runs to '=' or white space; then everything up to the opening quote, '=' and
        // spaces, is passed over.
        while (i < end && !text.at(i).isSpace() && text.at(i) != QLatin1Char('='))
            ++i;
        const QStringRef name = text.midRef(nameAt, i - nameAt);
        while (i < end && text.at(i) != QLatin1Char('"') && text.at(i) != QLatin1Char('\''))
            ++i;
        // Well-formed XML has a quoted value after each name; the scan stops, with what it found,
        // at the first place that does not fit.
        if (i >= end)
            return attributes;
        const QChar quote = text.at(i);
        const int close = text.indexOf(quote, i + 1);
        if (close < 0 || close >= end)
            return attributes;
        attributes.append({name, i + 1, close, quote});
        i = close + 1;
    }
}

bool isTableCell(const QXmlStreamReader &reader)
{
    // Only XHTML td and th, so cells of other vocabularies get no row bound.
    return reader.namespaceUri() == kXhtmlNamespace
            && (reader.name() == QLatin1String("td") || reader.name() == QLatin1String("th"));
}

// For each table cell (td or th) of the XML document in order, the rows of
// its row group from its own on, where its rowspan may reach; kMaxRowspan
// where that is not known. Empty when the document names no rowspan.
template <typename Document>
QVector<int> cellRowsLeft(const Document &document)
{
    // Indexed by the cells in the order a reader meets td and th start tags; StyleRanges and
    // withoutScripts count cells in that same order to look their bound up. Document may be
    // QString or QByteArray, both of which QXmlStreamReader reads.
    QVector<int> rowsLeft;
    // With no rowspan written anywhere, the empty result makes the callers' value lookups fall
    // back to kMaxRowspan for every cell.
    if (!document.contains("rowspan"))
        return rowsLeft;
    // A row group is the tr children of one element; cells pairs each cell's index with the index
    // of its row in that group.
    struct Group {
        int rows = 0;
        QVector<QPair<int, int>> cells; // cell, its row
    };
    // One per open element, the document first: group is the row group of the element's own tr
    // children, while row and rowGroup are set only when the element is a tr.
    struct Open {
        int group = -1; // the group of the rows in it
        int row = -1; // a row: its group and place in it
        int rowGroup = -1;
    };
    QVector<Group> groups;
    QVector<Open> open{Open()};
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // An element's end completes the row group of its children: each cell there may span the
        // rows from its own to the group's last. In a tbody of three rows a cell in row 0 gets 3,
        // one in row 2 gets 1.
        if (token == QXmlStreamReader::EndElement && open.size() > 1) {
            const Open closed = open.takeLast();
            if (closed.group >= 0) {
                const Group &group = groups.at(closed.group);
                for (const QPair<int, int> &cell : group.cells)
                    rowsLeft[cell.first] = group.rows - cell.second;
            }
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        Open element;
        if (reader.namespaceUri() == kXhtmlNamespace && reader.name() == QLatin1String("tr")) {
            Open &parent = open.last();
            // The first tr child of an element opens that element's group; later ones add rows to
            // it.
            if (parent.group < 0) {
                parent.group = groups.size();
                groups.append(Group());
            }
            element.rowGroup = parent.group;
            element.row = groups[parent.group].rows++;
        } else if (isTableCell(reader)) {
            const Open &parent = open.last();
            // Only a cell directly inside a tr joins a group; any other keeps kMaxRowspan.
            if (parent.row >= 0)
                groups[parent.rowGroup].cells.append({rowsLeft.size(), parent.row});
            // The placeholder stays when the cell's row group never ends, as for a document cut
            // short.
            rowsLeft.append(CssClamps::kMaxRowspan);
        }
        open.append(element);
    }
    return rowsLeft;
}

bool isStyleElement(const QXmlStreamReader &reader)
{
    // Only in XHTML or SVG; an element of that name elsewhere is no style sheet.
    return reader.name() == QLatin1String("style")
            && (reader.namespaceUri() == kXhtmlNamespace || reader.namespaceUri() == kSvgNamespace);
}

// What a style element's text becomes: clamped (CssClamps), where the text
// is not the element's own characters (entities, CDATA sections, comments or
// elements in it) written anew as its clamped characters when either they or
// all its text hold something to clamp; null when it stays as written.
QString clampedStyleText(const QString &raw, const QString &own, const QString &all)
{
    // raw equals own when the element's text is exactly its own characters: it is then clamped as
    // written, null when clamping changes nothing.
    if (raw == own) {
        const QString clamped = CssClamps::clampedSheet(raw);
        return clamped == raw ? QString() : clamped;
    }
    // Otherwise own is what gets clamped and written; all, with the text of child elements too, is
    // checked as well, so a value to clamp that sits in a child still makes own be written anew.
    QString clamped = CssClamps::clampedSheet(own);
    if (clamped == own && CssClamps::clampedSheet(all) == all)
        return QString();
    return clamped;
}

// The text of style elements, the values of style attributes and of the
// attributes CssClamps bounds, as edits of the document's text while it is
// read: values clamped, and the engine's names beside "-epub-" properties
// when the document names one anywhere.
class StyleRanges
{
public:
    // m_rowsLeft comes from a full pass over the text before reading, since a cell's bound is
    // known only once its row group ends.
    explicit StyleRanges(const QString &text)
        : m_text(text)
        , m_names(EpubCss::mayNeedEngineNames(text))
        , m_rowsLeft(cellRowsLeft(text))
    {
    }

    // False when an element that entities may bring would need a clamp: it
    // may not be in the document's text to be clamped there.
    bool note(const QXmlStreamReader &reader, QXmlStreamReader::TokenType token)
    {
        // characterOffset is the offset past the token just read, so for a start tag it lies past
        // its '>'.
        const int end = int(reader.characterOffset());
        if (token == QXmlStreamReader::DTD) {
            // An entity whose value holds '<' may bring elements whose tags are not in m_text, so
            // from then on a tag found by searching back may belong to another element.
            for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations())
                m_entityElements = m_entityElements || entity.value().contains(QLatin1Char('<'));
        }
        if (m_style.start >= 0) {
            // all takes every character of the style element, own only those at depth 0, outside
            // child elements.
            if (token == QXmlStreamReader::Characters) {
                m_style.all += reader.text();
                if (m_style.depth == 0)
                    m_style.own += reader.text();
            } else if (token == QXmlStreamReader::StartElement) {
                ++m_style.depth;
                m_style.elements = true;
            } else if (token == QXmlStreamReader::EndElement) {
                // Post-decrement: depth 0 means this end is the style element's own, and its end
                // tag's '<' is found back from the reader's offset.
                if (m_style.depth-- == 0)
                    endStyle(tagStart(m_text, end, reader.qualifiedName(), true));
            }
        }
        // A failure in endStyle is kept and reported at every later token.
        if (token != QXmlStreamReader::StartElement)
            return !m_failed;
        // Attributes are noted for every start element, inside style elements too.
        if (!noteAttributes(reader, end))
            return false;
        // A style element starts only when none is open, a nested one being just an element of the
        // outer; "<style/>" has no text to clamp.
        if (m_style.start < 0 && isStyleElement(reader) && m_text.midRef(end - 2, 2) != QLatin1String("/>"))
        {
            m_style = Style();
            m_style.start = end;
        }
        return true;
    }

    // Makes the edits; returns how much the text before offset grew.
    int apply(QString *text, int offset)
    {
        // Stable, so edits at one position keep the order they were added in; applied from the
        // last, so each replacement leaves the positions before it valid.
        std::stable_sort(m_edits.begin(), m_edits.end(), [](const Edit &a, const Edit &b) { return a.start < b.start; });
        int grown = 0;
        for (int i = m_edits.size() - 1; i >= 0; --i) {
            const Edit &edit = m_edits.at(i);
            text->replace(edit.start, edit.end - edit.start, edit.text);
            // Counts only edits ending at or before offset: an edit of [10, 14) with 7 characters
            // and offset 20 adds 3, and the caller moves its insertion point by that.
            if (edit.end <= offset)
                grown += edit.text.size() - (edit.end - edit.start);
        }
        return grown;
    }

private:
    struct Edit {
        int start;
        int end;
        QString text;
    };

    struct Style {
        int start = -1;
        int depth = 0;
        bool elements = false;
        QString own;
        QString all;
    };

    // Ends the open style element, whose end tag begins at endTag (-1 when it was not found), and
    // records the edit of its text.
    void endStyle(int endTag)
    {
        const Style style = m_style;
        m_style = Style();
        // When entities may bring elements, or no end tag was found after the start, the text
        // cannot be edited in place; reading then fails only when clamping would change something.
        if (m_entityElements || endTag < style.start) {
            m_failed = m_failed || !clampedStyleText(QString(), style.own, style.all).isNull();
            return;
        }
        const QString raw = m_text.mid(style.start, endTag - style.start);
        QString text = clampedStyleText(raw, style.own, style.all);
        // Written anew, the clamped characters replace everything between the tags, references,
        // CDATA sections, comments and child elements included, so they are escaped as character
        // data and the edits recorded inside the element go with it.
        if (!text.isNull() && raw != style.own) {
            text = xmlEscaped(text, QChar());
            // What was inside goes with it.
            while (!m_edits.isEmpty() && m_edits.last().start >= style.start)
                m_edits.removeLast();
        } else if (style.elements) {
            return; // a style element holding elements is otherwise left as it is
        }
        // Otherwise the text stays as written or clamped as written, with the engine's names added
        // when the document needs them; an edit is made only where that differs.
        if (text.isNull())
            text = raw;
        if (m_names)
            text = EpubCss::withEngineNames(text);
        if (text != raw)
            m_edits.append({style.start, endTag, text});
    }

    bool noteAttributes(const QXmlStreamReader &reader, int end)
    {
        // m_cells advances at every table cell, so its index matches cellRowsLeft's order; cells
        // past that vector's end are unbounded.
        const int rowsLeft = isTableCell(reader) ? m_rowsLeft.value(m_cells++, CssClamps::kMaxRowspan) : CssClamps::kMaxRowspan;
        QVector<CssClamps::Attribute> values;
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            // Attributes CssClamps bounds count only without a namespace; any other only when its
            // value may name a drawing. The values are the reader's, references expanded and
            // defaults included.
            if (CssClamps::isClampedAttribute(attribute.qualifiedName().toString())
                        ? attribute.namespaceUri().isEmpty()
                        : CssClamps::mayNameDrawing(attribute.value().toString()))
                values.append({attribute.qualifiedName().toString(), attribute.value().toString()});
        }
        if (values.isEmpty())
            return true;
        // Where entities may bring elements, a start tag found may be another.
        const int start = m_entityElements ? -1 : tagStart(m_text, end, reader.qualifiedName(), false);
        // No tag to edit: the attributes are clamped on a copy, and note fails whenever
        // clampAttributes returns true for it.
        if (start < 0) {
            QVector<CssClamps::Attribute> clamped = values;
            return !CssClamps::clampAttributes(reader.name().toString(), &clamped, rowsLeft);
        }
        // Values written without references are clamped as written.
        const QVector<RawAttribute> raw = rawAttributes(m_text, start, end);
        QVector<const RawAttribute *> written;
        for (CssClamps::Attribute &value : values) {
            const RawAttribute *found = nullptr;
            for (const RawAttribute &attribute : raw)
                if (attribute.name == value.name)
                    found = &attribute;
            written.append(found);
            const QStringRef text = found ? m_text.midRef(found->valueAt, found->valueEnd - found->valueAt) : QStringRef();
            // A value written without '&' is clamped from the text as written, so the edit keeps
            // its other characters as they stand; one with references is clamped as the reader
            // expanded it.
            if (found && !text.contains(QLatin1Char('&')))
                value.value = text.toString();
        }
        // Kept to tell which values clamping changed.
        const QVector<CssClamps::Attribute> before = values;
        CssClamps::clampAttributes(reader.name().toString(), &values, rowsLeft);
        for (int i = 0; i < values.size(); ++i) {
            const RawAttribute *found = written.at(i);
            if (!found) {
                // Not written in the tag (a default of the document's type): not to be clamped there.
                if (values.at(i).value != before.at(i).value)
                    return false;
                continue;
            }
            const QString text = m_text.mid(found->valueAt, found->valueEnd - found->valueAt);
            QString value = values.at(i).value;
            // A changed value read through references is written anew, escaped for its quote; a
            // changed value from the written text goes in as clamped; an unchanged one keeps its
            // written text.
            if (value != before.at(i).value && text.contains(QLatin1Char('&')))
                value = xmlEscaped(value, found->quote);
            else if (value == before.at(i).value)
                value = text;
            // Style values get the engine's names whether clamped or not; an edit is made only
            // where the result differs from the text.
            if (m_names && values.at(i).name == QLatin1String("style"))
                value = EpubCss::withEngineNames(value);
            if (value != text)
                m_edits.append({found->valueAt, found->valueEnd, value});
        }
        return true;
    }

    // A reference to the text being read: it must outlive the ranges and stay unchanged until
    // apply, whose edits are in its positions.
    const QString &m_text;
    const bool m_names;
    // Set for good once a DTD declares an entity holding '<'.
    bool m_entityElements = false;
    bool m_failed = false;
    const QVector<int> m_rowsLeft;
    int m_cells = 0;
    Style m_style;
    QVector<Edit> m_edits;
};

// The document's text as the XML parser of the web view reads it.
bool decodeXml(const QByteArray &document, QTextCodec **codec, QString *text, QString *error)
{
    *codec = xmlCodec(document);
    if (!*codec)
        return fail(error, QStringLiteral("unknown encoding"));
    // The state counts the characters the codec could not read.
    QTextCodec::ConverterState state;
    *text = (*codec)->toUnicode(document.constData(), document.size(), &state);
    // Bytes the encoding cannot read fail the document instead of being replaced, so the text read
    // is the document's own and can be written back.
    if (state.invalidChars > 0)
        return fail(error, QStringLiteral("bytes that are not %1").arg(QString::fromLatin1((*codec)->name())));
    return true;
}

bool hasUid(const QXmlStreamAttributes &attributes)
{
    // Only a uid without a namespace counts.
    for (const QXmlStreamAttribute &attribute : attributes)
        if (attribute.namespaceUri().isEmpty() && attribute.qualifiedName() == QLatin1String("uid"))
            return true;
    return false;
}

// Where an anchor goes into the start tag that ends at end: right after the
// element's name. -1 when that tag is not in the text before end, or lies
// before after (an element an entity brings in).
int anchorPlace(const QString &text, qint64 end, const QStringRef &qualifiedName, int after)
{
    // The anchor goes right after the name in the start tag tagStart finds.
    const int at = tagStart(text, end, qualifiedName, false);
    if (at < 0)
        return -1;
    const int place = at + 1 + qualifiedName.size();
    // A place at or before the last anchor means the search found an earlier tag, as for an
    // element an entity brings; anchors thus stay in increasing order.
    if (place <= after || place >= text.size())
        return -1;
    const QChar next = text.at(place);
    // The character after the name must end it, so a longer name with the same beginning gives no
    // place.
    return next.isSpace() || next == QLatin1Char('/') || next == QLatin1Char('>') ? place : -1;
}

// place is a position in the decoded text; number counts every element in the body, anchored or
// not.
struct Anchor {
    int place;
    int number;
};

QString anchorAttribute(int number)
{
    // With its leading space, ready to follow an element name: 7 gives the attribute uid="tvr-7".
    return QStringLiteral(" uid=\"tvr-%1\"").arg(number);
}

// The anchors of a document's body elements, nothing when it carries uid
// attributes of its own or is no XHTML page.
bool findAnchors(const QString &text, QVector<Anchor> *anchors, QString *error)
{
    // A second full reading of the decoded text, apart from the decoding itself.
    QXmlStreamReader reader(text);
    int depth = 0;
    int bodyDepth = 0; // inside the body while > 0
    bool bodySeen = false;
    int number = 0;
    int last = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // The body's end tag ends the anchoring; depth is counted down after the check, so
            // here it is the closing element's own.
            if (depth == bodyDepth)
                bodyDepth = 0;
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        // A uid anywhere, before or inside the body, or a root other than the XHTML html element
        // leaves the document with no anchors at all.
        if (hasUid(reader.attributes())
            || (depth == 1 && (reader.namespaceUri() != kXhtmlNamespace || reader.name() != QLatin1String("html")))) {
            anchors->clear();
            return true;
        }
        // Every element inside the body takes a number in document order, and an anchor where its
        // tag is found; the body itself takes none. When the third element comes from an entity it
        // gets no anchor, and the fourth still gets tvr-4.
        if (bodyDepth > 0) {
            const int place = anchorPlace(text, reader.characterOffset(), reader.qualifiedName(), last);
            ++number;
            if (place >= 0) {
                anchors->append(Anchor{place, number});
                last = place;
            }
        } else if (depth == 2 && !bodySeen && reader.namespaceUri() == kXhtmlNamespace
                   && reader.name() == QLatin1String("body")) {
            // Only the first body that is a child of the root starts the anchoring.
            bodySeen = true;
            bodyDepth = depth;
        }
    }
    // A parse error fails the document even when anchors were found before it.
    if (reader.hasError())
        return fail(error, readerError(reader));
    return true;
}

// The text with the anchors in it.
QString anchoredText(const QString &text, const QVector<Anchor> &anchors)
{
    QString anchored;
    // Room for the text and about 16 characters for each anchor.
    anchored.reserve(text.size() + anchors.size() * 16);
    int from = 0;
    for (const Anchor &anchor : anchors) {
        // Anchors come in increasing place, so the text is copied in order between them.
        anchored += text.midRef(from, anchor.place - from);
        anchored += anchorAttribute(anchor.number);
        from = anchor.place;
    }
    anchored += text.midRef(from);
    return anchored;
}

// How many bytes the document's byte order mark takes; 0 without one.
int byteOrderMarkSize(const QByteArray &document)
{
    const QTextCodec *bom = QTextCodec::codecForUtfText(document, nullptr);
    if (!bom)
        return 0;
    // The mark's length follows from the codec's MIB: 3 bytes for 106, 4 for 1017 to 1019, 2 for
    // any other.
    const int mib = bom->mibEnum();
    return mib == 106 ? 3 : (mib >= 1017 && mib <= 1019 ? 4 : 2);
}

bool holdsAt(const QByteArray &document, int at, const QByteArray &bytes)
{
    // False too when the document ends before all the bytes could match.
    return document.size() - at >= bytes.size()
            && memcmp(document.constData() + at, bytes.constData(), size_t(bytes.size())) == 0;
}

// The document with the anchors written into its bytes, which stay as they
// are around them: the text between the anchors is written again piece by
// piece, in one state, and must come out as the very bytes it was read from.
// False when it does not.
bool anchorsInPlace(const QByteArray &document, QTextCodec *codec, const QString &text,
                    const QVector<Anchor> &anchors, QByteArray *out)
{
    // One state for all pieces, so an encoding with state carries on from piece to piece as it
    // would in one call; IgnoreHeader keeps fromUnicode from writing a byte order mark.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    // The document's own byte order mark is copied as it is and skipped when comparing.
    int read = byteOrderMarkSize(document);
    QByteArray anchored = document.left(read);
    anchored.reserve(document.size() + anchors.size() * 16);
    int from = 0;
    auto copyTo = [&](int to) {
        // Encodes the text up to to and requires it to be exactly the document's next bytes; only
        // then are those bytes taken into the output.
        const QByteArray piece = codec->fromUnicode(text.constData() + from, to - from, &state);
        from = to;
        if (!holdsAt(document, read, piece))
            return false;
        read += piece.size();
        anchored += piece;
        return true;
    };
    for (const Anchor &anchor : anchors) {
        if (!copyTo(anchor.place))
            return false;
        // Each anchor is encoded with a fresh state, and it advances no position in the document,
        // which does not hold it.
        const QString attribute = anchorAttribute(anchor.number);
        QTextCodec::ConverterState own(QTextCodec::IgnoreHeader);
        anchored += codec->fromUnicode(attribute.constData(), attribute.size(), &own);
    }
    // The last piece runs to the text's end, and all of the document's bytes must have been
    // matched.
    if (!copyTo(text.size()) || read != document.size())
        return false;
    *out = anchored;
    return true;
}

// How an anchored document is written: its anchored text in its encoding,
// or its own bytes with the anchors put in.
enum class Writing { Anew,
                     InPlace };

bool anchor(const QByteArray &document, Writing writing, QByteArray *out, QString *error)
{
    // decodeXml's codec is also the one the anchored text is written in.
    QTextCodec *codec = nullptr;
    QString text;
    if (!decodeXml(document, &codec, &text, error))
        return false;
    QVector<Anchor> anchors;
    if (!findAnchors(text, &anchors, error))
        return false;
    // No anchors: the document's bytes are returned unchanged, whichever writing was asked for.
    if (anchors.isEmpty()) {
        *out = document;
        return true;
    }
    // XML pages are encoded anew as a whole.
    if (writing == Writing::Anew) {
        *out = codec->fromUnicode(anchoredText(text, anchors));
        return true;
    }
    // HTML pages keep their own bytes around each anchor; a codec that does not reproduce them
    // fails the page.
    QByteArray inPlace;
    if (!anchorsInPlace(document, codec, text, anchors, &inPlace))
        return fail(error, QStringLiteral("bytes that %1 does not write back as they are").arg(QString::fromLatin1(codec->name())));
    *out = inPlace;
    return true;
}

// The character references that write ASCII, which CSS could read.
const struct {
    const char *name;
    char c;
} kAsciiReferences[] = {{"amp", '&'},    {"lt", '<'},     {"gt", '>'},      {"quot", '"'},   {"apos", '\''},
                        {"colon", ':'},  {"semi", ';'},   {"comma", ','},   {"period", '.'}, {"excl", '!'},
                        {"quest", '?'},  {"num", '#'},    {"dollar", '$'},  {"percnt", '%'}, {"lpar", '('},
                        {"rpar", ')'},   {"ast", '*'},    {"midast", '*'},  {"plus", '+'},   {"sol", '/'},
                        {"bsol", '\\'},  {"lsqb", '['},   {"rsqb", ']'},    {"lbrack", '['}, {"rbrack", ']'},
                        {"lcub", '{'},   {"rcub", '}'},   {"lbrace", '{'},  {"rbrace", '}'}, {"verbar", '|'},
                        {"vert", '|'},   {"equals", '='}, {"commat", '@'},  {"Hat", '^'},    {"lowbar", '_'},
                        {"grave", '`'},  {"Tab", '\t'},   {"NewLine", '\n'}};

// HTML text with its numeric references and those that write ASCII read,
// with or without their ';'; other references stay as written.
QString htmlReferencesRead(const QString &text)
{
    // Text without '&' is returned as it is.
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString read;
    read.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            read += text.at(i);
            continue;
        }
        int j = i + 1;
        uint code = 0;
        bool found = false;
        // A numeric reference: decimal, or hexadecimal after x or X.
        if (j < text.size() && text.at(j) == QLatin1Char('#')) {
            const bool hex = j + 1 < text.size() && (text.at(j + 1) == QLatin1Char('x') || text.at(j + 1) == QLatin1Char('X'));
            j += hex ? 2 : 1;
            const int digits = j;
            // At most 8 ASCII digits are read; any digits after them stay as text.
            while (j < text.size() && j - digits < 8 && (hex ? isxdigit(text.at(j).unicode() & 0x7f) && text.at(j).unicode() < 0x80
                                                              : text.at(j).isDigit() && text.at(j).unicode() < 0x80))
                ++j;
            found = j > digits;
            code = text.midRef(digits, j - digits).toUInt(nullptr, hex ? 16 : 10);
            // 0, values past 0x10FFFF and surrogates become U+FFFD, so "&#0;" reads as the
            // replacement character.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
        } else {
            // Names are matched exactly, letter case included, and the first in the table the text
            // begins with is taken.
            for (const auto &reference : kAsciiReferences) {
                const QLatin1String name(reference.name);
                if (text.midRef(j, name.size()) == name) {
                    found = true;
                    code = uchar(reference.c);
                    j += name.size();
                    break;
                }
            }
        }
        // No digits or no known name: the '&' stays and what follows is read on as text. "&#58;"
        // and "&colon" both give ':'.
        if (!found) {
            read += text.at(i);
            continue;
        }
        // The ';' is optional and taken when present.
        if (j < text.size() && text.at(j) == QLatin1Char(';'))
            ++j;
        read += QString::fromUcs4(&code, 1);
        // The loop's increment then moves i past the reference.
        i = j - 1;
    }
    return read;
}

// Text written for HTML to read back as it is, in an attribute value in
// double quotes or as text.
QByteArray htmlEscaped(const QString &text, bool inAttribute)
{
    QByteArray escaped;
    // Read by code point, so a surrogate pair becomes one reference. Code points above 0xFF become
    // decimal references and all others one byte each, so every character fits a single byte.
    for (const uint c : text.toUcs4()) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '"' && inAttribute)
            escaped += "&quot;";
        else if (c > 0xFF)
            escaped += "&#" + QByteArray::number(c) + ';';
        else
            escaped += char(c);
    }
    return escaped;
}

// The text of an HTML style element as a drawing's style element has it,
// where it is markup: its own characters and all its characters.
void styleMarkupText(const QByteArray &content, QString *own, QString *all)
{
    // Reads the content as a drawing's style element parses markup: text between tags with
    // references read, CDATA sections as their characters, comments dropped, and depth counting
    // open child elements; own takes text only at depth 0.
    int depth = 0;
    int i = 0;
    auto text = [&](int from, int to) {
        // Bytes read as Latin-1, one character each, with references read as HTML text has them.
        const QString read = htmlReferencesRead(QString::fromLatin1(content.mid(from, to - from)));
        *all += read;
        if (depth == 0)
            *own += read;
    };
    while (i < content.size()) {
        const int lt = content.indexOf('<', i);
        const int stop = lt < 0 ? content.size() : lt;
        text(i, stop);
        i = stop;
        if (lt < 0)
            break;
        if (startsWithAt(content, i, "<!--")) {
            i = pastComment(content, i);
        } else if (startsWithAt(content, i, "<![CDATA[")) {
            const int close = content.indexOf("]]>", i + 9);
            const QString cdata = QString::fromLatin1(content.mid(i + 9, (close < 0 ? content.size() : close) - i - 9));
            *all += cdata;
            if (depth == 0)
                *own += cdata;
            i = close < 0 ? content.size() : close + 3;
        } else if (i + 1 < content.size() && (isLetter(content.at(i + 1)) || content.at(i + 1) == '/')) {
            // A '<' followed by a letter or '/' is a tag: an end tag closes one level, never below
            // 0, and a start tag not ending in "/>" opens one.
            HtmlTag tag;
            i = readHtmlTag(content, i, &tag);
            if (tag.end)
                depth = qMax(0, depth - 1);
            else if (!tag.selfClosing)
                ++depth;
        } else {
            // A '<' that starts nothing is text.
            text(i, i + 1);
            ++i;
        }
    }
}

// What an HTML style element's text becomes: clamped as the raw text HTML
// reads, or, when a drawing's style element (markup) would read it as
// something to clamp, written anew as that clamped. Null when it stays.
QByteArray clampedHtmlStyle(const QByteArray &content)
{
    // Latin-1 keeps every byte as one character, so toLatin1 gives the bytes back.
    const QString raw = QString::fromLatin1(content);
    // Only references or '<' can make the markup reading differ from the raw text.
    if (content.contains('&') || content.contains('<')) {
        QString own;
        QString all;
        styleMarkupText(content, &own, &all);
        const QString clamped = CssClamps::clampedSheet(own);
        // When the markup reading holds something to clamp, its clamped own text is escaped for
        // HTML and clamped again as raw text, so the raw reading of the new text is bounded as
        // well.
        if (clamped != own || CssClamps::clampedSheet(all) != all)
            return CssClamps::clampedSheet(QString::fromLatin1(htmlEscaped(clamped, false))).toLatin1();
    }
    // Otherwise the raw text is clamped as HTML reads it; null when nothing changes.
    const QString clamped = CssClamps::clampedSheet(raw);
    return clamped == raw ? QByteArray() : clamped.toLatin1();
}

// The edits of a tag's attributes CssClamps bounds, in their order.
void clampHtmlAttributes(const QByteArray &text, const HtmlTag &tag, bool names, int rowsLeft,
                         const std::function<void(int, int, const QByteArray &)> &edit)
{
    QVector<CssClamps::Attribute> values;
    QVector<const HtmlAttribute *> written;
    // An attribute is taken when CssClamps bounds its name, or when its value may name a drawing
    // as written or with its references read.
    for (const HtmlAttribute &attribute : tag.attributes) {
        const QString name = QString::fromLatin1(attribute.name);
        const QString raw = QString::fromLatin1(text.mid(attribute.at, attribute.end - attribute.at));
        if (!CssClamps::isClampedAttribute(name) && !CssClamps::mayNameDrawing(raw)
            && !(raw.contains(QLatin1Char('&')) && CssClamps::mayNameDrawing(htmlReferencesRead(raw))))
            continue;
        // Values go to CssClamps with references read, as HTML hands them to the page.
        values.append({name, htmlReferencesRead(raw)});
        written.append(&attribute);
    }
    if (values.isEmpty())
        return;
    const QVector<CssClamps::Attribute> before = values;
    CssClamps::clampAttributes(QString::fromLatin1(tag.name), &values, rowsLeft);
    for (int i = 0; i < values.size(); ++i) {
        const HtmlAttribute &attribute = *written.at(i);
        const QByteArray raw = text.mid(attribute.at, attribute.end - attribute.at);
        QByteArray value = raw;
        // Only changed values are written anew; others keep their bytes.
        if (values.at(i).value != before.at(i).value) {
            // Clamped as read, references and all; clamping adds no character
            // that would end a value written without quotes.
            value = raw.contains('&') ? htmlEscaped(values.at(i).value, true) : values.at(i).value.toLatin1();
            // A value read through references may hold characters, such as spaces or '>', that the
            // references kept out of the unquoted value; the quotes keep the new value whole.
            if (!attribute.quoted && raw.contains('&'))
                value = '"' + value + '"';
        }
        // The engine's names are added only to quoted style values, clamped or not.
        if (names && attribute.quoted && attribute.name == "style")
            value = EpubCss::withEngineNames(value);
        // edit is called in attribute order, which is the order of their positions.
        if (value != raw)
            edit(attribute.at, attribute.end, value);
    }
}

// Calls visit with each tag of the HTML text as its tokenizer reads them,
// past comments and the text of raw text elements, and with the range of
// that text (empty for other tags).
void forEachHtmlTag(const QByteArray &text, const std::function<void(const HtmlTag &, int, int)> &visit)
{
    int i = 0;
    while ((i = text.indexOf('<', i)) >= 0) {
        const bool endTag = startsWithAt(text, i, "</");
        const int nameAt = i + (endTag ? 2 : 1);
        // Comments are tested first, since "<!--" also begins with "<!".
        if (startsWithAt(text, i, "<!--")) {
            i = pastComment(text, i);
        } else if (nameAt < text.size() && isLetter(text.at(nameAt))) {
            // A tag needs an ASCII letter after "<" or "</"; for a raw text element the visit gets
            // the range of its text and reading goes on at its end tag.
            HtmlTag tag;
            i = readHtmlTag(text, i, &tag);
            const int end = !tag.end && isRawText(tag.name) ? rawTextEnd(text, i, tag.name) : i;
            visit(tag, i, end);
            i = end;
        } else if (endTag || startsWithAt(text, i, "<!") || startsWithAt(text, i, "<?")) {
            // Any other "</", and "<!" or "<?", is a bogus comment ending at its first '>'.
            i = pastBogusComment(text, i);
        } else {
            // A lone '<' is text.
            ++i;
        }
    }
}

// cellRowsLeft of an HTML text, its row groups as the tree builder makes
// them: a group ends at the end of its table, at a table section's start or
// end tag and at a caption or column group; a table started in a table but
// outside a cell ends the one before.
QVector<int> htmlCellRowsLeft(const QByteArray &text)
{
    QVector<int> rowsLeft;
    // The lowered copy is made only when the case-sensitive search fails, so ROWSPAN counts too.
    if (!text.contains("rowspan") && !text.toLower().contains("rowspan"))
        return rowsLeft;
    // One open table: the rows of its current row group, the cells waiting for that group to end,
    // and whether a cell is open.
    struct Table {
        int rows = 0;
        QVector<QPair<int, int>> cells; // cell, its row
        bool inCell = false;
        // Gives every waiting cell the rows from its own to the group's last and starts an empty
        // group.
        void endGroup(QVector<int> *rowsLeft)
        {
            for (const QPair<int, int> &cell : cells)
                (*rowsLeft)[cell.first] = rows - cell.second;
            cells.clear();
            rows = 0;
            inCell = false;
        }
    };
    QVector<Table> tables;
    forEachHtmlTag(text, [&](const HtmlTag &tag, int, int) {
        const QByteArray &name = tag.name;
        if (name == "table") {
            // A table end tag ends the innermost table; a table start tag outside a cell ends the
            // innermost table before the new one opens.
            if (!tables.isEmpty() && (tag.end || !tables.last().inCell)) {
                tables.last().endGroup(&rowsLeft);
                tables.removeLast();
            }
            if (!tag.end)
                tables.append(Table());
        } else if (tables.isEmpty()) {
            // Tags outside any table do not count.
            return;
        } else if (name == "thead" || name == "tbody" || name == "tfoot" || ((name == "caption" || name == "colgroup") && !tag.end)) {
            tables.last().endGroup(&rowsLeft);
        } else if (name == "tr") {
            // A tr start or end tag closes any open cell; only a start adds a row.
            tables.last().inCell = false;
            if (!tag.end)
                ++tables.last().rows;
        } else if (name == "td" || name == "th") {
            Table &table = tables.last();
            table.inCell = !tag.end;
            if (tag.end)
                return;
            // A cell before any tr gets the row the tree builder makes for it, row 1 of the group:
            // table, td, tr, tr gives that cell 3.
            if (table.rows == 0)
                table.rows = 1;
            table.cells.append({rowsLeft.size(), table.rows - 1});
            rowsLeft.append(CssClamps::kMaxRowspan);
        }
    });
    // Tables left open at the end of the text end innermost first.
    for (int i = tables.size() - 1; i >= 0; --i)
        tables[i].endGroup(&rowsLeft);
    return rowsLeft;
}

// The HTML text with values clamped (CssClamps) in its style elements and
// style attributes and the other attributes CssClamps bounds, and the
// engine's names in the text of its style elements and the quoted values of
// its style attributes.
QByteArray htmlWithEngineNames(const QByteArray &text)
{
    // One pass over the tags does both clamping and names; its edits come in increasing position,
    // which edit needs, as it copies on from the last edit's end.
    const bool names = EpubCss::mayNeedEngineNames(text);
    const QVector<int> rowsLeft = htmlCellRowsLeft(text);
    // Counts td and th start tags in the order htmlCellRowsLeft does.
    int cell = 0;
    QByteArray named;
    int copied = 0;
    const auto edit = [&](int start, int end, const QByteArray &with) {
        named += text.mid(copied, start - copied) + with;
        copied = end;
    };
    forEachHtmlTag(text, [&](const HtmlTag &tag, int textAt, int textEnd) {
        if (tag.end)
            return;
        const bool isCell = tag.name == "td" || tag.name == "th";
        clampHtmlAttributes(text, tag, names, isCell ? rowsLeft.value(cell++, CssClamps::kMaxRowspan) : CssClamps::kMaxRowspan,
                            edit);
        // A style element's text becomes clampedHtmlStyle's result, or stays raw, and then gets
        // the engine's names.
        if (tag.name == "style") {
            const QByteArray raw = text.mid(textAt, textEnd - textAt);
            QByteArray style = clampedHtmlStyle(raw);
            if (style.isNull())
                style = raw;
            if (names)
                style = EpubCss::withEngineNames(style);
            if (style != raw)
                edit(textAt, textEnd, style);
        }
    });
    // Without edits the text is returned as it was.
    return copied == 0 ? text : named + text.mid(copied);
}

} // namespace

Kind kindOf(const QString &contentType)
{
    // Parameters such as charset are dropped and the type lowered: "Application/XHTML+XML;
    // charset=utf-8" is an XHTML page, "image/svg+xml" an XML document.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("application/xhtml+xml"))
        return Kind::XhtmlPage;
    if (type == QLatin1String("text/html"))
        return Kind::HtmlPage;
    if (type.endsWith(QLatin1String("+xml")) || type == QLatin1String("application/xml")
        || type == QLatin1String("text/xml") || type == QLatin1String("text/xsl"))
        return Kind::XmlDocument;
    // Any other type is served as data.
    return Kind::Data;
}

bool withPolicyXhtml(const QByteArray &document, const QByteArray &meta, QByteArray *out, QString *error)
{
    QTextCodec *codec = nullptr;
    QString text;
    if (!decodeXml(document, &codec, &text, error))
        return false;

    // Reads the decoded text, so its character offsets are positions in text.
    QXmlStreamReader reader(text);
    int depth = 0;
    int insertAt = -1;
    // makeHead means a head has to be made at insertAt; emptyHead that the head was written
    // "<head/>".
    bool makeHead = false;
    bool emptyHead = false;
    // Built before reading and shown every token in order; its edits are in the positions of text.
    StyleRanges styles(text);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // note comes first, so its failure is reported before any other for the same token.
        if (!styles.note(reader, token))
            return fail(error, QStringLiteral("an element an entity brings with a value to clamp"));
        if (token == QXmlStreamReader::ProcessingInstruction && isTransform(reader))
            return fail(error, QStringLiteral("an XSLT style sheet"));
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const qint64 end = reader.characterOffset();
            if (depth == 1) {
                // The root must be the XHTML html element.
                if (reader.namespaceUri() != kXhtmlNamespace || reader.name() != QLatin1String("html"))
                    return fail(error, QStringLiteral("the root is not the XHTML html element"));
                // The policy needs a place inside the root.
                if (text.midRef(int(end) - 2, 2) == QLatin1String("/>"))
                    return fail(error, QStringLiteral("an empty html element"));
            } else if (depth == 2 && insertAt < 0) {
                // An XHTML head as the root's first child takes the policy right after its start
                // tag; an empty "<head/>" is opened to hold it.
                if (reader.namespaceUri() == kXhtmlNamespace && reader.name() == QLatin1String("head")) {
                    insertAt = int(end);
                    emptyHead = text.midRef(insertAt - 2, 2) == QLatin1String("/>");
                } else {
                    // Any other first child gets a new head before its start tag.
                    insertAt = tagStart(text, end, reader.qualifiedName(), false);
                    makeHead = true;
                    if (insertAt < 0)
                        return fail(error, QStringLiteral("no place for the head"));
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // A root without child elements gets the head before its end tag.
            if (depth == 1 && insertAt < 0) {
                insertAt = tagStart(text, reader.characterOffset(), reader.qualifiedName(), true);
                makeHead = true;
                if (insertAt < 0)
                    return fail(error, QStringLiteral("no place for the head"));
            }
            --depth;
        }
    }
    // Reader errors are checked after the walk, which stops at them.
    if (reader.hasError())
        return fail(error, readerError(reader));
    if (insertAt < 0)
        return fail(error, QStringLiteral("no html element"));

    // Style edits go in first; insertAt moves by what the edits before it added.
    insertAt += styles.apply(&text, insertAt);
    // meta comes as UTF-8 and goes out in the document's own encoding with the rest.
    const QString policy = QString::fromUtf8(meta);
    // A made head names the XHTML namespace itself, since the root's namespace may be bound to a
    // prefix rather than being the default; an empty head's "/>" becomes '>' with the policy and
    // an end tag.
    if (makeHead)
        text.insert(insertAt, QStringLiteral("<head xmlns=\"http://www.w3.org/1999/xhtml\">") + policy
                                      + QStringLiteral("</head>"));
    else if (emptyHead)
        text.replace(insertAt - 2, 2, QLatin1Char('>') + policy + QStringLiteral("</head>"));
    else
        text.insert(insertAt, policy);
    *out = codec->fromUnicode(text);
    return true;
}

bool withAnchors(const QByteArray &document, QByteArray *out, QString *error)
{
    // XML pages: the anchored text is encoded anew.
    return anchor(document, Writing::Anew, out, error);
}

bool withHtmlAnchors(const QByteArray &document, QByteArray *out, QString *error)
{
    // HTML pages keep their bytes, the anchors put between them.
    return anchor(document, Writing::InPlace, out, error);
}

bool withPolicyHtml(const QByteArray &document, const QByteArray &meta, QByteArray *out, QString *error)
{
    // A UTF-16 page is worked on as UTF-8 and served back as it came.
    QTextCodec *utf16 = QTextCodec::codecForUtfText(document, nullptr);
    // A mark with MIB 106 is no UTF-16 page: the bytes are worked on as they come.
    if (utf16 && utf16->mibEnum() == 106)
        utf16 = nullptr;
    // Clamps and names go in before the meta's place is found, in the same bytes the meta goes
    // into.
    const QByteArray text = htmlWithEngineNames(utf16 ? utf16->toUnicode(document).toUtf8() : document);
    // A text starting with those three mark bytes keeps them before anything inserted.
    int at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    at = pastPrologue(text, at);
    // The meta goes past the html start tag when it comes first, past what may follow it, then
    // past a head start tag that comes next; otherwise it goes where such a tag would be. For
    // "<!DOCTYPE html><html><head><title>" it lands right after "<head>".
    if (isStartTag(text, at, "html"))
        at = pastPrologue(text, pastTag(text, at));
    if (isStartTag(text, at, "head"))
        at = pastTag(text, at);
    // The meta goes into a copy, which a UTF-16 page then has converted back to its own encoding.
    QByteArray result = text;
    result.insert(at, meta);
    *out = utf16 ? utf16->fromUnicode(QString::fromUtf8(result)) : result;
    // Nothing here fails, so error is never set.
    Q_UNUSED(error)
    return true;
}

namespace {

// The text of each style element of the XML document in order, clamped where
// it changes (clampedStyleText), null where it stays.
QVector<QString> clampedStyles(const QByteArray &document)
{
    // One per open style element: its depth and the index of its entry.
    struct Open {
        int depth;
        int style;
    };
    QVector<QString> styles;
    QVector<QString> own;
    QVector<QString> all;
    QVector<Open> open;
    QXmlStreamReader reader(document);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Every style element gets an entry, in start tag order, which withoutScripts counts
            // in the same order.
            if (isStyleElement(reader)) {
                open.append({depth, styles.size()});
                styles.append(QString());
                own.append(QString());
                all.append(QString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // A style ends at an end tag at its own depth; its entry takes clampedStyleText with
            // no raw text, so own is what is clamped when it or all of the text holds something to
            // clamp.
            if (!open.isEmpty() && open.last().depth == depth) {
                const int style = open.takeLast().style;
                styles[style] = clampedStyleText(QString(), own.at(style), all.at(style));
            }
            --depth;
        } else if (token == QXmlStreamReader::Characters) {
            // Characters go into the all text of every open style element, and into own only for
            // the one whose element holds them directly.
            for (const Open &style : open) {
                all[style.style] += reader.text();
                if (style.depth == depth)
                    own[style.style] += reader.text();
            }
        }
    }
    return styles;
}

} // namespace

bool withoutScripts(const QByteArray &document, QByteArray *out, QString *error)
{
    // Both lists come from their own readings of the document and are consumed by counting style
    // elements and table cells.
    const QVector<QString> styles = clampedStyles(document);
    int style = 0;
    const QVector<int> rowsLeft = cellRowsLeft(document);
    int cell = 0;
    QXmlStreamReader reader(document);
    QByteArray written;
    QXmlStreamWriter writer(&written);
    int skipped = 0; // depth inside an element left out
    int replaced = 0; // depth inside a style element written anew
    // Per written element, whether it lies inside an SVG foreignObject; the first entry stands for
    // the document.
    QVector<bool> inForeignObject{false};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // The XML declaration is written only when the document has one, with its version.
            if (!reader.documentVersion().isEmpty())
                writer.writeStartDocument(reader.documentVersion().toString());
            break;
        case QXmlStreamReader::DTD:
            // Without its internal subset, which may declare entities and
            // default attributes: the reader has expanded what the document uses.
            writer.writeDTD(doctypeOf(reader));
            break;
        case QXmlStreamReader::StartElement: {
            // Both counters advance at every start element, written, skipped or inside a replaced
            // style, to stay in step with clampedStyles and cellRowsLeft, which count them all.
            const QString styleText = isStyleElement(reader) ? styles.value(style++) : QString();
            const int cellRowsLeft = isTableCell(reader) ? rowsLeft.value(cell++, CssClamps::kMaxRowspan) : CssClamps::kMaxRowspan;
            // Child elements of a replaced style are dropped; the count finds the style's end.
            if (replaced > 0) {
                ++replaced;
                break;
            }
            const bool foreign = inForeignObject.last();
            // Inside a skipped element everything is skipped; script elements of any namespace and
            // letter case go, and so does any XHTML element inside a foreignObject.
            if (skipped > 0 || reader.name().compare(QLatin1String("script"), Qt::CaseInsensitive) == 0
                || (foreign && reader.namespaceUri() == kXhtmlNamespace)) {
                ++skipped;
                break;
            }
            // Pushed only for written elements, matching the pop at their end tags.
            inForeignObject.append(foreign
                                   || (reader.namespaceUri() == kSvgNamespace
                                       && reader.name() == QLatin1String("foreignObject")));
            // The writer is given qualified names, and namespace declarations as plain attributes,
            // so prefixes stay as written.
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
                const QString name = declaration.prefix().isEmpty()
                        ? QStringLiteral("xmlns")
                        : QStringLiteral("xmlns:") + declaration.prefix();
                writer.writeAttribute(name, declaration.namespaceUri().toString());
            }
            QVector<CssClamps::Attribute> attributes;
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                // Defaulted attributes, event attributes (names beginning "on" in any case) and
                // values naming a script URL are left out.
                if (attribute.isDefault() || attribute.name().startsWith(QLatin1String("on"), Qt::CaseInsensitive)
                    || isScriptUrl(attribute.value()))
                    continue;
                attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            }
            // The rest are clamped with the cell's row bound before writing.
            CssClamps::clampAttributes(reader.name().toString(), &attributes, cellRowsLeft);
            for (const CssClamps::Attribute &attribute : attributes)
                writer.writeAttribute(attribute.name, attribute.value);
            // A style whose text changes gets its clamped text now and loses its own content;
            // replaced 1 stands for the style element itself.
            if (!styleText.isNull()) {
                writer.writeCharacters(styleText);
                replaced = 1;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (skipped > 0) {
                --skipped;
                break;
            }
            // An end inside a replaced style closes a dropped child; at 1 it is the style's own
            // end, which is written.
            if (replaced > 1) {
                --replaced;
                break;
            }
            replaced = 0;
            inForeignObject.removeLast();
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (skipped > 0 || replaced > 0)
                break;
            // CDATA sections stay CDATA sections.
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            if (skipped == 0 && replaced == 0)
                writer.writeComment(reader.text().toString());
            break;
        // References the reader did not resolve are written back as references.
        case QXmlStreamReader::EntityReference:
            if (skipped == 0 && replaced == 0)
                writer.writeEntityReference(reader.name().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            // Transforms are dropped along with scripts; other processing instructions stay.
            if (skipped == 0 && replaced == 0 && !isTransform(reader))
                writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                  reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    // On a parse error nothing written is handed out.
    if (reader.hasError())
        return fail(error, readerError(reader));
    writer.writeEndDocument();
    *out = written;
    return true;
}

namespace {

// Sizes no real book has (below).
bool entitiesWithin(const QByteArray &document, const BookLimits &limits, QString *error);
bool xmlSizesWithin(const QByteArray &document, const BookLimits &limits, QString *error);
bool htmlSizesWithin(const QByteArray &text, const BookLimits &limits, QString *error);

bool usesWithinLimit(SvgUseGraph *uses, const BookLimits &limits, QString *error)
{
    // expansion is given the limit and the depth bound; more copies than the limit fail the
    // document.
    if (uses->expansion(limits.maxSvgUseExpansion, limits.maxElementDepth) > limits.maxSvgUseExpansion)
        return fail(error, QStringLiteral("SVG use elements copying more than %1 elements").arg(limits.maxSvgUseExpansion));
    return true;
}

} // namespace

bool withinBounds(const QByteArray &document, const QUrl &url, SvgUseGraph *uses, const BookLimits &limits,
                  QString *error)
{
    // Entity expansion and sizes first, then nesting while the use graph is read, then the
    // reader's errors, then the copies use elements make.
    if (!xmlSizesWithin(document, limits, error))
        return false;
    QXmlStreamReader reader(document);
    // The graph is told of the document before its elements are read.
    uses->startDocument(url);
    if (!uses->readXml(&reader, limits.maxElementDepth))
        return fail(error, QStringLiteral("elements nested more than %1 deep").arg(limits.maxElementDepth));
    if (reader.hasError())
        return fail(error, readerError(reader));
    return usesWithinLimit(uses, limits, error);
}

bool htmlWithinBounds(const QByteArray &document, const QUrl &url, SvgUseGraph *uses, const BookLimits &limits,
                      QString *error)
{
    QTextCodec *utf16 = QTextCodec::codecForUtfText(document, nullptr);
    // A UTF-16 page is read as UTF-8, as withPolicyHtml does; the entity check below takes the
    // original bytes.
    const QByteArray text = utf16 && utf16->mibEnum() != 106 ? utf16->toUnicode(document).toUtf8() : document;
    if (!entitiesWithin(document, limits, error) || !htmlSizesWithin(text, limits, error))
        return false;
    uses->startDocument(url);
    QVector<QByteArray> open; // inside a drawing, the outermost svg first
    int i = 0;
    while ((i = text.indexOf('<', i)) >= 0) {
        if (startsWithAt(text, i, "<!--")) {
            // A comment runs to its first "-->" or to the end.
            const int end = text.indexOf("-->", i + 4);
            i = end < 0 ? text.size() : end + 3;
            continue;
        }
        const int nameAt = i + (startsWithAt(text, i, "</") ? 2 : 1);
        // A '<' or "</" not followed by an ASCII letter is text.
        if (nameAt >= text.size() || !isLetter(text.at(nameAt))) {
            ++i;
            continue;
        }
        HtmlTag tag;
        i = readHtmlTag(text, i, &tag);
        // Outside a drawing only an svg start tag enters the graph; a base href goes to setBase,
        // and raw text is passed over.
        if (open.isEmpty() && tag.name != "svg") {
            if (!tag.end && tag.name == "base" && tag.hasHref)
                uses->setBase(QString::fromUtf8(tag.href));
            else if (!tag.end && isRawText(tag.name))
                i = rawTextEnd(text, i, tag.name);
            continue;
        }
        if (tag.end) {
            // An end tag closes the innermost open element of its name and every one opened after
            // it, each ended in the graph; one with no open match is ignored.
            const int at = open.lastIndexOf(tag.name);
            while (at >= 0 && open.size() > at) {
                open.removeLast();
                uses->endElement();
            }
            continue;
        }
        // Every start tag inside a drawing enters the graph with its id; a use adds its xlink:href
        // and href.
        uses->startElement(QString::fromUtf8(tag.id));
        if (tag.name == "use")
            uses->addUse(QString::fromUtf8(tag.xlinkHref), QString::fromUtf8(tag.href));
        // A self-closing tag ends at once; others stay open until their end tag.
        if (tag.selfClosing)
            uses->endElement();
        else
            open.append(tag.name);
    }
    return usesWithinLimit(uses, limits, error);
}

namespace {

// Elements whose URL attributes name a link's target, a frame's or an
// object's document, media or copied elements: a data: URL there stays, and
// the page loads none.
bool takesNoImageUrl(const QString &element)
{
    static const QStringList names{"a", "area", "iframe", "frame", "embed", "object", "applet", "audio", "video",
                                   "track", "source", "script", "base", "form", "use"};
    return names.contains(element);
}

bool isUrlAttribute(const QString &name)
{
    // src, href, any prefixed href such as xlink:href, and background.
    return name == QLatin1String("src") || name == QLatin1String("href") || name.endsWith(QLatin1String(":href"))
            || name == QLatin1String("background");
}

// A srcset's candidates with their data: URLs served: each URL runs to white
// space, commas after it are no part of it, its descriptors run to a comma.
QString srcsetWithDataUrls(const QString &value, DataUrls *urls)
{
    QString out;
    int i = 0;
    // For "data:x 1x, b.png 2x" the first URL is data:x, its descriptor " 1x", and ", " the
    // separator before the next.
    while (i < value.size()) {
        const int start = i;
        // Separators, white space and commas, are copied as they are.
        while (i < value.size() && (value.at(i).isSpace() || value.at(i) == QLatin1Char(',')))
            ++i;
        out += value.midRef(start, i - start);
        const int urlAt = i;
        // The URL runs to white space; commas at its end are no part of it and are copied after
        // it.
        while (i < value.size() && !value.at(i).isSpace())
            ++i;
        int urlEnd = i;
        while (urlEnd > urlAt && value.at(urlEnd - 1) == QLatin1Char(','))
            --urlEnd;
        // Where served returns null the URL is copied as written.
        const QString reader = urls->served(value.mid(urlAt, urlEnd - urlAt));
        out += reader.isNull() ? value.midRef(urlAt, urlEnd - urlAt) : QStringRef(&reader);
        out += value.midRef(urlEnd, i - urlEnd);
        // A URL that ended in commas ends its candidate: no descriptors follow.
        if (urlEnd < i)
            continue;
        const int descriptors = i;
        int parens = 0;
        // Descriptors run to a comma outside parentheses.
        for (; i < value.size() && (parens > 0 || value.at(i) != QLatin1Char(',')); ++i)
            parens += value.at(i) == QLatin1Char('(') ? 1 : value.at(i) == QLatin1Char(')') ? -1 : 0;
        out += value.midRef(descriptors, i - descriptors);
    }
    return out;
}

// An attribute's value, as read, with its data: URLs served; null when none is.
QString attributeWithDataUrls(const QString &element, const QString &name, const QString &value, DataUrls *urls)
{
    // A quick test first: no "data:" in any letter case means nothing to serve.
    if (!value.contains(QLatin1String("data:"), Qt::CaseInsensitive))
        return QString();
    QString served;
    // style values are served as style sheets and srcset by candidate; poster always, other URL
    // attributes only on elements that load no image from them.
    if (name == QLatin1String("style"))
        served = urls->inStyleSheet(value);
    else if (name == QLatin1String("srcset"))
        served = srcsetWithDataUrls(value, urls);
    else if (name == QLatin1String("poster") || (isUrlAttribute(name) && !takesNoImageUrl(element)))
        served = urls->served(value);
    // Null when serving changed nothing.
    return served == value ? QString() : served;
}

// A value written anew in double quotes, read back by XML and HTML alike:
// markup characters, controls and all but ASCII as references.
QByteArray attributeEscaped(const QString &value)
{
    // Wrapped in double quotes; tab, line feed and carriage return stay, other controls and every
    // character from 0x7F on become decimal references, so the bytes are ASCII whatever the page's
    // encoding. a"b becomes "a&quot;b".
    QByteArray escaped = "\"";
    for (const uint c : value.toUcs4()) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7F)
            escaped += "&#" + QByteArray::number(c) + ';';
        else
            escaped += char(c);
    }
    return escaped + '"';
}

} // namespace

QByteArray withDataUrlsServed(const QByteArray &document, DataUrls *urls)
{
    // Any letter of "data:" may be written as a reference.
    if (!document.contains(':'))
        return document;
    QByteArray out;
    int copied = 0;
    const auto edit = [&](int start, int end, const QByteArray &with) {
        out += document.mid(copied, start - copied) + with;
        copied = end;
    };
    // Edits come in increasing position: attributes in written order, then the style element's
    // text after its tag.
    forEachHtmlTag(document, [&](const HtmlTag &tag, int textAt, int textEnd) {
        if (tag.end)
            return;
        // Compared by local name: a prefix before ':' is dropped.
        const QString element = QString::fromLatin1(tag.name).section(QLatin1Char(':'), -1);
        for (const HtmlAttribute &attribute : tag.attributes) {
            const QByteArray raw = document.mid(attribute.at, attribute.end - attribute.at);
            // The value's bytes are read as UTF-8 with their references read before serving.
            const QString served = attributeWithDataUrls(element, QString::fromLatin1(attribute.name),
                                                         htmlReferencesRead(QString::fromUtf8(raw)), urls);
            if (served.isNull())
                continue;
            const QByteArray value = attributeEscaped(served);
            // A quoted value is replaced with its quotes, since attributeEscaped brings its own.
            if (attribute.quoted)
                edit(attribute.at - 1, attribute.end + 1, value);
            else
                edit(attribute.at, attribute.end, value);
        }
        // A style element's text is served as a style sheet, read and written as Latin-1 so its
        // bytes pass through.
        if (element == QLatin1String("style")) {
            const QString raw = QString::fromLatin1(document.mid(textAt, textEnd - textAt));
            const QString served = urls->inStyleSheet(raw);
            if (served != raw)
                edit(textAt, textEnd, served.toLatin1());
        }
    });
    // Without edits the document is returned as it was.
    return copied == 0 ? document : out + document.mid(copied);
}

} // namespace BookDocument

// Sizes no real book has, the runs of its text and its animations of filters.
namespace BookDocument {

namespace {

bool entitiesWithin(const QByteArray &document, const BookLimits &limits, QString *error)
{
    // expandedSize is given the limit too; a size past it fails the document.
    if (EntityExpansion::expandedSize(document, limits.maxDocumentBytes) > limits.maxDocumentBytes)
        return fail(error, QStringLiteral("entities expanding it past %1 bytes").arg(limits.maxDocumentBytes));
    return true;
}

bool xmlSizesWithin(const QByteArray &document, const BookLimits &limits, QString *error)
{
    // Entities are checked before the document is read.
    if (!entitiesWithin(document, limits, error))
        return false;
    DocumentSizes sizes(limits);
    QXmlStreamReader reader(document);
    int inStyle = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            DocumentSizes::Attributes attributes;
            // Attributes by qualified name, with the reader's values.
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            sizes.startElement(reader.qualifiedName().toString(), attributes);
            // Checked after every start element, so reading stops at the first element past a
            // bound.
            if (!sizes.within(error))
                return false;
            // inStyle counts depth from a style element down, so text in its children is style
            // text too.
            inStyle += inStyle > 0 || isStyleElement(reader) ? 1 : 0;
        } else if (token == QXmlStreamReader::EndElement) {
            sizes.endElement(reader.qualifiedName().toString());
            inStyle = qMax(0, inStyle - 1);
        } else if (token == QXmlStreamReader::Characters && inStyle > 0) {
            sizes.styleText(reader.text().toString());
        }
    }
    // within is asked once more after the whole document.
    return sizes.within(error);
}

bool htmlSizesWithin(const QByteArray &text, const BookLimits &limits, QString *error)
{
    DocumentSizes sizes(limits);
    // End tags end elements; a start tag starts one with its attributes' raw bytes, a style
    // element's text goes in as style text, and a self-closing tag ends at once.
    forEachHtmlTag(text, [&](const HtmlTag &tag, int textAt, int textEnd) {
        if (tag.end) {
            sizes.endElement(QString::fromLatin1(tag.name));
            return;
        }
        DocumentSizes::Attributes attributes;
        for (const HtmlAttribute &attribute : tag.attributes)
            attributes.append({QString::fromLatin1(attribute.name),
                               QString::fromLatin1(text.mid(attribute.at, attribute.end - attribute.at))});
        sizes.startElement(QString::fromLatin1(tag.name), attributes);
        if (tag.name == "style")
            sizes.styleText(QString::fromLatin1(text.mid(textAt, textEnd - textAt)));
        if (tag.selfClosing)
            sizes.endElement(QString::fromLatin1(tag.name));
    });
    return sizes.within(error);
}

// The runs of a text: combining marks after one character, characters
// without a space (a word).
class TextRuns
{
public:
    // Keep the character, Drop it, or put a break before it.
    enum class Take { Keep,
                      Drop,
                      BreakBefore };

    explicit TextRuns(const BookLimits &limits)
        : m_limits(limits)
    {
    }

    // Called once per code point of text, in order.
    Take take(uint c)
    {
        const QChar::Category category = QChar::category(c);
        // Combining marks after one character are counted; past maxCombiningMarks each further one
        // is dropped. Marks neither count in a word nor end it.
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing) {
            if (m_marks >= m_limits.maxCombiningMarks) {
                ++m_dropped;
                return Take::Drop;
            }
            ++m_marks;
            return Take::Keep;
        }
        // Any other character ends the run of marks.
        m_marks = 0;
        // White space and the break character end a word.
        if (QChar::isSpace(c) || c == kBreak) {
            m_word = 0;
            return Take::Keep;
        }
        // The count goes past the bound before the break is asked for: with maxWordLength 3,
        // "abcd" asks for a break before d, and broke() then counts d as the new word's first
        // character.
        return ++m_word > m_limits.maxWordLength ? Take::BreakBefore : Take::Keep;
    }

    // A break was put before the character last taken: its word begins anew.
    void broke()
    {
        m_word = 1;
        ++m_breaks;
    }

    // Totals for the report of changes.
    qint64 dropped() const { return m_dropped; }
    qint64 breaks() const { return m_breaks; }

    static constexpr uint kBreak = 0x200B; // zero width space

private:
    const BookLimits &m_limits;
    int m_marks = 0;
    int m_word = 0;
    qint64 m_dropped = 0;
    qint64 m_breaks = 0;
};

// The character a reference at at writes and how long it is: a numeric one
// by its number, the marks of direction as they are, any other as a letter.
// Zero length for a lone '&'.
int referenceAt(const QString &text, int at, uint *c)
{
    *c = 'x';
    // A named reference counts as a letter, 'x', so it adds to a word like one; lrm and rlm count
    // as the marks they are.
    int i = at + 1;
    if (i < text.size() && text.at(i) == QLatin1Char('#')) {
        const bool hex = i + 1 < text.size() && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'));
        i += hex ? 2 : 1;
        const int digits = i;
        // Up to 8 ASCII digits, decimal, or hexadecimal after x or X.
        while (i < text.size() && i - digits < 8 && text.at(i).unicode() < 0x80
               && (hex ? isxdigit(text.at(i).unicode()) : isdigit(text.at(i).unicode())))
            ++i;
        // "&#" with no digit is no reference.
        if (i == digits)
            return 0;
        *c = text.midRef(digits, i - digits).toUInt(nullptr, hex ? 16 : 10);
    } else {
        const auto isNameCharacter = [](QChar c) {
            return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
        };
        // A name runs up to 39 characters of letters, digits, '_', '-' and '.'.
        while (i < text.size() && i - at < 40 && isNameCharacter(text.at(i)))
            ++i;
        if (i == at + 1)
            return 0;
        const QStringRef name = text.midRef(at + 1, i - at - 1);
        if (name == QLatin1String("lrm"))
            *c = 0x200E;
        else if (name == QLatin1String("rlm"))
            *c = 0x200F;
    }
    // A ';' after it belongs to the reference: "&amp;" is 5 long and gives 'x'.
    if (i < text.size() && text.at(i) == QLatin1Char(';'))
        ++i;
    return i - at;
}

int indexOrEnd(const QString &text, const QString &what, int from, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive)
{
    // Past the end of what, or the end of the text when what is not found.
    const int at = text.indexOf(what, from, sensitivity);
    return at < 0 ? text.size() : at + what.size();
}

// Past a start or end tag beginning at at, its quoted values holding '>' too;
// name is its qualified name.
int pastMarkupTag(const QString &text, int at, QString *name, bool *selfClosing)
{
    // Used on text read as characters, for XML and HTML alike.
    int i = at + 1;
    if (i < text.size() && text.at(i) == QLatin1Char('/'))
        ++i;
    const int nameAt = i;
    while (i < text.size() && !text.at(i).isSpace() && text.at(i) != QLatin1Char('/') && text.at(i) != QLatin1Char('>'))
        ++i;
    *name = text.mid(nameAt, i - nameAt);
    while (i < text.size() && text.at(i) != QLatin1Char('>')) {
        // Quoted values are skipped whole, so a '>' in them does not end the tag; an unclosed
        // quote runs to the end.
        if (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\'')) {
            const int close = text.indexOf(text.at(i), i + 1);
            if (close < 0)
                return text.size();
            i = close;
        }
        ++i;
    }
    *selfClosing = i < text.size() && text.at(i - 1) == QLatin1Char('/');
    // Past the '>', never past the text's end.
    return qMin(i + 1, text.size());
}

// Past the DOCTYPE beginning at at, its internal subset included.
int pastDoctype(const QString &text, int at)
{
    // Brackets count the internal subset and quoted literals are skipped, so only a '>' outside
    // both ends the DOCTYPE: <!DOCTYPE a [<!ENTITY e '>'>]> ends at its last '>'.
    int brackets = 0;
    for (int i = at + 2; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int close = text.indexOf(c, i + 1);
            i = close < 0 ? text.size() : close;
        } else if (c == QLatin1Char('[')) {
            ++brackets;
        } else if (c == QLatin1Char(']')) {
            --brackets;
        } else if (c == QLatin1Char('>') && brackets <= 0) {
            return i + 1;
        }
    }
    return text.size();
}

// How withTextRunsBounded reads the text: as XML, as HTML characters, or as HTML bytes read as
// Latin-1.
enum class Markup { Xml,
                    Html,
                    HtmlBytes }; // HTML in an encoding not read: breaks only between ASCII

// The line break a block gets, in CDATA or not.
QString blockBreak(Markup markup, bool inCdata)
{
    // A break in XML names the XHTML namespace, so it is an XHTML element wherever it lands.
    const QString br = markup == Markup::Xml ? QStringLiteral("<br xmlns=\"http://www.w3.org/1999/xhtml\"/>")
                                             : QStringLiteral("<br/>");
    // Inside CDATA the section is closed before the element and opened again after it.
    return inCdata ? QStringLiteral("]]>") + br + QStringLiteral("<![CDATA[") : br;
}

// The text with the combining marks past the bound after one character
// dropped, a break in every word at its bound and a line break in every
// block of it at its bounds (TextBlocks), in its character data (CDATA
// sections too) outside style and script elements. Tags, comments,
// processing instructions and the DOCTYPE stay as they are. False for a
// block that allows no break.
bool withTextRunsBounded(const QString &text, Markup markup, TextRuns *runs, TextBlocks *blocks, QString *out)
{
    // Text is copied into bounded as it goes; copied is the position in text up to which it has
    // been, and the text from there on is the same in both, which the break positions rely on.
    const bool html = markup != Markup::Xml;
    QString bounded;
    int copied = 0;
    bool inCdata = false;
    bool placeInCdata = false;
    int depth = 0; // of XML elements: text outside the root (white space) is no block
    int i = 0;
    // Elements whose content is not text here: style and script in any namespace or case, and in
    // HTML the raw text elements as well.
    const auto isRaw = [html](const QString &name) {
        const QString local = name.mid(name.indexOf(QLatin1Char(':')) + 1).toLower();
        return local == QLatin1String("style") || local == QLatin1String("script")
                || (html && isRawText(local.toLatin1()));
    };
    const auto copyTo = [&](int source) {
        bounded += text.midRef(copied, source - copied);
        copied = source;
    };
    // Records where a block may take a line break, as a position in bounded, and whether it lies
    // inside a CDATA section.
    const auto place = [&](int at, bool cdata) {
        blocks->placeAt(at);
        placeInCdata = cdata;
    };
    // False when the character's block allows no break.
    const auto takeInBlock = [&](uint c, bool unknownByte) {
        // XML text outside the root takes no part in blocks.
        if (!html && depth <= 0)
            return true;
        const TextBlocks::Take take = blocks->take(c, unknownByte);
        // Any answer other than Keep or Break means the block allows no break, and the text fails.
        if (take != TextBlocks::Take::Break)
            return take == TextBlocks::Take::Keep;
        // The break goes at the last place recorded. When that place lies past what is copied,
        // text is copied up to it first: the place minus bounded's size is its distance past
        // copied.
        const int at = blocks->place();
        if (at >= bounded.size()) {
            copyTo(copied + at - bounded.size());
            bounded += blockBreak(markup, placeInCdata);
        } else {
            // A place inside what is copied takes the break by insertion.
            bounded.insert(at, blockBreak(markup, placeInCdata));
        }
        blocks->broke();
        return true;
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Inside CDATA only "]]>" is markup.
        if (inCdata && text.midRef(i, 3) == QLatin1String("]]>")) {
            inCdata = false;
            i += 3;
            continue;
        }
        if (c == QLatin1Char('<') && !inCdata) {
            const QStringRef rest = text.midRef(i, 9);
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            // Comments run to "-->" or the end of the text.
            if (rest.startsWith(QLatin1String("<!--"))) {
                i = indexOrEnd(text, QStringLiteral("-->"), i + 4);
            } else if (!html && rest == QLatin1String("<![CDATA[")) {
                // CDATA sections exist only in XML; in HTML "<![CDATA[" is a bogus comment, read
                // below.
                inCdata = true;
                i += 9;
            } else if (rest.startsWith(QLatin1String("<?"))) {
                // Processing instructions end at '>' in HTML and at "?>" in XML.
                i = html ? indexOrEnd(text, QStringLiteral(">"), i) : indexOrEnd(text, QStringLiteral("?>"), i);
            } else if (rest.startsWith(QLatin1String("<!"))) {
                // A DOCTYPE or other "<!": in XML its internal subset is passed over whole.
                i = html ? indexOrEnd(text, QStringLiteral(">"), i) : pastDoctype(text, i);
            } else if (!html || next.isLetter() || next == QLatin1Char('/')) {
                QString name;
                bool selfClosing = false;
                const bool endTag = next == QLatin1Char('/');
                i = pastMarkupTag(text, i, &name, &selfClosing);
                blocks->tag(name, endTag, selfClosing);
                // Depth follows element nesting, so text outside the root can be told apart.
                depth += endTag ? -1 : (selfClosing ? 0 : 1);
                // A raw element's content is passed over to its end tag, in any letter case for
                // HTML, and that end tag is then read as a tag.
                if (!endTag && !selfClosing && isRaw(name)) {
                    const int end = text.indexOf(QStringLiteral("</") + name, i, html ? Qt::CaseInsensitive : Qt::CaseSensitive);
                    i = end < 0 ? text.size() : end;
                }
            } else {
                ++i; // a '<' of HTML text
            }
            continue;
        }
        // A reference counts as the character referenceAt gives and a surrogate pair as one code
        // point, each over its whole length.
        uint code = c.unicode();
        int length = 1;
        if (c == QLatin1Char('&') && !inCdata) {
            length = qMax(1, referenceAt(text, i, &code));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            length = 2;
        }
        const TextRuns::Take take = runs->take(code);
        // A dropped character is left out by copying up to it and moving copied past it.
        if (take == TextRuns::Take::Drop) {
            copyTo(i);
            copied = i + length;
            i += length;
            continue;
        }
        // In HtmlBytes a word is broken only between two ASCII bytes, as a byte from 0x80 on may
        // be part of a character the encoding spreads over several bytes.
        if (take == TextRuns::Take::BreakBefore
            && (markup != Markup::HtmlBytes || (code < 0x80 && i > 0 && text.at(i - 1).unicode() < 0x80))) {
            copyTo(i);
            runs->broke();
            // The break is taken by the blocks like any character; a block that allows none fails
            // the text.
            if (!takeInBlock(TextRuns::kBreak, false))
                return false;
            // It is written as a reference, with a CDATA section closed before it and opened again
            // after; the place after it, outside CDATA, may take a line break.
            bounded += inCdata ? QStringLiteral("]]>&#8203;") : QStringLiteral("&#8203;");
            place(bounded.size(), false);
            if (inCdata)
                bounded += QStringLiteral("<![CDATA[");
        }
        // In HtmlBytes a byte from 0x80 on, not written as a reference, is a byte of unknown
        // meaning rather than a character.
        const bool unknownByte = markup == Markup::HtmlBytes && c != QLatin1Char('&') && code >= 0x80;
        if (!takeInBlock(code, unknownByte))
            return false;
        // A place to wrap after the character, in bounded's positions: what is copied plus the
        // distance past copied.
        if (!unknownByte && (html || depth > 0) && TextBlocks::wrapsAfter(code))
            place(bounded.size() + i + length - copied, inCdata);
        i += length;
    }
    *out = copied == 0 && bounded.isEmpty() ? text : bounded + text.midRef(copied);
    return true;
}

// Whether the runs and blocks of the XML text's character data, as its
// reader expands entities, stay within the bounds; false, saying which do
// not, when they do not.
bool xmlTextWithin(const QString &text, const BookLimits &limits, QString *error)
{
    // Run after the text is bounded: entities bring text not written in the document, which cannot
    // be edited there, so any character past a bound fails the document.
    TextRuns runs(limits);
    TextBlocks blocks(limits, false);
    QXmlStreamReader reader(text);
    int raw = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = reader.name();
            // raw counts depth from a style or script element of any namespace down.
            raw += raw > 0 || name == QLatin1String("style") || name == QLatin1String("script") ? 1 : 0;
            blocks.tag(name.toString(), false, false);
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            raw = qMax(0, raw - 1);
            blocks.tag(reader.name().toString(), true, false);
            --depth;
        } else if (token == QXmlStreamReader::Characters && raw == 0 && depth > 0) {
            // Only text inside the root counts, as in withTextRunsBounded.
            const QVector<uint> characters = reader.text().toUcs4();
            for (const uint c : characters) {
                if (runs.take(c) != TextRuns::Take::Keep)
                    return fail(error, QStringLiteral("combining marks or a word that entities bring past their bounds"));
                if (blocks.take(c) != TextBlocks::Take::Keep)
                    return fail(error, QStringLiteral("a block of text that entities bring past its bounds"));
            }
        }
    }
    return true;
}

// Names of SVG animation elements in lower case, matched against lowered local names.
const QStringList kAnimations{QStringLiteral("animate"), QStringLiteral("set"), QStringLiteral("animatetransform"),
                              QStringLiteral("animatemotion"), QStringLiteral("animatecolor")};

bool isFilterPart(const QString &localName)
{
    // Lower-case names: filter and any fe primitive.
    return localName == QLatin1String("filter") || localName.startsWith(QLatin1String("fe"));
}

// Whether a filter draws the element: a filter or a primitive of one, or an
// element given a filter or a shadow by its attribute or style.
bool isFiltered(const QString &localName, const QString &filter, const QString &style)
{
    const QString value = filter.trimmed();
    // A filter value other than none, or a style naming a filter or a shadow anywhere, counts.
    return isFilterPart(localName) || (!value.isEmpty() && value != QLatin1String("none"))
            || style.contains(QLatin1String("filter"), Qt::CaseInsensitive)
            || style.contains(QLatin1String("shadow"), Qt::CaseInsensitive);
}

// Attributes of the filter and shadow properties and of filter primitives.
bool isFilterAttribute(const QString &name)
{
    static const QStringList names{QStringLiteral("filter"), QStringLiteral("stddeviation"),
                                   QStringLiteral("radius"), QStringLiteral("basefrequency"),
                                   QStringLiteral("numoctaves"), QStringLiteral("kernelmatrix"),
                                   QStringLiteral("box-shadow"), QStringLiteral("text-shadow"),
                                   QStringLiteral("-webkit-filter"), QStringLiteral("flood-color"),
                                   QStringLiteral("flood-opacity"), QStringLiteral("lighting-color")};
    // Matched in any letter case.
    return names.contains(name.toLower());
}

// An edit of a start tag's attributes.
struct TagEdit {
    // A range of the text replaced by text; an empty range inserts.
    int start;
    int end;
    QString text;
};

// What bounds an animation of a filter: repeated at most maxAnimationRepeats
// times, for no set duration, never begun again when its begin lists times
// or names other animations' ends (a loop). attribute(name) gives where a
// value begins and ends in the text and where the whole attribute does,
// the space before it included (-1 for none); tagEnd is where its tag's '>'
// or "/>" lies.
template <typename Attribute>
void animationEdits(const QString &text, Attribute attribute, int tagEnd, const BookLimits &limits,
                    QVector<TagEdit> *edits)
{
    // value gives the attribute's text, null when absent; attribute returns value start, value
    // end, attribute start and attribute end.
    const auto value = [&](const char *name) {
        const QVector<int> at = attribute(name);
        return at.at(0) < 0 ? QString() : text.mid(at.at(0), at.at(1) - at.at(0));
    };
    // A repeatCount that is no number, such as indefinite, or one above the bound is set to
    // maxAnimationRepeats.
    const QVector<int> repeatCount = attribute("repeatCount");
    if (repeatCount.at(0) >= 0) {
        bool number = false;
        const double count = value("repeatCount").trimmed().toDouble(&number);
        if (!number || count > limits.maxAnimationRepeats)
            edits->append({repeatCount.at(0), repeatCount.at(1), QString::number(limits.maxAnimationRepeats)});
    }
    const QVector<int> repeatDur = attribute("repeatDur");
    // repeatDur is removed whole, from the space before it to past its value.
    if (repeatDur.at(0) >= 0)
        edits->append({repeatDur.at(2), repeatDur.at(3), QString()});
    // A begin that lists times (';') or names an id's begin, end or repeat: "a.end" matches, "2s"
    // does not.
    static const QRegularExpression loop(QStringLiteral(";|[A-Za-z_][\\w.-]*\\.(begin|end|repeat)"));
    if (!loop.match(value("begin")).hasMatch())
        return;
    const QVector<int> restart = attribute("restart");
    // Without restart, restart="never" is added just before the tag's '>' or "/>"; a restart of
    // any other value is set to never.
    if (restart.at(0) < 0)
        edits->append({tagEnd, tagEnd, QStringLiteral(" restart=\"never\"")});
    else if (value("restart").trimmed() != QLatin1String("never"))
        edits->append({restart.at(0), restart.at(1), QStringLiteral("never")});
}

// Edits are applied in order of their start by copying the text between them; they must not
// overlap.
QString withEdits(const QString &text, QVector<TagEdit> edits)
{
    std::stable_sort(edits.begin(), edits.end(), [](const TagEdit &a, const TagEdit &b) { return a.start < b.start; });
    QString edited;
    int copied = 0;
    for (const TagEdit &edit : edits) {
        edited += text.midRef(copied, edit.start - copied) + edit.text;
        copied = edit.end;
    }
    return edited + text.midRef(copied);
}

// Where the '>' or "/>" of the start tag ending at end lies; the end of an
// HTML tag the text ends in.
int tagCloseAt(const QString &text, int end)
{
    // end is past the tag's '>': "<set/>" with end 6 gives 4, "<set>" with end 5 gives 4; without
    // a '>' there, end itself.
    if (end < 1 || text.at(end - 1) != QLatin1Char('>'))
        return end;
    return end >= 2 && text.at(end - 2) == QLatin1Char('/') ? end - 2 : end - 1;
}

// The XML text with its animations of filters bounded (animationEdits), in
// their start tags as written; false for one an entity brings.
bool xmlAnimationsBounded(QString *text, const BookLimits &limits, int *bounded, QString *error)
{
    // A quick search first: no tag beginning with animate or set, prefixed or not, means nothing
    // to bound.
    static const QRegularExpression animation(QStringLiteral("<([\\w.-]+:)?(animate|set)"));
    if (!animation.match(*text).hasMatch())
        return true;
    // Pass one: the ids of elements a filter draws (filters and their
    // primitives too); pass two: the animations of one.
    QSet<QString> filteredIds;
    QVector<TagEdit> edits;
    // Two passes, since an animation may name an element that comes after it.
    for (int pass = 0; pass < 2; ++pass) {
        QVector<bool> open{false}; // per element: whether a filter draws it
        QXmlStreamReader reader(*text);
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            // The pop comes first; open holds an entry for the document below the elements.
            if (token == QXmlStreamReader::EndElement && open.size() > 1)
                open.removeLast();
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QString name = reader.name().toString().toLower();
            const QXmlStreamAttributes attributes = reader.attributes();
            const bool parentFiltered = open.last();
            // An element is filtered when its parent is, or by itself.
            open.append(parentFiltered
                        || isFiltered(name, attributes.value(QLatin1String("filter")).toString(),
                                      attributes.value(QLatin1String("style")).toString()));
            if (pass == 0) {
                if (open.last() && attributes.hasAttribute(QLatin1String("id")))
                    filteredIds.insert(attributes.value(QLatin1String("id")).toString());
                continue;
            }
            // Only SVG animation elements are bounded.
            if (reader.namespaceUri() != kSvgNamespace || !kAnimations.contains(name))
                continue;
            QString target = attributes.value(QLatin1String("http://www.w3.org/1999/xlink"), QLatin1String("href")).toString();
            if (target.isEmpty())
                target = attributes.value(QLatin1String("href")).toString();
            // A target "#id" names a filtered element by its id without the '#'; with no target
            // the animation acts on its parent. An animation of a filter attribute counts as well.
            const bool ofFilter = target.isEmpty() ? parentFiltered : filteredIds.contains(target.trimmed().mid(1));
            if (!ofFilter && !isFilterAttribute(attributes.value(QLatin1String("attributeName")).toString()))
                continue;
            const int end = int(reader.characterOffset());
            // Edits need the tag as written; one an entity brings fails the document.
            const int start = tagStart(*text, end, reader.qualifiedName(), false);
            if (start < 0)
                return fail(error, QStringLiteral("an animation of a filter an entity brings"));
            const QVector<RawAttribute> raw = rawAttributes(*text, start, end);
            // For a wanted name: its value's range, and the attribute's from the white space
            // before its name to past its closing quote.
            const auto attribute = [&](const char *wanted) {
                for (const RawAttribute &found : raw)
                    if (found.name == QLatin1String(wanted)) {
                        int before = found.name.position();
                        while (before > start && text->at(before - 1).isSpace())
                            --before;
                        return QVector<int>{found.valueAt, found.valueEnd, before, found.valueEnd + 1};
                    }
                return QVector<int>{-1, -1, -1, -1};
            };
            // bounded counts animations that got at least one edit.
            const int before = edits.size();
            animationEdits(*text, attribute, tagCloseAt(*text, end), limits, &edits);
            *bounded += edits.size() > before ? 1 : 0;
        }
    }
    // All edits go in at once, after both passes.
    if (!edits.isEmpty())
        *text = withEdits(*text, edits);
    return true;
}

// The same for the inline drawings of an HTML text, read as its tokenizer
// reads tags.
void htmlAnimationsBounded(QString *text, const BookLimits &limits, int *bounded)
{
    // toLatin1 keeps one byte per character, those past Latin-1 becoming '?', so byte positions
    // are the text's positions and edits found in the bytes fit the text.
    const QByteArray bytes = text->toLatin1();
    // Tested in any letter case.
    if (!bytes.toLower().contains("animate") && !bytes.toLower().contains("<set"))
        return;
    QSet<QByteArray> filteredIds;
    QVector<TagEdit> edits;
    for (int pass = 0; pass < 2; ++pass) {
        struct Open {
            QByteArray name;
            bool filtered;
        };
        QVector<Open> open;
        forEachHtmlTag(bytes, [&](const HtmlTag &tag, int textAt, int) {
            // An end tag closes the innermost open element of its name and those after it; one
            // with no match is ignored.
            if (tag.end) {
                for (int at = open.size() - 1; at >= 0; --at)
                    if (open.at(at).name == tag.name) {
                        open.resize(at);
                        break;
                    }
                return;
            }
            // Values as written, references not read.
            const auto value = [&](const char *wanted) {
                for (const HtmlAttribute &found : tag.attributes)
                    if (found.name == wanted)
                        return QString::fromLatin1(bytes.mid(found.at, found.end - found.at));
                return QString();
            };
            const bool parentFiltered = !open.isEmpty() && open.last().filtered;
            const bool filtered = parentFiltered || isFiltered(QString::fromLatin1(tag.name), value("filter"), value("style"));
            // Self-closing tags are not kept open.
            if (!tag.selfClosing)
                open.append({tag.name, filtered});
            if (pass == 0) {
                if (filtered && !tag.id.isEmpty())
                    filteredIds.insert(tag.id);
                return;
            }
            // Any element named as an animation counts, inside a drawing or not.
            if (!kAnimations.contains(QString::fromLatin1(tag.name)))
                return;
            // xlink:href is preferred over href.
            const QByteArray target = (tag.xlinkHref.isEmpty() ? tag.href : tag.xlinkHref).trimmed();
            const bool ofFilter = target.isEmpty() ? parentFiltered : filteredIds.contains(target.mid(1));
            if (!ofFilter && !isFilterAttribute(value("attributename")))
                return;
            // The attribute's start is found from the '=' before its value, back over white space
            // and its name; its end takes in the closing quote only when the value was quoted.
            const auto attribute = [&](const char *wanted) {
                for (const HtmlAttribute &found : tag.attributes)
                    if (found.name == QByteArray(wanted).toLower()) {
                        int i = bytes.lastIndexOf('=', found.at);
                        while (i > 0 && isSpace(bytes.at(i - 1)))
                            --i;
                        i -= found.name.size();
                        while (i > 0 && isSpace(bytes.at(i - 1)))
                            --i;
                        return QVector<int>{found.at, found.end, i, found.end + (found.quoted ? 1 : 0)};
                    }
                return QVector<int>{-1, -1, -1, -1};
            };
            const int before = edits.size();
            // textAt lies past the tag's end, where tagCloseAt looks.
            animationEdits(*text, attribute, tagCloseAt(*text, textAt), limits, &edits);
            *bounded += edits.size() > before ? 1 : 0;
        });
    }
    if (!edits.isEmpty())
        *text = withEdits(*text, edits);
}

} // namespace

bool withBoundedRuns(const QByteArray &document, Kind kind, const BookLimits &limits, QByteArray *out,
                     QStringList *changes, QString *error)
{
    *out = document;
    // Data passes untouched; out already holds the document.
    if (kind == Kind::Data)
        return true;
    QTextCodec *codec = nullptr;
    QString text;
    Markup markup = Markup::Xml;
    // XML kinds are decoded as decodeXml reads them; a failure there fails the document.
    if (kind != Kind::HtmlPage) {
        if (!decodeXml(document, &codec, &text, error))
            return false;
    } else {
        // An HTML page is read by its byte order mark, or with the codec of MIB 106.
        codec = QTextCodec::codecForUtfText(document, QTextCodec::codecForMib(106));
        QTextCodec::ConverterState state;
        text = codec->toUnicode(document.constData(), document.size(), &state);
        markup = Markup::Html;
        // Bytes that codec cannot read make the page be read byte by byte, and HtmlBytes keeps
        // breaks from splitting characters of an encoding not known.
        if (state.invalidChars > 0) {
            codec = QTextCodec::codecForMib(4); // Latin-1: the bytes as they are
            text = codec->toUnicode(document);
            markup = Markup::HtmlBytes;
        }
    }
    TextRuns runs(limits);
    TextBlocks blocks(limits, kind != Kind::XmlDocument);
    QString bounded;
    if (!withTextRunsBounded(text, markup, &runs, &blocks, &bounded)) {
        // The blocks tell which bound failed: too many changes of direction, or a block past its
        // length with no place to break.
        if (blocks.turnsPastBound())
            return fail(error, QStringLiteral("a block of text changing direction more than %1 times")
                                       .arg(limits.maxBlockDirectionChanges));
        return fail(error, QStringLiteral("a block of text past %1 characters with no place to break it")
                                   .arg(limits.maxBlockLength));
    }
    // Only XML with entity declarations can hold text the bounding did not see.
    if (markup == Markup::Xml && bounded.contains(QLatin1String("<!ENTITY")) && !xmlTextWithin(bounded, limits, error))
        return false;
    int animations = 0;
    // Animations are bounded in the bounded text, their positions found anew.
    if (markup == Markup::Xml) {
        if (!xmlAnimationsBounded(&bounded, limits, &animations, error))
            return false;
    } else {
        htmlAnimationsBounded(&bounded, limits, &animations);
    }
    if (runs.dropped() > 0)
        changes->append(QStringLiteral("%1 combining marks dropped, past %2 after one character")
                                .arg(runs.dropped())
                                .arg(limits.maxCombiningMarks));
    if (runs.breaks() > 0)
        changes->append(QStringLiteral("%1 words broken, longer than %2 characters").arg(runs.breaks()).arg(limits.maxWordLength));
    if (blocks.breaks() > 0)
        changes->append(QStringLiteral("%1 blocks of text broken, past %2 characters")
                                .arg(blocks.breaks())
                                .arg(limits.maxBlockLength));
    if (animations > 0)
        changes->append(QStringLiteral("%1 animations of filters run at most %2 times")
                                .arg(animations)
                                .arg(limits.maxAnimationRepeats));
    // No change reported: the document's bytes stay as they are.
    if (changes->isEmpty())
        return true;
    *out = codec->fromUnicode(bounded);
    // The document's byte order mark is put back when encoding did not write it.
    const QByteArray mark = document.left(byteOrderMarkSize(document));
    if (!out->startsWith(mark))
        out->prepend(mark);
    return true;
}

} // namespace BookDocument
