#include "page/booknetworkaccessmanager.h"

#include "appglobals.h"
#include "filebrowser.h"
#include "filemanagement.h"
#include "net/bufferreply.h"
#include "page/bookdocument.h"
#include "page/bookmedia.h"
#include "page/bookurl.h"
#include "page/epubcss.h"
#include "page/filebelow.h"
#include "page/svgusegraph.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QWebFrame>

namespace {

QString contentTypeOf(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".htm")))
        return QStringLiteral("text/html");
    return MimeTypeBySuffix(lower);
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

bool isFont(const QString &type)
{
    return type.startsWith(QLatin1String("font/")) || type.startsWith(QLatin1String("application/x-font-"));
}

// The page a request is made for: the document of its top frame.
QUrl pageOf(const QNetworkRequest &request)
{
    const QWebFrame *frame = qobject_cast<const QWebFrame *>(request.originatingObject());
    while (frame && frame->parentFrame())
        frame = frame->parentFrame();
    return frame ? frame->url().adjusted(QUrl::RemoveFragment) : QUrl();
}

// The file as the book names it, never the folder it was unpacked to.
QString nameInBook(const QUrl &url, const QString &inContainerPath)
{
    const QString href = BookUrl::hrefOf(url, currentBookFolder);
    return href.isEmpty() ? inContainerPath : href;
}

// An HTML page that is an XHTML chapter gets the anchors it would get as one;
// any other is served as it is.
QByteArray anchoredHtml(const QByteArray &content, const QString &name)
{
    QByteArray anchored;
    QString why;
    if (BookDocument::withHtmlAnchors(content, &anchored, &why))
        return anchored;
    qDebug().noquote() << "no anchors in" << name << "-" << why;
    return content;
}

} // namespace

BookNetworkAccessManager::BookNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_limits(BookLimits::fromSettings())
{
}

BookNetworkAccessManager::~BookNetworkAccessManager() = default;

void BookNetworkAccessManager::setEncryption(const BookEncryption &encryption)
{
    m_encryption = encryption;
    m_uses.reset();
}

void BookNetworkAccessManager::setFallbacks(const ResourceFallbacks &fallbacks)
{
    m_fallbacks = fallbacks;
    m_uses.reset();
}

void BookNetworkAccessManager::allowNavigation(const QUrl &url)
{
    allowedNavigation = isWeb(url) ? url.adjusted(QUrl::RemoveFragment) : QUrl();
}

// 'self' is every file URL to the web view; the network manager serves
// files of the open book only. Styles may be inline: books style elements by
// their style attributes. No style sheet is a data: URL: the engine reads
// those itself, past the clamps of every sheet the book is served. Images may
// also be the program's own resources: the annotation icons the page scripts
// draw.
QByteArray BookNetworkAccessManager::policy()
{
    return QByteArrayLiteral("default-src 'none'; script-src 'none'; connect-src 'none'; form-action 'none'; "
                             "img-src 'self' data: qrc:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
                             "media-src 'self' data:; frame-src 'self'; child-src 'self'; object-src 'self'");
}

QByteArray BookNetworkAccessManager::policyMeta()
{
    return "<meta xmlns=\"http://www.w3.org/1999/xhtml\" http-equiv=\"Content-Security-Policy\" content=\""
            + policy() + "\"/>";
}

bool BookNetworkAccessManager::servedAsBookPage(const QUrl &url) const
{
    return m_bookPages.contains(url.adjusted(QUrl::RemoveFragment));
}

