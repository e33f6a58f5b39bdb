#ifndef ASCIICASEMATCHER_H
#define ASCIICASEMATCHER_H

#include <QByteArray>

// Finds a pattern of ASCII characters in ASCII text, ignoring the case of the
// ASCII letters: in such text, what QStringMatcher finds with
// Qt::CaseInsensitive, found on the bytes as they are, without converting the
// text to UTF-16 first.
class AsciiCaseMatcher
{
public:
    // pattern holds ASCII characters only (isAscii).
    explicit AsciiCaseMatcher(const QByteArray &pattern = QByteArray());

    // Where the pattern first starts at or after from in text[0, size), or -1
    // (also for an empty pattern).
    int indexIn(const char *text, int size, int from) const;

    static bool isAscii(const char *bytes, int size);

private:
    bool matchesAt(const unsigned char *bytes) const;

    QByteArray m_folded;
};

#endif // ASCIICASEMATCHER_H
