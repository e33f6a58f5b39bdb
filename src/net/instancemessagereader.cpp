/*
 * Reads one length-prefixed message from a local socket in two phases. The four length bytes come
 * first; once they are in, m_expected switches from -1 to the body length. drop and the success
 * path share finish, which stops the deadline, aborts the socket and schedules deleteLater, so the
 * object outlives the signals that follow.
 */
#include "net/instancemessagereader.h"
#include "log/logcategories.h"

#include <QDebug>
#include <QLocalSocket>
#include <QtEndian>

InstanceMessageReader::InstanceMessageReader(QLocalSocket *socket, qint64 maxBytes, int deadlineMs, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_maxBytes(maxBytes)
    , m_deadlineMs(deadlineMs)
{
    // The reader owns the socket from here, so the socket is deleted with it.
    socket->setParent(this);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        drop(QStringLiteral("not whole within %1 ms (%2 bytes received)").arg(m_deadlineMs).arg(m_received));
    });
    connect(socket, &QLocalSocket::readyRead, this, &InstanceMessageReader::readAvailable);
    connect(socket, &QLocalSocket::disconnected, this, &InstanceMessageReader::connectionClosed);
    connect(socket, &QLocalSocket::errorOccurred, this, &InstanceMessageReader::connectionClosed);
}

void InstanceMessageReader::start()
{
    // The deadline counts from start, not from construction.
    m_deadline.start(m_deadlineMs);
    readAvailable();
    // If the peer left before start, no disconnected signal will come, so the close is handled
    // here.
    if (!m_done && m_socket->state() != QLocalSocket::ConnectedState)
        connectionClosed();
}

QByteArray InstanceMessageReader::framed(const QByteArray &message)
{
    // "abc" is framed as 00 00 00 03 followed by the three bytes.
    QByteArray bytes(kLengthBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(message.size()), bytes.data());
    return bytes + message;
}

// Only what the message still lacks is read, so a connection holds at most
// its limit however much its peer sends.
void InstanceMessageReader::readAvailable()
{
    if (m_done)
        return;
    if (m_expected < 0) {
        // Only the missing length bytes are read, so body bytes stay in the socket until the body
        // phase.
        const QByteArray part = m_socket->read(kLengthBytes - m_bytes.size());
        m_received += part.size();
        m_bytes += part;
        if (m_bytes.size() < kLengthBytes)
            return;
        m_expected = qFromBigEndian<quint32>(m_bytes.constData());
        // m_bytes is reused to collect the body.
        m_bytes.clear();
        if (m_expected > m_maxBytes) {
            drop(QStringLiteral("it claims %1 bytes, more than the limit of %2").arg(m_expected).arg(m_maxBytes));
            return;
        }
    }
    // A zero-length message is complete at once and emitted empty.
    const QByteArray part = m_socket->read(m_expected - m_bytes.size());
    m_received += part.size();
    m_bytes += part;
    if (m_bytes.size() < m_expected)
        return;
    // Copied before finish clears m_bytes.
    const QByteArray message = m_bytes;
    // finish runs before the emits, so a handler that re-enters finds m_done set.
    finish();
    emit messageRead(message);
    emit finished();
}

// Bytes may still wait in the socket when its peer has gone.
void InstanceMessageReader::connectionClosed()
{
    readAvailable();
    if (m_done)
        return;
    // A connection with no bytes is ended without a log line.
    if (m_received == 0) {
        finish();
        emit finished();
        return;
    }
    if (m_expected < 0)
        drop(QStringLiteral("the connection closed after %1 bytes, inside the message's length").arg(m_received));
    else
        drop(QStringLiteral("the connection closed after %1 of %2 bytes").arg(m_bytes.size()).arg(m_expected));
}

void InstanceMessageReader::drop(const QString &why)
{
    if (m_done)
        return;
    qCDebug(lcReader).noquote() << "Single instance message dropped:" << why;
    finish();
    emit finished();
}

void InstanceMessageReader::finish()
{
    m_done = true;
    m_deadline.stop();
    m_bytes = QByteArray();
    // Disconnected first, so abort triggers no further calls into this reader.
    m_socket->disconnect(this);
    m_socket->abort();
    deleteLater();
}