QNetworkReply *BookNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                       QIODevice *outgoingData)
{
    const QUrl url = request.url();
    if (isInternal(url))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (url.scheme() == QLatin1String("file")) {
        if (op != GetOperation && op != HeadOperation)
            return refuse(request, "only reading is allowed");
        return serveBookFile(request);
    }
    if (isWeb(url)) {
        if (!allowedNavigation.isEmpty() && url.adjusted(QUrl::RemoveFragment) == allowedNavigation) {
            allowedNavigation.clear();
            return QNetworkAccessManager::createRequest(op, request, outgoingData);
        }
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
    for (const QWebFrame *f = frame; f; f = f->parentFrame())
        if (!isWeb(f->url()))
            return false;
    return true;
}

bool BookNetworkAccessManager::mayLeaveFor(const QUrl &url, const QWebFrame *frame) const
{
    if (!isWeb(url))
        return true;
    return url.adjusted(QUrl::RemoveFragment) == allowedNavigation || isWebFrame(frame);
}

QNetworkReply *BookNetworkAccessManager::serveBookFile(const QNetworkRequest &request)
{
    const QString root = BookUrl::bookRoot(currentBookFolder);
    if (root.isEmpty())
        return refuse(request, "no book is open");
    const QString path = bookPathOf(request.url(), root);
    if (FileBrowser::isComing(path))
        return servedWhenOut(request, path);
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile()) {
        qDebug().noquote() << "not in the book:" << request.url().toString(QUrl::RemoveQuery);
        return new BufferReply(this, request, GetOperation, QNetworkReply::ContentNotFoundError,
                               QStringLiteral("No such file in the book"));
    }
    if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return refuse(request, "a local file outside the book");

    const QString type = contentTypeOf(canonical);
    const BookDocument::Kind kind = BookDocument::kindOf(type);
    const QString inContainerPath = canonical.mid(canonicalRoot.size() + 1);
    if (file.size() > sizeLimitOf(type))
        return tooLarge(request, type, file.size(), nameInBook(request.url(), inContainerPath));
    followPage(request);
    if (isAnotherUrl(request, canonical))
        return refuse(request, "a file of the book the page already has under another URL");

    QFile source(canonical);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cannot read" << canonical << source.errorString();
        return new BufferReply(this, request, GetOperation, QNetworkReply::ContentAccessDenied,
                               source.errorString());
    }
    QByteArray content = source.readAll();
    QString encrypted;
    if (!m_encryption.decode(inContainerPath, &content, &encrypted)) {
        qWarning().noquote() << "cannot read" << inContainerPath << "- it is" << encrypted;
        if (kind != BookDocument::Kind::Data)
            return notShown(request, inContainerPath);
        return new BufferReply(this, request, GetOperation, QNetworkReply::ContentAccessDenied,
                               QStringLiteral("This file of the book is encrypted"));
    }
    QByteArray served;
    QString why;
    bool ok = true;
    const QUrl url = request.url();
    m_comingUseFile.clear();
    switch (kind) {
    case BookDocument::Kind::XhtmlPage: {
        QByteArray anchored;
        ok = BookDocument::withinBounds(content, url, uses(), m_limits, &why)
                && BookDocument::withAnchors(content, &anchored, &why)
                && BookDocument::withPolicyXhtml(anchored, policyMeta(), &served, &why);
        break;
    }
    case BookDocument::Kind::HtmlPage:
        ok = BookDocument::htmlWithinBounds(content, url, uses(), m_limits, &why)
                && BookDocument::withPolicyHtml(anchoredHtml(content, inContainerPath), policyMeta(), &served, &why);
        break;
    case BookDocument::Kind::XmlDocument:
        ok = BookDocument::withinBounds(content, url, uses(), m_limits, &why)
                && BookDocument::withoutScripts(content, &served, &why);
        break;
    case BookDocument::Kind::Data:
        served = type == QLatin1String("text/css") ? EpubCss::withEngineNames(content) : content;
        break;
    }
    if (!m_comingUseFile.isEmpty()) {
        // The count took that file for missing: it is counted again once it is out.
        const QString coming = m_comingUseFile;
        m_uses.reset();
        if (ok)
            return servedWhenOut(request, coming);
    }
    if (ok)
        ok = BookMedia::withMediaInside(served, kind, request.url(), root, &served, &why);
    QString name = BookUrl::hrefOf(request.url(), currentBookFolder);
    if (name.isEmpty())
        name = inContainerPath;
    if (!ok) {
        qWarning().noquote() << "not shown:" << name << "-" << why;
        return notShown(request, name);
    }
    if (kind == BookDocument::Kind::XhtmlPage || kind == BookDocument::Kind::HtmlPage)
        m_bookPages.insert(request.url().adjusted(QUrl::RemoveFragment));
    auto *reply = new BufferReply(this, request, GetOperation, served, type);
    reply->setHeaderValue("Content-Security-Policy", policy());
    return reply;
}

// A file of the book still being unpacked, the request's own or one its count
// of use copies reads, is waited for: the request is served once it is out,
// which may mean waiting for the next file the count reads.
QNetworkReply *BookNetworkAccessManager::servedWhenOut(const QNetworkRequest &request, const QString &path)
{
    BufferReply *pending = new BufferReply(this, request, GetOperation);
    FileBrowser::whenOut(path, pending, [this, pending, request](bool out) {
        QNetworkReply *served = out ? serveBookFile(request)
                                    : new BufferReply(this, request, GetOperation, QNetworkReply::ContentNotFoundError,
                                                      QStringLiteral("The book could not be unpacked"));
        if (served->isFinished())
            pending->finishWith(served);
        else
            connect(served, &QNetworkReply::finished, pending, [pending, served] { pending->finishWith(served); });
    });
    return pending;
}

// A path written from the container root names a file below the book's id folder.
QString BookNetworkAccessManager::bookPathOf(const QUrl &url, const QString &root) const
{
    const QUrl inContainer = BookUrl::containerUrl(url, currentBookFolder, &FileBrowser::isBookFile);
    return servedPath((inContainer.isValid() ? inContainer : url).toLocalFile(), root);
}

// The documents of the page shown, kept from one of its documents to the next.
SvgUseGraph *BookNetworkAccessManager::uses()
{
    if (!m_uses) {
        m_uses = std::make_unique<SvgUseGraph>([this](const QUrl &url) { return useFileOf(url); },
                                               [this](const QString &file, QByteArray *content) {
                                                   return readUseFile(file, content);
                                               });
    }
    return m_uses.get();
}

