/*
 * Finds the @import rules at the head of a style sheet's raw bytes and cuts them out again.
 * importsOf wraps the bytes in Units, which picks a code-unit width (1, 2 or 4) and a byte order.
 * It then walks the units past space, comments, "<!--", "-->" and @charset rules, and stops at the
 * first other token. For each @import, pastRule finds where the rule ends and importTarget reads
 * its URL into a Text, which builds the text in the sheet's own width. Unit offsets are multiplied
 * by the width to give byte offsets. without copies the bytes between those ranges, so it needs
 * them ascending and apart, as importsOf returns them.
 */
#include "css/cssimports.h"

namespace CssImports {

namespace {

// The sheet's text as code units of one width and byte order.
class Units
{
public:
    // The width comes from a byte order mark or, failing that, from NUL bytes. A sheet with
    // neither keeps width 1, little-endian, so each byte is one unit.
    explicit Units(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        static const char utf32Little[] = {'\xFF', '\xFE', '\0', '\0'};
        static const char utf32Big[] = {'\0', '\0', '\xFE', '\xFF'};
        const auto starts = [&](const char *prefix, int length) {
            return bytes.size() >= length && memcmp(bytes.constData(), prefix, size_t(length)) == 0;
        };
        // UTF-32 is tried first because its little-endian mark FF FE 00 00 begins with the UTF-16
        // one, which would otherwise win.
        if (starts(utf32Little, 4) || starts(utf32Big, 4)) {
            m_width = 4;
            m_bigEndian = bytes.at(0) == '\0';
        } else if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
            m_width = 2;
            m_bigEndian = bytes.at(0) == '\xFE';
        } else if (bytes.contains('\0')) {
            // UTF-16 without a byte order mark, as a page of that encoding may link it.
            int evenZeros = 0;
            int oddZeros = 0;
            // Only the first 4096 bytes are counted. ASCII in big-endian UTF-16 puts its zero byte
            // first, at even offsets: "a" is 00 61, so more even zeros means big-endian.
            for (int i = 0; i < bytes.size() && i < 4096; ++i)
                if (bytes.at(i) == '\0')
                    ++(i % 2 ? oddZeros : evenZeros);
            m_width = 2;
            m_bigEndian = evenZeros > oddZeros;
        }
    }

    // Trailing bytes too few to fill a unit are dropped by the division.
    int size() const { return m_bytes.size() / m_width; }
    int width() const { return m_width; }

    // Out of range gives 0, which no scanner test matches. Callers can therefore look at i + 1, i
    // + 2 and so on without bounds checks.
    uint at(int i) const
    {
        if (i < 0 || i >= size())
            return 0;
        uint unit = 0;
        for (int b = 0; b < m_width; ++b) {
            // Little-endian reads the unit's bytes from the last one down, so 41 00 becomes
            // 0x0041.
            const uint byte = uchar(m_bytes.at(i * m_width + (m_bigEndian ? b : m_width - 1 - b)));
            unit = (unit << 8) | byte;
        }
        return unit;
    }

private:
    // Only a reference is held, so the array given must outlive this object.
    const QByteArray &m_bytes;
    int m_width = 1;
    bool m_bigEndian = false;
};

// Text read from the units: raw units in the sheet's encoding, escapes as code points.
class Text
{
public:
    // Width 1 gathers bytes and decodes them as UTF-8 in text(). Width 2 appends units as UTF-16,
    // so surrogate pairs join up. Width 4 treats each unit as a code point.
    explicit Text(int width)
        : m_width(width)
    {
    }

    void addUnit(uint unit)
    {
        if (m_width == 1)
            m_bytes.append(char(unit));
        else if (m_width == 2)
            m_text.append(QChar(ushort(unit)));
        else
            addCodePoint(unit);
    }

    void addCodePoint(uint codePoint)
    {
        // At width 1 an escaped code point is stored as UTF-8 bytes so that it decodes together
        // with the raw bytes around it.
        const QString text = QString::fromUcs4(&codePoint, 1);
        if (m_width == 1)
            m_bytes.append(text.toUtf8());
        else
            m_text.append(text);
    }

