/*
 * Serves a QNetworkReply from a QByteArray in memory, or fails it with an error. finish and fail
 * set the outcome once. Content of at most kPiece bytes finishes at once and leaves its signals to
 * QueueReplyServed. Larger content is released from queued calls, either a piece per turn by
 * releaseMore or all at once by releaseWhole. readData hands out only bytes up to released, and
 * abort marks everything consumed.
 */
#include "net/bufferreply.h"

#include "net/replyevents.h"

#include <QTimer>

namespace {

// Content up to this size is served in one step.
const qint64 kPiece = qint64(1024) * 1024;

} // namespace

BufferReply::BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                         const QByteArray &content, const QString &contentType)
    : BufferReply(parent, request, op)
{
    finish(content, contentType);
}

BufferReply::BufferReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                         NetworkError error, const QString &errorText)
    : BufferReply(parent, request, op)
{
    fail(error, errorText);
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

void BufferReply::finish(const QByteArray &served, const QString &contentType, Release release)
{
    if (aborted || isFinished())
        return;
    content = served;
    if (!contentType.isEmpty())
        setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    setHeader(QNetworkRequest::ContentLengthHeader, content.size());
    // Unbuffered, so QIODevice does not read ahead and the released limit in readData governs what
    // a reader gets.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // For 3.5 MiB in pieces, the queued releaseMore makes 1, 2, 3 and then 3.5 MiB readable over
    // four turns, finishing on the last.
    if (content.size() <= kPiece) {
        released = content.size();
        setFinished(true);
        QueueReplyServed(this);
        return;
    }
    // Queued, so the first readyRead comes from the event loop after the caller has returned.
    QMetaObject::invokeMethod(
            this, [this, release] { release == Release::Whole ? releaseWhole() : releaseMore(); }, Qt::QueuedConnection);
}

// All of it in a turn, and its end in a later one: the timers held back by
// the reader of it (a page parsing a document) fire in between.
void BufferReply::releaseWhole()
{
    if (aborted)
        return;
    released = content.size();
    emit readyRead();
    // A readyRead handler may abort the reply, so the flag is checked again.
    if (aborted)
        return;
    // A timer, not a queued call: queued calls run before the timers waiting.
    auto *end = new QTimer(this);
    end->setSingleShot(true);
    connect(end, &QTimer::timeout, this, [this, end] {
        end->deleteLater();
        if (aborted)
            return;
        setFinished(true);
        emit finished();
    });
    end->start(0);
}

void BufferReply::releaseMore()
{
    if (aborted)
        return;
    // Capped at the content's size, so the last piece may be short.
    released = qMin(released + kPiece, qint64(content.size()));
    emit readyRead();
    if (aborted)
        return;
    if (released < content.size()) {
        QMetaObject::invokeMethod(
                this, [this] { releaseMore(); }, Qt::QueuedConnection);
        return;
    }
    setFinished(true);
    emit finished();
}

void BufferReply::fail(NetworkError error, const QString &errorText)
{
    if (aborted || isFinished())
        return;
    setError(error, errorText);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
    QueueReplyFailed(this, error);
}

qint64 BufferReply::bytesAvailable() const
{
    // Released but unread bytes, plus whatever the base class holds.
    return released - offset + QNetworkReply::bytesAvailable();
}

bool BufferReply::isSequential() const
{
    return true;
}

void BufferReply::abort()
{
    aborted = true;
    // Setting both to the size leaves nothing readable and bytesAvailable at zero.
    offset = released = content.size();
    // An already finished reply keeps its outcome; no cancel error is set.
    if (isFinished())
        return;
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    QueueReplyFailed(this, OperationCanceledError);
}

qint64 BufferReply::readData(char *data, qint64 maxSize)
{
    // -1 only once all content is read; before then a read returns 0 while offset has caught up
    // with released.
    if (offset >= content.size())
        return -1;
    const qint64 count = qMin(maxSize, released - offset);
    memcpy(data, content.constData() + offset, size_t(count));
    offset += count;
    return count;
}
