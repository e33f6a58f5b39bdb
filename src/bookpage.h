#ifndef BOOKPAGE_H
#define BOOKPAGE_H

#include <QWebPage>

class BookNetworkAccessManager;

// The reader's web page. A book page cannot send the reader away to the web
// by itself (a refresh, a form, a script): only a link the user follows
// leaves the book, through the view's link handling.
class BookPage : public QWebPage
{
    Q_OBJECT

public:
    BookPage(BookNetworkAccessManager *network, QObject *parent);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    BookNetworkAccessManager *network;
};

#endif // BOOKPAGE_H
