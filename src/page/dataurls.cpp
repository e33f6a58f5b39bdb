/*
 * Turns a book file's data: URLs into file URLs below a folder of the book's root and holds their
 * bytes for serving. served() decodes one URL and keeps only image, CSS and font types. It names
 * the bytes by a SHA-1 of type and content, so equal data share one path, and it charges new bytes
 * against the budget. inStyleSheet() walks CSS tokens to find URL positions and splices the served
 * URLs in; isReaderUrl() recognises those URLs when they are requested.
 */
#include "page/dataurls.h"

#include "css/csstokenizer.h"
#include "page/bookfiles.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

using Token = CssTokenizer::Token;
using Type = CssTokenizer::Type;

// A folder no book file is served from: a book's own file there is shadowed.
QString folderOf(const QString &root)
{
    return root + QStringLiteral("/.tarvello-data");
}

// The kinds the page may load from a URL in an image, a drawing, a font or
// a style sheet; a font may come as bytes of no stated kind.
bool isServedType(const QString &type)
{
    // Untyped bytes pass as a possible font; any image/ type passes, SVG included.
    static const QStringList fonts{QStringLiteral("application/font-woff"), QStringLiteral("application/font-sfnt"),
                                   QStringLiteral("application/vnd.ms-fontobject"),
                                   QStringLiteral("application/octet-stream")};
    return type.startsWith(QLatin1String("image/")) || type == QLatin1String("text/css") || BookFiles::isFont(type)
            || fonts.contains(type);
}

struct Decoded {
    QString type;
    QByteArray bytes;
    QString fragment;
};

// A data: URL read as the engine reads one: its media type (text/plain when
// none), its bytes percent-decoded, then base64-decoded when it says so.
bool decode(const QString &url, Decoded *decoded)
{
    // Tabs and line breaks are removed anywhere, so a URL wrapped over lines in markup reads as
    // one.
    QString read = url.trimmed();
    read.remove(QLatin1Char('\t'));
    read.remove(QLatin1Char('\n'));
    read.remove(QLatin1Char('\r'));
    if (!read.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return false;
    // The fragment is cut before the comma is looked for, so the first '#' anywhere, payload
    // included, ends the data.
    const int hash = read.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        decoded->fragment = read.mid(hash + 1);
        read.truncate(hash);
    }
    const int comma = read.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    // mid(5) skips "data:"; the first ';' part is the media type, so "data:;base64,QQ==" has an
    // empty type, read as text/plain and then not served.
    const QStringList header = read.mid(5, comma - 5).split(QLatin1Char(';'));
    decoded->type = header.first().trimmed().toLower();
    if (decoded->type.isEmpty())
        decoded->type = QStringLiteral("text/plain");
    QByteArray bytes = QByteArray::fromPercentEncoding(read.mid(comma + 1).toUtf8());
    // Only a last parameter of base64 counts; with another parameter after it the payload stays
    // percent-decoded text.
    if (header.size() > 1 && header.last().trimmed().compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0) {
        // Inner white space is dropped before decoding; any decoding error rejects the whole URL
        // rather than serving partial bytes.
        bytes = bytes.simplified().replace(' ', QByteArray());
        const auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return false;
        bytes = *result;
    }
    decoded->bytes = bytes;
    return true;
}

// Text that markup and CSS read back as it is, quoted or not: anything but
// unreserved URL characters percent-encoded.
QString written(const QString &text)
{
    // Everything but letters, digits, "-._~" and the kept "/", ":" and "%" is escaped, so no
    // quote, parenthesis or space can end the string or url() it is written into; keeping "%"
    // leaves a fully encoded URL's escapes as they are.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("/:%"));
}

} // namespace

DataUrls::DataUrls(const QString &root, qint64 maxBytes)
    : m_folder(folderOf(root))
    , m_maxBytes(maxBytes)
{
}

QString DataUrls::served(const QString &url)
{
    Decoded decoded;
    if (!decode(url, &decoded) || !isServedType(decoded.type))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The NUL separates type from bytes, so the same bytes under another type get another path.
    hash.addData(decoded.type.toUtf8() + '\0');
    hash.addData(decoded.bytes);
    const QString path = m_folder + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex());
    // A path already held costs nothing more: a repeat of the same data reuses it even once the
    // bound is reached.
    if (!m_paths.contains(path)) {
        // With maxBytes 100 and 80 held, a new 30-byte URL stays as written and is counted as
        // passed, while a later 20-byte one still fits.
        if (m_bytes + decoded.bytes.size() > m_maxBytes) {
            ++m_passed;
            return QString();
        }
        m_bytes += decoded.bytes.size();
        m_paths.insert(path);
        m_held.append({path, decoded.type, decoded.bytes});
    }
    QString reader = written(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    if (!decoded.fragment.isEmpty())
        reader += QLatin1Char('#') + written(decoded.fragment);
    return reader;
}

QString DataUrls::inStyleSheet(const QString &css)
{
    // Text with no "data:" anywhere is returned untouched without tokenizing.
    if (!css.contains(QLatin1String("data:"), Qt::CaseInsensitive))
        return css;
    QString out;
    int copied = 0;
    int depth = 0;
    QVector<int> imageSets; // the depths at which image-set()s hold their strings
    Token previous;
    CssTokenizer tokens(css);
    for (Token token = tokens.next(); token.type != Type::End; token = tokens.next()) {
        // Taken before this token changes the depth, so only a comma directly inside the
        // image-set's own parentheses counts, not one nested in an inner function.
        const bool inImageSet = !imageSets.isEmpty() && imageSets.last() == depth;
        // A string is a URL after url(, after any function ending in image-set (a prefixed one
        // too), after @import, or after a comma inside an image-set; previous skips white space,
        // so url( "x" ) counts.
        const bool urlString = token.type == Type::String
                && ((previous.type == Type::Function
                     && (previous.name == QLatin1String("url") || previous.name.endsWith(QLatin1String("image-set"))))
                    || (previous.type == Type::AtKeyword && previous.name == QLatin1String("import"))
                    || (previous.type == Type::Comma && inImageSet));
        if (token.type == Type::Function || token.type == Type::OpenParen) {
            ++depth;
            if (token.type == Type::Function && token.name.endsWith(QLatin1String("image-set")))
                imageSets.append(depth);
        } else if (token.type == Type::CloseParen) {
            // A close paren at the image-set's depth pops it; qMax keeps a stray ')' from making
            // the depth negative.
            if (inImageSet)
                imageSets.removeLast();
            depth = qMax(0, depth - 1);
        }
        if (token.type != Type::Whitespace)
            previous = token;
        if (token.type != Type::Url && !urlString)
            continue;
        const QString reader = served(token.name);
        if (reader.isNull())
            continue;
        // Text since the last replacement is copied as is and the token is rewritten whole,
        // strings in double quotes, which written() keeps from clashing.
        out += css.midRef(copied, token.start - copied);
        out += token.type == Type::Url ? QStringLiteral("url(") + reader + QLatin1Char(')')
                                       : QLatin1Char('"') + reader + QLatin1Char('"');
        copied = token.end;
    }
    // copied stays 0 only when nothing was replaced, so the input comes back unchanged.
    if (copied == 0)
        return css;
    return out + css.midRef(copied);
}

bool DataUrls::isReaderUrl(const QUrl &url, const QString &root)
{
    // cleanPath collapses "..", so a path that names the folder and then climbs out of it does not
    // match.
    return url.isLocalFile() && !root.isEmpty() && url.host().isEmpty()
            && QDir::cleanPath(url.toLocalFile()).startsWith(folderOf(root) + QLatin1Char('/'));
}
