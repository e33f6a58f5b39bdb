/*
 * Makes the reader page load everything through the book's network access manager, and refuses any
 * navigation a frame starts itself to an address that manager will not leave for; it logs the
 * address without query or user info.
 */
#include "bookpage.h"

#include "booknetworkaccessmanager.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QWebFrame>

BookPage::BookPage(BookNetworkAccessManager *network, QObject *parent)
    : QWebPage(parent)
    , network(network)
{
    setNetworkAccessManager(network);
}

bool BookPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    // A clicked link, or a request with no frame, skips this check and goes to the base class.
    if (type != NavigationTypeLinkClicked && frame && !network->mayLeaveFor(request.url(), frame)) {
        qWarning().noquote() << "Refused navigation to"
                             << request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        return false;
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
