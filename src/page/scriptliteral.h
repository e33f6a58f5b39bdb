#ifndef SCRIPTLITERAL_H
#define SCRIPTLITERAL_H

#include <QString>

// text as a single-quoted script string literal that the page reads back as
// exactly text: backslash, both quotes and the line terminators (CR, LF,
// U+2028, U+2029) escaped. Every text handed to a page function goes
// through it; numbers are written from integers.
QString scriptStringLiteral(const QString &text);

#endif // SCRIPTLITERAL_H
