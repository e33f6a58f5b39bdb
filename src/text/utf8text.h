#ifndef UTF8TEXT_H
#define UTF8TEXT_H

#include <QByteArray>
#include <QString>

// The text of bytes read as UTF-8 up to the first NUL byte (all of them when
// there is none).
QString Utf8UpToNul(const QByteArray &bytes);

#endif // UTF8TEXT_H
