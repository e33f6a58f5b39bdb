/*
 * Implements CssTokenizer. next() looks at the character at m_at and hands it to a reader (string,
 * numeric, ident-like, at-keyword, hash or single punctuation) that moves m_at and fills the
 * Token, then records its start and end. The helpers at(), isValidEscape, startsIdent and
 * startsNumber only look ahead; at() gives a null QChar at or past m_end. Every read stops at
 * m_end rather than at the string's end, so only the slice [from, to) is tokenized. A token of
 * type End with start equal to end marks the end.
 */
#include "css/csstokenizer.h"

#include <cstdlib>

namespace {

bool isNewline(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || isNewline(c);
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || c == QLatin1Char('_') || c.unicode() >= 0x80 || c.unicode() == 0;
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || isDigit(c) || c == QLatin1Char('-');
}

QChar asciiLower(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
}

} // namespace

// A negative or too large end means the whole text; from is taken as given.
CssTokenizer::CssTokenizer(const QString &css, int from, int to)
    : m_text(css), m_at(from), m_end(to < 0 || to > css.size() ? css.size() : to)
{
}

bool CssTokenizer::isValidEscape(int i) const
{
    return i < m_end && m_text.at(i) == QLatin1Char('\\') && i + 1 < m_end && !isNewline(m_text.at(i + 1));
}

bool CssTokenizer::startsIdent(int i) const
{
    const QChar c = at(i);
    // "-" starts an ident before a name start, another "-" (as in "--x") or a valid escape. "-5"
    // does not, which leaves it to startsNumber.
    if (c == QLatin1Char('-'))
        return (i + 1 < m_end && (isNameStart(at(i + 1)) || at(i + 1) == QLatin1Char('-'))) || isValidEscape(i + 1);
    return (i < m_end && isNameStart(c)) || isValidEscape(i);
}

bool CssTokenizer::startsNumber(int i) const
{
    QChar c = at(i);
    // An optional sign, then a digit or "." plus a digit: "+.5" starts a number, "-.x" does not.
    if (c == QLatin1Char('+') || c == QLatin1Char('-'))
        c = at(++i);
    if (isDigit(c))
        return true;
    return c == QLatin1Char('.') && isDigit(at(i + 1));
}

// Past the backslash.
uint CssTokenizer::readEscape()
{
    // At the end, U+FFFD. A non-hex character stands for itself. Otherwise up to six hex digits
    // are read, then one white space, with CR LF taken as one.
    if (m_at >= m_end)
        return 0xFFFD;
    if (!isHexDigit(m_text.at(m_at)))
        return m_text.at(m_at++).unicode();
    uint value = 0;
    for (int digits = 0; digits < 6 && m_at < m_end && isHexDigit(m_text.at(m_at)); ++digits, ++m_at)
        value = value * 16 + uint(QString(m_text.at(m_at)).toUInt(nullptr, 16));
    if (m_at < m_end && m_text.at(m_at) == QLatin1Char('\r') && at(m_at + 1) == QLatin1Char('\n'))
        m_at += 2;
    else if (m_at < m_end && isSpace(m_text.at(m_at)))
        ++m_at;
    // Zero, surrogates and values above 0x10FFFF become U+FFFD, so "\110000" gives U+FFFD.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0xFFFD;
    return value;
}

QString CssTokenizer::readEscapedText()
{
    const uint code = readEscape();
    return QString::fromUcs4(&code, 1);
}

QString CssTokenizer::readName()
{
    QString name;
    while (m_at < m_end) {
        const QChar c = m_text.at(m_at);
        if (isNameChar(c)) {
            name += asciiLower(c);
            ++m_at;
        } else if (isValidEscape(m_at)) {
            ++m_at;
            const uint code = readEscape();
            // Escaped ASCII is lower-cased like written letters; other code points are added as
            // they are, possibly as two UTF-16 units.
            if (code < 0x80)
                name += asciiLower(QChar(code));
            else
                name += QString::fromUcs4(&code, 1);
        } else {
            break;
        }
    }
    return name;
}

double CssTokenizer::readNumber(bool *integer)
{
    const int start = m_at;
    *integer = true;
    if (at(m_at) == QLatin1Char('+') || at(m_at) == QLatin1Char('-'))
        ++m_at;
    while (isDigit(at(m_at)))
        ++m_at;
    // A fraction needs a digit after the ".", and an exponent a digit after "e" and any sign.
    // "2em" therefore gives 2, with "em" left for the unit, while "1e3" gives 1000 and is not an
    // integer.
    if (at(m_at) == QLatin1Char('.') && isDigit(at(m_at + 1))) {
        *integer = false;
        m_at += 2;
        while (isDigit(at(m_at)))
            ++m_at;
    }
    const QChar e = at(m_at);
    if (e == QLatin1Char('e') || e == QLatin1Char('E')) {
        int i = m_at + 1;
        if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-'))
            ++i;
        if (isDigit(at(i))) {
            *integer = false;
            m_at = i;
            while (isDigit(at(m_at)))
                ++m_at;
        }
    }
    // The span holds only signs, digits, "." and "e", so Latin-1 loses nothing before strtod.
    const QByteArray text = m_text.midRef(start, m_at - start).toLatin1();
    return std::strtod(text.constData(), nullptr);
}

