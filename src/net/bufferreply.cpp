#include "net/bufferreply.h"

#include "net/replyevents.h"

BufferReply::BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                         const QByteArray &content, const QString &contentType)
    : QNetworkReply(parent)
    , content(content)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    if (!contentType.isEmpty())
        setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    setHeader(QNetworkRequest::ContentLengthHeader, content.size());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
    QueueReplyServed(this);
}

BufferReply::BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                         NetworkError error, const QString &errorText)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    setError(error, errorText);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
    QueueReplyFailed(this, error);
}

void BufferReply::setHeaderValue(const QByteArray &name, const QByteArray &value)
{
    setRawHeader(name, value);
}

BufferReply::BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
}

void BufferReply::finishWith(QNetworkReply *complete)
{
    complete->deleteLater();
    if (aborted || isFinished())
        return;
    // Every header the complete reply carries: the policy of a book page
    // among them.
    for (const QByteArray &name : complete->rawHeaderList())
        setRawHeader(name, complete->rawHeader(name));
    for (const QNetworkRequest::KnownHeaders header :
         {QNetworkRequest::ContentTypeHeader, QNetworkRequest::ContentLengthHeader}) {
        if (complete->header(header).isValid())
            setHeader(header, complete->header(header));
    }
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
    if (complete->error() != NoError) {
        setError(complete->error(), complete->errorString());
        QueueReplyFailed(this, complete->error());
        return;
    }
    content = complete->readAll();
    QueueReplyServed(this);
}

qint64 BufferReply::bytesAvailable() const
{
    return content.size() - offset + QNetworkReply::bytesAvailable();
}

bool BufferReply::isSequential() const
{
    return true;
}

void BufferReply::abort()
{
    aborted = true;
    offset = content.size();
    if (isFinished())
        return;
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    QueueReplyFailed(this, OperationCanceledError);
}

qint64 BufferReply::readData(char *data, qint64 maxSize)
{
    if (offset >= content.size())
        return -1;
    const qint64 count = qMin(maxSize, content.size() - offset);
    memcpy(data, content.constData() + offset, size_t(count));
    offset += count;
    return count;
}
