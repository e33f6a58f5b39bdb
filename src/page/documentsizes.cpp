/*
 * Tallies a document from its elements as they are reported, checking each tally against
 * BookLimits: all elements, cells per table and primitives per filter, convolution orders, path
 * and polygon segments, and dashed shapes. Tables and filters are kept on stacks, so nested ones
 * count apart; startElement and endElement must come in document order as matching pairs, with
 * styleText for style text. The first limit crossed is kept, and within() reports it or, failing
 * none, the dashed-shape check.
 */
#include "page/documentsizes.h"

#include <QRegularExpression>

#include <utility>

namespace {

QString localName(const QString &name)
{
    // Drops a namespace prefix and lowercases: "svg:Path" gives "path"; without ':' indexOf is -1,
    // so the whole name is kept.
    return name.mid(name.indexOf(QLatin1Char(':')) + 1).toLower();
}

// Children of filter primitives, which are not primitives themselves.
bool isFilterPrimitive(const QString &name)
{
    static const QStringList parts{QStringLiteral("femergenode"), QStringLiteral("fefuncr"), QStringLiteral("fefuncg"),
                                   QStringLiteral("fefuncb"), QStringLiteral("fefunca"), QStringLiteral("fedistantlight"),
                                   QStringLiteral("fepointlight"), QStringLiteral("fespotlight")};
    // Any lowercase name starting with "fe" counts except the listed children: feGaussianBlur
    // counts, feFuncR does not.
    return name.startsWith(QLatin1String("fe")) && !parts.contains(name);
}

bool isShape(const QString &name)
{
    static const QStringList shapes{QStringLiteral("path"), QStringLiteral("rect"), QStringLiteral("circle"),
                                    QStringLiteral("ellipse"), QStringLiteral("line"), QStringLiteral("polyline"),
                                    QStringLiteral("polygon"), QStringLiteral("text"), QStringLiteral("tspan"),
                                    QStringLiteral("textpath"), QStringLiteral("use")};
    return shapes.contains(name);
}

int argumentsOf(QChar command)
{
    // The numbers one segment of each path command takes; z and any other letter give 0.
    switch (command.toLower().unicode()) {
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 'h':
    case 'v':
        return 1;
    case 'c':
        return 6;
    case 's':
    case 'q':
        return 4;
    case 'a':
        return 7;
    default:
        return 0;
    }
}

// The numbers of a list (points, an order), as far as they are numbers.
QVector<double> numbersOf(const QString &text)
{
    // Finds numbers even when run together: "10-20" gives 10 and -20, "1.5.5" gives 1.5 and .5.
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QVector<double> numbers;
    auto matches = number.globalMatch(text);
    while (matches.hasNext())
        numbers.append(matches.next().captured().toDouble());
    return numbers;
}

} // namespace

DocumentSizes::DocumentSizes(const BookLimits &limits)
    : m_limits(limits)
{
}

qint64 DocumentSizes::pathSegments(const QString &d)
{
    qint64 segments = 0;
    int arguments = 0; // of the command being read
    qint64 numbers = 0; // read since it
    // A command's numbers make segments of its argument count, rounded up, at least one: L with 5
    // numbers and 2 arguments gives 3 segments, an M with none still gives 1.
    const auto close = [&] {
        if (arguments > 0)
            segments += qMax<qint64>(1, (numbers + arguments - 1) / arguments);
    };
    bool inNumber = false;
    QChar previous;
    for (const QChar c : d) {
        const QChar before = std::exchange(previous, c);
        // An e or E is an exponent marker, never a command, so it neither closes the command nor
        // resets its count.
        if (c.isLetter() && c.toLower() != QLatin1Char('e')) {
            close();
            arguments = argumentsOf(c);
            // A letter taking no arguments counts one segment at once; close() adds nothing for it
            // later since arguments is then 0.
            segments += arguments == 0 ? 1 : 0; // a close path
            numbers = 0;
            inNumber = false;
        } else if (c.isDigit() || c == QLatin1Char('.')) {
            if (!inNumber)
                ++numbers;
            inNumber = true;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            // "1e-5" counts as one number, "1-5" as two.
            if (!inNumber || before.toLower() != QLatin1Char('e'))
                ++numbers; // a sign starts a number, but for that of an exponent
            inNumber = true;
        } else if (c.toLower() != QLatin1Char('e')) {
            inNumber = false;
        }
    }
    close();
    return segments;
}

