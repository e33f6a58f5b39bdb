#ifndef MARKUPTEXT_H
#define MARKUPTEXT_H

#include <QString>

// The text a label written as HTML shows, read without loading anything it
// names: tags and comments dropped (an image by its alt text), the content
// of style, script and title elements left out, character references and the
// HTML 4 entities decoded, runs of white space collapsed to one space and
// trimmed, non-breaking spaces given as ordinary ones. A "<" that opens no
// tag stays text. Any thread.
QString PlainTextOfMarkup(const QString &markup);

#endif // MARKUPTEXT_H