// The file of the book a use element names, found like serveBookFile finds
// it; none when it is over its size limit, which serveBookFile would not read
// either.
QString BookNetworkAccessManager::useFileOf(const QUrl &url)
{
    const QString root = BookUrl::bookRoot(currentBookFolder);
    if (root.isEmpty() || url.scheme() != QLatin1String("file") || !url.host().isEmpty())
        return QString();
    const QString path = bookPathOf(url, root);
    if (FileBrowser::isComing(path)) {
        m_comingUseFile = path;
        return QString();
    }
    const QString file = FileBelow(path, root);
    return file.isEmpty() || QFileInfo(file).size() > sizeLimitOf(contentTypeOf(file)) ? QString() : file;
}

bool BookNetworkAccessManager::readUseFile(const QString &file, QByteArray *content) const
{
    const QString root = QFileInfo(BookUrl::bookRoot(currentBookFolder)).canonicalFilePath();
    QFile source(file);
    if (root.isEmpty() || !source.open(QIODevice::ReadOnly))
        return false;
    *content = source.readAll();
    return m_encryption.decode(file.mid(root.size() + 1), content, nullptr);
}

qint64 BookNetworkAccessManager::sizeLimitOf(const QString &type) const
{
    if (isFont(type))
        return m_limits.maxFontBytes;
    if (type.startsWith(QLatin1String("image/")))
        return m_limits.maxImageBytes;
    return m_limits.maxResourceBytes;
}

// A document over its limit gets the reader's own page, anything else a
// failed reply; neither reads the file.
QNetworkReply *BookNetworkAccessManager::tooLarge(const QNetworkRequest &request, const QString &type, qint64 size,
                                                  const QString &name)
{
    qWarning().noquote() << "not shown:" << name << "-" << size << "bytes, more than" << sizeLimitOf(type);
    if (BookDocument::kindOf(type) != BookDocument::Kind::Data)
        return notShown(request, name);
    return new BufferReply(this, request, GetOperation, QNetworkReply::ContentAccessDenied,
                           QStringLiteral("This file of the book is too large"));
}

// One file is one resource of a page: the engine keeps a copy for every URL,
// so the same file under another query would be a copy more. Spellings of one
// path (a root-relative and a relative one, doubled slashes) are kept to a few.
bool BookNetworkAccessManager::isAnotherUrl(const QNetworkRequest &request, const QString &canonical)
{
    static constexpr int kMaxSpellings = 4;
    const QUrl url = request.url().adjusted(QUrl::RemoveFragment);
    QSet<QUrl> &served = m_servedAs[canonical];
    if (served.contains(url))
        return false;
    if (!served.isEmpty() && (served.begin()->query() != url.query() || served.size() >= kMaxSpellings))
        return true;
    served.insert(url);
    return false;
}

// What is kept of the files served to a page starts anew with each page.
void BookNetworkAccessManager::followPage(const QNetworkRequest &request)
{
    const QUrl page = pageOf(request);
    if (page == m_servedPage)
        return;
    m_servedPage = page;
    m_servedAs.clear();
    m_uses.reset();
}

// A file of a type the reader does not show is served as its manifest fallback.
QString BookNetworkAccessManager::servedPath(const QString &path, const QString &root) const
{
    if (m_fallbacks.isEmpty())
        return path;
    const QString fallback = m_fallbacks.fallbackOf(BookUrl::containerPath(QUrl::fromLocalFile(path), currentBookFolder));
    return fallback.isEmpty() ? path : root + QLatin1Char('/') + fallback;
}

// A page of the reader's own in place of a document it will not show; it
// names the file as the book does, never the folder it was unpacked to.
QNetworkReply *BookNetworkAccessManager::notShown(const QNetworkRequest &request, const QString &name)
{
    auto *reply = new BufferReply(this, request, GetOperation, notShownPage(name), QStringLiteral("text/html; charset=utf-8"));
    reply->setHeaderValue("Content-Security-Policy", policy());
    return reply;
}

QByteArray BookNetworkAccessManager::notShownPage(const QString &name)
{
    const QString text = name.isEmpty() ? tr("This page of the book cannot be shown.")
                                        : tr("This page of the book cannot be shown: %1").arg(name.toHtmlEscaped());
    const QString page = QStringLiteral("<!DOCTYPE html><html><head>") + QString::fromUtf8(policyMeta())
            + QStringLiteral("<title>%1</title></head><body><p>%2</p></body></html>").arg(tr("Page not shown"), text);
    return page.toUtf8();
}

QNetworkReply *BookNetworkAccessManager::refuse(const QNetworkRequest &request, const char *why)
{
    qWarning().noquote() << "Refused request for" << request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                         << "-" << why;
    return new BufferReply(this, request, GetOperation, QNetworkReply::ContentAccessDenied,
                           QStringLiteral("Refused"));
}
