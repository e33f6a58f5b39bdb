#ifndef BOOKNETWORKACCESSMANAGER_H
#define BOOKNETWORKACCESSMANAGER_H

#include "archive/booklimits.h"
#include "bookencryption.h"
#include "page/resourcefallbacks.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrl>

#include <memory>

class QWebFrame;
class SvgUseGraph;

// The reader page's network access: a chapter reaches its own book and the
// program's resources, nothing else. Files are served only from inside the
// open book's unpacked folder, and what is served decides what a file is, by
// its content type: (X)HTML pages get the policy meta where the parser sees
// it first, SVG and other XML lose every way to run script, anything else is
// inert data; every file reply carries the policy as a header too. Other
// local files and every remote request are refused and logged; only a web
// address the user chose to follow is let through, with what that remote
// page itself asks for.
class BookNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit BookNetworkAccessManager(QObject *parent = nullptr);
    ~BookNetworkAccessManager() override;

    // How the open book's encrypted files are served (fonts de-obfuscated,
    // anything else refused); empty for a book without any.
    void setEncryption(const BookEncryption &encryption);
    // What is served for the open book's files of a foreign type.
    void setFallbacks(const ResourceFallbacks &fallbacks);

    // The next request for url (an http or https address) may go out.
    void allowNavigation(const QUrl &url);

    // Whether a frame may go to url by itself: anything but a web address,
    // one the user chose to follow, or any web address from a web page.
    bool mayLeaveFor(const QUrl &url, const QWebFrame *frame) const;

    // Whether url (fragment aside) is a page document this manager served
    // from the book with the policy in place.
    bool servedAsBookPage(const QUrl &url) const;

    // The content security policy of every page of the book.
    static QByteArray policy();
    // The policy as the meta element put first in a page's head.
    static QByteArray policyMeta();
    // The reader's own page in place of a file of the book it does not show;
    // name is the book's name of the file, empty for none.
    static QByteArray notShownPage(const QString &name);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    QNetworkReply *serveBookFile(const QNetworkRequest &request);
    QNetworkReply *servedWhenOut(const QNetworkRequest &request, const QString &path);
    QString bookPathOf(const QUrl &url, const QString &root) const;
    QString servedPath(const QString &path, const QString &root) const;
    SvgUseGraph *uses();
    QString useFileOf(const QUrl &url);
    bool readUseFile(const QString &file, QByteArray *content) const;
    void followPage(const QNetworkRequest &request);
    QNetworkReply *refuse(const QNetworkRequest &request, const char *why);
    QNetworkReply *notShown(const QNetworkRequest &request, const QString &name);
    QNetworkReply *tooLarge(const QNetworkRequest &request, const QString &type, qint64 size, const QString &name);
    bool isAnotherUrl(const QNetworkRequest &request, const QString &canonical);
    qint64 sizeLimitOf(const QString &type) const;
    static bool isWebFrame(const QWebFrame *frame);

    QUrl allowedNavigation;
    BookEncryption m_encryption;
    ResourceFallbacks m_fallbacks;
    QSet<QUrl> m_bookPages;
    BookLimits m_limits;
    // The URL each book file was first served under to the page shown.
    QUrl m_servedPage;
    // Each file of the page's book, by its real path, with the URLs it was served under.
    QHash<QString, QSet<QUrl>> m_servedAs;
    // The page's documents as far as SVG use elements copy them.
    std::unique_ptr<SvgUseGraph> m_uses;
    // A file a count of use copies needed while it was still being unpacked.
    QString m_comingUseFile;
};

#endif // BOOKNETWORKACCESSMANAGER_H
