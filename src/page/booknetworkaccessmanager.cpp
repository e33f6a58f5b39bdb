#include "page/booknetworkaccessmanager.h"
#include "log/logcategories.h"

#include "appglobals.h"
#include "filebrowser.h"
#include "filemanagement.h"
#include "net/bufferreply.h"
#include "page/bookdocument.h"
#include "page/bookfilepreparation.h"
#include "page/bookfiles.h"
#include "book/bookurl.h"
#include "book/filebelow.h"
#include "page/dataurls.h"
#include "page/pagefilework.h"
#include "page/pageload.h"
#include "page/pageuses.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QWebElement>
#include <QWebFrame>

namespace {

using BookFilePreparation::Prepared;

// Without a scheme of its own a URL can reach nothing outside the program:
// the reader's own resources. A qrc: URL naming a host is none of the
// reader's, and the resource loader never finishes its reply. No data: URL:
// the page is served those of its documents and sheets as files, within
// the page's budgets.
bool isInternal(const QUrl &url)
{
    return url.scheme() == QLatin1String("qrc") && url.host().isEmpty();
}

bool isWeb(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

int nestingOf(const QWebFrame *frame)
{
    int nesting = 0;
    for (const QWebFrame *f = frame->parentFrame(); f; f = f->parentFrame())
        ++nesting;
    return nesting;
}

// The depth of an element in its document, itself counted.
int depthOf(QWebElement element)
{
    int depth = 0;
    for (; !element.isNull(); element = element.parent())
        ++depth;
    return depth;
}

} // namespace

BookNetworkAccessManager::BookNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_limits(BookLimits::fromSettings())
    , m_page(std::make_shared<PageLoad>(m_limits))
    , m_work(new PageFileWork(this))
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
// their style attributes. Nothing is a data: URL: the engine would read
// those itself, past the clamps and budgets of every file the book is
// served; the document filter gives the page URLs of the reader's own for
// the bytes of those it shows. Images may also be the program's own
// resources: the annotation icons the page scripts draw.
QByteArray BookNetworkAccessManager::policy()
{
    return QByteArrayLiteral("default-src 'none'; script-src 'none'; connect-src 'none'; form-action 'none'; "
                             "img-src 'self' qrc:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
                             "media-src 'self'; frame-src 'self'; child-src 'self'; object-src 'self'");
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

void BookNetworkAccessManager::startPageLoad()
{
    m_page = std::make_shared<PageLoad>(m_limits);
    m_servedAs.clear();
    m_uses.reset();
}

bool BookNetworkAccessManager::mayLoadFrame(const QWebFrame *frame)
{
    const int nesting = nestingOf(frame);
    if (nesting == 0)
        return true;
    if (!m_page->takeFrame(nesting)) {
        qWarning().noquote() << "Refused a frame nested" << nesting << "deep: the page has all the frames it may have";
        return false;
    }
    m_page->setFrameDepth(frame, depthOf(frame->ownerElement()) + m_page->frameDepth(frame->parentFrame()));
    return true;
}

// Every file request gets a reply at once; what it is served is decided in
// the order of the requests, on this thread from the file's name and size,
// on a worker from its content.
QNetworkReply *BookNetworkAccessManager::serveBookFile(const QNetworkRequest &request)
{
    auto *reply = new BufferReply(this, request, GetOperation);
    serve(m_work->enter(reply), request);
    return reply;
}

void BookNetworkAccessManager::serve(quint64 entry, const QNetworkRequest &request)
{
    const QString root = BookUrl::bookRoot(currentBookFolder);
    if (root.isEmpty())
        return answerRefused(entry, request, "no book is open");
    if (DataUrls::isReaderUrl(request.url(), root))
        return serveDataUrl(entry, request, root);
    const QString path = bookPathOf(request.url(), root);
    if (FileBrowser::isComing(path))
        return serveWhenOut(entry, request, path);
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile()) {
        qCDebug(lcReader).noquote() << "not in the book:" << request.url().toString(QUrl::RemoveQuery);
        return answerFailed(entry, QNetworkReply::ContentNotFoundError, QStringLiteral("No such file in the book"));
    }
    if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return answerRefused(entry, request, "a local file outside the book");

    BookFilePreparation::Job job;
    job.file = canonical;
    job.inContainerPath = canonical.mid(canonicalRoot.size() + 1);
    job.url = request.url();
    job.root = root;
    job.type = BookFiles::contentTypeOf(canonical);
    job.kind = BookDocument::kindOf(job.type);
    job.encryption = m_encryption;
    job.limits = m_limits;
    job.policyMeta = policyMeta();
    QString name = BookUrl::hrefOf(request.url(), currentBookFolder);
    if (name.isEmpty())
        name = job.inContainerPath;
    if (file.size() > BookFiles::sizeLimitOf(job.type, m_limits))
        return answerTooLarge(entry, job.type, file.size(), name);
    if (isAnotherUrl(request, canonical))
        return answerRefused(entry, request, "a file of the book the page already has under another URL");
    serveJob(entry, request, job, name, file.size());
}

// The bytes of a data: URL the page was given the reader's URL for, served
// as a file of the book of the same type and size would be.
void BookNetworkAccessManager::serveDataUrl(quint64 entry, const QNetworkRequest &request, const QString &root)
{
    const QString path = QDir::cleanPath(request.url().toLocalFile());
    const DataUrls::Held *held = m_page->heldDataUrl(path);
    if (!held) {
        qCDebug(lcReader).noquote() << "not held by the page:" << request.url().toString(QUrl::RemoveQuery);
        return answerFailed(entry, QNetworkReply::ContentNotFoundError, QStringLiteral("No such data in the page"));
    }
    BookFilePreparation::Job job;
    job.held = held->bytes;
    job.isHeld = true;
    job.file = path;
    job.inContainerPath = QStringLiteral("data:") + held->type;
    job.url = request.url();
    job.root = root;
    job.type = held->type;
    job.kind = BookDocument::kindOf(job.type);
    job.limits = m_limits;
    job.policyMeta = policyMeta();
    if (held->bytes.size() > BookFiles::sizeLimitOf(job.type, m_limits))
        return answerTooLarge(entry, job.type, held->bytes.size(), job.inContainerPath);
    if (isAnotherUrl(request, path))
        return answerRefused(entry, request, "data the page already has under another URL");
    serveJob(entry, request, job, job.inContainerPath, held->bytes.size());
}

// What the page may be served of a file, counted against its budgets, then
// prepared on a worker.
void BookNetworkAccessManager::serveJob(quint64 entry, const QNetworkRequest &request, BookFilePreparation::Job job,
                                        const QString &name, qint64 size)
{
    const QString &canonical = job.file;
    const QString &root = job.root;
    const std::shared_ptr<PageLoad> page = m_page;
    PageFileWork::Lane lane = PageFileWork::Lane::Data;
    if (BookFiles::mayBeFont(job.type) && !page->takeFont(canonical, size)) {
        qWarning().noquote() << "not shown:" << name << "- the page has fonts of" << m_limits.maxPageFontBytes
                             << "bytes";
        return answerFailed(entry, QNetworkReply::ContentAccessDenied,
                            QStringLiteral("The page has all the fonts it may have"));
    }
    if (job.type == QLatin1String("text/css")) {
        job.sheetDepth = page->takeSheet(request.url());
        if (job.sheetDepth < 0) {
            qWarning().noquote() << "not shown:" << name << "- past the page's" << m_limits.maxPageStyleSheets
                                 << "style sheets or" << m_limits.maxImportDepth << "imports deep";
            return answerFailed(entry, QNetworkReply::ContentAccessDenied,
                                QStringLiteral("The page has all the style sheets it may have"));
        }
        job.namedSheets = page->namedSheets();
    }
    if (job.kind == BookDocument::Kind::Data) {
        job.imageShare = page->imageShare();
        job.pixelTurn = page->pixelTurn();
        if (job.type.startsWith(QLatin1String("image/")))
            lane = PageFileWork::Lane::Images;
    } else {
        lane = PageFileWork::Lane::Documents;
        job.uses = uses(root);
        job.limits.maxElementDepth -= frameDepthOf(request);
        if (job.limits.maxElementDepth <= 0) {
            qWarning().noquote() << "not shown:" << name << "- its frames lie" << m_limits.maxElementDepth
                                 << "elements deep";
            return answerNotShown(entry, name);
        }
    }
    m_work->run(entry, lane, [this, entry, request, name, page, job](const std::atomic<bool> &cancelled) {
        const Prepared prepared = BookFilePreparation::prepare(job, cancelled);
        return [this, entry, request, name, page, job, prepared](QNetworkReply *reply) {
            return served(entry, static_cast<BufferReply *>(reply), request, name, *page, job, prepared);
        };
    });
}

// The prepared file, given to the page; or, when a file that a count of use
// copies took for missing is still being unpacked, or came out since, counted
// again once it is out. Only a file below the book: the count never finds one
// outside it.
bool BookNetworkAccessManager::served(quint64 entry, BufferReply *reply, const QNetworkRequest &request,
                                      const QString &name, PageLoad &page, const BookFilePreparation::Job &job,
                                      const Prepared &prepared)
{
    const QString root = BookUrl::bookRoot(currentBookFolder);
    for (const QUrl &url : prepared.missingUses) {
        const QString path = root.isEmpty() ? QString() : bookPathOf(url, root);
        if (!path.isEmpty() && (FileBrowser::isComing(path) || !FileBelow(path, root).isEmpty())) {
            m_uses.reset();
            if (prepared.outcome != Prepared::Outcome::Served)
                break;
            serveWhenOut(entry, request, path);
            return false;
        }
    }
    switch (prepared.outcome) {
    case Prepared::Outcome::Unreadable:
        reply->fail(QNetworkReply::ContentAccessDenied, prepared.why);
        return true;
    case Prepared::Outcome::Encrypted:
        if (job.kind != BookDocument::Kind::Data) {
            reply->setHeaderValue("Content-Security-Policy", policy());
            reply->finish(notShownPage(job.inContainerPath), QStringLiteral("text/html; charset=utf-8"));
        } else {
            reply->fail(QNetworkReply::ContentAccessDenied, QStringLiteral("This file of the book is encrypted"));
        }
        return true;
    case Prepared::Outcome::NotShown:
        qWarning().noquote() << "not shown:" << name << "-" << prepared.why;
        reply->setHeaderValue("Content-Security-Policy", policy());
        reply->finish(notShownPage(name), QStringLiteral("text/html; charset=utf-8"));
        return true;
    case Prepared::Outcome::Refused:
        qWarning().noquote() << "not shown:" << name << "-" << prepared.why;
        reply->fail(QNetworkReply::ContentAccessDenied,
                    QStringLiteral("This image of the book is too large for the page"));
        return true;
    case Prepared::Outcome::Served:
        break;
    }
    page.holdDataUrls(prepared.dataUrls);
    page.addImports(prepared.imports, job.sheetDepth);
    page.addImageReferences(prepared.imageReferences);
    const BookDocument::Kind kind = BookDocument::kindOf(prepared.contentType);
    if (kind == BookDocument::Kind::XhtmlPage || kind == BookDocument::Kind::HtmlPage)
        m_bookPages.insert(request.url().adjusted(QUrl::RemoveFragment));
    reply->setHeaderValue("Content-Security-Policy", policy());
    const bool parsedAsXml = kind == BookDocument::Kind::XhtmlPage || kind == BookDocument::Kind::XmlDocument;
    reply->finish(prepared.content, prepared.contentType,
                  parsedAsXml ? BufferReply::Release::Whole : BufferReply::Release::InPieces);
    return true;
}

// A file of the book still being unpacked, the request's own or one its count
// of use copies reads, is waited for: the request is served once it is out,
// which may mean waiting for the next file the count reads.
void BookNetworkAccessManager::serveWhenOut(quint64 entry, const QNetworkRequest &request, const QString &path)
{
    FileBrowser::whenOut(path, this, [this, entry, request](bool out) {
        if (out)
            serve(entry, request);
        else
            answerFailed(entry, QNetworkReply::ContentNotFoundError, QStringLiteral("The book could not be unpacked"));
    });
}

// A path written from the container root names a file below the book's id folder.
QString BookNetworkAccessManager::bookPathOf(const QUrl &url, const QString &root) const
{
    return BookFiles::bookPathOf(url, root, currentBookFolder, m_fallbacks, &FileBrowser::isBookFile);
}

// The documents of the page shown, kept from one of its documents to the next.
std::shared_ptr<PageUses> BookNetworkAccessManager::uses(const QString &root)
{
    if (!m_uses)
        m_uses = std::make_shared<PageUses>(root, currentBookFolder, m_encryption, m_fallbacks, m_limits);
    return m_uses;
}

// How deep the elements holding the document of a frame lie, when the
// request is for that document; 0 for any other.
int BookNetworkAccessManager::frameDepthOf(const QNetworkRequest &request) const
{
    const QWebFrame *frame = qobject_cast<const QWebFrame *>(request.originatingObject());
    if (!frame || !frame->parentFrame()
        || frame->requestedUrl().adjusted(QUrl::RemoveFragment) != request.url().adjusted(QUrl::RemoveFragment))
        return 0;
    return m_page->frameDepth(frame);
}

void BookNetworkAccessManager::answerRefused(quint64 entry, const QNetworkRequest &request, const char *why)
{
    qWarning().noquote() << "Refused request for" << request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                         << "-" << why;
    answerFailed(entry, QNetworkReply::ContentAccessDenied, QStringLiteral("Refused"));
}

void BookNetworkAccessManager::answerFailed(quint64 entry, QNetworkReply::NetworkError error, const QString &text)
{
    m_work->finish(entry, [error, text](QNetworkReply *reply) {
        static_cast<BufferReply *>(reply)->fail(error, text);
        return true;
    });
}

// A page of the reader's own in place of a document it will not show; it
// names the file as the book does, never the folder it was unpacked to.
void BookNetworkAccessManager::answerNotShown(quint64 entry, const QString &name)
{
    m_work->finish(entry, [name](QNetworkReply *reply) {
        auto *page = static_cast<BufferReply *>(reply);
        page->setHeaderValue("Content-Security-Policy", policy());
        page->finish(notShownPage(name), QStringLiteral("text/html; charset=utf-8"));
        return true;
    });
}

// A document over its limit gets the reader's own page, anything else a
// failed reply; neither reads the file.
void BookNetworkAccessManager::answerTooLarge(quint64 entry, const QString &type, qint64 size, const QString &name)
{
    qWarning().noquote() << "not shown:" << name << "-" << size << "bytes, more than"
                         << BookFiles::sizeLimitOf(type, m_limits);
    if (BookDocument::kindOf(type) != BookDocument::Kind::Data)
        return answerNotShown(entry, name);
    answerFailed(entry, QNetworkReply::ContentAccessDenied, QStringLiteral("This file of the book is too large"));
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
