#ifndef BOOKSERVICESTANDIN_H
#define BOOKSERVICESTANDIN_H

#include "testcertificateauthority.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QVariantMap>

class QSslSocket;
class TmpAppSettings;

// A local book service, bookstore and update host in one HTTPS server on
// 127.0.0.1, with a throwaway certificate authority made at start. It speaks
// the service's four requests with sessions kept by device id, serves covers,
// generated book archives, the bookstore pages and the update host's version
// list, changelog and signed installer. Every request is recorded, and each
// route can be given faults: an HTTP status, another body or service status,
// a delay, a hang, a cut body or a book-data reply naming another id.
class BookServiceStandIn : public QTcpServer
{
    Q_OBJECT

public:
    enum Route {
        Login,
        BookList,
        BookData,
        Upload,
        Cover,
        Archive,
        Bookstore,
        VersionList,
        Changelog,
        Installer,
        Unknown
    };
    Q_ENUM(Route)

    struct Request {
        Route route = Unknown;
        QByteArray method;
        QByteArray target; // the request target exactly as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QString deviceId; // from the path or the log-in body
        int bookId = 0; // book data, cover and archive requests
        QDateTime received;

        bool hasHeader(const QByteArray &name) const;
        QByteArray header(const QByteArray &name) const; // case-insensitive name
    };

    struct Fault {
        int httpStatus = 0; // 0: the route's own (200, 404 for what is unknown)
        QByteArray body; // when not null, sent instead of the route's own body
        QByteArray serviceStatus; // when not null, the service reply's "status" becomes this
        int delayMs = 0; // answer this much later
        bool hang = false; // never answer; the connection stays open
        qint64 cutAfter = -1; // close after this many body bytes; the length header names all
                // (with hang: send them, then stall with the connection open)
        int wrongId = 0; // a book-data reply names this id instead (when non-zero)
        int dripMs = 0; // send the whole answer one byte at a time, this far apart
        qint64 extraLength = 0; // the length header names this many bytes more; the connection closes after the body
        // Any fault but a delay answers in the service's place: an upload is then not stored.
    };

    explicit BookServiceStandIn(QObject *parent = nullptr);
    ~BookServiceStandIn() override;

    // Makes the authority and the server certificate in folder (once a
    // process: a later start in the same folder takes them again) and the
    // release key pair, and listens on 127.0.0.1 (port 0: any free one).
    bool start(const QString &folder, quint16 port = 0);

    QString host() const; // "127.0.0.1:<port>", the value of all three host settings
    QString caFile() const; // the authority's PEM file, for the extra CA setting
    QUrl url(const QString &path) const;
    const TestCertificateAuthority &authority() const { return m_authority; }
    // Points the three hosts and the extra CA file of the settings store here.
    void useInSettings(TmpAppSettings *settings) const;

    // Accounts and books. Every account sees every book; each keeps the
    // annotations it uploads apart from the others'.
    void addAccount(const QString &userName, const QString &password, const QVariantMap &contact = {});
    // A book with a generated EPUB archive (two chapters, table-of-contents ids
    // id * 100 + 1 and + 2) and a generated cover.
    void addBook(int id, const QString &title, const QString &author = QStringLiteral("Ann Author"),
                 const QString &publisher = QStringLiteral("Fixture Press"));
    void setArchive(int id, const QByteArray &bytes);
    QByteArray archive(int id) const;
    void setCover(int id, const QByteArray &bytes);
    QByteArray cover(int id) const;
    // The book data the service holds (its "annotations" change with uploads),
    // as the first account added sees it, or as userName sees it.
    QVariantMap bookData(int id) const;
    QVariantMap bookData(int id, const QString &userName) const;
    void setBookData(int id, const QVariantMap &data);
    // The list entry of a book (an OnlineBookRecord).
    QVariantMap bookRecord(int id) const;
    // Every session ends: the next request names an unknown device id.
    void expireSessions();
    bool hasSession(const QString &deviceId) const { return m_sessions.contains(deviceId); }
    // A session as a log-in with that device id would open it.
    void addSession(const QString &deviceId, const QString &userName) { m_sessions.insert(deviceId, userName); }

    // The update host. The version list names version, the installer's address
    // and the Ed25519 signature (base64) of its bytes.
    void setUpdate(const QString &version, const QByteArray &installer);
    QByteArray installer() const { return m_installer; }
    QVariantMap versionList() const;
    QByteArray sign(const QByteArray &bytes) const; // base64 detached signature
    QByteArray releasePublicKey() const; // base64, for the release key setting
    static QString bookstorePath() { return QStringLiteral("/dev/vemlo/"); }
    // A script the bookstore's page runs at the end of its body (a hostile
    // page's, for instance); empty for none.
    void setBookstoreScript(const QByteArray &script) { m_bookstoreScript = script; }

    // Faults: once for the next request of the route, or for every one.
    void pushFault(Route route, const Fault &fault);
    void setFault(Route route, const Fault &fault);
    void clearFaults();

    // The connections clients hold open to it now, kept ones included.
    int openConnections() const;

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(Route route) const;
    QList<Route> routeOrder() const;
    void clearRequests() { m_requests.clear(); }

    static QString routeName(Route route);
    static Route routeOf(const QByteArray &method, const QByteArray &target);

signals:
    // The request has arrived whole and is recorded; its answer follows
    // (at once unless a fault delays or holds it).
    void requestReceived(int index);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QByteArray location; // a redirect's target
    };

    void readFrom(QSslSocket *socket);
    void dispatch(QSslSocket *socket, const Request &request);
    Answer answerFor(Request &request, const Fault &fault);
    Answer serviceReply(const QByteArray &status, const QVariant &result, const Fault &fault) const;
    Answer login(Request &request, const Fault &fault);
    Answer bookList(const Request &request, const Fault &fault) const;
    Answer bookDataAnswer(const Request &request, const Fault &fault) const;
    Answer upload(const Request &request, const Fault &fault);
    Answer bookstorePage(const Request &request) const;
    bool applyUpload(const QByteArray &xml, const QString &userName);
    Fault takeFault(Route route);
    static void send(QSslSocket *socket, const Answer &answer, const Fault &fault);
    static void drip(QSslSocket *socket, const QByteArray &bytes, int intervalMs);

    TestCertificateAuthority m_authority;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
    QHash<QString, QString> m_passwords; // user name -> password
    QHash<QString, QVariantMap> m_contacts;
    QString m_firstAccount;
    QHash<QString, QMap<int, QVariantMap>> m_accountAnnotations; // user name -> book id -> "annotations"
    QHash<QString, QString> m_sessions; // device id -> user name
    QMap<int, QVariantMap> m_bookData; // in list order by id
    QMap<int, QVariantMap> m_records;
    QString m_folder;
    QHash<int, QPair<QString, QString>> m_pendingArchives; // title, author until start()
    QHash<int, QByteArray> m_archives;
    QHash<int, QByteArray> m_covers;
    int m_nextAnnotationId = 5000;
    QString m_version = QStringLiteral("2.2.1");
    QByteArray m_installer;
    QByteArray m_bookstoreScript;
    QHash<int, QList<Fault>> m_onceFaults;
    QHash<int, Fault> m_stickyFaults;
    QList<Request> m_requests;
};

#endif // BOOKSERVICESTANDIN_H