void DocumentSizes::failWith(const QString &why)
{
    if (m_failure.isEmpty())
        m_failure = why;
}

void DocumentSizes::startElement(const QString &qualifiedName, const Attributes &attributes)
{
    const QString name = localName(qualifiedName);
    // Counting goes on past the bound; only the first message is kept.
    if (++m_elements > m_limits.maxElements)
        failWith(QStringLiteral("more than %1 elements").arg(m_limits.maxElements));
    const auto value = [&](const char *attribute) {
        for (const auto &pair : attributes)
            if (localName(pair.first) == QLatin1String(attribute))
                return pair.second;
        return QString();
    };
    if (name == QLatin1String("table")) {
        // td and th add to the innermost open table; a cell outside any table is not counted.
        m_tables.append(0);
    } else if ((name == QLatin1String("td") || name == QLatin1String("th")) && !m_tables.isEmpty()) {
        if (++m_tables.last() > m_limits.maxTableCells)
            failWith(QStringLiteral("a table of more than %1 cells").arg(m_limits.maxTableCells));
    } else if (name == QLatin1String("filter")) {
        m_filters.append(0);
    } else if (isFilterPrimitive(name)) {
        // A primitive outside any filter is not counted against the filter bound.
        if (!m_filters.isEmpty() && ++m_filters.last() > m_limits.maxFilterPrimitives)
            failWith(QStringLiteral("a filter of more than %1 primitives").arg(m_limits.maxFilterPrimitives));
        if (name == QLatin1String("feconvolvematrix")) {
            // Every number of order is checked, so either of an x and y order can fail it.
            for (const double order : numbersOf(value("order")))
                if (order > m_limits.maxFilterOrder)
                    failWith(QStringLiteral("a convolution of order more than %1").arg(m_limits.maxFilterOrder));
        }
    }
    if (name == QLatin1String("path") || name == QLatin1String("glyph") || name == QLatin1String("missing-glyph")) {
        if (pathSegments(value("d")) > m_limits.maxPathSegments)
            failWith(QStringLiteral("a path of more than %1 segments").arg(m_limits.maxPathSegments));
    } else if (name == QLatin1String("polyline") || name == QLatin1String("polygon")) {
        // Points come in pairs, so 7 numbers make 3 segments by integer division.
        if (numbersOf(value("points")).size() / 2 > m_limits.maxPathSegments)
            failWith(QStringLiteral("a path of more than %1 segments").arg(m_limits.maxPathSegments));
    }
    if (isShape(name)) {
        ++m_shapes;
        const QString dashes = value("stroke-dasharray").trimmed();
        // A shape counts as dashed by a stroke-dasharray other than empty or "none", or by
        // "dasharray" anywhere in its style attribute.
        if ((!dashes.isEmpty() && dashes != QLatin1String("none"))
            || value("style").contains(QLatin1String("dasharray"), Qt::CaseInsensitive))
            ++m_dashed;
    }
}

void DocumentSizes::endElement(const QString &qualifiedName)
{
    const QString name = localName(qualifiedName);
    if (name == QLatin1String("table") && !m_tables.isEmpty())
        m_tables.removeLast();
    else if (name == QLatin1String("filter") && !m_filters.isEmpty())
        m_filters.removeLast();
}

void DocumentSizes::styleText(const QString &text)
{
    // Once seen, it stays set for the rest of the document.
    m_dashesInStyles = m_dashesInStyles || text.contains(QLatin1String("dasharray"), Qt::CaseInsensitive);
}

bool DocumentSizes::within(QString *error) const
{
    QString why = m_failure;
    // Once style text mentions dasharray, any shape may be drawn dashed, so every shape counts
    // against maxDashedShapes rather than only those dashed by their own attributes.
    if (why.isEmpty() && (m_dashesInStyles ? m_shapes : m_dashed) > m_limits.maxDashedShapes)
        why = QStringLiteral("more than %1 shapes drawn dashed").arg(m_limits.maxDashedShapes);
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}
