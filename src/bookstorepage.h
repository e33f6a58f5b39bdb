#ifndef BOOKSTOREPAGE_H
#define BOOKSTOREPAGE_H

#include <QString>
#include <QWebPage>

// The page of the account page's web view. It shows the bookstore host's
// pages over HTTPS only: a link the user clicks to anywhere else opens in
// the desktop browser, and the page's own redirects within the bookstore are
// followed. It carries no bridge object and no page scripts of the reader.
class BookstorePage : public QWebPage
{
    Q_OBJECT

public:
    // host: the bookstore host as the settings give it, possibly with a port.
    BookstorePage(const QString &host, QObject *parent = nullptr);

    bool isBookstoreUrl(const QUrl &url) const;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    QString m_host;
};

#endif // BOOKSTOREPAGE_H
