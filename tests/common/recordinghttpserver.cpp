/*
 * Serves canned HTTP pages on a loopback port the system picks, and records each request's path.
 * incomingConnection counts every accepted socket and answers it once its request head is
 * complete. waitForSentinel sends a marker request down the same path and waits, running the event
 * loop, until the handler has seen it.
 */
#include "recordinghttpserver.h"

#include <QTcpSocket>
#include <QTest>

namespace {

const char kSentinelPath[] = "/.sentinel";

} // namespace

RecordingHttpServer::RecordingHttpServer(QObject *parent)
    : QTcpServer(parent)
{
}

bool RecordingHttpServer::start()
{
    // Port 0 lets the system pick a free port, which serverPort() then returns.
    return listen(QHostAddress::LocalHost, 0);
}

QUrl RecordingHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void RecordingHttpServer::setPage(const QString &path, const QByteArray &contentType, const QByteArray &body)
{
    pages.insert(path, {contentType, body});
}

bool RecordingHttpServer::waitForSentinel(int milliseconds)
{
    // The count taken before sending, so that only this sentinel's arrival ends the wait.
    const int seen = m_sentinels;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, serverPort());
    client.write(QByteArray("GET ") + kSentinelPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return QTest::qWaitFor([&] { return m_sentinels > seen; }, milliseconds);
}

void RecordingHttpServer::incomingConnection(qintptr socketDescriptor)
{
    ++m_connections;
    QTcpSocket *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(socketDescriptor);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
        // Peeks rather than reads, so a head split over several readyRead signals builds up in the
        // socket until the blank line arrives.
        const QByteArray head = socket->peek(socket->bytesAvailable());
        if (!head.contains("\r\n\r\n"))
            return;
        socket->readAll();
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        const QString path = QString::fromLatin1(words.value(1));
        if (path == QLatin1String(kSentinelPath)) {
            // The sentinel's connection was counted on arrival; undoing that leaves connections()
            // counting only the test's own.
            --m_connections;
            ++m_sentinels;
        } else {
            requests << path;
        }
        const Page page = pages.value(path, {QByteArray("text/plain"), QByteArray()});
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + page.contentType + "\r\nContent-Length: "
                      + QByteArray::number(page.body.size()) + "\r\nConnection: close\r\n\r\n" + page.body);
        socket->disconnectFromHost();
    });
}
