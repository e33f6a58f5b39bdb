/*
 * Serves each accepted connection over TLS with the authority's server certificate. It reads until
 * the request head ends, then answers once from the route table. answer() records the path and
 * head, builds a Transfer (socket, route, optional open file, byte counts), writes the status line
 * and headers, and starts pump(). pump() runs again whenever encrypted bytes are written and after
 * each chunk delay. It refills only while less than sendWindow is queued, and disconnects once
 * limit bytes have gone. The Transfer is shared by the lambdas that call pump, so it stays alive
 * as long as any of them.
 */
#include "httpstestserver.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace {

// Refill the socket only while less than this is waiting to be sent.
const qint64 sendWindow = qint64(1024) * 1024;

// sent counts body bytes written; limit is the body length, cut down to dropAfter when that is
// set. waiting stops refills during a chunk delay, and closing makes the disconnect happen only
// once.
struct Transfer {
    QSslSocket *socket = nullptr;
    HttpsTestServer::Route route;
    std::unique_ptr<QFile> file;
    qint64 sent = 0;
    qint64 limit = 0;
    bool waiting = false;
    bool closing = false;
};

// The open file takes precedence, then the generated pattern at the current offset, then the
// in-memory body. An empty result ends pump's loop.
QByteArray nextChunk(Transfer &t, qint64 size)
{
    if (t.file)
        return t.file->read(size);
    if (t.route.generatedSize >= 0)
        return HttpsTestServer::pattern(t.sent, size);
    return t.route.body.mid(int(t.sent), int(size));
}

void pump(const std::shared_ptr<Transfer> &t)
{
    QSslSocket *socket = t->socket;
    while (!t->waiting && t->sent < t->limit
           && socket->bytesToWrite() + socket->encryptedBytesToWrite() < sendWindow) {
        const QByteArray chunk = nextChunk(*t, qMin<qint64>(t->route.chunkSize, t->limit - t->sent));
        if (chunk.isEmpty())
            break;
        socket->write(chunk);
        t->sent += chunk.size();
        // With a delay, one chunk goes out and refills pause until the timer clears waiting. The
        // timer's context is the socket, so a deleted socket cancels it.
        if (t->route.chunkDelayMs > 0 && t->sent < t->limit) {
            t->waiting = true;
            QTimer::singleShot(t->route.chunkDelayMs, socket, [t] {
                t->waiting = false;
                pump(t);
            });
        }
    }
    // Also ends a dropped transfer: the client sees the connection close
    // before the announced length arrived. Pending data is sent first.
    if (t->sent >= t->limit && !t->closing) {
        t->closing = true;
        socket->disconnectFromHost();
    }
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

HttpsTestServer::HttpsTestServer(const TestCertificateAuthority &authority, QObject *parent)
    : QTcpServer(parent)
    , certificate(authority.serverCertificate())
    , key(authority.serverKey())
{
}

bool HttpsTestServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

void HttpsTestServer::setRoute(const QString &path, const Route &route)
{
    routes.insert(path, route);
}

QUrl HttpsTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

// Byte i is (offset + i) mod 251, so a chunk starting at any offset continues the same sequence.
// Offset 250 gives 250, 0, 1, and so on.
QByteArray HttpsTestServer::pattern(qint64 offset, qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[int(i)] = char((offset + i) % 251);
    return bytes;
}

// Binds an ephemeral port, reads its number, then closes it, so nothing is listening there just
// afterwards.
QUrl HttpsTestServer::refusingUrl(const QString &path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path));
}

void HttpsTestServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    auto head = std::make_shared<QByteArray>();
    // Each socket keeps its own head and appends reads until the blank line that ends the headers
    // arrives.
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, head] {
        if (head->endsWith("\r\n\r\n"))
            return; // one request per connection
        head->append(socket->readAll());
        if (head->contains("\r\n\r\n"))
            answer(socket, *head);
    });
    // A socket deletes itself when it disconnects or fails, which also ends any pending chunk
    // timer.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void HttpsTestServer::answer(QSslSocket *socket, const QByteArray &requestHead)
{
    // The target is the second word of the request line. The query is cut off, so /a?x=1 is
    // recorded and routed as /a.
    const QList<QByteArray> requestLine = requestHead.left(requestHead.indexOf("\r\n")).split(' ');
    const QString target = requestLine.value(1).isEmpty() ? QString() : QString::fromLatin1(requestLine.value(1));
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    requests << path;
    heads.insert(path, requestHead.mid(requestHead.indexOf("\r\n") + 2));

    auto t = std::make_shared<Transfer>();
    t->socket = socket;
    if (routes.contains(path)) {
        t->route = routes.value(path);
    } else {
        t->route.status = 404;
        t->route.body = "not found";
    }
    qint64 length = t->route.body.size();
    if (!t->route.filePath.isEmpty()) {
        t->file = std::make_unique<QFile>(t->route.filePath);
        t->file->open(QIODevice::ReadOnly);
        length = t->file->size();
    } else if (t->route.generatedSize >= 0) {
        length = t->route.generatedSize;
    }
    // dropAfter cuts the body short while Content-Length still announces the full length. For
    // example, length 1000 with dropAfter 400 sends 400 bytes and then closes.
    t->limit = t->route.dropAfter >= 0 ? qMin(t->route.dropAfter, length) : length;

    socket->write("HTTP/1.1 " + QByteArray::number(t->route.status) + ' ' + reasonPhrase(t->route.status)
                  + "\r\nContent-Type: " + t->route.contentType + "\r\n"
                  + (t->route.announceLength ? "Content-Length: " + QByteArray::number(length) + "\r\n" : QByteArray())
                  + "Connection: close\r\n" + t->route.headers + "\r\n");
    // The connection is made before the first pump, so every later write of encrypted bytes
    // refills the socket.
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, [t] { pump(t); });
    pump(t);
}
