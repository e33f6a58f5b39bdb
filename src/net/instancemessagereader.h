#ifndef INSTANCEMESSAGEREADER_H
#define INSTANCEMESSAGEREADER_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;

// One message a later start hands the running instance over a local socket:
// its length as four bytes, most significant first, then that many bytes.
// The bytes are read as they arrive; the message is given out only whole. A
// connection that closes before it is whole, claims more than its limit or is
// not whole by its deadline is dropped with a log line; a connection that
// closes without a byte (a start asking whether an instance runs) is dropped
// silently. The reader takes the socket over and releases itself and the
// socket once done; bytes after the message are not read.
class InstanceMessageReader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLengthBytes = 4;

    InstanceMessageReader(QLocalSocket *socket, qint64 maxBytes, int deadlineMs, QObject *parent);

    // Reads what has arrived already; the signals may come from here on.
    void start();

    // The message as a sender writes it.
    static QByteArray framed(const QByteArray &message);

signals:
    void messageRead(const QByteArray &message);
    // The connection is done with, whether a message came or not.
    void finished();

private:
    void readAvailable();
    void connectionClosed();
    void drop(const QString &why);
    void finish();

    QLocalSocket *m_socket;
    qint64 m_maxBytes;
    int m_deadlineMs;
    QTimer m_deadline;
    QByteArray m_bytes;
    qint64 m_received = 0; // bytes of the connection read so far
    qint64 m_expected = -1; // the message's length, once its four bytes are in
    bool m_done = false;
};

#endif // INSTANCEMESSAGEREADER_H
