/*
 * A QNetworkReply made before its content exists. finishWith() copies the finished reply's
 * headers, error or bytes into this one and queues the served or failed event. readData() then
 * hands out m_content from m_offset on.
 */
#include "pendingreply.h"

#include "replyevents.h"

PendingReply::PendingReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
}

void PendingReply::finishWith(QNetworkReply *complete)
{
    // Released in every case, also when this reply was aborted or already finished, so the caller
    // gives it up with the call.
    complete->deleteLater();
    if (m_aborted || isFinished())
        return;
    for (const QNetworkRequest::KnownHeaders header : {QNetworkRequest::ContentTypeHeader,
                                                       QNetworkRequest::ContentLengthHeader}) {
        if (complete->header(header).isValid())
            setHeader(header, complete->header(header));
    }
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
    // On error no content is read, so the reply ends with no bytes.
    if (complete->error() != NoError) {
        setError(complete->error(), complete->errorString());
        QueueReplyFailed(this, complete->error());
        return;
    }
    m_content = complete->readAll();
    QueueReplyServed(this);
}

qint64 PendingReply::bytesAvailable() const
{
    return m_content.size() - m_offset + QNetworkReply::bytesAvailable();
}

bool PendingReply::isSequential() const
{
    return true;
}

void PendingReply::abort()
{
    m_aborted = true;
    // Any content not yet read is dropped; a reply that has already finished gets no error.
    m_offset = m_content.size();
    if (isFinished())
        return;
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    QueueReplyFailed(this, OperationCanceledError);
}

qint64 PendingReply::readData(char *data, qint64 maxSize)
{
    // Returns -1 once the content is used up, which marks the end of this sequential device.
    if (m_offset >= m_content.size())
        return -1;
    const qint64 count = qMin(maxSize, m_content.size() - m_offset);
    memcpy(data, m_content.constData() + m_offset, size_t(count));
    m_offset += count;
    return count;
}
