#include "pagescriptloader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>
#include <QWebFrame>

namespace PageScriptLoader {

static const char scriptFolder[] = ":/autoload/epubjs/";

QStringList scriptNames()
{
    return QDir(QString::fromLatin1(scriptFolder)).entryList(QStringList() << QStringLiteral("*.js"), QDir::Files,
                                                             QDir::Name | QDir::IgnoreCase);
}

QStringList scriptTexts()
{
    QStringList texts;
    for (const QString &name : scriptNames()) {
        QFile file(QString::fromLatin1(scriptFolder) + name);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "cannot read page script" << name;
            texts << QString();
            continue;
        }
        texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

bool loadContent(QWebFrame *frame, const QByteArray &content, const QString &mimeType)
{
    // setContent may finish the load before it returns: listen first.
    QSignalSpy finished(frame, &QWebFrame::loadFinished);
    frame->setContent(content, mimeType, QUrl(QStringLiteral("file:///chapter/fixture.xhtml")));
    if (finished.isEmpty() && !finished.wait(10000))
        return false;
    return finished.first().first().toBool();
}

void evaluateScripts(QWebFrame *frame)
{
    for (const QString &text : scriptTexts())
        frame->evaluateJavaScript(text);
}

QByteArray xhtmlChapter(const QString &body)
{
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
