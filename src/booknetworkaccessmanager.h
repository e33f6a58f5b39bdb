#ifndef BOOKNETWORKACCESSMANAGER_H
#define BOOKNETWORKACCESSMANAGER_H

#include "bookencryption.h"

#include <QNetworkAccessManager>
#include <QUrl>

class QWebFrame;

// The reader page's network access: a chapter reaches its own book and the
// program's resources, nothing else. Files are served only from inside the
// open book's unpacked folder, and every (X)HTML document gets a policy meta
// that keeps the book's own scripts from running. Other local files and every
// remote request are refused and logged; only a web address the user chose
// to follow is let through, with what that remote page itself asks for.
class BookNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit BookNetworkAccessManager(QObject *parent = nullptr);

    // How the open book's encrypted files are served (fonts de-obfuscated,
    // anything else refused); empty for a book without any.
    void setEncryption(const BookEncryption &encryption);

    // The next request for url (an http or https address) may go out.
    void allowNavigation(const QUrl &url);

    // Whether a frame may go to url by itself: anything but a web address,
    // one the user chose to follow, or any web address from a web page.
    bool mayLeaveFor(const QUrl &url, const QWebFrame *frame) const;

    // The policy meta put at the start of every served document's head.
    static QByteArray policyMeta();
    // document with the policy meta inserted first in its head (a head is
    // made when it has none).
    static QByteArray withPolicy(const QByteArray &document);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    QNetworkReply *serveBookFile(const QNetworkRequest &request);
    QNetworkReply *refuse(const QNetworkRequest &request, const char *why);
    static bool isWebFrame(const QWebFrame *frame);

    QUrl allowedNavigation;
    BookEncryption m_encryption;
};

#endif // BOOKNETWORKACCESSMANAGER_H
