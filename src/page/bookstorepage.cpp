/*
 * Decides which navigations the account page's view may make. The view's own mouse releases and
 * key presses go, through the event filter, to a UserLinkClick, so that a later link-clicked
 * request for an address off the bookstore host can be checked against what the user just did.
 * Requests off the host never load in the view; clicked ones are handed to the desktop, and only
 * for web and mail schemes. The main frame's last verdict is kept for refusedLastNavigation.
 */
#include "page/bookstorepage.h"
#include "log/logcategories.h"

#include "page/desktopopener.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>

namespace {

QString shown(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).left(200);
}

} // namespace

BookstorePage::BookstorePage(const QString &host, QWidget *view)
    : QWebPage(view)
    , m_host(host)
{
    if (view)
        view->installEventFilter(this);
}

bool BookstorePage::isBookstoreUrl(const QUrl &url) const
{
    if (url.scheme() != QLatin1String("https"))
        return false;
    // Building the setting into a URL splits a host given as name:8443 into host and port;
    // port(443) makes an absent port equal an explicit 443, so both forms match.
    const QUrl bookstore(QStringLiteral("https://") + m_host + QLatin1Char('/'));
    return url.host().compare(bookstore.host(), Qt::CaseInsensitive) == 0 && url.port(443) == bookstore.port(443);
}

// Only the view's own input events count: a page's script makes none. The
// link is taken before the page sees the event.
bool BookstorePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        m_userLink.mouseReleased(this, static_cast<QMouseEvent *>(event)->pos());
    else if (event->type() == QEvent::KeyPress)
        m_userLink.keyPressed(this, static_cast<QKeyEvent *>(event));
    return QWebPage::eventFilter(watched, event);
}

bool BookstorePage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    const QUrl url = request.url();
    if (type == NavigationTypeLinkClicked && !isBookstoreUrl(url)) {
        const bool byUser = m_userLink.isUsersLink(url);
        const QString scheme = url.scheme();
        if (!byUser)
            qWarning().noquote() << "Not opening a link the user did not click:" << shown(url);
        else if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto"))
            DesktopOpener::open(url);
        return false;
    }
    // Only main frame verdicts touch the flag; a refused subframe leaves it as it was.
    const bool mainFrame = frame && frame == this->mainFrame();
    if (!isBookstoreUrl(url)) {
        qCDebug(lcReader).noquote() << "Not shown in the account page:" << shown(url);
        if (mainFrame)
            m_refusedLast = true;
        return false;
    }
    if (mainFrame)
        m_refusedLast = false;
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
