#ifndef HTTPSTESTSERVER_H
#define HTTPSTESTSERVER_H

#include "testcertificateauthority.h"

#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

// An HTTPS server on 127.0.0.1 for download tests: one GET per connection,
// answered from a table of paths. Bodies of any size are streamed in chunks,
// so the server's memory stays small however big the body.
class HttpsTestServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Route {
        int status = 200;
        QByteArray body; // the body, unless one of the next two is set
        QString filePath; // stream this file
        qint64 generatedSize = -1; // stream this many bytes of pattern()
        qint64 dropAfter = -1; // close the connection after this many body bytes
        int chunkDelayMs = 0; // pause between chunks, for a slow transfer
        int chunkSize = 256 * 1024;
        QByteArray contentType = "application/octet-stream";
        QByteArray headers; // further header lines, each ending in "\r\n"
        bool announceLength = true; // without Content-Length the body ends when the connection closes
    };

    explicit HttpsTestServer(const TestCertificateAuthority &authority, QObject *parent = nullptr);

    bool start();
    void setRoute(const QString &path, const Route &route);
    QUrl url(const QString &path) const;
    // Paths of the requests received so far, in arrival order (without query).
    QStringList requestedPaths() const { return requests; }
    // The header lines of the last request for path, without the request line.
    QByteArray lastRequestHead(const QString &path) const { return heads.value(path); }

    // The content of a generated body, from offset on.
    static QByteArray pattern(qint64 offset, qint64 size);
    // An address on 127.0.0.1 where nothing listens.
    static QUrl refusingUrl(const QString &path);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void answer(QSslSocket *socket, const QByteArray &requestHead);

    QSslCertificate certificate;
    QSslKey key;
    QHash<QString, Route> routes;
    QStringList requests;
    QHash<QString, QByteArray> heads;
};

#endif // HTTPSTESTSERVER_H
