/*
 * Reads UTF-8 text, stopping at the first NUL byte if present.
 */
#include "text/utf8text.h"

QString Utf8UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}
