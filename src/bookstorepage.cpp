#include "bookstorepage.h"

#include <QDebug>
#include <QDesktopServices>
#include <QNetworkRequest>
#include <QUrl>

BookstorePage::BookstorePage(const QString &host, QObject *parent)
    : QWebPage(parent)
    , m_host(host)
{
}

bool BookstorePage::isBookstoreUrl(const QUrl &url) const
{
    if (url.scheme() != QLatin1String("https"))
        return false;
    const QUrl bookstore(QStringLiteral("https://") + m_host + QLatin1Char('/'));
    return url.host().compare(bookstore.host(), Qt::CaseInsensitive) == 0 && url.port(443) == bookstore.port(443);
}

// A click on a link away from the bookstore goes to the desktop browser; what
// the page navigates to by itself (its redirects) is followed, over HTTPS only.
bool BookstorePage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    const QUrl url = request.url();
    const bool secure = url.scheme() == QLatin1String("https");
    if (type == NavigationTypeLinkClicked && !isBookstoreUrl(url)) {
        if (secure || url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("mailto"))
            QDesktopServices::openUrl(url);
        return false;
    }
    if (!secure) {
        qDebug() << "Not shown in the account page:" << url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        return false;
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
