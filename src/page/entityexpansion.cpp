/*
 * Measures how large an XML document would grow once its entities are expanded, without expanding
 * it. expandedSize reads tokens only as far as the DOCTYPE, collects the first value declared for
 * each entity and every quoted literal in the attribute lists, then hands them to Sizes. Sizes
 * scans the whole decoded text for references and sizes each entity once, remembering the result.
 * Every sum saturates at limit + 1, so a runaway entity can never overflow.
 */
#include "page/entityexpansion.h"

#include "page/bookdocument.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace EntityExpansion {

namespace {

// Sizes saturate one past the limit.
class Sizes
{
public:
    // Only a reference to values is kept, so the hash must outlive the Sizes; the longest name
    // bounds how far past an '&' a ';' is looked for.
    Sizes(const QHash<QString, QString> &values, qint64 limit)
        : m_values(values)
        , m_limit(limit)
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_longestName = qMax(m_longestName, it.key().size());
    }

    qint64 add(qint64 a, qint64 b) const { return qMin(a + b, m_limit + 1); }
    qint64 times(qint64 a, qint64 count) const
    {
        // Checks against (limit + 1) / count before multiplying so the product cannot overflow:
        // with limit 99 and count 10, a = 11 gives 100 at once, a = 9 gives 90.
        return a == 0 || count == 0 ? 0 : (a > (m_limit + 1) / count ? m_limit + 1 : qMin(a * count, m_limit + 1));
    }

    // What text with references comes to, the references in it replaced by
    // what their entities come to.
    qint64 ofText(const QString &text, int from = 0)
    {
        qint64 size = 0;
        int plain = from;
        for (int i = text.indexOf(QLatin1Char('&'), from); i >= 0; i = text.indexOf(QLatin1Char('&'), i + 1)) {
            // A ';' beyond the longest name's reach leaves indexOf at -1 and end at i; for
            // "a&lt;b" with i = 1, the window "lt;b" gives end 4 and the name "lt".
            const int end = text.midRef(i + 1, m_longestName + 1).indexOf(QLatin1Char(';')) + i + 1;
            if (end <= i)
                continue;
            const QString name = text.mid(i + 1, end - i - 1);
            // An undeclared name stays part of the plain run, since plain does not move past it.
            if (!m_values.contains(name))
                continue;
            size = add(size, text.midRef(plain, i - plain).toUtf8().size());
            size = add(size, ofEntity(name));
            plain = end + 1;
            i = end;
            if (size > m_limit)
                return size;
        }
        return add(size, text.midRef(plain).toUtf8().size());
    }

private:
    qint64 ofEntity(const QString &name)
    {
        const auto known = m_sizes.constFind(name);
        if (known != m_sizes.constEnd())
            return known.value();
        // The placeholder makes an entity that reaches itself read as past the limit instead of
        // recursing without end.
        m_sizes.insert(name, m_limit + 1); // met again while being sized: without end
        const qint64 size = ofText(m_values.value(name));
        m_sizes.insert(name, size);
        return size;
    }

    const QHash<QString, QString> &m_values;
    const qint64 m_limit;
    int m_longestName = 0;
    QHash<QString, qint64> m_sizes;
};

// The quoted literals of the attribute lists in an internal subset: the
// defaults every element of the name may get.
QStringList attributeDefaults(const QString &subset)
{
    QStringList defaults;
    // Each list is scanned to its closing '>' outside quotes, and the next search starts there; an
    // unclosed quote ends the whole scan.
    for (int at = subset.indexOf(QLatin1String("<!ATTLIST")); at >= 0; at = subset.indexOf(QLatin1String("<!ATTLIST"), at + 1)) {
        int i = at;
        while (i < subset.size() && subset.at(i) != QLatin1Char('>')) {
            const QChar c = subset.at(i);
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const int close = subset.indexOf(c, i + 1);
                if (close < 0)
                    return defaults;
                defaults.append(subset.mid(i + 1, close - i - 1));
                i = close;
            }
            ++i;
        }
        at = i;
    }
    return defaults;
}

} // namespace

qint64 expandedSize(const QByteArray &document, qint64 limit)
{
    const qint64 own = document.size();
    if (own > limit)
        return limit + 1;
    QXmlStreamReader reader(document);
    // A start element before any DTD token means the document has no DOCTYPE.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::DTD) {
        if (reader.tokenType() == QXmlStreamReader::StartElement)
            return own; // no DOCTYPE
    }
    if (reader.tokenType() != QXmlStreamReader::DTD)
        return own;
    const QString subset = reader.text().toString();
    static const QRegularExpression parameter(QStringLiteral("<!ENTITY\\s+%"));
    // Parameter entities are not sized here, so any declaration of one counts as too large.
    if (parameter.match(subset).hasMatch())
        return limit + 1;
    QHash<QString, QString> values;
    for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations())
        if (!values.contains(entity.name().toString())) // the first declaration holds
            values.insert(entity.name().toString(), entity.value().toString());
    const QStringList defaults = attributeDefaults(subset);
    if (values.isEmpty() && defaults.isEmpty())
        return own;
    Sizes sizes(values, limit);
    // Every reference counted where it stands, in the DOCTYPE, CDATA and
    // comments too: more than the reader expands, never less.
    QTextCodec *codec = BookDocument::xmlCodec(document);
    // Decodes with the codec the document declares, or as UTF-8 when it declares none.
    const QString text = codec ? codec->toUnicode(document) : QString::fromUtf8(document);
    const qint64 size = sizes.ofText(text);
    qint64 perElement = 0;
    for (const QString &value : defaults)
        perElement = sizes.add(perElement, sizes.ofText(value));
    // Every '<' is counted as an element that may take all the defaults: defaults of 3 and 4 bytes
    // with 10 '<' add 70.
    return sizes.add(size, sizes.times(perElement, text.count(QLatin1Char('<'))));
}

} // namespace EntityExpansion
