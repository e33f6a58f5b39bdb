#ifndef BOOKPAGE_H
#define BOOKPAGE_H

#include <QWebPage>

#include <functional>

class BookNetworkAccessManager;

// The reader's web page. A book page cannot send the reader away by itself
// (a refresh, a form, a script): its frames and its own navigations stay
// inside the book's folder, never on data:, blob: or about: documents other
// than about:blank; only a link the user follows leaves the book, through
// the view's link handling. Its frames and objects holding documents are
// as many and nested as deep as the network access lets a page load have.
class BookPage : public QWebPage
{
    Q_OBJECT

public:
    BookPage(BookNetworkAccessManager *network, QObject *parent);

    // Whether a frame of this page may show url when the user did not ask for it.
    bool mayShow(const QUrl &url, const QWebFrame *frame) const;

    // Shows an image of the book that a frame was to load as its document.
    void setImageViewer(std::function<void(QWebFrame *, const QUrl &)> viewer);

    // A load that failed (a file the book does not have, a refused target)
    // shows the reader's own short page, never the engine's, which names the
    // folder the book was unpacked to.
    bool supportsExtension(Extension extension) const override;
    bool extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output) override;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    static QString shownName(const QUrl &url);

    BookNetworkAccessManager *network;
    std::function<void(QWebFrame *, const QUrl &)> m_imageViewer;
};

#endif // BOOKPAGE_H