void CssTokenizer::readNumeric(Token *token)
{
    token->number = readNumber(&token->integer);
    if (startsIdent(m_at)) {
        token->type = Type::Dimension;
        token->name = readName();
    } else if (at(m_at) == QLatin1Char('%')) {
        ++m_at;
        token->type = Type::Percentage;
    } else {
        token->type = Type::Number;
    }
}

void CssTokenizer::readIdentLike(Token *token)
{
    token->name = readName();
    // A name followed by "(" is a function.
    if (at(m_at) != QLatin1Char('(')) {
        token->type = Type::Ident;
        return;
    }
    ++m_at;
    if (token->name != QLatin1String("url")) {
        token->type = Type::Function;
        return;
    }
    // The spaces are only looked past; m_at stays put, so a quoted url( remains a Function and its
    // string is read as the next tokens.
    int i = m_at;
    while (isSpace(at(i)))
        ++i;
    if (at(i) == QLatin1Char('"') || at(i) == QLatin1Char('\'')) {
        token->type = Type::Function;
        return;
    }
    readUrl(token);
}

void CssTokenizer::readUrl(Token *token)
{
    token->type = Type::Url;
    token->name.clear();
    while (m_at < m_end) {
        const QChar c = m_text.at(m_at);
        if (c == QLatin1Char(')')) {
            ++m_at;
            break;
        }
        // A quote, "(" or a backslash that is no escape marks the URL bad, but reading goes on to
        // ")", so the whole bad URL stays one token.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('(')
            || (c == QLatin1Char('\\') && !isValidEscape(m_at)))
            token->type = Type::BadUrl;
        if (c == QLatin1Char('\\') && isValidEscape(m_at)) {
            ++m_at;
            token->name += readEscapedText();
            continue;
        }
        token->name += c;
        ++m_at;
    }
    // Spaces between the URL and its ")" were taken in by the loop and are trimmed off here.
    token->name = token->name.trimmed();
}

void CssTokenizer::readString(Token *token, QChar quote)
{
    token->type = Type::String;
    while (m_at < m_end) {
        const QChar c = m_text.at(m_at);
        if (c == quote) {
            ++m_at;
            return;
        }
        // The newline is not consumed and ends the token as BadString.
        if (isNewline(c)) {
            token->type = Type::BadString;
            return;
        }
        // A backslash as the last character is kept as a plain character.
        if (c == QLatin1Char('\\') && m_at + 1 < m_end) {
            if (isNewline(m_text.at(m_at + 1))) {
                // An escaped newline goes on with the string.
                m_at += m_text.at(m_at + 1) == QLatin1Char('\r') && at(m_at + 2) == QLatin1Char('\n') ? 3 : 2;
            } else {
                ++m_at;
                token->name += readEscapedText();
            }
            continue;
        }
        token->name += c;
        ++m_at;
    }
}

CssTokenizer::Token CssTokenizer::next()
{
    Token token;
    token.start = m_at;
    if (m_at >= m_end) {
        token.end = m_at;
        return token;
    }
    const QChar c = m_text.at(m_at);
    // White space and comments run together as one token. An unclosed comment, or one whose close
    // lies past m_end, runs to m_end.
    if (isSpace(c) || (c == QLatin1Char('/') && at(m_at + 1) == QLatin1Char('*'))) {
        token.type = Type::Whitespace;
        for (;;) {
            while (isSpace(at(m_at)))
                ++m_at;
            if (at(m_at) != QLatin1Char('/') || at(m_at + 1) != QLatin1Char('*'))
                break;
            const int close = m_text.indexOf(QLatin1String("*/"), m_at + 2);
            m_at = close < 0 || close + 2 > m_end ? m_end : close + 2;
        }
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        ++m_at;
        readString(&token, c);
    } else if (startsNumber(m_at)) {
        readNumeric(&token);
    } else if (c == QLatin1Char('<') && m_text.midRef(m_at, 4) == QLatin1String("<!--")) {
        m_at += 4;
        token.type = Type::Cdo;
    } else if (c == QLatin1Char('-') && m_text.midRef(m_at, 3) == QLatin1String("-->")) {
        m_at += 3;
        token.type = Type::Cdc;
    } else if (startsIdent(m_at)) {
        readIdentLike(&token);
    } else if (c == QLatin1Char('@') && startsIdent(m_at + 1)) {
        ++m_at;
        token.type = Type::AtKeyword;
        token.name = readName();
    } else if (c == QLatin1Char('#') && (isNameChar(at(m_at + 1)) || isValidEscape(m_at + 1))) {
        ++m_at;
        token.type = Type::Hash;
        token.name = readName();
    } else {
        // Any other single character is one token; unknown ones become Delim carrying the
        // character.
        ++m_at;
        switch (c.unicode()) {
        case '(': token.type = Type::OpenParen; break;
        case ')': token.type = Type::CloseParen; break;
        case '[': token.type = Type::OpenSquare; break;
        case ']': token.type = Type::CloseSquare; break;
        case '{': token.type = Type::OpenCurly; break;
        case '}': token.type = Type::CloseCurly; break;
        case ':': token.type = Type::Colon; break;
        case ';': token.type = Type::Semicolon; break;
        case ',': token.type = Type::Comma; break;
        default:
            token.type = Type::Delim;
            token.delim = c;
        }
    }
    token.end = m_at;
    return token;
}
