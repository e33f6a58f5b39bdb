#ifndef BOOKNETWORKACCESSMANAGER_H
#define BOOKNETWORKACCESSMANAGER_H

#include "archive/booklimits.h"
#include "bookencryption.h"
#include "page/resourcefallbacks.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QUrl>

#include <memory>

class BufferReply;
class PageFileWork;
class PageLoad;
class PageUses;
class QWebFrame;

namespace BookFilePreparation {
struct Job;
struct Prepared;
} // namespace BookFilePreparation

// The reader page's network access: a chapter reaches its own book and the
// program's resources, nothing else. Files are served only from inside the
// open book's unpacked folder, and what is served decides what a file is, by
// its content type: (X)HTML pages get the policy meta where the parser sees
// it first, SVG and other XML lose every way to run script, anything else is
// inert data; every file reply carries the policy as a header too. Other
// local files and every remote request are refused and logged; only a web
// address the user chose to follow is let through, with what that remote
// page itself asks for.
//
// Files are read and prepared on worker threads; their replies finish on the
// GUI thread in the order the page asked for them. What one page load is
// served is bounded in all: fonts, image pixels, style sheets and their
// imports, frames and objects, and the element depth through its frames.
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

    // The page's main frame starts a new load: what the page is served is
    // counted anew.
    void startPageLoad();
    // Whether a frame of the page (or an object holding a document) may load
    // its document: the page holds only so many, nested only so deep. Counts it.
    bool mayLoadFrame(const QWebFrame *frame);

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
    void serve(quint64 entry, const QNetworkRequest &request);
    void serveDataUrl(quint64 entry, const QNetworkRequest &request, const QString &root);
    void serveJob(quint64 entry, const QNetworkRequest &request, BookFilePreparation::Job job, const QString &name,
                  qint64 size);
    void serveWhenOut(quint64 entry, const QNetworkRequest &request, const QString &path);
    bool served(quint64 entry, BufferReply *reply, const QNetworkRequest &request, const QString &name, PageLoad &page,
                const BookFilePreparation::Job &job, const BookFilePreparation::Prepared &prepared);
    QString bookPathOf(const QUrl &url, const QString &root) const;
    std::shared_ptr<PageUses> uses(const QString &root);
    void answerRefused(quint64 entry, const QNetworkRequest &request, const char *why);
    void answerFailed(quint64 entry, QNetworkReply::NetworkError error, const QString &text);
    void answerNotShown(quint64 entry, const QString &name);
    void answerTooLarge(quint64 entry, const QString &type, qint64 size, const QString &name);
    bool isAnotherUrl(const QNetworkRequest &request, const QString &canonical);
    int frameDepthOf(const QNetworkRequest &request) const;
    QNetworkReply *refuse(const QNetworkRequest &request, const char *why);
    static bool isWebFrame(const QWebFrame *frame);

    QUrl allowedNavigation;
    BookEncryption m_encryption;
    ResourceFallbacks m_fallbacks;
    QSet<QUrl> m_bookPages;
    BookLimits m_limits;
    // The page load under way, with what it has been served.
    std::shared_ptr<PageLoad> m_page;
    // Each file of the page's book, by its real path, with the URLs it was served under.
    QHash<QString, QSet<QUrl>> m_servedAs;
    // The page's documents as far as SVG use elements copy them.
    std::shared_ptr<PageUses> m_uses;
    PageFileWork *m_work;
};

#endif // BOOKNETWORKACCESSMANAGER_H
