/*
 * Decides and answers every request the book's web view makes. Internal qrc: and data: URLs go to
 * the base manager. file: URLs are only read, and only from the open book's id folder; page
 * documents get a policy that stops their scripts. http(s) passes once for the URL allowNavigation
 * named, or for a frame whose whole chain is web. Anything else gets a logged access-denied reply.
 */
#include "booknetworkaccessmanager.h"

#include "appglobals.h"
#include "bookurl.h"
#include "bufferreply.h"
#include "filebrowser.h"
#include "filemanagement.h"
#include "pendingreply.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QWebFrame>

namespace {

QString contentTypeOf(const QString &path)
{
    // .xhtml and .xht are named here, .htm too; every other suffix, ".html" included, is left to
    // MimeTypeBySuffix.
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".xhtml")) || lower.endsWith(QLatin1String(".xht")))
        return QStringLiteral("application/xhtml+xml");
    if (lower.endsWith(QLatin1String(".htm")))
        return QStringLiteral("text/html");
    return MimeTypeBySuffix(path);
}

// Without a scheme of its own a URL can reach nothing outside the program.
bool isInternal(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

bool isWeb(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

BookNetworkAccessManager::BookNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

void BookNetworkAccessManager::allowNavigation(const QUrl &url)
{
    allowedNavigation = isWeb(url) ? url.adjusted(QUrl::RemoveFragment) : QUrl();
}

QByteArray BookNetworkAccessManager::policyMeta()
{
    // script-src 'none' keeps every script of the page from running.
    return QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"/>");
}

QByteArray BookNetworkAccessManager::withPolicy(const QByteArray &document)
{
    // The space or ">" after the name keeps "<header>" from matching. "<head lang=x>" gets the
    // meta right after its ">"; with no head, a head holding it follows the html tag; with
    // neither, it is put first.
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression html(QStringLiteral("<html(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Latin-1 keeps byte offsets; the tags looked for are ASCII in any
    // ASCII-compatible encoding.
    const QString text = QString::fromLatin1(document);
    QByteArray out = document;
    QRegularExpressionMatch match = head.match(text);
    if (match.hasMatch())
        return out.insert(match.capturedEnd(), policyMeta());
    match = html.match(text);
    if (match.hasMatch())
        return out.insert(match.capturedEnd(), "<head>" + policyMeta() + "</head>");
    return policyMeta() + out;
}

QNetworkReply *BookNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                       QIODevice *outgoingData)
{
    const QUrl url = request.url();
    if (isInternal(url))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (url.scheme() == QLatin1String("file")) {
        // Only GET and HEAD pass, so a page cannot send data to a file: URL.
        if (op != GetOperation && op != HeadOperation)
            return refuse(request, "only reading is allowed");
        return serveBookFile(request);
    }
    if (isWeb(url)) {
        // The allowance is used once: it is cleared here, and a second load of the same URL needs
        // a new allowNavigation.
        if (!allowedNavigation.isEmpty() && url.adjusted(QUrl::RemoveFragment) == allowedNavigation) {
            allowedNavigation.clear();
            return QNetworkAccessManager::createRequest(op, request, outgoingData);
        }
        // originatingObject may be no QWebFrame; the cast then gives null, which isWebFrame
        // refuses.
        if (isWebFrame(qobject_cast<QWebFrame *>(request.originatingObject())))
            return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
    return refuse(request, "a page of the book reaches nothing outside the book");
}

// A web page the user followed a link to may load its own remote parts; it
// never gets the bridge or any local file.
bool BookNetworkAccessManager::isWebFrame(const QWebFrame *frame)
{
    if (!frame)
        return false;
    // Any ancestor that is no web page counts against it, such as a book page holding a web
    // iframe.
    for (const QWebFrame *f = frame; f; f = f->parentFrame())
        if (!isWeb(f->url()))
            return false;
    return true;
}

bool BookNetworkAccessManager::mayLeaveFor(const QUrl &url, const QWebFrame *frame) const
{
    // Only web URLs are judged here. The allowance is read, not cleared; createRequest clears it.
    if (!isWeb(url))
        return true;
    return url.adjusted(QUrl::RemoveFragment) == allowedNavigation || isWebFrame(frame);
}

QNetworkReply *BookNetworkAccessManager::serveBookFile(const QNetworkRequest &request)
{
    const QString root = BookUrl::bookRoot(currentBookFolder);
    if (root.isEmpty())
        return refuse(request, "no book is open");
    // A file of the book still being unpacked is served once it is out.
    if (FileBrowser::isComing(request.url().toLocalFile())) {
        PendingReply *pending = new PendingReply(this, request, GetOperation);
        // The pending reply is returned at once. Later it is finished by a fresh serveBookFile,
        // which makes every check again, or with not-found when unpacking failed.
        FileBrowser::whenOut(request.url().toLocalFile(), pending, [this, pending, request](bool out) {
            pending->finishWith(out ? serveBookFile(request)
                                    : new BufferReply(this, request, GetOperation, QNetworkReply::ContentNotFoundError,
                                                      QStringLiteral("The book could not be unpacked")));
        });
        return pending;
    }
    const QFileInfo file(request.url().toLocalFile());
    const QString canonical = file.canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // A missing file is answered before the outside check, so one outside the book reads as not
    // found.
    if (canonical.isEmpty() || !file.isFile()) {
        qDebug().noquote() << "not in the book:" << request.url().toString(QUrl::RemoveQuery);
        return new BufferReply(this, request, GetOperation, QNetworkReply::ContentNotFoundError,
                               QStringLiteral("No such file in the book"));
    }
    // Canonical paths have their links followed, so a link inside the book that leads out is
    // refused.
    if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return refuse(request, "a local file outside the book");

    QFile source(canonical);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cannot read" << canonical << source.errorString();
        // The reply carries the error string QFile gave.
        return new BufferReply(this, request, GetOperation, QNetworkReply::ContentAccessDenied,
                               source.errorString());
    }
    QByteArray content = source.readAll();
    // Only page documents get the policy; images, styles and the like are sent as read.
    if (BookUrl::isPageDocument(canonical))
        content = withPolicy(content);
    return new BufferReply(this, request, GetOperation, content, contentTypeOf(canonical));
}

QNetworkReply *BookNetworkAccessManager::refuse(const QNetworkRequest &request, const char *why)
{
    // The query and user info are left out of the log.
    qWarning().noquote() << "Refused request for" << request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                         << "-" << why;
    // The reply only says "Refused"; why is written to the log alone.
    return new BufferReply(this, request, GetOperation, QNetworkReply::ContentAccessDenied,
                           QStringLiteral("Refused"));
}
