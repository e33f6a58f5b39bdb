#ifndef BOOKSTOREPAGE_H
#define BOOKSTOREPAGE_H

#include "page/userlinkclick.h"

#include <QString>
#include <QWebPage>

// The page of the account page's web view. It shows the bookstore host's
// pages over HTTPS only: whatever the page does by itself (scripts, refreshes,
// redirects) stays on the bookstore host, and a link away from it goes to the
// desktop browser or mail client only when the user has just clicked that
// very link (or pressed Return on it) in the view. It carries no bridge
// object and no page scripts of the reader.
class BookstorePage : public QWebPage
{
    Q_OBJECT

public:
    // host: the bookstore host as the settings give it, possibly with a port.
    // The view the page is shown in is watched for the user's input.
    BookstorePage(const QString &host, QWidget *view);

    bool isBookstoreUrl(const QUrl &url) const;
    // Whether the main frame's last navigation was one this page refused (a
    // load that then ends unfinished did not fail for want of a network).
    bool refusedLastNavigation() const { return m_refusedLast; }

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_host;
    UserLinkClick m_userLink;
    bool m_refusedLast = false;
};

#endif // BOOKSTOREPAGE_H
