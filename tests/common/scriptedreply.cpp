/*
 * Plays one ReplyScript as a QNetworkReply. The constructor adjusts the script and queues
 * sendHeaders, or end when there is no answer. sendHeaders queues the first sendPiece, each piece
 * queues the next, and the last one queues end. Every step goes through later, which drops it once
 * abort has run, and each signal whose slot could call abort is followed by a check of m_aborted.
 */
#include "scriptedreply.h"

#include <QMetaObject>

#include <cstring>

ScriptedReply::ScriptedReply(const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                             const ReplyScript &script, QObject *parent)
    : QNetworkReply(parent)
    , m_script(script)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    // Unbuffered: reads go straight to readData, which serves m_buffer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_script.pieces = qBound(1, m_script.pieces, 1024);
    // A 10-byte body with announcedLength 4 is cut to 4 bytes; with 20 it is sent whole and then
    // fails as RemoteHostClosedError. -2 stays negative, so no length header is set.
    m_announced = m_script.announcedLength == -1 ? m_script.body.size() : m_script.announcedLength;
    if (m_announced >= 0 && m_announced < m_script.body.size())
        m_script.body.truncate(int(m_announced));
    else if (m_announced > m_script.body.size() && m_script.failure == NoError)
        m_script.failure = RemoteHostClosedError;
    // A failure named in the script takes precedence over the refusal.
    if (m_script.httpStatus == 0 && m_script.failure == NoError)
        m_script.failure = ConnectionRefusedError;
    if (m_script.httpStatus == 0)
        later([this] { end(); });
    else
        later([this] { sendHeaders(); });
}

void ScriptedReply::later(const std::function<void()> &step)
{
    QMetaObject::invokeMethod(
            this, [this, step] {
                if (!m_aborted)
                    step();
            },
            Qt::QueuedConnection);
}

void ScriptedReply::sendHeaders()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_script.httpStatus);
    if (m_announced >= 0)
        setHeader(QNetworkRequest::ContentLengthHeader, m_announced);
    emit metaDataChanged();
    if (m_aborted)
        return;
    if (m_script.body.isEmpty())
        later([this] { end(); });
    else
        later([this] { sendPiece(0); });
}

void ScriptedReply::sendPiece(int index)
{
    const int size = m_script.body.size();
    // The 64-bit products keep size times index from overflowing: 10 bytes in 3 pieces give 0-3,
    // 3-6 and 6-10. With more pieces than bytes, some pieces are empty; they emit nothing but
    // still take their turn.
    const int from = int(qint64(size) * index / m_script.pieces);
    const int to = int(qint64(size) * (index + 1) / m_script.pieces);
    m_buffer += m_script.body.mid(from, to - from);
    m_delivered = to;
    if (to > from) {
        emit readyRead();
        if (m_aborted)
            return;
        emit downloadProgress(m_delivered, m_announced);
        if (m_aborted)
            return;
    }
    if (index + 1 < m_script.pieces)
        later([this, index] { sendPiece(index + 1); });
    else
        later([this] { end(); });
}

void ScriptedReply::end()
{
    NetworkError error = m_script.failure;
    // The status is used only when the script names no failure.
    if (error == NoError)
        error = errorOfStatus(m_script.httpStatus);
    if (error != NoError) {
        setError(error, QStringLiteral("Scripted failure %1").arg(int(error)));
        emit errorOccurred(error);
    }
    setFinished(true);
    emit finished();
}

ScriptedReply::NetworkError ScriptedReply::errorOfStatus(int httpStatus)
{
    switch (httpStatus) {
    case 401: return AuthenticationRequiredError;
    case 403: return ContentAccessDenied;
    case 404: return ContentNotFoundError;
    case 405: return ContentOperationNotPermittedError;
    case 407: return ProxyAuthenticationRequiredError;
    case 409: return ContentConflictError;
    case 410: return ContentGoneError;
    case 418: return ProtocolInvalidOperationError;
    case 500: return InternalServerError;
    case 501: return OperationNotImplementedError;
    case 503: return ServiceUnavailableError;
    default:
        if (httpStatus >= 500)
            return UnknownServerError;
        if (httpStatus >= 400)
            return UnknownContentError;
        return NoError;
    }
}

qint64 ScriptedReply::bytesAvailable() const
{
    return m_buffer.size() + QNetworkReply::bytesAvailable();
}

bool ScriptedReply::isSequential() const
{
    return true;
}

void ScriptedReply::abort()
{
    // A second abort, or one after end, changes nothing.
    if (m_aborted || isFinished())
        return;
    m_aborted = true;
    m_buffer.clear();
    close();
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    emit errorOccurred(OperationCanceledError);
    setFinished(true);
    emit finished();
}

qint64 ScriptedReply::readData(char *data, qint64 maxSize)
{
    // -1 marks the end of the stream only once finished; before that, 0 means more may come.
    if (m_buffer.isEmpty())
        return isFinished() ? -1 : 0;
    const qint64 count = qMin(maxSize, qint64(m_buffer.size()));
    std::memcpy(data, m_buffer.constData(), size_t(count));
    m_buffer.remove(0, int(count));
    return count;
}
