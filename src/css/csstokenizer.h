#ifndef CSSTOKENIZER_H
#define CSSTOKENIZER_H

#include <QString>

// Reads CSS text token by token the way the CSS syntax reads it (comments,
// strings, escapes, numbers with exponents, dimensions), keeping where each
// token lies in the text. Names (idents, functions, at-keywords, units) are
// given with their escapes decoded and ASCII letters in lower case, as the
// engine compares them. Nothing is kept but the current place, so a style
// sheet of any size is read in constant memory.
class CssTokenizer
{
public:
    enum class Type { End,
                      Whitespace, // comments too: a comment parts tokens as white space does
                      String,
                      BadString,
                      Url,
                      BadUrl,
                      Ident,
                      Function, // the name and its '('
                      AtKeyword,
                      Hash,
                      Number,
                      Percentage,
                      Dimension,
                      Delim,
                      Colon,
                      Semicolon,
                      Comma,
                      OpenSquare,
                      CloseSquare,
                      OpenParen,
                      CloseParen,
                      OpenCurly,
                      CloseCurly,
                      Cdo,
                      Cdc };

    struct Token {
        Type type = Type::End;
        int start = 0;
        int end = 0;
        double number = 0; // Number, Percentage, Dimension
        bool integer = false; // the number is written without a fraction or exponent
        QString name; // Ident, Function, AtKeyword, the unit of a Dimension; the text of a String or Url
        QChar delim; // Delim
    };

    // Reads css from from to to (-1: its end).
    explicit CssTokenizer(const QString &css, int from = 0, int to = -1);

    Token next();
    int position() const { return m_at; }

private:
    QChar at(int i) const { return i < m_end ? m_text.at(i) : QChar(); }
    bool isValidEscape(int i) const;
    bool startsIdent(int i) const;
    bool startsNumber(int i) const;
    QString readName();
    uint readEscape();
    QString readEscapedText(); // past the backslash, as readEscape
    double readNumber(bool *integer);
    void readNumeric(Token *token);
    void readIdentLike(Token *token);
    void readUrl(Token *token);
    void readString(Token *token, QChar quote);

    const QString &m_text;
    int m_at;
    int m_end;
};

#endif // CSSTOKENIZER_H