    QString text() const { return m_width == 1 ? QString::fromUtf8(m_bytes) : m_text; }

private:
    int m_width;
    QByteArray m_bytes;
    QString m_text;
};

bool isSpace(uint c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isHex(uint c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isNameUnit(uint c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c >= 0x80;
}

// Reads the escape at i (just past its backslash); returns the code point.
uint readEscape(const Units &units, int *i)
{
    // Reads up to six hex digits and then swallows one white space after them: "\41 x" gives 0x41
    // and leaves i at "x". With no hex digit, the next unit itself is returned and stepped past.
    uint value = 0;
    int digits = 0;
    while (digits < 6 && isHex(units.at(*i))) {
        value = value * 16 + uint(QChar(char(units.at(*i))).digitValue());
        ++digits;
        ++*i;
    }
    if (digits == 0)
        return units.at((*i)++);
    if (isSpace(units.at(*i)))
        ++*i;
    return value;
}

// A name (at-keyword, function), lower case, escapes read; units past 0x7F as they are.
QString readName(const Units &units, int *i)
{
    QString name;
    for (;;) {
        const uint c = units.at(*i);
        // A backslash before a newline, or as the last unit, is no escape and ends the name.
        if (c == '\\' && *i + 1 < units.size() && units.at(*i + 1) != '\n') {
            ++*i;
            name += QChar(readEscape(units, i)).toLower();
        } else if (isNameUnit(c) && *i < units.size()) {
            name += QChar(c).toLower();
            ++*i;
        } else {
            return name;
        }
    }
}

int pastComment(const Units &units, int i)
{
    for (i += 2; i < units.size(); ++i)
        if (units.at(i) == '*' && units.at(i + 1) == '/')
            return i + 2;
    return units.size();
}

// Past the string whose quote is at i; its text, escapes read, in *text.
int pastString(const Units &units, int i, Text *text)
{
    // Stops past the closing quote. An unescaped newline ends the string before it, and the end of
    // the units ends it there.
    const uint quote = units.at(i);
    for (++i; i < units.size(); ++i) {
        const uint c = units.at(i);
        if (c == quote)
            return i + 1;
        if (c == '\n')
            return i;
        if (c == '\\') {
            ++i;
            // A backslash followed by a newline continues the string and adds nothing.
            if (units.at(i) == '\n')
                continue;
            const uint escaped = readEscape(units, &i);
            // readEscape leaves i past the escape; stepping back offsets the loop's increment.
            --i;
            if (text)
                text->addCodePoint(escaped);
        } else if (text) {
            text->addUnit(c);
        }
    }
    return i;
}

int pastSpace(const Units &units, int i)
{
    for (;;) {
        if (isSpace(units.at(i)) && i < units.size())
            ++i;
        else if (units.at(i) == '/' && units.at(i + 1) == '*')
            i = pastComment(units, i);
        else
            return i;
    }
}

// The URL an @import names from i on: a string or a url() token.
QString importTarget(const Units &units, int i)
{
    // For "url( "a.css" )" the quoted string is read. For "url(b.css)" the units up to ")" or a
    // space are taken. Anything else gives an empty string.
    i = pastSpace(units, i);
    Text target(units.width());
    const uint c = units.at(i);
    if (c == '"' || c == '\'') {
        pastString(units, i, &target);
        return target.text();
    }
    // readName lower-cases, so "URL(" matches too.
    if (readName(units, &i) != QLatin1String("url") || units.at(i) != '(')
        return QString();
    i = pastSpace(units, i + 1);
    if (units.at(i) == '"' || units.at(i) == '\'') {
        pastString(units, i, &target);
        return target.text();
    }
    while (i < units.size() && units.at(i) != ')' && !isSpace(units.at(i))) {
        if (units.at(i) == '\\') {
            ++i;
            target.addCodePoint(readEscape(units, &i));
        } else {
            target.addUnit(units.at(i++));
        }
    }
    return target.text();
}

// Past the end of the at-rule whose name ends at i: its ";" or its block.
int pastRule(const Units &units, int i)
{
    // Counts braces, so "@media x { a{} } b" ends past the outer "}", and a ";" inside a block
    // does not end the rule. Strings and comments are stepped over whole, so a ";" or brace inside
    // them is not counted.
    int blocks = 0;
    while (i < units.size()) {
        const uint c = units.at(i);
        if (c == '/' && units.at(i + 1) == '*') {
            i = pastComment(units, i);
            continue;
        }
        if (c == '"' || c == '\'') {
            i = pastString(units, i, nullptr);
            continue;
        }
        ++i;
        if (c == '{') {
            ++blocks;
        } else if (c == '}' && blocks > 0) {
            if (--blocks == 0)
                return i;
        } else if (c == ';' && blocks == 0) {
            return i;
        }
    }
    return units.size();
}

} // namespace

QVector<Import> importsOf(const QByteArray &css, const QUrl &sheetUrl)
{
    const Units units(css);
    QVector<Import> imports;
    int i = 0;
    // A UTF-8 mark is three bytes at width 1. At width 2 or 4 the decoded mark is the single unit
    // 0xFEFF.
    if (units.width() == 1 && css.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (units.at(0) == 0xFEFF)
        i = 1;
    while (i < units.size()) {
        const uint c = units.at(i);
        if (isSpace(c)) {
            ++i;
        } else if (c == '/' && units.at(i + 1) == '*') {
            i = pastComment(units, i);
        } else if (c == '<' && units.at(i + 1) == '!' && units.at(i + 2) == '-' && units.at(i + 3) == '-') {
            i += 4;
        } else if (c == '-' && units.at(i + 1) == '-' && units.at(i + 2) == '>') {
            i += 3;
        } else if (c == '@') {
            const int start = i++;
            const QString name = readName(units, &i);
            // Any other at-rule ends the scan, so an @import after it is not collected.
            if (name != QLatin1String("import") && name != QLatin1String("charset"))
                break;
            const int end = pastRule(units, i);
            if (name == QLatin1String("import"))
                imports.append(Import{start * units.width(), end * units.width(), sheetUrl.resolved(QUrl(importTarget(units, i)))});
            i = end;
        } else {
            break;
        }
    }
    return imports;
}

QByteArray without(const QByteArray &css, const QVector<Import> &rules)
{
    if (rules.isEmpty())
        return css;
    QByteArray kept;
    kept.reserve(css.size());
    int from = 0;
    // Copies each gap between ranges in turn, so the ranges must ascend and not overlap.
    for (const Import &rule : rules) {
        kept.append(css.constData() + from, rule.start - from);
        from = rule.end;
    }
    kept.append(css.constData() + from, css.size() - from);
    return kept;
}

} // namespace CssImports
