#ifndef PAGESCRIPTLOADER_H
#define PAGESCRIPTLOADER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWebFrame;

// Loads fixture chapters into a web frame and evaluates the reader's page
// scripts in it, the way the reader does after every load.
namespace PageScriptLoader {

// The names of ":/autoload/epubjs/*.js", in name order ignoring case.
QStringList scriptNames();

// Sets the content and waits for its load to finish; false when it failed.
bool loadContent(QWebFrame *frame, const QByteArray &content, const QString &mimeType);

// Evaluates every page script in the frame, as the reader lists them.
void evaluateScripts(QWebFrame *frame);

// An XHTML chapter with body as its body, under a Content-Security-Policy that
// keeps the book's own scripts from running. The head holds a script and the
// body an onload handler that would set window.bookScriptRan if they ran.
QByteArray xhtmlChapter(const QString &body);

} // namespace PageScriptLoader

#endif // PAGESCRIPTLOADER_H
