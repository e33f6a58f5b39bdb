/*
 * Helpers for page-script tests: they list the bundled scripts, load fixture content into a
 * QWebFrame and wait for it, run the reader's script list there, and wrap a body in an XHTML
 * chapter.
 */
#include "pagescriptloader.h"

#include "filemanagement.h"

#include <QDir>
#include <QSignalSpy>
#include <QUrl>
#include <QWebFrame>

namespace PageScriptLoader {

static const char scriptFolder[] = ":/autoload/epubjs/";

QStringList scriptNames()
{
    return QDir(QString::fromLatin1(scriptFolder)).entryList(QStringList() << QStringLiteral("*.js"), QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool loadContent(QWebFrame *frame, const QByteArray &content, const QString &mimeType)
{
    // setContent may finish the load before it returns: listen first.
    QSignalSpy finished(frame, &QWebFrame::loadFinished);
    // A fixed file URL gives the content a base for relative references.
    frame->setContent(content, mimeType, QUrl(QStringLiteral("file:///chapter/fixture.xhtml")));
    // The wait is skipped when loadFinished already fired during setContent; the result is that
    // signal's success flag.
    if (finished.isEmpty() && !finished.wait(10000))
        return false;
    return finished.first().first().toBool();
}

void evaluateScripts(QWebFrame *frame)
{
    // The reader's own list of the page scripts, in its order.
    FileManagement files(nullptr);
    // Evaluated in the returned order; the results are ignored.
    for (const QString &text : files.injectCustomJS())
        frame->evaluateJavaScript(text);
}

QByteArray xhtmlChapter(const QString &body)
{
    // body goes in as markup, not escaped; the head script and the onload handler set the same
    // flag, so the flag shows if either one ran.
    return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                   "<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"/>"
                   "<title>Fixture</title>"
                   "<script type=\"text/javascript\">window.bookScriptRan = true;</script></head>\n"
                   "<body onload=\"window.bookScriptRan = true;\">%1</body>\n</html>\n")
            .arg(body)
            .toUtf8();
}

} // namespace PageScriptLoader
