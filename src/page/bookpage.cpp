#include "page/bookpage.h"
#include "log/logcategories.h"

#include "appglobals.h"
#include "filebrowser.h"
#include "page/booknetworkaccessmanager.h"
#include "book/bookurl.h"
#include "book/readingorder.h"

#include <QDebug>
#include <QDir>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebFrame>

BookPage::BookPage(BookNetworkAccessManager *network, QObject *parent)
    : QWebPage(parent)
    , network(network)
{
    setNetworkAccessManager(network);
    // What the page is served is counted per load of its main frame, frames and all.
    connect(mainFrame(), &QWebFrame::loadStarted, network, &BookNetworkAccessManager::startPageLoad);
}

bool BookPage::mayShow(const QUrl &url, const QWebFrame *frame) const
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("about"))
        return url.path() == QLatin1String("blank");
    if (scheme == QLatin1String("file")) {
        const QString root = BookUrl::bookRoot(currentBookFolder);
        return !root.isEmpty() && url.host().isEmpty()
                && QDir::cleanPath(url.path(QUrl::FullyDecoded)).startsWith(root + QLatin1Char('/'));
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return network->mayLeaveFor(url, frame);
    return false;
}

void BookPage::setImageViewer(std::function<void(QWebFrame *, const QUrl &)> viewer)
{
    m_imageViewer = std::move(viewer);
}

bool BookPage::supportsExtension(Extension extension) const
{
    return extension == ErrorPageExtension || QWebPage::supportsExtension(extension);
}

bool BookPage::extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output)
{
    if (extension != ErrorPageExtension)
        return QWebPage::extension(extension, option, output);
    const auto *failure = static_cast<const ErrorPageExtensionOption *>(option);
    auto *page = static_cast<ErrorPageExtensionReturn *>(output);
    if (!failure || !page)
        return false;
    qCDebug(lcReader).noquote() << "not loaded:" << shownName(failure->url) << "-" << failure->errorString;
    page->content = BookNetworkAccessManager::notShownPage(shownName(failure->url));
    page->contentType = QStringLiteral("text/html");
    page->encoding = QStringLiteral("utf-8");
    page->baseUrl = failure->url;
    return true;
}

// The book's own name of a file (from its package folder, else from its
// container root); a web address as it stands; no other local path.
QString BookPage::shownName(const QUrl &url)
{
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).left(200);
    const QString href = BookUrl::hrefOf(url, currentBookFolder);
    return href.isEmpty() ? BookUrl::containerPath(url, currentBookFolder) : href;
}

bool BookPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    // A link the page delegates to the view, which follows only the user's clicks.
    if (type == NavigationTypeLinkClicked)
        return QWebPage::acceptNavigationRequest(frame, request, type);
    if (!frame || !mayShow(request.url(), frame)) {
        qWarning().noquote() << "Refused navigation to"
                             << request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).left(200);
        return false;
    }
    // QtWebKit crashes when a frame leaves an image it shows as its document,
    // so an image of the book is never loaded that way: the viewer shows it
    // in a page of the reader's own. One the book lacks gets the short page
    // of a failed load.
    const QUrl url = request.url();
    if (url.isLocalFile() && ReadingOrder::kindOf(QString(), url.path()) == ReadingOrder::Kind::Image
        && FileBrowser::isBookFile(url.toLocalFile())) {
        QPointer<QWebFrame> target(frame);
        if (m_imageViewer)
            QTimer::singleShot(0, this, [this, target, url] {
                if (target)
                    m_imageViewer(target, url);
            });
        return false;
    }
    if (!network->mayLoadFrame(frame))
        return false;
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
