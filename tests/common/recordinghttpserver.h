#ifndef RECORDINGHTTPSERVER_H
#define RECORDINGHTTPSERVER_H

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

// A plain HTTP server on the loopback address that records the path of every
// request it receives and answers each with the page set for that path (an
// empty 200 answer otherwise). It also counts the connections made to it,
// whatever comes over them (a TLS hello, another protocol).
class RecordingHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit RecordingHttpServer(QObject *parent = nullptr);

    bool start();
    QUrl url(const QString &path) const;
    void setPage(const QString &path, const QByteArray &contentType, const QByteArray &body);
    int connections() const { return m_connections; }
    // Sends a request of its own and waits for it, running the event loop:
    // what was sent to the server before has come in by then. Neither
    // recorded nor counted; false when it did not come within milliseconds.
    bool waitForSentinel(int milliseconds = 10000);

    QStringList requests;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct Page {
        QByteArray contentType;
        QByteArray body;
    };
    QMap<QString, Page> pages;
    int m_connections = 0;
    int m_sentinels = 0;
};

#endif // RECORDINGHTTPSERVER_H
